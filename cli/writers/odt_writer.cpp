// The ODT writer: an OpenDocument text package (ODF 1.3) with a stored
// `mimetype` first, then content.xml, styles.xml, meta.xml and
// META-INF/manifest.xml.
//
// Equal paragraphs share one automatic paragraph style (P1, ...) and equal
// runs one text style (T1, ...); text in the document's most common font
// and size, which the default paragraph style carries, needs none. The tab
// stops are common styles (Tabs_1, ...) that paragraph styles derive from,
// one for each tab list at each pair of indents that uses it, so a list is
// written once however many paragraphs keep it. A reader measures stops
// from the paragraph's left indent, and its default stops too, where the
// document measures both from the margin: each stop is written less the
// indent, and where the indent is no multiple of the default interval the
// half-inch stops from the margin to the line's end follow the last one
// as stops of their own.
//
// The page layout comes from the document's setup; its header and footer
// lines stand half an inch from the paper's edge, the text column where
// the margins put it (or below a header that reaches further). Their
// left, centre and right parts stand on one line at a centre and a right
// tab stop, the page number, date and time as fields.

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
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

// Shared by the four XML parts; content.xml and styles.xml take the namespace list below as well,
// while meta.xml and the manifest declare their own few.
constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// The string starts with a space because it follows the root element's name directly. A prefix
// used by FontFaces, TextProperties or AppendTabStops has to be declared here, since their output
// goes into files whose roots carry this list.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " office:version=\"1.3\"";

// Lengths are kept in twips, twentieths of a point, until this last step; 720 twips are 36 points.
std::string Pt(int64_t twips) { return rich::Points(twips) + "pt"; }

// Appends one attribute with its leading space, so calls can follow an element's name or another
// attribute without further care. The name goes in unescaped and has to be a plain attribute name.
void Length(std::string &out, std::string_view name, int64_t twips) {
    out += ' ';
    out += name;
    out += "=\"";
    out += Pt(twips);
    out += '"';
}

// Left breaks out of the switch to the return below, which also serves a value outside the
// enumeration. The words are start and end rather than left and right, so they follow the
// direction of the writing.
std::string_view AlignWord(mwhost::Alignment alignment) {
    switch (alignment) {
    case mwhost::Alignment::Right: return "end";
    case mwhost::Alignment::Centre: return "center";
    case mwhost::Alignment::Justify: return "justify";
    case mwhost::Alignment::Left: break;
    }
    return "start";
}

// An empty result means there is no generic family to name, and FontFaces then leaves the
// attribute out instead of writing an empty value.
std::string_view GenericFamily(mwhost::FontFamily family) {
    switch (family) {
    case mwhost::FontFamily::Roman: return "roman";
    case mwhost::FontFamily::Swiss: return "swiss";
    case mwhost::FontFamily::Modern: return "modern";
    case mwhost::FontFamily::Script: return "script";
    case mwhost::FontFamily::Decor: return "decorative";
    case mwhost::FontFamily::Tech:
    case mwhost::FontFamily::Nil: break;
    }
    return "";
}

// Positions are written as they come, so the caller has to make them relative to the paragraph's
// indent first: TabStyle subtracts it, and the header and footer lines have none. An empty list
// still gives an empty element.
void AppendTabStops(std::string &out, const std::vector<mwhost::TabStop> &tabs) {
    out += "<style:tab-stops>";
    for (const mwhost::TabStop &stop : tabs) {
        out += "<style:tab-stop";
        Length(out, "style:position", stop.position);
        switch (stop.kind) {
        case mwhost::TabKind::Right: out += " style:type=\"right\""; break;
        case mwhost::TabKind::Centre: out += " style:type=\"center\""; break;
        // ODF has no decimal type, only a stop that aligns on a given character. A stop that names
        // no character aligns on the full stop.
        case mwhost::TabKind::Decimal: {
            out += " style:type=\"char\" style:char=\"";
            std::string on;
            rich::AppendUtf8(on, stop.alignOn != 0 ? stop.alignOn : U'.');
            office::AppendXml(out, on, true);
            out += '"';
            break;
        }
        case mwhost::TabKind::Left: break;
        }
        // A leader of zero means the gap stays blank. The style attribute only tells dotted from
        // solid; the character itself goes into the leader text.
        if (stop.leader != 0) {
            std::string leader;
            rich::AppendUtf8(leader, rich::Printable(stop.leader));
            out += stop.leader == '.' ? " style:leader-style=\"dotted\"" : " style:leader-style=\"solid\"";
            out += " style:leader-text=\"";
            office::AppendXml(out, leader, true);
            out += '"';
        }
        out += "/>";
    }
    out += "</style:tab-stops>";
}

