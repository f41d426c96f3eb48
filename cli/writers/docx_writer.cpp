// The DOCX writer: a WordprocessingML package (transitional) with the
// body, its styles, settings and fonts, and the header and footer as parts
// of their own.
//
// word/styles.xml holds the Normal style, whose font and size are those of
// the document's most common run, so that a run states only what differs;
// and a paragraph style for each tab list the document uses (Tabs1, ...),
// so that a tab list is written once however many paragraphs keep it. A
// paragraph states its indents, spacing and alignment itself.
//
// Fonts go by their modern substitutes, the document's own names beside
// them as w:altName in word/fontTable.xml. The header's and footer's left,
// centre and right parts stand on one line at a centre and a right tab
// stop; the page number, date and time are PAGE, DATE and TIME fields with
// the conversion's moment as their result, as in the RTF.
//
// Lengths: twips throughout (the page, indents, tab stops), sizes and
// baseline shifts in half-points, line spacing in 240ths of a line.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "office_document.h"
#include "rich_text.h"
#include "writer.h"

namespace mwcli {
namespace {

using office::Format;
using office::Piece;
using office::Style;

// Every XML part starts with this declaration, and the namespaces below are matched by readers as
// exact strings, so a changed character makes a part unreadable rather than merely different.
constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// Serves twice: as the r namespace for references out of the body, and as the stem of relationship
// types, to which a word such as /styles or /header is added.
constexpr std::string_view kRelations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPackageRelations = "http://schemas.openxmlformats.org/package/2006/relationships";

// Justified text is called both in WordprocessingML, and the transitional schema says left and
// right where the strict one says start and end. Left takes the break, so a value outside the
// enumeration also ends as left.
std::string_view JustifyWord(mwhost::Alignment alignment) {
    switch (alignment) {
    case mwhost::Alignment::Right: return "right";
    case mwhost::Alignment::Centre: return "center";
    case mwhost::Alignment::Justify: return "both";
    case mwhost::Alignment::Left: break;
    }
    return "left";
}

std::string_view TabWord(mwhost::TabKind kind) {
    switch (kind) {
    case mwhost::TabKind::Right: return "right";
    case mwhost::TabKind::Centre: return "center";
    case mwhost::TabKind::Decimal: return "decimal";
    case mwhost::TabKind::Left: break;
    }
    return "left";
}

// The leaders a tab stop can have: dots, hyphens, a line, middle dots, a
// heavy line for '=' (the nearest there is).
std::string_view LeaderWord(char32_t leader) {
    switch (leader) {
    // An empty word means no leader, and AppendTabs then leaves the attribute out. Any character
    // without a case of its own, the full stop among them, becomes dots.
    case 0: return "";
    case '-': return "hyphen";
    case '_': return "underscore";
    case '=': return "heavy";
    case 0xB7: return "middleDot";
    default: return "dot";
    }
}

// The format has no word for Tech or Nil, so both become auto, which leaves the choice of family
// to the reader.
std::string_view FamilyWord(mwhost::FontFamily family) {
    switch (family) {
    case mwhost::FontFamily::Roman: return "roman";
    case mwhost::FontFamily::Swiss: return "swiss";
    case mwhost::FontFamily::Modern: return "modern";
    case mwhost::FontFamily::Script: return "script";
    case mwhost::FontFamily::Decor: return "decorative";
    case mwhost::FontFamily::Tech:
    case mwhost::FontFamily::Nil: break;
    }
    return "auto";
}

// The leading space lets a call follow an element name or another attribute directly: w:pos with
// 720 appends a space and then w:pos="720". Only numbers go through here, so nothing is escaped;
// the 64-bit value takes signed and unsigned lengths alike.
void Attribute(std::string &out, std::string_view name, int64_t value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendNumber(out, value);
    out += '"';
}

// An empty list writes nothing, because the schema wants at least one stop inside w:tabs. The
// stops go out in the order of the list.
void AppendTabs(std::string &out, const std::vector<mwhost::TabStop> &tabs) {
    if (tabs.empty())
        return;
    out += "<w:tabs>";
    for (const mwhost::TabStop &stop : tabs) {
        out += "<w:tab w:val=\"";
        out += TabWord(stop.kind);
        out += '"';
        if (const std::string_view leader = LeaderWord(stop.leader); !leader.empty()) {
            out += " w:leader=\"";
            out += leader;
            out += '"';
        }
        Attribute(out, "w:pos", stop.position);
        out += "/>";
    }
    out += "</w:tabs>";
}

// Turns what the base class has gathered (paragraphs, formats, styles, tab lists, faces, pictures,
// header and footer) into the parts of the package. Members() drives it all; the other methods
// each build one part or a piece of one as a string. Parts refer to each other by names spelled
// out in several methods, so a part name, relationship id or style id has to change in all of them
// together.
class DocxWriter final : public office::OfficeWriter {
public:
    using OfficeWriter::OfficeWriter;

private:
    std::vector<zip::Member> Members() override {
        // Must come first: the body, the styles and the header and footer all compare with or copy
        // normal_, and RunProperties keeps texts that were built against it.
        normal_ = NormalStyle();
        std::vector<zip::Member> members;
        // Decided once and handed to the content types, the relationships and the body, so that a
        // header is declared, related, referenced and stored, or none of these. A reference to a
        // part that is not there makes the package invalid.
        const bool header = header_.has_value(), footer = footer_.has_value();
        members.push_back({"[Content_Types].xml", ContentTypes(header, footer)});
        members.push_back({"_rels/.rels", PackageRelations()});
        members.push_back({"docProps/core.xml", CoreProperties()});
        members.push_back({"docProps/app.xml", AppProperties()});
        members.push_back({"word/document.xml", Body(header, footer)});
        members.push_back({"word/_rels/document.xml.rels", DocumentRelations(header, footer)});
        members.push_back({"word/styles.xml", Styles()});
        members.push_back({"word/settings.xml", Settings()});
        members.push_back({"word/fontTable.xml", FontTable()});
        if (header)
            members.push_back({"word/header1.xml", HeaderFooterPart(*header_)});
        if (footer)
            members.push_back({"word/footer1.xml", HeaderFooterPart(*footer_)});
        // Files are numbered from 1, so pictures_[0] becomes image1.png and image1.pict.
        // DocumentRelations and Drawing count the same way. The PICT is stored for every picture,
        // the PNG only where there is one.
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const office::StoredPicture &picture = pictures_[i];
            const std::string name = "word/media/image" + std::to_string(i + 1);
            if (!picture.png.empty())
                members.push_back({name + ".png", picture.png, true});
            members.push_back({name + ".pict", std::string(picture.pict.begin(), picture.pict.end())});
        }
        return members;
    }

