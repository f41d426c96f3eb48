// The DOCX and ODT writers: the zip package (members, order, stored
// mimetype, fixed times, the same bytes each time), every XML part
// well-formed, and what the parts say, read back with XPath: the page, tab
// stops, indents and spacing, runs and the Normal style, shared styles,
// headers and footers with their fields, page breaks, text escaping and
// spaces.
#include <sstream>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "docbuilder.h"
#include "event_feed.h"
#include "package_reader.h"
#include "pict_render.h"
#include "rich_text.h"
#include "writer.h"
#include "zip_package.h"

namespace {

using mwhost::Alignment;
using mwhost::CharState;
using mwhost::ParaState;
using mwhost::TabKind;

// A parsed XML part and XPath queries on it, with the packages' prefixes.
class Part {
public:
    // Parses without network access and without recovery, so one error anywhere leaves doc_ and
    // context_ null: wellFormed() is then false and queries find nothing. Parser messages are kept
    // out of the test log. The tree is libxml2's own copy, so the text may be a temporary, as it
    // is where callers pass the result of MemberOf.
    explicit Part(const std::string &text) {
        doc_ = xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        if (!doc_)
            return;
        context_ = xmlXPathNewContext(doc_);
        // XPath matches by namespace URI, so these prefixes serve the tests' expressions and need
        // not be the ones a writer prints. An expression with a prefix that is not listed here
        // cannot be evaluated; add the prefix first, or select by local-name() as the picture test
        // does.
        const std::pair<const char *, const char *> prefixes[] = {
            {"w", "http://schemas.openxmlformats.org/wordprocessingml/2006/main"},
            {"wp", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"},
            {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
            {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
            {"rel", "http://schemas.openxmlformats.org/package/2006/relationships"},
            {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
            {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
            {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
            {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
            {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
            {"dc", "http://purl.org/dc/elements/1.1/"},
            {"manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
            {"config", "urn:oasis:names:tc:opendocument:xmlns:config:1.0"},
        };
        for (const auto &[prefix, uri] : prefixes)
            xmlXPathRegisterNs(context_, reinterpret_cast<const xmlChar *>(prefix),
                               reinterpret_cast<const xmlChar *>(uri));
    }
    // The context refers to the document, so it goes first. Both are null after a failed parse,
    // hence the tests.
    ~Part() {
        if (context_)
            xmlXPathFreeContext(context_);
        if (doc_)
            xmlFreeDoc(doc_);
    }
    // The object owns two raw libxml2 pointers; a copy would free them a second time.
    Part(const Part &) = delete;
    Part &operator=(const Part &) = delete;

    bool wellFormed() const { return doc_ != nullptr; }

    // The string values of the nodes an expression selects.
    std::vector<std::string> Values(const std::string &xpath) const {
        // An expression libxml2 cannot evaluate gives one telling string instead of an empty list,
        // so a comparison of values fails and shows the expression. One that yields a number,
        // string or boolean has no node set and gives an empty list; select nodes or attributes.
        std::vector<std::string> values;
        if (!context_)
            return values;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath.c_str()), context_);
        if (!result)
            return {"(bad expression) " + xpath};
        if (result->nodesetval) {
            for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
                // For an attribute this is its value, for an element the joined text of all its
                // descendants. Elements that stand for a tab or for spaces add nothing here; where
                // they matter, use Line. The string is allocated by libxml2 and has to go back
                // through xmlFree.
                xmlChar *content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
                values.emplace_back(content ? reinterpret_cast<const char *>(content) : "");
                xmlFree(content);
            }
        }
        xmlXPathFreeObject(result);
        return values;
    }
    // A part that did not parse counts 0 for every expression, just like a part without the node.
    size_t Count(const std::string &xpath) const { return Values(xpath).size(); }
    // The text of the first node an expression selects as a reader shows
    // it: a tab element a tab, <text:s/> its spaces, and nothing of the
    // properties (w:pPr, w:rPr) a paragraph or run carries.
    std::string Line(const std::string &xpath) const {
        // Gives an empty string when the part did not parse or nothing matches, so a mistaken path
        // looks like an empty paragraph.
        std::string line;
        if (!context_)
            return line;
        xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar *>(xpath.c_str()), context_);
        if (result && result->nodesetval && result->nodesetval->nodeNr > 0)
            Walk(result->nodesetval->nodeTab[0], line);
        xmlXPathFreeObject(result);
        return line;
    }
    // The marker keeps a missing node or attribute apart from one that is there with an empty
    // value.
    std::string Value(const std::string &xpath) const {
        const auto values = Values(xpath);
        return values.empty() ? "(none)" : values.front();
    }

private:
    // Descends in document order and compares local names only, so w:tab and text:tab share one
    // branch. Text inside fields and spans is reached by the recursion in the last branch.
    static void Walk(xmlNodePtr node, std::string &line) {
        for (xmlNodePtr child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE) {
                line += reinterpret_cast<const char *>(child->content);
                continue;
            }
            if (child->type != XML_ELEMENT_NODE)
                continue;
            const std::string name = reinterpret_cast<const char *>(child->name);
            // Needed for the tabs: a paragraph's w:pPr may hold w:tabs/w:tab, which define stops
            // and would otherwise be read as tab characters in the line.
            if (name == "pPr" || name == "rPr")
                continue;
            if (name == "tab") {
                line += '\t';
            } else if (name == "s") {
                // text:c is the number of spaces one text:s stands for: text:c="2" adds two.
                // Without the attribute it is one.
                xmlChar *count = xmlGetNsProp(child, reinterpret_cast<const xmlChar *>("c"),
                                              reinterpret_cast<const xmlChar *>("urn:oasis:names:tc:opendocument:xmlns:text:1.0"));
                line.append(count ? std::stoul(reinterpret_cast<const char *>(count)) : 1, ' ');
                xmlFree(count);
            } else {
                Walk(child, line);
            }
        }
    }

    xmlDocPtr doc_ = nullptr;
    xmlXPathContextPtr context_ = nullptr;
};

// Runs a whole document through the filter into the named writer and returns the output.
// FindWriter's result is dereferenced at once, so the format has to be one the program knows.
std::string ConvertTo(const std::string &format, const std::vector<uint8_t> &bytes,
                      const mwcli::WriterOptions &options = {}, const std::string &name = "fixture.mwd") {
    std::ostringstream out;
    auto writer = mwcli::MakeWriter(*mwcli::FindWriter(format), out, options);
    mwtest::Read(bytes, *writer, name);
    return out.str();
}

// Drives a writer by hand, without a document: the events around the body come in a fixed order,
// and the output is taken only after DocumentEnd. The font table is empty, so font numbers in a
// body rest on the writer's built-in names. The default name has a folder, which the title tests
// expect to be dropped.
std::string Feed(const std::string &format, const std::function<void(mwhost::EventSink &)> &body,
                 const mwcli::WriterOptions &options = {}, const std::string &name = "folder/events.mwd") {
    std::ostringstream out;
    auto writer = mwcli::MakeWriter(*mwcli::FindWriter(format), out, options);
    mwhost::DocumentInfo info;
    info.name = name;
    writer->DocumentBegin(info);
    writer->SectionStart();
    writer->FontTableDone(mwhost::FontTable{});
    body(*writer);
    writer->DocumentEnd(mwhost::DocumentSummary{});
    return out.str();
}

// Returns a copy, since the unpacked members die with this function. A missing member gives an
// empty string, which Part cannot parse, so queries on it find nothing.
std::string MemberOf(const std::string &package, std::string_view name) {
    const auto members = mwtest::Unpack(package);
    const std::string *data = mwtest::Member(members, name);
    return data ? *data : std::string();
}

// The elements of the braced list are const, so the loop takes each list by value; its fixtures
// can then be moved out of that copy.
std::vector<mwtest::Fixture> AllFixtures() {
    std::vector<mwtest::Fixture> all = mwtest::Fixtures();
    for (auto list : {mwtest::LayoutFixtures(), mwtest::PageFixtures()})
        for (auto &f : list)
            all.push_back(std::move(f));
    return all;
}

// ------------------------------------------------------------ the package

struct Layout {
    const char *format;
    // The parts a document of this format has whatever it contains. Header, footer and picture
    // files depend on the document and are added by the test that compares the names.
    std::vector<std::string> members; // in order, without the header and footer parts
};

// The order is part of the expectation. ODT's manifest is last, so picture files belong before it,
// while in DOCX they come at the end.
const Layout kLayouts[] = {
    {"docx", {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml", "word/document.xml",
              "word/_rels/document.xml.rels", "word/styles.xml", "word/settings.xml", "word/fontTable.xml"}},
    {"odt", {"mimetype", "content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}},
};

// Collects the names the package really has, builds the list it should have, and compares the two.
// The optional parts are derived from the package itself: header and footer from its content
// types, pictures from its own names. For pictures this therefore checks their position, not that
// they exist.
TEST(Package, EveryFixtureGivesItsMembersInOrderAndWellFormedXml) {
    for (const Layout &layout : kLayouts) {
        for (const mwtest::Fixture &fixture : AllFixtures()) {
            SCOPED_TRACE(std::string(layout.format) + " " + fixture.name);
            const std::string package = ConvertTo(layout.format, fixture.bytes);
            ASSERT_TRUE(mwtest::IsZip(package));
            const auto members = mwtest::Unpack(package);
            std::vector<std::string> names;
            for (const auto &m : members) {
                names.push_back(m.name);
                // For a name without a dot rfind gives npos, and npos + 1 wraps to 0, so
                // "mimetype" becomes its own extension and takes the other branch below.
                const std::string ext = m.name.substr(m.name.rfind('.') + 1);
                if (ext == "xml" || ext == "rels" || ext == "svg") {
                    EXPECT_TRUE(Part(m.data).wellFormed()) << m.name << ":\n" << m.data.substr(0, 400);
                } else {
                    EXPECT_TRUE(ext == "png" || ext == "pict" || m.name == "mimetype") << m.name;
                }
                // Already compressed or to be read as it stands: stored.
                EXPECT_EQ(m.method, ext == "png" || m.name == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE) << m.name;
            }
            std::vector<std::string> expected = layout.members;
            if (std::string(layout.format) == "docx") {
                const Part types(MemberOf(package, "[Content_Types].xml"));
                // The header joins the expected names only when the content types declare it. A
                // declared part that is not packed, or a packed one that is not declared, makes
                // the final comparison fail.
                if (types.Count("//ct:Override[@PartName='/word/header1.xml']"))
                    expected.push_back("word/header1.xml");
                if (types.Count("//ct:Override[@PartName='/word/footer1.xml']"))
                    expected.push_back("word/footer1.xml");
                // Every part is typed: by its name, or the pictures' by their extension.
                for (const std::string &name : names) {
                    const std::string ext = name.substr(name.rfind('.') + 1);
                    if (ext == "png" || ext == "pict") {
                        // Pictures are typed once per extension, however many there are, so the
                        // count is 1 for each of them.
                        EXPECT_EQ(types.Count("//ct:Default[@Extension='" + ext + "']"), 1u) << name;
                    } else if (name.find(".rels") == std::string::npos && name != "[Content_Types].xml") {
                        // The content types part does not list itself, and names with ".rels" are
                        // left out of this check.
                        EXPECT_EQ(types.Count("//ct:Override[@PartName='/" + name + "']"), 1u) << name;
                    }
                }
            }
            // The pictures' files, whose parts the picture test checks.
            for (const std::string &name : names)
                if (name.rfind("word/media/", 0) == 0 || name.rfind("Pictures/", 0) == 0)
                    expected.insert(expected.end() - (std::string(layout.format) == "odt" ? 1 : 0), name);
            // Each picture was inserted at the end, or for ODT just before the manifest, so
            // several pictures keep the package's own order in the expected list.
            EXPECT_EQ(names, expected);
        }
    }
}

TEST(Package, OdtStartsWithItsStoredMimetype) {
    const std::string package = ConvertTo("odt", mwtest::FindFixture("tabs")->bytes);
    // The first local header: stored (method 0), name "mimetype", no extra
    // field, so that the media type stands at byte 38 for a reader that
    // looks for it there.
    ASSERT_GT(package.size(), 80u);
    // Zip headers are little-endian: the byte at the lower address is the low half. The cast to
    // uint8_t comes first because char may be signed, and a byte of 0x80 or more would then spread
    // its sign over the upper bits.
    const auto word = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(package[at]) | static_cast<uint8_t>(package[at + 1]) << 8);
    };
    // Offset 8 holds the compression method, 26 the length of the name and 28 that of the extra
    // field. The fixed header is 30 bytes, so the data starts at 30 + 8 + 0 = 38, and an extra
    // field would push the media type away from there.
    EXPECT_EQ(word(8), 0u);
    EXPECT_EQ(word(26), 8u);
    EXPECT_EQ(word(28), 0u);
    EXPECT_EQ(package.substr(30, 8), "mimetype");
    EXPECT_EQ(package.substr(38, 39), "application/vnd.oasis.opendocument.text");
    const Part manifest(MemberOf(package, "META-INF/manifest.xml"));
    EXPECT_EQ(manifest.Value("//manifest:file-entry[@manifest:full-path='/']/@manifest:media-type"),
              "application/vnd.oasis.opendocument.text");
    for (const char *part : {"content.xml", "styles.xml", "meta.xml"})
        EXPECT_EQ(manifest.Count(std::string("//manifest:file-entry[@manifest:full-path='") + part + "']"), 1u) << part;
}

TEST(Package, SameDocumentSameBytesAndFixedTimes) {
    const auto &bytes = mwtest::FindFixture("styles")->bytes;
    for (const char *format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        // Without a fixed moment: the earliest time a zip can hold, for
        // every member, whenever the conversion runs.
        mwcli::WriterOptions early, later;
        // Two moments far apart, both without the utc flag: now alone must leave no trace in the
        // bytes, and options left at their defaults must give the same package again.
        early.now = 1000000000;
        later.now = 1800000000;
        const std::string a = ConvertTo(format, bytes, early), b = ConvertTo(format, bytes, later);
        EXPECT_EQ(a, b);
        EXPECT_EQ(a, ConvertTo(format, bytes));
        // SOURCE_DATE_EPOCH's moment, told in UTC: 2023-11-14 22:13:20.
        mwcli::WriterOptions fixed;
        fixed.now = 1700000000;
        fixed.utc = true;
        const std::string c = ConvertTo(format, bytes, fixed);
        EXPECT_EQ(c, ConvertTo(format, bytes, fixed));
        // Guards the equalities above: the fixed moment does reach the file, so they do not hold
        // merely because times are ignored altogether.
        EXPECT_NE(a, c);
        for (const auto &m : mwtest::Unpack(c)) {
            std::tm parts{};
            const time_t t = m.mtime;
            // A zip time carries no zone. libzip turns the stored fields into a time_t as if they
            // were local, and localtime_r undoes just that, so the fields compare as written
            // whatever zone the test runs in.
            localtime_r(&t, &parts); // libzip reads a member's time as local time
            EXPECT_EQ(parts.tm_year + 1900, 2023) << m.name;
            EXPECT_EQ(parts.tm_mon + 1, 11) << m.name;
            EXPECT_EQ(parts.tm_mday, 14) << m.name;
            EXPECT_EQ(parts.tm_hour, 22) << m.name;
            EXPECT_EQ(parts.tm_min, 13) << m.name;
            // An even second, so it survives the two-second steps of a zip time; an odd one would
            // come back one lower.
            EXPECT_EQ(parts.tm_sec, 20) << m.name;
        }
    }
}

TEST(Package, DosTimes) {
    struct Case {
        int64_t moment;
        unsigned year, month, day, hour, minute, second;
    };
    // The first two moments lie before 1980 and are raised to its start; the last lies after 2107,
    // the latest year that seven bits counted from 1980 can hold (1980 + 127), and is lowered to
    // the final two-second step.
    const Case cases[] = {
        {-1, 1980, 1, 1, 0, 0, 0},
        {0, 1980, 1, 1, 0, 0, 0},            // before the zip epoch
        {315532800, 1980, 1, 1, 0, 0, 0},
        {1700000001, 2023, 11, 14, 22, 13, 0}, // two-second steps: 20 s, rounded down
        {951782400, 2000, 2, 29, 0, 0, 0},
        {4354819199, 2107, 12, 31, 23, 59, 58},
        {9000000000, 2107, 12, 31, 23, 59, 58}, // after the latest it holds
    };
    for (const Case &c : cases) {
        const mwcli::zip::DosTime t = mwcli::zip::DosTimeOf(c.moment);
        SCOPED_TRACE(c.moment);
        // The date packs the years since 1980 above four bits of month and five of day. 2023-11-14
        // is 43 * 512 + 11 * 32 + 14 = 22382, and the shifts and masks here take it apart again.
        EXPECT_EQ(1980u + (t.date >> 9), c.year);
        EXPECT_EQ((t.date >> 5) & 15u, c.month);
        EXPECT_EQ(t.date & 31u, c.day);
        EXPECT_EQ(unsigned(t.time >> 11), c.hour);
        EXPECT_EQ((t.time >> 5) & 63u, c.minute);
        // The low five bits count two-second steps. Moment 1700000001 is 22:13:21, stored as 10
        // steps and read back as 20; for this row the expected value stands here and not in the
        // table.
        EXPECT_EQ((t.time & 31u) * 2, c.moment == 1700000001 ? 20u : c.second);
    }
}

// ------------------------------------------------------------ DOCX

TEST(Docx, PageTabStopsAndParagraphs) {
    {
        const std::string package = ConvertTo("docx", mwtest::FindFixture("page-a4")->bytes);
        const Part body(MemberOf(package, "word/document.xml"));
        // 990 x 1403 and margins 71 and 24 in 1/120 inch, as twips.
        EXPECT_EQ(body.Value("//w:sectPr/w:pgSz/@w:w"), "11880");
        // One unit of 1/120 inch is 1440 / 120 = 12 twips, so 1403 gives 16836, the left margin's
        // 71 gives 852 and the other margins' 24 give 288.
        EXPECT_EQ(body.Value("//w:sectPr/w:pgSz/@w:h"), "16836");
        EXPECT_EQ(body.Value("//w:sectPr/w:pgMar/@w:left"), "852");
        for (const char *side : {"top", "right", "bottom"})
            EXPECT_EQ(body.Value(std::string("//w:sectPr/w:pgMar/@w:") + side), "288") << side;
        // The section names its header by relationship id only; the id has to resolve in the
        // relationships part, whose targets are relative to the word folder.
        EXPECT_EQ(body.Value("//w:sectPr/w:headerReference/@r:id"), "rIdHeader");
        const Part relations(MemberOf(package, "word/_rels/document.xml.rels"));
        EXPECT_EQ(relations.Value("//rel:Relationship[@Id='rIdHeader']/@Target"), "header1.xml");
        EXPECT_EQ(relations.Value("//rel:Relationship[@Id='rIdFooter']/@Target"), "footer1.xml");
        const Part header(MemberOf(package, "word/header1.xml"));
        // Both tabs stay although the left and right pieces are empty: the first carries the text
        // to the centre stop.
        EXPECT_EQ(header.Line("//w:p"), "\tTop of page\t");
    }
    {
        // The tabs fixture: left at 1 in, centre 3 in, right 4.5 in, decimal
        // 5.5 in, in a paragraph style of their own.
        const std::string package = ConvertTo("docx", mwtest::FindFixture("tabs")->bytes);
        const Part styles(MemberOf(package, "word/styles.xml"));
        const Part body(MemberOf(package, "word/document.xml"));
        // The style id is read from the paragraph and followed into styles.xml, so the test does
        // not depend on how the writer names its tab styles.
        const std::string style = body.Value("//w:p[1]/w:pPr/w:pStyle/@w:val");
        const std::string stops = "//w:style[@w:styleId='" + style + "']/w:pPr/w:tabs/w:tab";
        EXPECT_EQ(styles.Values(stops + "/@w:val"),
                  (std::vector<std::string>{"left", "center", "right", "decimal"}));
        // Inches times 1440: 1, 3, 4.5 and 5.5 inches. XPath returns nodes in document order, so
        // this also checks that kinds and positions stay paired.
        EXPECT_EQ(styles.Values(stops + "/@w:pos"), (std::vector<std::string>{"1440", "4320", "6480", "7920"}));
        EXPECT_EQ(styles.Value("//w:style[@w:styleId='" + style + "']/w:basedOn/@w:val"), "Normal");
        EXPECT_GE(body.Count("//w:p/w:r/w:tab"), 4u);
    }
    {
        // Indents, spacing and alignment stated by each paragraph.
        const std::string package = ConvertTo("docx", mwtest::FindFixture("paragraphs")->bytes);
        const Part body(MemberOf(package, "word/document.xml"));
        EXPECT_EQ(body.Count("//w:jc[@w:val='center']"), 1u);
        EXPECT_EQ(body.Count("//w:jc[@w:val='right']"), 1u);
        EXPECT_EQ(body.Count("//w:jc[@w:val='both']"), 1u);
        // With the rule "auto" w:line counts 240ths of a line, so 360 is one and a half lines, and
        // the 480 below is double spacing. All attributes are tested in one predicate so that they
        // must sit on the same paragraph.
        EXPECT_EQ(body.Count("//w:pPr[w:ind/@w:left='1440' and w:ind/@w:right='1440' and w:ind/@w:firstLine='720'"
                             " and w:spacing/@w:line='360' and w:spacing/@w:lineRule='auto']"),
                  1u);
        // The hanging paragraph and the empty one after it, in its format.
        EXPECT_EQ(body.Count("//w:pPr[w:ind/@w:left='720' and w:ind/@w:hanging='720' and w:spacing/@w:line='480']"),
                  2u);
    }
}

TEST(Docx, HeaderAndFooterPartsWithFields) {
    // A fixed moment in UTC, so that the footer's date and time can be compared as literal text.
    mwcli::WriterOptions options;
    options.now = 1700000000;
    options.utc = true;
    const std::string package = ConvertTo("docx", mwtest::FindFixture("two-pages")->bytes, options);
    const Part header(MemberOf(package, "word/header1.xml"));
    const Part footer(MemberOf(package, "word/footer1.xml"));
    // Letter with inch margins: a column of 6.5 in.
    EXPECT_EQ(header.Values("//w:pPr/w:tabs/w:tab/@w:val"), (std::vector<std::string>{"center", "right"}));
    // 8.5 inches less two margins of one inch is 6.5 inches, or 9360 twips: the centre stop is at
    // half of it, the right stop at its end.
    EXPECT_EQ(header.Values("//w:pPr/w:tabs/w:tab/@w:pos"), (std::vector<std::string>{"4680", "9360"}));
    EXPECT_EQ(header.Line("//w:p"), "Left\tMiddle\tRight");
    EXPECT_EQ(footer.Values("//w:fldSimple/@w:instr"),
              (std::vector<std::string>{" PAGE ", " DATE \\@ \"yyyy-MM-dd\" ", " TIME \\@ \"HH:mm\" "}));
    // Each field also carries a result as ordinary text, which Walk reaches inside w:fldSimple. A
    // reader that does not recompute fields shows this line.
    EXPECT_EQ(footer.Line("//w:p"), "\tPage 1\t2023-11-14 22:13");
    const Part body(MemberOf(package, "word/document.xml"));
    // The break may be a w:br in a run or a property of the paragraph; either form is accepted,
    // but there must be exactly one in all.
    EXPECT_EQ(body.Count("//w:br[@w:type='page']") + body.Count("//w:pageBreakBefore"), 1u);
    EXPECT_EQ(body.Values("//w:t"), (std::vector<std::string>{"First page.", "Second page."}));
}

TEST(Docx, NormalStyleFromTheMostCommonRunAndRunProperties) {
    const auto font = [](uint16_t number, uint16_t halfPoints) {
        CharState s;
        s.fontNumber = number;
        s.halfPoints = halfPoints;
        return s;
    };
    // Bold and raised differ from the common run in a single property and show that only the
    // difference is written. The styled one differs in font and size as well.
    CharState bold = font(3, 20), raised = font(3, 20), styled = font(0, 24);
    bold.bold = true;
    raised.superscript = true;
    styled.italic = styled.underline = styled.outline = styled.shadow = true;
    const std::string package = Feed("docx", [&](mwhost::EventSink &sink) {
        // This long plain run is the one Normal should be taken from: font 3 at 20 half-points.
        mwtest::Paragraph(sink, "Mostly Geneva at ten points, the most common run.", font(3, 20));
        sink.ParagraphBegin({});
        sink.Text("Chicago", font(0, 24));
        sink.Text(" bold", bold);
        sink.Text("2", raised);
        sink.Text("all", styled);
        sink.ParagraphEnd({});
    });
    const Part styles(MemberOf(package, "word/styles.xml"));
    // The writer replaces the Macintosh face by one of today: font 3, Geneva, becomes Verdana, and
    // font 0, Chicago, becomes Arial. The old names live on as alternative names in the font
    // table.
    EXPECT_EQ(styles.Value("//w:style[@w:styleId='Normal']/w:rPr/w:rFonts/@w:ascii"), "Verdana");
    EXPECT_EQ(styles.Value("//w:style[@w:styleId='Normal']/w:rPr/w:sz/@w:val"), "20");
    const Part body(MemberOf(package, "word/document.xml"));
    EXPECT_EQ(body.Count("//w:p[1]/w:r/w:rPr"), 0u); // Normal states nothing
    EXPECT_EQ(body.Value("//w:r[w:t='Chicago']/w:rPr/w:rFonts/@w:ascii"), "Arial");
    EXPECT_EQ(body.Value("//w:r[w:t='Chicago']/w:rPr/w:sz/@w:val"), "24");
    EXPECT_EQ(body.Count("//w:r[w:t=' bold']/w:rPr/w:b"), 1u);
    // Font and size equal Normal's, so the bold run must not state them again.
    EXPECT_EQ(body.Count("//w:r[w:t=' bold']/w:rPr/w:rFonts"), 0u);
    // w:position is in half-points: 20 / 3 rounded down is 6, a rise of three points.
    EXPECT_EQ(body.Value("//w:r[w:t='2']/w:rPr/w:position/@w:val"), "6"); // a third of 20 half-points up
    for (const char *flag : {"w:i", "w:outline", "w:shadow"})
        EXPECT_EQ(body.Count(std::string("//w:r[w:t='all']/w:rPr/") + flag), 1u) << flag;
    EXPECT_EQ(body.Value("//w:r[w:t='all']/w:rPr/w:u/@w:val"), "single");
    // The font table: each face once, with the Macintosh names it stands for.
    const Part fonts(MemberOf(package, "word/fontTable.xml"));
    EXPECT_EQ(fonts.Count("//w:font[@w:name='Verdana']"), 1u);
    EXPECT_NE(fonts.Value("//w:font[@w:name='Verdana']/w:altName/@w:val").find("Geneva"), std::string::npos);
    EXPECT_NE(fonts.Value("//w:font[@w:name='Arial']/w:altName/@w:val").find("Chicago"), std::string::npos);
    const Part core(MemberOf(package, "docProps/core.xml"));
    EXPECT_EQ(core.Value("//dc:title"), "events.mwd");
}

// The title of either package is the file name without its folders; one
// that is not UTF-8 is read as Mac Roman (0x8E e acute, 0xA5 a bullet).
TEST(Package, TitleFromTheFileNameReadAsMacRomanWhereNotUtf8) {
    // The first name is not valid UTF-8 and is read as Mac Roman; the last is valid and stays as
    // it is. The middle one has markup characters that must survive escaping, and a folder that is
    // dropped. In new rows remember that a hex escape in C++ takes every hex digit that follows,
    // so split the literal where a letter from a to f comes next.
    const struct {
        std::string name, title;
    } cases[] = {
        {"folder/caf\x8E.mwd", "caf\xC3\xA9.mwd"},
        {"R\xC3\xA9sum\xC3\xA9/\xA5 <list> & caf\x8E", "\xE2\x80\xA2 <list> & caf\xC3\xA9"},
        {"na\xC3\xAFve.mwd", "na\xC3\xAFve.mwd"},
    };
    for (const auto &c : cases) {
        const auto body = [](mwhost::EventSink &sink) { mwtest::Paragraph(sink, "Text"); };
        const std::string docx = Feed("docx", body, {}, c.name);
        const Part core(MemberOf(docx, "docProps/core.xml"));
        EXPECT_EQ(core.Value("//dc:title"), c.title) << c.name;
        const std::string odt = Feed("odt", body, {}, c.name);
        const Part meta(MemberOf(odt, "meta.xml"));
        EXPECT_EQ(meta.Value("//dc:title"), c.title) << c.name;
    }
}

// ------------------------------------------------------------ ODT

TEST(Odt, EqualParagraphsAndRunsShareAutomaticStyles) {
    ParaState centred, indented;
    centred.alignment = Alignment::Centre;
    indented.leftIndent = 720;
    indented.lineSpacing = 360;
    indented.tabs = {{TabKind::Right, 2880, 0, '.'}};
    CharState bold;
    bold.bold = true;
    const std::string package = Feed("odt", [&](mwhost::EventSink &sink) {
        // Ten paragraphs in two alternating formats must need just two automatic paragraph styles,
        // and the five bold runs one text style. The plain runs get no span, hence five spans and
        // not fifteen.
        for (int i = 0; i < 5; ++i) {
            mwtest::Paragraph(sink, "centred", {}, centred);
            sink.ParagraphBegin(indented);
            sink.Text("plain ", {});
            sink.Text("bold", bold);
            sink.Tab({});
            sink.Text("1", {});
            sink.ParagraphEnd(indented);
        }
    });
    const Part content(MemberOf(package, "content.xml"));
    EXPECT_EQ(content.Count("//text:p"), 10u);
    EXPECT_EQ(content.Count("//office:automatic-styles/style:style[@style:family='paragraph']"), 2u);
    EXPECT_EQ(content.Count("//office:automatic-styles/style:style[@style:family='text']"), 1u);
    EXPECT_EQ(content.Count("//text:span"), 5u);
    // The second paragraph is the first of the indented ones. Its properties are found through its
    // style name, as a reader finds them.
    const std::string p2 = content.Value("//text:p[2]/@text:style-name");
    const std::string props = "//style:style[@style:name='" + p2 + "']/style:paragraph-properties";
    // A point is 20 twips, so 720 twips are 36 pt; a line spacing of 360 is 360 / 240 of a line,
    // or 150%.
    EXPECT_EQ(content.Value(props + "/@fo:margin-left"), "36pt");
    EXPECT_EQ(content.Value(props + "/@fo:line-height"), "150%");
    // The tab list in a common style the paragraph style derives from.
    const std::string parent = content.Value("//style:style[@style:name='" + p2 + "']/@style:parent-style-name");
    const Part styles(MemberOf(package, "styles.xml"));
    // The stop lies at 2880 twips from the margin and the indent at 720, so the distance written
    // is 2880 - 720 = 2160 twips, or 108 pt.
    const std::string stop = "//office:styles/style:style[@style:name='" + parent + "']//style:tab-stop";
    // 2 in from the margin is 1.5 in from the indent, where a reader measures it.
    EXPECT_EQ(styles.Value(stop + "/@style:position"), "108pt");
    EXPECT_EQ(styles.Value(stop + "/@style:type"), "right");
    EXPECT_EQ(styles.Value(stop + "/@style:leader-text"), ".");
    const Part meta(MemberOf(package, "meta.xml"));
    EXPECT_EQ(meta.Value("//meta:generator"), "mwmac");
    EXPECT_EQ(meta.Value("//dc:title"), "events.mwd");
}

TEST(Odt, DefaultStopsFromTheMarginBesideAnIndent) {
    // An indent of 10 pt: the half-inch stops from the margin, each written
    // from the indent, up to the line's end (a column of 468 pt); after a
    // stop of its own, from that stop on.
    ParaState indented, stopped;
    // 200 twips are 10 pt, and the own stop below, at 1000 twips, is at 50 pt. The expected
    // positions are these distances less the 10 pt indent.
    indented.leftIndent = 200;
    stopped.leftIndent = 200;
    stopped.tabs = {{TabKind::Centre, 1000, 0, 0}};
    const std::string package = Feed("odt", [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "indented", {}, indented);
        mwtest::Paragraph(sink, "stopped", {}, stopped);
        mwtest::Paragraph(sink, "plain");
    });
    const Part content(MemberOf(package, "content.xml"));
    const Part styles(MemberOf(package, "styles.xml"));
    // Follows a paragraph to its automatic style in content.xml, from there to the parent style in
    // styles.xml, and returns that parent's stops in order. A paragraph whose parent defines no
    // stops gives an empty list.
    const auto stops = [&](int paragraph) {
        const std::string p = content.Value("//text:p[" + std::to_string(paragraph) + "]/@text:style-name");
        const std::string parent = content.Value("//style:style[@style:name='" + p + "']/@style:parent-style-name");
        return styles.Values("//office:styles/style:style[@style:name='" + parent + "']//style:tab-stop/@style:position");
    };
    const std::vector<std::string> first = stops(1);
    // The column holds 468 / 36 = 13 half-inch stops. From the indent the first is 36 - 10 = 26
    // pt, the second 72 - 10 = 62 pt and the last 468 - 10 = 458 pt.
    ASSERT_EQ(first.size(), 13u); // 0.5 in to 6.5 in
    EXPECT_EQ(first[0], "26pt");
    EXPECT_EQ(first[1], "62pt");
    EXPECT_EQ(first.back(), "458pt");
    const std::vector<std::string> second = stops(2);
    // The default stop at 36 pt falls before the paragraph's own at 50 pt and is left out. That
    // leaves the own stop, 50 - 10 = 40 pt, and twelve defaults from 72 pt on: again 13. The
    // assertion has to stop the test here because the elements are indexed next.
    ASSERT_EQ(second.size(), 13u); // its own at 50 pt, then 1 in to 6.5 in
    EXPECT_EQ(second[0], "40pt");
    EXPECT_EQ(second[1], "62pt");
    // Without an indent or stops of its own a paragraph needs no tab style and derives directly
    // from the standard one.
    EXPECT_EQ(content.Value("//style:style[@style:name='" + content.Value("//text:p[3]/@text:style-name") +
                            "']/@style:parent-style-name"),
              "Standard");
}

TEST(Odt, PageLayoutHeaderAndFooter) {
    mwcli::WriterOptions options;
    options.now = 1700000000;
    options.utc = true;
    const std::string package = ConvertTo("odt", mwtest::FindFixture("two-pages")->bytes, options);
    const Part styles(MemberOf(package, "styles.xml"));
    const std::string layout = "//style:page-layout/style:page-layout-properties";
    EXPECT_EQ(styles.Value(layout + "/@fo:page-width"), "612pt");
    EXPECT_EQ(styles.Value(layout + "/@fo:page-height"), "792pt");
    EXPECT_EQ(styles.Value(layout + "/@fo:margin-left"), "72pt");
    EXPECT_EQ(styles.Value(layout + "/@fo:margin-right"), "72pt");
    // The header line half an inch from the edge, the text an inch.
    EXPECT_EQ(styles.Value(layout + "/@fo:margin-top"), "36pt");
    // Top margin and header height add up to where the text begins: 36 + 36 = 72 pt, the
    // document's one-inch margin.
    EXPECT_EQ(styles.Value("//style:header-style/style:header-footer-properties/@fo:min-height"), "36pt");
    EXPECT_EQ(styles.Line("//style:master-page/style:header/text:p"), "Left\tMiddle\tRight");
    EXPECT_EQ(styles.Line("//style:master-page/style:footer/text:p"), "\tPage 1\t2023-11-14 22:13");
    // The line above would read the same if the number, date and time were plain text; these
    // counts check that they are real fields.
    EXPECT_EQ(styles.Count("//style:master-page/style:footer//text:page-number"), 1u);
    EXPECT_EQ(styles.Value("//style:master-page/style:footer//text:date/@text:date-value"), "2023-11-14");
    EXPECT_EQ(styles.Count("//style:master-page/style:footer//text:time"), 1u);
    const Part content(MemberOf(package, "content.xml"));
    EXPECT_EQ(content.Values("//text:p"), (std::vector<std::string>{"First page.", "Second page."}));
    const std::string second = content.Value("//text:p[2]/@text:style-name");
    // The break is a property of the second paragraph's style and not an element in the text, so
    // the paragraph values above do not show it.
    EXPECT_EQ(content.Value("//style:style[@style:name='" + second + "']/style:paragraph-properties/@fo:break-before"),
              "page");
}

TEST(Package, PicturesAsPngSvgAndTheirPict) {
    const auto &doc = mwtest::FindFixture("picture")->bytes;
    {
        const std::string package = ConvertTo("docx", doc);
        // Member returns pointers into this vector, so it has to stay alive for as long as they
        // are used.
        const auto members = mwtest::Unpack(package);
        const std::string *png = mwtest::Member(members, "word/media/image1.png");
        const std::string *pict = mwtest::Member(members, "word/media/image1.pict");
        // Stops before the pointers are dereferenced.
        ASSERT_TRUE(png && pict);
        EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(pict->size(), 33u); // the PICT as the document stores it
        const Part body(*mwtest::Member(members, "word/document.xml"));
        // In the empty paragraph that holds it, at its frame's 120 x 60 pt.
        EXPECT_EQ(body.Count("//w:p[2]//w:drawing/wp:inline"), 1u);
        // DrawingML measures in EMU, 12700 to a point: 120 pt are 1524000.
        EXPECT_EQ(body.Value("//wp:inline/wp:extent/@cx"), std::to_string(120 * 12700));
        EXPECT_EQ(body.Value("//wp:inline/wp:extent/@cy"), std::to_string(60 * 12700));
        // The main DrawingML namespace has no prefix in Part, so the element is selected by its
        // local name. The id it embeds must lead through the relationships to the PNG.
        const std::string id = body.Value("//wp:inline//*[local-name()='blip']/@r:embed");
        const Part relations(*mwtest::Member(members, "word/_rels/document.xml.rels"));
        EXPECT_EQ(relations.Value("//rel:Relationship[@Id='" + id + "']/@Target"), "media/image1.png");
        // The original PICT is not what the drawing shows, but it has its own relationship, so the
        // package refers to it.
        EXPECT_EQ(relations.Count("//rel:Relationship[@Target='media/image1.pict']"), 1u);
        const Part types(*mwtest::Member(members, "[Content_Types].xml"));
        EXPECT_EQ(types.Value("//ct:Default[@Extension='png']/@ContentType"), "image/png");
    }
    {
        const std::string package = ConvertTo("odt", doc);
        const auto members = mwtest::Unpack(package);
        const std::string *svg = mwtest::Member(members, "Pictures/image1.svg");
        ASSERT_TRUE(svg && mwtest::Member(members, "Pictures/image1.png") && mwtest::Member(members, "Pictures/image1.pict"));
        const Part drawing(*svg);
        // The picture's text is kept as text in the SVG and not only as drawn shapes.
        EXPECT_NE(svg->find("Drawn"), std::string::npos);
        const Part content(*mwtest::Member(members, "content.xml"));
        EXPECT_EQ(content.Count("//text:p[2]/*[local-name()='frame']"), 1u);
        EXPECT_EQ(content.Value("//*[local-name()='frame']/@*[local-name()='width']"), "120pt");
        EXPECT_EQ(content.Value("//*[local-name()='frame']/@*[local-name()='height']"), "60pt");
        // SVG first, PNG for the readers that show no SVG.
        EXPECT_EQ(content.Values("//*[local-name()='frame']/*[local-name()='image']/@*[local-name()='href']"),
                  (std::vector<std::string>{"Pictures/image1.svg", "Pictures/image1.png"}));
        const Part manifest(*mwtest::Member(members, "META-INF/manifest.xml"));
        EXPECT_EQ(manifest.Value("//manifest:file-entry[@manifest:full-path='Pictures/image1.svg']/@manifest:media-type"),
                  "image/svg+xml");
        EXPECT_EQ(manifest.Value("//manifest:file-entry[@manifest:full-path='Pictures/image1.png']/@manifest:media-type"),
                  "image/png");
    }
}

// The pixels across and down of each PNG a converted document holds, in
// its order: the package's images, or the RTF's PNG pictures.
std::vector<std::pair<uint64_t, uint64_t>> PngSizes(const std::string &format, const std::string &out) {
    std::vector<std::pair<uint64_t, uint64_t>> sizes;
    // PNG numbers are big-endian. The cast to uint8_t keeps a signed char from extending its sign
    // into the sum.
    const auto be32 = [](std::string_view png, size_t at) {
        uint64_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(png[at + i]);
        return v;
    };
    if (format == "rtf") {
        // The searched text is 13 characters long, so the width's digits begin at at + 13; "\pich"
        // is 5 long, so the height's begin at h + 5. stoull reads up to the first character that
        // is not a digit.
        for (size_t at = out.find("\\pngblip\\picw"); at != std::string::npos;
             at = out.find("\\pngblip\\picw", at + 1)) {
            const size_t h = out.find("\\pich", at);
            sizes.emplace_back(std::stoull(out.substr(at + 13)), std::stoull(out.substr(h + 5)));
        }
        return sizes;
    }
    const auto members = mwtest::Unpack(out);
    // Relies on the writers numbering pictures from 1 without a gap: the first missing number ends
    // the list.
    for (int i = 1;; ++i) {
        const std::string *png = mwtest::Member(members, (format == "docx" ? "word/media/image" : "Pictures/image") +
                                                             std::to_string(i) + ".png");
        if (!png)
            break;
        // Eight bytes of signature, then the IHDR chunk's length and type, put the width at offset
        // 16 and the height at 20, so 24 bytes are needed. A shorter file is reported and adds no
        // size, so the count comes out short as well.
        if (png->size() < 24)
            ADD_FAILURE() << "a PNG of " << png->size() << " bytes";
        else
            sizes.emplace_back(be32(*png, 16), be32(*png, 20));
    }
    return sizes;
}

TEST(Package, ManyPicturesWithHugeFramesAreDrawnInBoundedPixels) {
    // Pictures whose frames are 32,000 points square drawn by a few bytes,
    // and a small one: the first huge ones take what the document may draw,
    // the last are drawn in what their bytes bring, and the small one at its
    // full size.
    if (!mwcli::pictures::HaveRaster())
        GTEST_SKIP() << "no raster back end";
    using mwcli::pictures::kDocumentPixels;
    using mwcli::pictures::kPixelsPerByte;
    using mwcli::pictures::kSmallPicturePixels;
    // One line on a huge frame: few input bytes that ask for 32000 x 32000, over a thousand
    // million, pixels.
    const mwdoc::Bytes huge = mwdoc::Pict(0, 0, 32000, 32000).Line(0, 0, 3000, 3000).Finish();
    const mwdoc::Bytes small = mwdoc::Pict(0, 0, 20, 30).Line(0, 0, 20, 30).Finish();
    // Each event only points to its decoded drawing, so both are made here, where they outlive
    // every call of Feed below.
    const mwhost::pict::Picture hugeDrawing = mwhost::pict::Decode(huge);
    const mwhost::pict::Picture smallDrawing = mwhost::pict::Decode(small);
    // More than the document's pixels hold at RTF's largest side, 2048.
    constexpr size_t kHuge = 20;
    for (const char *format : {"docx", "odt", "rtf"}) {
        SCOPED_TRACE(format);
        const std::string out = Feed(format, [&](mwhost::EventSink &sink) {
            // Runs kHuge + 1 times: the last round sends the small picture, after the huge ones
            // have used up the document's pixels.
            for (size_t i = 0; i <= kHuge; ++i) {
                mwhost::PlacedPicture picture;
                const bool last = i == kHuge;
                picture.width = last ? 30 : 32000;
                picture.height = last ? 20 : 32000;
                picture.pict = last ? small : huge;
                picture.drawing = last ? &smallDrawing : &hugeDrawing;
                sink.ParagraphBegin({});
                sink.Picture(picture);
                sink.ParagraphEnd({});
            }
        });
        const auto sizes = PngSizes(format, out);
        // The checks below index the last huge picture and the small one, so a wrong count has to
        // end the test here.
        ASSERT_EQ(sizes.size(), kHuge + 1);
        uint64_t total = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (i < kHuge) {
                EXPECT_EQ(sizes[i].first, sizes[i].second) << "huge picture " << i << " stays square";
            }
            total += sizes[i].first * sizes[i].second;
        }
        // The first picture still gets more than the least size, so the limit does not simply
        // shrink every picture.
        EXPECT_GT(sizes.front().first * sizes.front().second, kSmallPicturePixels);
        // What a huge picture's few bytes bring once the document's are
        // spent, with what rounding down left over from the one before.
        const uint64_t brought = std::max<uint64_t>(kSmallPicturePixels, kPixelsPerByte * huge.size());
        EXPECT_LE(sizes[kHuge - 1].first * sizes[kHuge - 1].second, 2 * brought);
        // The small picture at the scale the writer draws it, as if alone.
        const auto [w, h] = sizes.back();
        // Compares the sides 30 : 20 by cross-multiplication, so the ratio must be exact and no
        // division rounds. A width of at least 60 means two pixels or more to a point.
        EXPECT_EQ(w * 20, h * 30);
        EXPECT_GE(w, 60u);
        // The document's own share, plus what each huge picture's bytes bring, plus the small
        // picture at full size.
        EXPECT_LE(total, kDocumentPixels + kHuge * brought + w * h);
    }
}

TEST(Package, ThePicturesLineTakesTheBlankParagraphsItCovers) {
    // A picture that covers two of the three blank paragraphs after its
    // line: those two are left out, the third and the text stay.
    const mwdoc::Bytes pict = mwdoc::Pict(0, 0, 40, 40).Line(0, 0, 39, 39).Finish();
    mwhost::PlacedPicture picture;
    picture.width = picture.height = 40;
    // Counts the blank paragraphs that follow the picture's line, not the line itself.
    picture.coveredParagraphs = 2;
    picture.pict = pict;
    for (const char *format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        const std::string package = Feed(format, [&](mwhost::EventSink &sink) {
            sink.ParagraphBegin({});
            sink.Picture(picture);
            sink.ParagraphEnd({});
            for (int i = 0; i < 3; ++i) {
                sink.ParagraphBegin({});
                sink.ParagraphEnd({});
            }
            mwtest::Paragraph(sink, "Text.");
            sink.ParagraphBegin({});
            sink.ParagraphEnd({});
        });
        const bool docx = std::string(format) == "docx";
        const Part main(MemberOf(package, docx ? "word/document.xml" : "content.xml"));
        // The picture's paragraph, the one blank of three that is left, the text and the blank
        // after it make four. The last blank comes after the text and shows that the covering has
        // ended by then.
        EXPECT_EQ(main.Count(docx ? "//w:body/w:p" : "//office:text/text:p"), 4u);
        EXPECT_EQ(main.Line(docx ? "//w:body/w:p[3]" : "//office:text/text:p[3]"), "Text.");
    }
}

TEST(Odt, SpacesAndEscaping) {
    const std::string package = Feed("odt", [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "  two  spaces   three ");
        sink.ParagraphBegin({});
        sink.Tab({});
        sink.Text(" after a tab", {});
        sink.ParagraphEnd({});
        // The escapes stand for U+0001, U+007F and U+FFFE. The first and last may not appear in
        // XML 1.0 at all, not even as a reference, so each of the three becomes U+FFFD.
        mwtest::Paragraph(sink, "<&>\"'\x01\x7f\xef\xbf\xbe ok");
    });
    const Part content(MemberOf(package, "content.xml"));
    const std::string xml = MemberOf(package, "content.xml");
    // A reader of ODF collapses runs of spaces and drops them at the start of a paragraph. So a
    // leading run is written wholly as text:s, while a later run keeps its first space as a
    // character and counts the rest: three spaces are one and text:c="2".
    EXPECT_NE(xml.find("<text:s text:c=\"2\"/>two <text:s/>spaces <text:s text:c=\"2\"/>three "), std::string::npos);
    // A space right after a tab is written as an element too.
    EXPECT_NE(xml.find("<text:tab/><text:s/>after a tab"), std::string::npos);
    EXPECT_EQ(content.Line("//text:p[1]"), "  two  spaces   three ");
    EXPECT_EQ(content.Value("//text:p[3]"), "<&>\"'\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd ok");
}

TEST(Package, ParagraphsFittedToTheColumnAsInTheRichWriters) {
    // Letter with inch margins: a column of 9360 twips. A stop past the
    // line's end is dropped; indents that leave less than an inch give way.
    ParaState wide, squeezed;
    wide.tabs = {{TabKind::Left, 1440, 0, 0}, {TabKind::Right, 9000, 0, 0}, {TabKind::Right, 12000, 0, 0}};
    // 8000 + 1000 leaves 360 of the 9360 twips, less than the inch of 1440 a line must have. The
    // indents may therefore take 7920 together: the right one gives up all its 1000 and the left
    // one the remaining 80.
    squeezed.leftIndent = 8000;
    squeezed.rightIndent = 1000;
    for (const char *format : {"docx", "odt"}) {
        SCOPED_TRACE(format);
        const std::string package = Feed(format, [&](mwhost::EventSink &sink) {
            mwtest::Paragraph(sink, "wide", {}, wide);
            mwtest::Paragraph(sink, "squeezed", {}, squeezed);
        });
        const mwhost::ParaState fitted = mwcli::rich::FitToColumn(squeezed, 9360);
        // Checks the shared helper first, as its result is the expectation for both formats: left
        // 7920, right 0.
        ASSERT_EQ(fitted.leftIndent + fitted.rightIndent, 9360 - 1440);
        if (std::string(format) == "docx") {
            const Part styles(MemberOf(package, "word/styles.xml"));
            // The document has a single tab list, so its style carries the number 1. The stop at
            // 12000 is past the column's end and is missing from it.
            EXPECT_EQ(styles.Values("//w:style[@w:styleId='Tabs1']//w:tab/@w:pos"),
                      (std::vector<std::string>{"1440", "9000"}));
            const Part body(MemberOf(package, "word/document.xml"));
            EXPECT_EQ(body.Value("//w:p[2]/w:pPr/w:ind/@w:left"), std::to_string(fitted.leftIndent));
            // A right indent of zero is the default and is not written at all.
            EXPECT_EQ(body.Count("//w:p[2]/w:pPr/w:ind/@w:right"), 0u); // given way down to the margin
            EXPECT_EQ(fitted.rightIndent, 0);
        } else {
            const Part styles(MemberOf(package, "styles.xml"));
            EXPECT_EQ(styles.Values("//style:style[@style:name='Tabs_1']//style:tab-stop/@style:position"),
                      (std::vector<std::string>{"72pt", "450pt"}));
            const Part content(MemberOf(package, "content.xml"));
            const std::string p2 = content.Value("//text:p[2]/@text:style-name");
            EXPECT_EQ(content.Value("//style:style[@style:name='" + p2 + "']/style:paragraph-properties/@fo:margin-left"),
                      mwcli::rich::Points(fitted.leftIndent) + "pt");
        }
    }
}

TEST(Docx, EscapingAndSpaces) {
    const std::string package = Feed("docx", [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "  two  spaces ");
        // The tab is the eleventh of 14 characters. It ends the first w:t, which is why the text
        // checked below stops at "ok" and the tab is counted as an element of its own.
        mwtest::Paragraph(sink, std::string("<&>\"'\x01\x7f ok\tend", 14));
    });
    const Part body(MemberOf(package, "word/document.xml"));
    EXPECT_EQ(body.Value("//w:p[1]//w:t"), "  two  spaces ");
    EXPECT_EQ(body.Value("//w:p[2]/w:r/w:t[1]"), "<&>\"'\xef\xbf\xbd\xef\xbf\xbd ok");
    EXPECT_EQ(body.Count("//w:p[2]/w:r/w:tab"), 1u); // a tab in the text is a tab
}

// Measures the sum of the unpacked parts, since compression would hide a list repeated a thousand
// times.
TEST(Package, PartsStayInProportionToTheInput) {
    // One tab list of 16,383 stops kept by a thousand paragraphs (or
    // interleaved with an indent that moves): the list is written once.
    for (const char *format : {"docx", "odt"}) {
        for (bool indents : {false, true}) {
            SCOPED_TRACE(std::string(format) + (indents ? " moving indents" : " same format"));
            const std::vector<uint8_t> doc = mwtest::ManyStops(1000, indents);
            const std::string package = ConvertTo(format, doc);
            const uint64_t unpacked = mwtest::UnpackedSize(package);
            // 1001 paragraphs: the record that holds the stops and the thousand empty ones after
            // it.
            EXPECT_LE(unpacked, 30 * doc.size() + 300 * 1001 + 16384) << unpacked << " for " << doc.size();
            // Also catches a package that cannot be read: its unpacked size would be 0, which
            // passes the limit above but not this line.
            EXPECT_LE(package.size(), unpacked);
            const Part main(MemberOf(package, std::string(format) == "docx" ? "word/document.xml" : "content.xml"));
            // Keeps the limit meaningful: a writer cannot meet it by leaving paragraphs out.
            EXPECT_GE(main.Count(std::string(format) == "docx" ? "//w:p" : "//text:p"), 1000u);
        }
    }
}

} // namespace