// Text of a paragraph: runs of spaces as one space and <text:s/> for the
// rest (a reader collapses them), a space at the start of the paragraph or
// after a tab as <text:s/> (where a reader drops it).
void AppendText(std::string &out, std::string_view text, bool &afterSpace) {
    // The flag is both read and written, so a run of spaces split between two pieces is still
    // treated as one. With the flag false, "a   b" gives a, one plain space, a text:s with count
    // 2, then b; with the flag true at the start, three leading spaces give a text:s with count 3.
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        const size_t end = space == std::string_view::npos ? text.size() : space;
        // Empty when the text starts with a space. The flag must stay as it was then, or a space
        // after a tab would come out as a plain one.
        if (end > at) {
            office::AppendXml(out, text.substr(at, end - at));
            afterSpace = false;
        }
        if (space == std::string_view::npos)
            break;
        size_t count = 0;
        while (space + count < text.size() && text[space + count] == ' ')
            ++count;
        at = space + count;
        // One space may stand as itself only after something that is not a space; it is taken off
        // the count, so that a single space between words leaves zero and writes no element.
        if (!afterSpace) {
            out += ' ';
            --count;
        }
        afterSpace = true;
        if (count == 1) {
            out += "<text:s/>";
        } else if (count > 1) {
            out += "<text:s text:c=\"";
            AppendNumber(out, count);
            out += "\"/>";
        }
    }
}