    // A part gets its type either from its extension (Default) or by its full name (Override). The
    // .rels parts and the pictures go by extension; the other parts are named one by one, since
    // plain xml would say nothing of their role.
    std::string ContentTypes(bool header, bool footer) const {
        std::string out(kXmlHead);
        out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
        // Both extensions are declared as soon as there is one picture, even if no PNG was drawn;
        // a Default that no part uses is allowed.
        if (!pictures_.empty())
            out += "<Default Extension=\"png\" ContentType=\"image/png\"/>"
                   "<Default Extension=\"pict\" ContentType=\"image/pict\"/>";
        // Part names here are absolute and begin with a slash, unlike the targets of
        // relationships. Neither argument is escaped, so both have to be plain constants.
        const auto part = [&](std::string_view name, std::string_view type) {
            out += "<Override PartName=\"";
            out += name;
            out += "\" ContentType=\"";
            out += type;
            out += "\"/>";
        };
        const std::string word = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
        part("/word/document.xml", word + "document.main+xml");
        part("/word/styles.xml", word + "styles+xml");
        part("/word/settings.xml", word + "settings+xml");
        part("/word/fontTable.xml", word + "fontTable+xml");
        if (header)
            part("/word/header1.xml", word + "header+xml");
        if (footer)
            part("/word/footer1.xml", word + "footer+xml");
        part("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
        part("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
        out += "</Types>\n";
        return out;
    }

    // Nothing is escaped, so the arguments must be free of markup characters, as the constants and
    // numbers passed in are. A target is resolved from the folder of the part that owns the
    // relationships: styles.xml for the document means word/styles.xml.
    static void Relation(std::string &out, std::string_view id, std::string_view type, std::string_view target) {
        out += "<Relationship Id=\"";
        out += id;
        out += "\" Type=\"";
        out += type;
        out += "\" Target=\"";
        out += target;
        out += "\"/>";
    }

    // The way into the package: a reader finds the main document by the officeDocument
    // relationship, not by its file name.
    std::string PackageRelations() const {
        std::string out(kXmlHead);
        out += "<Relationships xmlns=\"";
        out += kPackageRelations;
        out += "\">";
        Relation(out, "rId1", std::string(kRelations) + "/officeDocument", "word/document.xml");
        // The type of the core properties belongs to the package namespace, so it cannot be built
        // from kRelations as the other two are.
        Relation(out, "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                 "docProps/core.xml");
        Relation(out, "rId3", std::string(kRelations) + "/extended-properties", "docProps/app.xml");
        out += "</Relationships>\n";
        return out;
    }

    // The ids are words instead of running numbers, so that Body and Drawing can write them
    // without a lookup. Each id used there must be spelled exactly as here.
    std::string DocumentRelations(bool header, bool footer) const {
        std::string out(kXmlHead);
        out += "<Relationships xmlns=\"";
        out += kPackageRelations;
        out += "\">";
        const std::string base(kRelations);
        Relation(out, "rIdStyles", base + "/styles", "styles.xml");
        Relation(out, "rIdSettings", base + "/settings", "settings.xml");
        Relation(out, "rIdFonts", base + "/fontTable", "fontTable.xml");
        if (header)
            Relation(out, "rIdHeader", base + "/header", "header1.xml");
        if (footer)
            Relation(out, "rIdFooter", base + "/footer", "footer1.xml");
        // Each picture as PNG, and its PICT as the document stored it (the
        // picture itself where no PNG could be drawn).
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const std::string number = std::to_string(i + 1);
            // With two pictures, the second without a PNG, the ids are rIdPicture1, rIdPict1 and
            // rIdPict2. The two series cannot collide, as a digit follows rIdPict where rIdPicture
            // has a letter.
            if (!pictures_[i].png.empty())
                Relation(out, "rIdPicture" + number, base + "/image", "media/image" + number + ".png");
            Relation(out, "rIdPict" + number, base + "/image", "media/image" + number + ".pict");
        }
        out += "</Relationships>\n";
        return out;
    }

    std::string CoreProperties() const {
        std::string out(kXmlHead);
        out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
        if (const std::string name = DocumentName(); !name.empty()) {
            out += "<dc:title>";
            office::AppendXml(out, name);
            out += "</dc:title>";
        }
        // The tag und stands for an undetermined language, so nothing is stated; Styles() makes
        // the same test.
        if (options_.lang != "und") {
            out += "<dc:language>";
            office::AppendXml(out, options_.lang);
            out += "</dc:language>";
        }
        out += "</cp:coreProperties>\n";
        return out;
    }

    std::string AppProperties() const {
        std::string out(kXmlHead);
        out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
               "<Application>mwmac</Application></Properties>\n";
        return out;
    }

    // The run properties of a style, as they differ from the Normal style.
    const std::string &RunProperties(uint32_t number) {
        // The cache grows to the number of styles when a number lies beyond it, so the number must
        // be a valid index into styles_. Growing may move the strings: use the returned reference
        // before the next call, as Body does by appending it at once.
        if (number >= runProperties_.size())
            runProperties_.resize(styles_.size());
        std::optional<std::string> &slot = runProperties_[number];
        // The optional tells a style not yet built from one whose properties are empty. A style
        // equal to Normal gives an empty string, and that is kept as well.
        if (!slot)
            slot = RunPropertiesOf(styles_[number]);
        return *slot;
    }

    // Font and size are left out where they equal Normal's. Bold, italic and the rest are written
    // whenever they are set, even if normal_ has them too, because Styles() gives Normal a font
    // and size alone. So a bold run in Normal's font and size holds just w:b. The properties
    // follow the order in which the standard lists them.
    std::string RunPropertiesOf(const Style &style) const {
        std::string props;
        const std::string &face = FaceOf(style.font).substitute;
        // Compares the substitutes, not the font numbers: two document fonts that share a
        // substitute need no w:rFonts between them.
        if (face != FaceOf(normal_.font).substitute)
            props += Fonts(face);
        if (style.bold)
            props += "<w:b/>";
        if (style.italic)
            props += "<w:i/>";
        if (style.outline)
            props += "<w:outline/>";
        if (style.shadow)
            props += "<w:shadow/>";
        // w:position raises text for a positive value and lowers it for a negative one, and leaves
        // its size alone, where w:vertAlign would also shrink it.
        if (style.shift != 0) {
            props += "<w:position";
            Attribute(props, "w:val", style.shift);
            props += "/>";
        }
        if (style.halfPoints != normal_.halfPoints)
            props += Size(style.halfPoints);
        if (style.underline)
            props += "<w:u w:val=\"single\"/>";
        return props.empty() ? props : "<w:rPr>" + props + "</w:rPr>";
    }

    // Readers choose among these four by the character's script, so the one face is named for all
    // of them; with a range left out, its characters could fall to another font.
    static std::string Fonts(const std::string &face) {
        const std::string name = office::Xml(face);
        return "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:eastAsia=\"" + name +
               "\" w:cs=\"" + name + "\"/>";
    }
    // w:sz does not reach complex scripts, which take w:szCs, so both carry the size: 24 for
    // 12-point text.
    static std::string Size(uint16_t halfPoints) {
        std::string out = "<w:sz";
        Attribute(out, "w:val", halfPoints);
        out += "/><w:szCs";
        Attribute(out, "w:val", halfPoints);
        out += "/>";
        return out;
    }

    // Without xml:space a reader may drop spaces at either end of the text, and runs often begin
    // or end with one where the style changes between two words.
    static void Text(std::string &out, std::string_view text) {
        out += "<w:t xml:space=\"preserve\">";
        office::AppendXml(out, text);
        out += "</w:t>";
    }

    // The opening tag is written first and taken back at the end if nothing followed it. The
    // schema fixes the order of the children (style, page break, spacing, indents, alignment), so
    // a new property has to be put in at its own place.
    void ParagraphProperties(std::string &out, const Format &format) const {
        const size_t mark = out.size();
        out += "<w:pPr>";
        const size_t inside = out.size();
        // The number is an index into tabLists_, where 0 stands for no list of its own. Such a
        // paragraph names no style and so falls to Normal; Styles() writes Tabs1 onwards.
        if (format.tabs != 0) {
            out += "<w:pStyle w:val=\"Tabs";
            AppendNumber(out, format.tabs);
            out += "\"/>";
        }
        if (format.breakBefore)
            out += "<w:pageBreakBefore/>";
        // 240 is single spacing, already set by the defaults in Styles(). With the auto rule the
        // value counts 240ths of a line, so 360 is a line and a half.
        if (format.lineSpacing != 240) {
            out += "<w:spacing";
            Attribute(out, "w:line", format.lineSpacing);
            out += " w:lineRule=\"auto\"/>";
        }
        if (format.leftIndent != 0 || format.rightIndent != 0 || format.firstIndent != 0) {
            out += "<w:ind";
            if (format.leftIndent != 0)
                Attribute(out, "w:left", format.leftIndent);
            if (format.rightIndent != 0)
                Attribute(out, "w:right", format.rightIndent);
            // The first line's indent has two attributes, neither of them negative: 360 becomes
            // w:firstLine 360, and -360 becomes w:hanging 360. The value is widened before its
            // sign is turned, so the lowest 32-bit number does not overflow.
            if (format.firstIndent > 0)
                Attribute(out, "w:firstLine", format.firstIndent);
            else if (format.firstIndent < 0)
                Attribute(out, "w:hanging", -static_cast<int64_t>(format.firstIndent));
            out += "/>";
        }
        if (format.alignment != mwhost::Alignment::Left) {
            out += "<w:jc w:val=\"";
            out += JustifyWord(format.alignment);
            out += "\"/>";
        }
        // Nothing was added since the opening tag, so the string is cut back to where it stood and
        // the paragraph carries no properties.
        if (out.size() == inside)
            out.resize(mark);
        else
            out += "</w:pPr>";
    }

    // Writes the paragraphs and then the section's properties, which must come last in w:body and,
    // being the only ones, hold for the whole document. It is not const because RunProperties
    // fills its cache on the way.
    std::string Body(bool header, bool footer) {
        std::string out(kXmlHead);
        out += "<w:document xmlns:w=\"";
        out += kMain;
        out += "\" xmlns:r=\"";
        out += kRelations;
        out += "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\"><w:body>\n";
        for (const office::Paragraph &paragraph : paragraphs_) {
            out += "<w:p>";
            ParagraphProperties(out, formats_[paragraph.format]);
            // Pieces of one style share a run.
            bool inRun = false;
            uint32_t runStyle = 0;
            for (const Piece &piece : paragraph.pieces) {
                if (piece.kind == Piece::Kind::Picture) {
                    // Drawing writes a run of its own and runs cannot nest, so the open one ends
                    // first. The page break below does the same.
                    if (inRun)
                        out += "</w:r>";
                    inRun = false;
                    // For a picture, the style field carries its index in pictures_, not a style
                    // number, so it must never reach RunProperties.
                    Drawing(out, piece.style);
                    continue;
                }
                if (piece.kind == Piece::Kind::PageBreak) {
                    if (inRun)
                        out += "</w:r>";
                    inRun = false;
                    out += "<w:r><w:br w:type=\"page\"/></w:r>";
                    continue;
                }
                // A run lasts while the style stays the same, tabs included: text in style 2, a
                // tab in style 2 and text in style 5 make two runs. After a picture or page break
                // a new run opens even in the same style.
                if (!inRun || runStyle != piece.style) {
                    if (inRun)
                        out += "</w:r>";
                    out += "<w:r>";
                    out += RunProperties(piece.style);
                    inRun = true;
                    runStyle = piece.style;
                }
                if (piece.kind == Piece::Kind::Tab)
                    out += "<w:tab/>";
                else
                    Text(out, piece.text);
            }
            // A paragraph without pieces never opens a run; its empty w:p still stands as a blank
            // line.
            if (inRun)
                out += "</w:r>";
            out += "</w:p>\n";
        }
        out += "<w:sectPr>";
        // The references go before the page size, as the schema orders them. No setting for a
        // different first page or for even pages is written, so the default type serves every
        // page.
        if (header)
            out += "<w:headerReference w:type=\"default\" r:id=\"rIdHeader\"/>";
        if (footer)
            out += "<w:footerReference w:type=\"default\" r:id=\"rIdFooter\"/>";
        out += "<w:pgSz";
        Attribute(out, "w:w", page_.width);
        Attribute(out, "w:h", page_.height);
        // Width and height already describe the page as it lies, and w:orient only says so; it
        // does not swap them. A square page counts as portrait.
        if (page_.width > page_.height)
            out += " w:orient=\"landscape\"";
        out += "/><w:pgMar";
        Attribute(out, "w:top", page_.marginTop);
        Attribute(out, "w:right", page_.marginRight);
        Attribute(out, "w:bottom", page_.marginBottom);
        Attribute(out, "w:left", page_.marginLeft);
        // Header and footer stand at the same distance from their edges of the paper, apart from
        // the margins above.
        Attribute(out, "w:header", rich::kHeaderFromEdge);
        Attribute(out, "w:footer", rich::kHeaderFromEdge);
        out += " w:gutter=\"0\"/></w:sectPr>\n</w:body></w:document>\n";
        return out;
    }

    // A picture in the line at its anchor, at its frame's size.
    void Drawing(std::string &out, uint32_t index) const {
        const office::StoredPicture &picture = pictures_[index];
        const std::string number = std::to_string(index + 1);
        // The PNG where there is one, else the PICT: the same test by which DocumentRelations
        // decides whether rIdPicture exists.
        const std::string id = (picture.png.empty() ? "rIdPict" : "rIdPicture") + number;
        // Drawings are measured in EMU, 12700 to a point, so a width of 72 gives 914400, one inch.
        // A zero or negative measure becomes one point. The multiplication is done in 64 bits, as
        // 32 would overflow from 169094 points on.
        const int64_t cx = int64_t{std::max(1, picture.width)} * 12700, cy = int64_t{std::max(1, picture.height)} * 12700;
        // Used twice below, for the room the picture takes in the line and for the size it is
        // drawn at; the two must agree or it would be cropped or overlap.
        std::string extent = " cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
        out += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent" + extent +
               "/><wp:docPr id=\"" + number + "\" name=\"Picture " + number +
               "\"/><wp:cNvGraphicFramePr/><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
               "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr>"
               "<pic:cNvPr id=\"" + number + "\" name=\"image" + number + (picture.png.empty() ? ".pict" : ".png") +
               "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
               "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext" +
               extent + "/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    std::string Styles() const {
        std::string out(kXmlHead);
        out += "<w:styles xmlns:w=\"";
        out += kMain;
        out += "\"><w:docDefaults><w:rPrDefault><w:rPr>";
        // The same font and size go into the document defaults and into Normal. They must be those
        // RunPropertiesOf compares with, since a run that matches them states neither.
        const std::string normalRun = Fonts(FaceOf(normal_.font).substitute) + Size(normal_.halfPoints);
        out += normalRun;
        if (options_.lang != "und")
            out += "<w:lang w:val=\"" + office::Xml(options_.lang) + "\"/>";
        // These defaults are what ParagraphProperties relies on when it leaves out single spacing;
        // another line value here would change every paragraph that states none.
        out += "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
               "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/>"
               "</w:pPr></w:pPrDefault></w:docDefaults>\n"
               "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
               "<w:qFormat/><w:rPr>";
        out += normalRun;
        out += "</w:rPr></w:style>\n"
               "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
               "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/></w:style>\n"
               "<w:style w:type=\"paragraph\" w:styleId=\"Header\"><w:name w:val=\"header\"/>"
               "<w:basedOn w:val=\"Normal\"/></w:style>\n"
               "<w:style w:type=\"paragraph\" w:styleId=\"Footer\"><w:name w:val=\"footer\"/>"
               "<w:basedOn w:val=\"Normal\"/></w:style>\n";
        // Starts at 1 because list 0 means no tabs of its own. The style id has to match what
        // ParagraphProperties writes, so list 2 is Tabs2, shown to the user as Tabs 2.
        for (uint32_t number = 1; number < tabLists_.size(); ++number) {
            out += "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"Tabs";
            AppendNumber(out, number);
            out += "\"><w:name w:val=\"Tabs ";
            AppendNumber(out, number);
            out += "\"/><w:basedOn w:val=\"Normal\"/><w:pPr>";
            AppendTabs(out, tabLists_[number]);
            out += "</w:pPr></w:style>\n";
        }
        out += "</w:styles>\n";
        return out;
    }

    // The default interval holds for tabs past a paragraph's last stop; left out, a reader would
    // use its own.
    std::string Settings() const {
        std::string out(kXmlHead);
        out += "<w:settings xmlns:w=\"";
        out += kMain;
        out += "\"><w:defaultTabStop";
        Attribute(out, "w:val", rich::kDefaultTabInterval);
        out += "/></w:settings>\n";
        return out;
    }

    // One entry for each face, with the document's names it stands for.
    std::string FontTable() const {
        // Keyed by substitute, so document fonts that share one fall into a single entry, and the
        // table comes out in the order of the names.
        std::map<std::string, std::pair<std::string, mwhost::FontFamily>> faces;
        for (const auto &[number, face] : faces_) {
            auto &[names, family] = faces[face.substitute];
            // Where several fonts share a substitute, the family of the last one visited stands.
            family = face.family;
            // The commas at both ends make only whole names match: with Geneva CY already listed,
            // Geneva is not found inside it and is added, giving Geneva CY,Geneva. A repeated name
            // is listed once.
            if (!face.original.empty() && (","+ names + ",").find("," + face.original + ",") == std::string::npos)
                names += (names.empty() ? "" : ",") + face.original;
        }
        std::string out(kXmlHead);
        out += "<w:fonts xmlns:w=\"";
        out += kMain;
        out += "\">";
        for (const auto &[name, entry] : faces) {
            out += "<w:font w:name=\"" + office::Xml(name) + "\">";
            if (!entry.first.empty())
                out += "<w:altName w:val=\"" + office::Xml(entry.first) + "\"/>";
            out += "<w:family w:val=\"";
            out += FamilyWord(entry.second);
            out += "\"/></w:font>";
        }
        out += "</w:fonts>\n";
        return out;
    }

    // The run inside the field holds the result shown until a reader works the field out anew.
    void Field(std::string &out, std::string_view instruction, const std::string &result,
               const std::string &props) const {
        out += "<w:fldSimple w:instr=\"";
        // The instruction stands in a quoted attribute, and the DATE and TIME ones contain double
        // quotes of their own, which must not end it.
        office::AppendXml(out, instruction, true);
        out += "\"><w:r>";
        out += props;
        Text(out, result);
        out += "</w:r></w:fldSimple>";
    }

    // Builds either part, with the kind choosing the root element and the style name; Styles()
    // defines both styles.
    std::string HeaderFooterPart(const mwhost::HeaderFooter &text) {
        const bool isHeader = text.kind == mwhost::HeaderFooterKind::Header;
        std::string out(kXmlHead);
        out += isHeader ? "<w:hdr" : "<w:ftr";
        out += " xmlns:w=\"";
        out += kMain;
        out += "\" xmlns:r=\"";
        out += kRelations;
        out += "\"><w:p><w:pPr><w:pStyle w:val=\"";
        out += isHeader ? "Header" : "Footer";
        out += "\"/>";
        // The left part at the margin, the centre part on a centre stop in
        // the middle of the column, the right part on a right stop at its
        // end.
        const int32_t column = page_.ColumnWidth();
        out += "<w:tabs><w:tab w:val=\"center\"";
        Attribute(out, "w:pos", column / 2);
        out += "/><w:tab w:val=\"right\"";
        Attribute(out, "w:pos", column);
        out += "/></w:tabs></w:pPr>";
        bool first = true;
        for (const auto *pieces : {&text.left, &text.centre, &text.right}) {
            // The tab goes in even when the part before it is empty, so a right part on its own
            // still follows two tabs and lands on the right stop.
            if (!first)
                out += "<w:r><w:tab/></w:r>";
            first = false;
            for (const mwhost::HeaderFooterPiece &piece : *pieces) {
                // Starting from normal_ keeps font and size equal to Normal's, so they are not
                // stated. The style made here has no number in styles_, hence RunPropertiesOf
                // directly and not the cache.
                Style style = normal_;
                style.bold = piece.bold;
                style.italic = piece.italic;
                const std::string props = RunPropertiesOf(style);
                switch (piece.kind) {
                // The 1 is a stand-by result; the reader puts in each page's own number.
                case mwhost::HeaderFooterPiece::Kind::PageNumber: Field(out, " PAGE ", "1", props); break;
                case mwhost::HeaderFooterPiece::Kind::Date:
                    Field(out, " DATE \\@ \"yyyy-MM-dd\" ", rich::DateText(now_, options_.utc), props);
                    break;
                case mwhost::HeaderFooterPiece::Kind::Time:
                    Field(out, " TIME \\@ \"HH:mm\" ", rich::TimeText(now_, options_.utc), props);
                    break;
                case mwhost::HeaderFooterPiece::Kind::Text:
                case mwhost::HeaderFooterPiece::Kind::FileName:
                    // Empty text would leave a run with nothing in it, so none is written.
                    if (piece.text.empty())
                        break;
                    out += "<w:r>" + props;
                    Text(out, piece.text);
                    out += "</w:r>";
                    break;
                }
            }
        }
        out += isHeader ? "</w:p></w:hdr>\n" : "</w:p></w:ftr>\n";
        return out;
    }

    // Set at the start of Members(); no part may be built before that.
    Style normal_;
    // Indexed by style number; a slot has no value until the body first uses that style.
    std::vector<std::optional<std::string>> runProperties_;
};

} // namespace
} // namespace mwcli

MWMAC_WRITER(mwcli::WriterFormat{
    "docx", {".docx"}, "Word documents (Office Open XML, transitional)",
    [](std::ostream &out, const mwcli::WriterOptions &options) {
        // Each document gets a new writer, so normal_ and the cached run properties never carry
        // over from one to the next.
        return std::make_unique<mwcli::DocxWriter>(out, options);
    }});