// The base class holds the collected paragraphs, formats, styles and pictures, and this class
// turns them into package members. Building one part fills tables that a later part writes out, so
// the private methods depend on the order in which Members calls them.
class OdtWriter final : public office::OfficeWriter {
public:
    using OfficeWriter::OfficeWriter;

private:
    // Content has to run before Styles: it numbers the tab stop styles as it writes the paragraph
    // styles that name them, and Styles then writes their definitions. Swapped, styles.xml would
    // lack the Tabs_ styles that content.xml derives from.
    std::vector<zip::Member> Members() override {
        // Set before any part is built, because Styled, TextProperties and the header and footer
        // text all measure against it.
        normal_ = NormalStyle();
        std::vector<zip::Member> members;
        // The last field keeps the member uncompressed. Being first and stored, the media type
        // stands in plain bytes near the start of the archive, where tools look for it to tell the
        // file's type.
        members.push_back({"mimetype", "application/vnd.oasis.opendocument.text", true});
        members.push_back({"content.xml", Content()});
        members.push_back({"styles.xml", Styles()});
        members.push_back({"meta.xml", Meta()});
        // Each picture as SVG and PNG (the reader takes the first it can
        // show), and its PICT as the document stored it.
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const office::StoredPicture &picture = pictures_[i];
            // Frame and Manifest build the same name from the same index, so the three must change
            // together: picture 0 is Pictures/image1 in each.
            const std::string name = "Pictures/image" + std::to_string(i + 1);
            if (!picture.svg.empty())
                members.push_back({name + ".svg", picture.svg});
            if (!picture.png.empty())
                members.push_back({name + ".png", picture.png, true});
            // Added even when an SVG or PNG exists and no frame points to it, so the stored
            // picture goes along with the document.
            members.push_back({name + ".pict", std::string(picture.pict.begin(), picture.pict.end())});
        }
        members.push_back({"META-INF/manifest.xml", Manifest()});
        return members;
    }

    // True for a style that differs from the default paragraph style's text.
    bool Styled(const Style &style) const {
        // Font numbers are compared by their substitute face, not by number. Two fonts that are
        // both replaced by the same face look alike to a reader, so the number is evened out
        // before the other fields are compared.
        Style plain = normal_;
        plain.font = style.font;
        return !(FaceOf(style.font).substitute == FaceOf(normal_.font).substitute && style == plain);
    }

    // With full set, the face and size are written whatever they are, as the default style needs;
    // otherwise only where they differ from normal_. The other attributes are written only when
    // set, so a text style can add bold but has no way to take it off.
    std::string TextProperties(const Style &style, bool full) const {
        std::string out = "<style:text-properties";
        const std::string &face = FaceOf(style.font).substitute;
        if (full || face != FaceOf(normal_.font).substitute)
            out += " style:font-name=\"" + office::Xml(face) + "\"";
        // Half points times ten are twips: 24 half points are 240 twips, which is 12 points.
        if (full || style.halfPoints != normal_.halfPoints)
            Length(out, "fo:font-size", int64_t{style.halfPoints} * 10);
        if (style.bold)
            out += " fo:font-weight=\"bold\"";
        if (style.italic)
            out += " fo:font-style=\"italic\"";
        if (style.underline)
            out += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\""
                   " style:text-underline-color=\"font-color\"";
        if (style.outline)
            out += " style:text-outline=\"true\"";
        if (style.shadow)
            out += " fo:text-shadow=\"1pt 1pt\"";
        // The position is a percentage of the font size, and shift is in half points like the
        // size: a shift of 6 at size 24 gives 25%. The size check keeps the division from failing
        // on zero, and the second value keeps the glyphs at full size.
        if (style.shift != 0 && style.halfPoints > 0) {
            out += " style:text-position=\"";
            AppendNumber(out, style.shift * 100 / style.halfPoints);
            out += "% 100%\"";
        }
        // Styles cuts these two closing characters off to add the language, so the result has to
        // end with exactly them.
        out += "/>";
        return out;
    }

    // Written into both content.xml and styles.xml, because a style's font name refers to a
    // declaration in its own file.
    std::string FontFaces() const {
        // Keyed by substitute name, so several font numbers with one substitute give one
        // declaration, in name order. The first family met for a name is kept, as emplace does not
        // overwrite.
        std::map<std::string, mwhost::FontFamily> faces;
        for (const auto &[number, face] : faces_)
            faces.emplace(face.substitute, face.family);
        std::string out = "<office:font-face-decls>";
        for (const auto &[name, family] : faces) {
            const std::string xml = office::Xml(name);
            // The family name is in quotes of its own inside the attribute, which keeps a name
            // with spaces or other odd characters in one piece.
            out += "<style:font-face style:name=\"" + xml + "\" svg:font-family=\"&apos;" + xml + "&apos;\"";
            if (const std::string_view generic = GenericFamily(family); !generic.empty())
                out += " style:font-family-generic=\"" + std::string(generic) + "\"";
            out += "/>";
        }
        out += "</office:font-face-decls>";
        return out;
    }

    // The number of the common style with a format's tab stops as a reader
    // measures them (Tabs_N), or 0 where the default stops serve.
    uint32_t TabStyle(const Format &format) {
        // Default stops counted from the indent fall where those from the margin do only if the
        // indent is a whole number of intervals. With half-inch intervals of 720 twips, an indent
        // of 1440 changes nothing, while 1000 would move each default stop off its place. A
        // negative indent leaves a nonzero remainder too.
        const bool defaultsShift = format.leftIndent % rich::kDefaultTabInterval != 0;
        if (format.tabs == 0 && !defaultsShift)
            return 0;
        // The right indent matters only where default stops are filled in up to the line's end. It
        // is zero in the key otherwise, so paragraphs that differ only there share one style.
        const auto key = std::make_tuple(format.tabs, format.leftIndent, defaultsShift ? format.rightIndent : 0);
        // The number is fixed before the stops are stored, so the push_back at the end must run
        // once for each new key; style N is then at index N - 1. Nothing else may add to the
        // vector in between.
        const auto [at, added] = tabStyles_.try_emplace(key, static_cast<uint32_t>(tabStyleStops_.size() + 1));
        if (!added)
            return at->second;
        // A copy, since the stops are extended and moved below, and other formats with different
        // indents may start from the same list.
        std::vector<mwhost::TabStop> stops = tabLists_[format.tabs];
        if (defaultsShift) {
            const int32_t interval = rich::kDefaultTabInterval;
            const int32_t lineEnd = page_.ColumnWidth() - format.rightIndent;
            // Relies on the list being in ascending order, as its last stop is taken for the
            // furthest. With no stops of its own the start is never left of the margin, even for a
            // negative indent.
            const int32_t from = std::max(format.leftIndent, stops.empty() ? 0 : stops.back().position);
            // Starts at the first multiple strictly beyond the start. With an empty list, an
            // indent of 1000, an interval of 720 and a line end of 9360, the stops are 1440, 2160
            // and so on up to 9360; less the indent, they are written as 440, 1160 and so on up to
            // 8360.
            for (int32_t next = (from / interval + 1) * interval; next <= lineEnd; next += interval) {
                mwhost::TabStop stop;
                stop.position = next;
                stops.push_back(stop);
            }
        }
        // Runs after the filling loop because that loop works in distances from the margin. The
        // list's own stops and the added ones are shifted alike.
        for (mwhost::TabStop &stop : stops)
            stop.position -= format.leftIndent;
        tabStyleStops_.push_back(std::move(stops));
        return at->second;
    }

    // Names the style one above the format's index, as OpenParagraph does. It is not const because
    // asking for the tab style may create one.
    std::string ParagraphStyle(uint32_t number) {
        const Format &format = formats_[number];
        std::string out = "<style:style style:name=\"P";
        AppendNumber(out, number + 1);
        out += "\" style:family=\"paragraph\" style:parent-style-name=\"";
        // A paragraph has one parent, so its tab stops come through it; Tabs_N itself derives from
        // Standard, and nothing else is lost by the detour.
        if (const uint32_t tabs = TabStyle(format); tabs != 0) {
            out += "Tabs_";
            AppendNumber(out, tabs);
        } else {
            out += "Standard";
        }
        out += "\"><style:paragraph-properties";
        if (format.leftIndent != 0)
            Length(out, "fo:margin-left", format.leftIndent);
        if (format.rightIndent != 0)
            Length(out, "fo:margin-right", format.rightIndent);
        if (format.firstIndent != 0)
            Length(out, "fo:text-indent", format.firstIndent);
        // 240 is single spacing, which a reader uses without being told.
        if (format.lineSpacing != 240) {
            out += " fo:line-height=\"";
            // Adding half the divisor rounds to the nearest whole percent: 360 gives 150, and 280
            // gives 117 rather than 116.
            AppendNumber(out, (int64_t{format.lineSpacing} * 100 + 120) / 240);
            out += "%\"";
        }
        if (format.alignment != mwhost::Alignment::Left) {
            out += " fo:text-align=\"";
            out += AlignWord(format.alignment);
            out += '"';
        }
        if (format.breakBefore)
            out += " fo:break-before=\"page\"";
        out += "/></style:style>\n";
        return out;
    }

    // A picture in the line at its anchor, at its frame's size: SVG first,
    // then PNG, then the PICT where neither could be made.
    void Frame(std::string &out, uint32_t index) const {
        const office::StoredPicture &picture = pictures_[index];
        const std::string number = std::to_string(index + 1);
        out += "<draw:frame draw:name=\"Picture " + number + "\" text:anchor-type=\"as-char\"";
        // Picture sizes are in points, hence the factor of 20 to twips. A width or height of zero
        // or less becomes one point, so the frame does not vanish.
        Length(out, "svg:width", int64_t{std::max(1, picture.width)} * 20);
        Length(out, "svg:height", int64_t{std::max(1, picture.height)} * 20);
        out += ">";
        // Several images in one frame are alternatives in order of preference, not pictures side
        // by side, so the order of the calls below decides what a reader shows.
        const auto image = [&](std::string_view extension, std::string_view type) {
            out += "<draw:image xlink:href=\"Pictures/image" + number + ".";
            out += extension;
            out += "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\" draw:mime-type=\"";
            out += type;
            out += "\"/>";
        };
        if (!picture.svg.empty())
            image("svg", "image/svg+xml");
        if (!picture.png.empty())
            image("png", "image/png");
        if (picture.svg.empty() && picture.png.empty())
            image("pict", "image/pict");
        out += "</draw:frame>";
    }

    // Only opens the paragraph; the caller writes the closing tag, after any open span is closed.
    void OpenParagraph(std::string &out, uint32_t format) {
        out += "<text:p text:style-name=\"P";
        AppendNumber(out, format + 1);
        out += "\">";
    }

    // The body is built into its own string first, though the styles stand before it in the file.
    // Writing it adds formats for page breaks and marks the text styles in use, and the style
    // lists are complete only after that.
    std::string Content() {
        std::string body;
        for (const office::Paragraph &paragraph : paragraphs_) {
            OpenParagraph(body, paragraph.format);
            bool afterSpace = true;
            // Holds -1 when no span is open, which is also the value for text in the default
            // style; the wider type leaves room for it beside each style number.
            int64_t span = -1; // the open span's style
            // May be called with no span open. It has to come before a paragraph's end, or the
            // elements would overlap and the XML would not parse.
            const auto close = [&] {
                if (span >= 0)
                    body += "</text:span>";
                span = -1;
            };
            for (const Piece &piece : paragraph.pieces) {
                // For a picture the style field holds the picture's index, so this case has to be
                // handled before the field is used to look up a text style.
                if (piece.kind == Piece::Kind::Picture) {
                    close();
                    Frame(body, piece.style);
                    afterSpace = false;
                    continue;
                }
                if (piece.kind == Piece::Kind::PageBreak) {
                    // A page starts with a paragraph: the rest of this one
                    // goes on in a paragraph of its format that starts a page.
                    close();
                    body += "</text:p>";
                    // Copied, because adding a format may move the stored ones. The paragraph's
                    // own format number is left alone, so a second break in the same paragraph
                    // starts from the same format and asks for an equal one.
                    Format next = formats_[paragraph.format];
                    next.breakBefore = true;
                    OpenParagraph(body, formats_.Add(next));
                    afterSpace = true;
                    continue;
                }
                const bool styled = Styled(styles_[piece.style]);
                // Neighbouring pieces of one style share a span, tabs included: bold text, a bold
                // tab and more bold text open it once. A change to default text closes the span
                // and opens none.
                if (span != (styled ? int64_t{piece.style} : -1)) {
                    close();
                    if (styled) {
                        body += "<text:span text:style-name=\"T";
                        AppendNumber(body, piece.style + 1);
                        body += "\">";
                        span = piece.style;
                        // Grown on first need to the number of styles, so with no styled text it
                        // stays empty and the loop over it writes nothing.
                        used_.resize(styles_.size(), false);
                        used_[piece.style] = true;
                    }
                }
                if (piece.kind == Piece::Kind::Tab) {
                    body += "<text:tab/>";
                    // Makes AppendText write a space that follows the tab as an element.
                    afterSpace = true;
                } else {
                    AppendText(body, piece.text, afterSpace);
                }
            }
            close();
            body += "</text:p>\n";
        }

        std::string out(kXmlHead);
        out += "<office:document-content";
        out += kNamespaces;
        out += ">";
        out += FontFaces();
        out += "\n<office:automatic-styles>\n";
        // Each call may also register a tab stop style, which styles.xml defines later. Formats
        // added for page breaks are in the list by now, so the names used in the body have their
        // styles.
        for (uint32_t number = 0; number < formats_.size(); ++number)
            out += ParagraphStyle(number);
        for (uint32_t number = 0; number < used_.size(); ++number) {
            if (!used_[number])
                continue;
            out += "<style:style style:name=\"T";
            AppendNumber(out, number + 1);
            out += "\" style:family=\"text\">";
            out += TextProperties(styles_[number], false);
            out += "</style:style>\n";
        }
        out += "</office:automatic-styles>\n<office:body><office:text>\n";
        out += body;
        out += "</office:text></office:body></office:document-content>\n";
        return out;
    }

    // Needs the tab stop styles that Content has registered. The three sections, common styles,
    // automatic styles and master styles, stand in the order ODF asks for.
    std::string Styles() {
        std::string out(kXmlHead);
        out += "<office:document-styles";
        out += kNamespaces;
        out += ">";
        out += FontFaces();
        out += "\n<office:styles>\n<style:default-style style:family=\"paragraph\">"
               "<style:paragraph-properties";
        // TabStyle relies on this same interval when it decides whether the default stops serve,
        // so the two must use one constant.
        Length(out, "style:tab-stop-distance", rich::kDefaultTabInterval);
        out += "/>";
        std::string text = TextProperties(normal_, true);
        if (const auto [language, country] = Language(); !language.empty()) {
            // Takes off the closing "/>" of the finished element, adds the language attributes
            // inside it and closes it again.
            text.resize(text.size() - 2);
            text += " fo:language=\"" + language + "\"";
            if (!country.empty())
                text += " fo:country=\"" + country + "\"";
            text += "/>";
        }
        out += text;
        out += "</style:default-style>\n"
               "<style:style style:name=\"Standard\" style:family=\"paragraph\" style:class=\"text\"/>\n"
               "<style:style style:name=\"Header\" style:family=\"paragraph\" style:parent-style-name=\"Standard\""
               " style:class=\"extra\"/>\n"
               "<style:style style:name=\"Footer\" style:family=\"paragraph\" style:parent-style-name=\"Standard\""
               " style:class=\"extra\"/>\n";
        // Style numbers start at 1, since TabStyle returns 0 for no style; the stops are therefore
        // at one less.
        for (uint32_t number = 1; number <= tabStyleStops_.size(); ++number) {
            out += "<style:style style:name=\"Tabs_";
            AppendNumber(out, number);
            out += "\" style:display-name=\"Tabs ";
            AppendNumber(out, number);
            out += "\" style:family=\"paragraph\" style:parent-style-name=\"Standard\"><style:paragraph-properties>";
            AppendTabStops(out, tabStyleStops_[number - 1]);
            out += "</style:paragraph-properties></style:style>\n";
        }
        out += "</office:styles>\n<office:automatic-styles>\n";

        // The page, and the header and footer lines half an inch from its edges.
        out += "<style:page-layout style:name=\"pm1\"><style:page-layout-properties";
        Length(out, "fo:page-width", page_.width);
        Length(out, "fo:page-height", page_.height);
        out += page_.width > page_.height ? " style:print-orientation=\"landscape\""
                                          : " style:print-orientation=\"portrait\"";
        const int32_t edge = rich::kHeaderFromEdge;
        // A page margin in ODF ends where the header begins, not the text. With a header the
        // margin shrinks to the header's edge distance, and the header's least height makes up the
        // rest.
        Length(out, "fo:margin-top", header_ ? edge : page_.marginTop);
        Length(out, "fo:margin-bottom", footer_ ? edge : page_.marginBottom);
        Length(out, "fo:margin-left", page_.marginLeft);
        Length(out, "fo:margin-right", page_.marginRight);
        out += "/>";
        if (header_) {
            out += "<style:header-style><style:header-footer-properties";
            // With a top margin of 1440 twips and an edge of 720, the header is at least 720 high
            // and the text starts at 1440 as before. A taller header pushes the text down, and a
            // margin smaller than the edge gives a height of zero, not a negative one.
            Length(out, "fo:min-height", std::max(0, page_.marginTop - edge));
            out += " fo:margin-bottom=\"0pt\" style:dynamic-spacing=\"false\"/></style:header-style>";
        }
        if (footer_) {
            out += "<style:footer-style><style:header-footer-properties";
            Length(out, "fo:min-height", std::max(0, page_.marginBottom - edge));
            out += " fo:margin-top=\"0pt\" style:dynamic-spacing=\"false\"/></style:footer-style>";
        }
        out += "</style:page-layout>\n";

        // Both texts are made now, though they are written further down: making them fills
        // pageStyles_ and pageTextStyles_, which belong in the automatic styles ahead of the
        // master page.
        std::string header, footer;
        if (header_)
            header = HeaderFooterText(*header_, "MP1");
        if (footer_)
            footer = HeaderFooterText(*footer_, "MP2");
        out += pageStyles_;
        for (size_t i = 0; i < pageTextStyles_.size(); ++i) {
            out += "<style:style style:name=\"MT";
            AppendNumber(out, i + 1);
            out += "\" style:family=\"text\">";
            out += TextProperties(pageTextStyles_[i], false);
            out += "</style:style>\n";
        }
        // N1 and N2 are the names the date and time fields in the header and footer refer to. They
        // show year-month-day and hours:minutes, so a reader that refreshes a field keeps that
        // form.
        out += "<number:date-style style:name=\"N1\"><number:year number:style=\"long\"/><number:text>-</number:text>"
               "<number:month number:style=\"long\"/><number:text>-</number:text><number:day number:style=\"long\"/>"
               "</number:date-style>\n"
               "<number:time-style style:name=\"N2\"><number:hours number:style=\"long\"/><number:text>:</number:text>"
               "<number:minutes number:style=\"long\"/></number:time-style>\n"
               "</office:automatic-styles>\n<office:master-styles>"
               "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">";
        if (header_)
            out += "<style:header>" + header + "</style:header>";
        if (footer_)
            out += "<style:footer>" + footer + "</style:footer>";
        out += "</style:master-page></office:master-styles></office:document-styles>\n";
        return out;
    }

    // The number of a header's or footer's text style (MT1, ...).
    size_t PageTextStyle(const Style &style) {
        // A linear search will do, since header and footer pieces differ from normal_ only in bold
        // and italic. Styles are only appended, so a number once handed out stays right.
        const auto at = std::find(pageTextStyles_.begin(), pageTextStyles_.end(), style);
        if (at != pageTextStyles_.end())
            return static_cast<size_t>(at - pageTextStyles_.begin()) + 1;
        pageTextStyles_.push_back(style);
        return pageTextStyles_.size();
    }

    // The inner text is already XML and is not escaped again. The MT styles are numbered apart
    // from the body's T styles because automatic styles belong to the file they stand in.
    void Span(std::string &out, const Style &style, const std::string &inner) {
        if (!Styled(style)) {
            out += inner;
            return;
        }
        out += "<text:span text:style-name=\"MT";
        AppendNumber(out, PageTextStyle(style));
        out += "\">" + inner + "</text:span>";
    }

    // Returns the paragraph and, as a side effect, adds its style to pageStyles_. It should run
    // once for each style name, as a second call would define the same name twice.
    std::string HeaderFooterText(const mwhost::HeaderFooter &text, std::string_view styleName) {
        const bool isHeader = text.kind == mwhost::HeaderFooterKind::Header;
        pageStyles_ += "<style:style style:name=\"" + std::string(styleName) +
                       "\" style:family=\"paragraph\" style:parent-style-name=\"" +
                       (isHeader ? "Header" : "Footer") + "\"><style:paragraph-properties";
        std::string out = "<text:p text:style-name=\"" + std::string(styleName) + "\">";
        // Halfway and full column width: a column of 9360 twips has its centre stop at 4680 and
        // its right stop at 9360. The line has no indent, so nothing is subtracted.
        const int32_t column = page_.ColumnWidth();
        std::vector<mwhost::TabStop> stops(2);
        stops[0].kind = mwhost::TabKind::Centre;
        stops[0].position = column / 2;
        stops[1].kind = mwhost::TabKind::Right;
        stops[1].position = column;
        pageStyles_ += ">";
        AppendTabStops(pageStyles_, stops);
        bool first = true;
        // A tab stands between the parts even when one is empty. With only a right part the line
        // begins with two tabs, which still bring it to the right stop.
        for (const auto *pieces : {&text.left, &text.centre, &text.right}) {
            if (!first)
                out += "<text:tab/>";
            first = false;
            for (const mwhost::HeaderFooterPiece &piece : *pieces) {
                // Starting from normal_ gives the line the default font and size, so a piece that
                // is neither bold nor italic normally needs no span.
                Style style = normal_;
                style.bold = piece.bold;
                style.italic = piece.italic;
                std::string inner;
                switch (piece.kind) {
                case mwhost::HeaderFooterPiece::Kind::PageNumber:
                    // The 1 is only the text stored in the field; a reader puts the number of the
                    // page being shown in its place.
                    inner = "<text:page-number text:select-page=\"current\">1</text:page-number>";
                    break;
                case mwhost::HeaderFooterPiece::Kind::Date: {
                    // One string serves as the field's value and its visible text, so a reader
                    // that shows the stored text and one that works from the value agree.
                    const std::string date = rich::DateText(now_, options_.utc);
                    inner = "<text:date style:data-style-name=\"N1\" text:date-value=\"" + date + "\">" + date +
                            "</text:date>";
                    break;
                }
                case mwhost::HeaderFooterPiece::Kind::Time: {
                    // The field's value needs seconds, which the visible text leaves out, so zero
                    // seconds are added to the value alone.
                    const std::string time = rich::TimeText(now_, options_.utc);
                    inner = "<text:time style:data-style-name=\"N2\" text:time-value=\"" + time + ":00\">" +
                            time + "</text:time>";
                    break;
                }
                case mwhost::HeaderFooterPiece::Kind::Text:
                case mwhost::HeaderFooterPiece::Kind::FileName: {
                    bool afterSpace = false;
                    AppendText(inner, piece.text, afterSpace);
                    break;
                }
                }
                // A piece without text writes nothing and registers no text style.
                if (!inner.empty())
                    Span(out, style, inner);
            }
        }
        pageStyles_ += "</style:paragraph-properties></style:style>\n";
        out += "</text:p>";
        return out;
    }

    // The language and country of the language tag ("en-GB": en, GB).
    std::pair<std::string, std::string> Language() const {
        // The tag "und" stands for an undetermined language; like an empty tag it gives an empty
        // pair, and Styles then writes no language at all.
        const std::string &tag = options_.lang;
        if (tag == "und" || tag.empty())
            return {};
        const size_t dash = tag.find('-');
        std::string language = tag.substr(0, dash);
        std::string country;
        if (dash != std::string::npos) {
            const size_t next = tag.find('-', dash + 1);
            const std::string part = tag.substr(dash + 1, next == std::string::npos ? std::string::npos : next - dash - 1);
            // Only a two-letter second part counts as a country. "en-GB" gives en and GB, "de"
            // gives de alone, and "zh-Hant-TW" gives zh alone, because its second part is a script
            // and later parts are not looked at.
            if (part.size() == 2)
                country = part;
        }
        return {language, country};
    }

    std::string Meta() const {
        std::string out(kXmlHead);
        out += "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
               " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\"><office:meta>"
               "<meta:generator>mwmac</meta:generator>";
        if (const std::string name = DocumentName(); !name.empty())
            out += "<dc:title>" + office::Xml(name, false) + "</dc:title>";
        // The whole tag goes in here, script and all, unlike the split language and country of the
        // default style.
        if (options_.lang != "und")
            out += "<dc:language>" + office::Xml(options_.lang, false) + "</dc:language>";
        out += "</office:meta></office:document-meta>\n";
        return out;
    }

    // Lists what Members packs, under the same conditions; a part added there needs an entry here.
    // The mimetype member and the manifest itself are left out, as ODF expects, and the "/" entry
    // repeats the package's media type.
    std::string Manifest() const {
        std::string out(kXmlHead);
        out += "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\""
               " manifest:version=\"1.3\">\n"
               "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\""
               " manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n";
        for (const char *part : {"content.xml", "styles.xml", "meta.xml"}) {
            out += "<manifest:file-entry manifest:full-path=\"";
            out += part;
            out += "\" manifest:media-type=\"text/xml\"/>\n";
        }
        for (size_t i = 0; i < pictures_.size(); ++i) {
            const std::string name = "Pictures/image" + std::to_string(i + 1);
            const auto entry = [&](const std::string &path, std::string_view type) {
                out += "<manifest:file-entry manifest:full-path=\"" + path + "\" manifest:media-type=\"";
                out += type;
                out += "\"/>\n";
            };
            if (!pictures_[i].svg.empty())
                entry(name + ".svg", "image/svg+xml");
            if (!pictures_[i].png.empty())
                entry(name + ".png", "image/png");
            // Unconditional, as the PICT member is.
            entry(name + ".pict", "image/pict");
        }
        out += "</manifest:manifest>\n";
        return out;
    }

    // The style of unmarked text: the default paragraph style spells it out, and text styles
    // record only what differs from it.
    Style normal_;
    // The tab stop styles: by tab list and indents, and their stops.
    std::map<std::tuple<uint32_t, int32_t, int32_t>, uint32_t> tabStyles_;
    // The stops of Tabs_N are at index N - 1, already measured from the paragraph's indent.
    std::vector<std::vector<mwhost::TabStop>> tabStyleStops_;
    // Indexed by style number; it may be empty or shorter than the list of styles, so loops go by
    // its own size.
    std::vector<bool> used_;                 // the text styles the body uses
    // Collected while the header and footer texts are made, so it is complete only after both.
    std::string pageStyles_;                 // the header's and footer's paragraph styles
    std::vector<Style> pageTextStyles_;      // and their text styles
};

} // namespace
} // namespace mwcli

// The writer class is in an unnamed namespace, so this factory is how code elsewhere gets one.
MWMAC_WRITER(mwcli::WriterFormat{
    "odt", {".odt"}, "OpenDocument text for LibreOffice and archives (ODF 1.3)",
    [](std::ostream &out, const mwcli::WriterOptions &options) {
        return std::make_unique<mwcli::OdtWriter>(out, options);
    }});
