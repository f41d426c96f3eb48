// The HTML page around the document (language, title, narrow screens) and
// what both rich writers carry from one paragraph to the next.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "event_feed.h"
#include "rich_text.h"
#include "test_names.h"

namespace {

using mwhost::Alignment;
using mwhost::ParaState;
using mwhost::TabKind;
using mwtest::Format;

// With `tabEvents`, each tab character of a text comes as a tab of the
// document (the way a reader reports it), not as a character.
std::string Html(const std::string &name, const std::vector<std::string> &texts,
                 const mwcli::WriterOptions &options = {}, bool tabEvents = false) {
    std::ostringstream out;
    auto writer = mwcli::MakeWriter(*mwcli::FindWriter("html"), out, options);
    mwhost::DocumentInfo info;
    info.name = name;
    writer->DocumentBegin(info);
    writer->FontTableDone(mwhost::FontTable{});
    for (const std::string &text : texts) {
        if (!tabEvents) {
            mwtest::Paragraph(*writer, text);
            continue;
        }
        writer->ParagraphBegin({});
        std::string_view rest = text;
        for (size_t tab = rest.find('\t'); tab != std::string_view::npos; tab = rest.find('\t')) {
            writer->Text(rest.substr(0, tab), {});
            writer->Tab({});
            rest.remove_prefix(tab + 1);
        }
        writer->Text(rest, {});
        writer->ParagraphEnd({});
    }
    writer->DocumentEnd({});
    return out.str();
}

std::string Title(const std::string &html) {
    const size_t from = html.find("<title>") + 7;
    return html.substr(from, html.find("</title>") - from);
}

struct TitleCase {
    const char *name;
    std::vector<std::string> texts;
    std::string title;
    bool tabEvents = false; // the texts' tab characters as the document's tabs
};

class Titles : public testing::TestWithParam<TitleCase> {};

TEST_P(Titles, FromTheFileNameOrTheFirstWords) {
    const TitleCase &c = GetParam();
    EXPECT_EQ(Title(Html(c.name, c.texts, {}, c.tabEvents)), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Titles,
    testing::Values(
        TitleCase{"report.mwd", {"Text"}, "report.mwd"},
        TitleCase{"dir/sub/report 2.mwd", {"Text"}, "report 2.mwd"},
        // A name that is not UTF-8 is Mac Roman: 0x8E is e acute, 0xA5 a bullet.
        TitleCase{"dir/caf\x8E.mwd", {"Text"}, "caf\xC3\xA9.mwd"},
        TitleCase{"R\xC3\xA9sum\xC3\xA9/\xA5 caf\x8E & co", {"Text"}, "\xE2\x80\xA2 caf\xC3\xA9 &amp; co"},
        TitleCase{"caf\xC3\xA9.mwd", {"Text"}, "caf\xC3\xA9.mwd"},
        // Standard input: the first eight words, across paragraphs and tabs.
        TitleCase{"-", {"  The  first", "words\tof the text and not the rest of it"},
                  "The first words of the text and not"},
        // A tab of the document parts words as a space does.
        TitleCase{"-", {"Left\tat72\tright\t12.50\t\tcentre"}, "Left at72 right 12.50 centre", true},
        TitleCase{"-", {"Caf\xC3\xA9 & <b>"}, "Caf\xC3\xA9 &amp; &lt;b&gt;"},
        TitleCase{"-", {"", "  "}, "Untitled"},
        TitleCase{"-", {}, "Untitled"},
        // A title cut by its length keeps whole characters.
        TitleCase{"-", {std::string(79, 'x') + "\xC3\xA9" + "yyy"}, std::string(79, 'x')}),
    [](const testing::TestParamInfo<TitleCase> &test) {
        if (std::string(test.param.name) != "-")
            return mwtest::CaseName(test.param.name);
        std::string words = "StandardInput";
        for (const std::string &text : test.param.texts)
            words += " " + text;
        return mwtest::CaseName(words);
    });

// A long standard input: the head waits for the title in memory only until
// its words are known, and the output is whole.
TEST(HtmlPage, StandardInputTitleAfterManyEmptyParagraphs) {
    std::vector<std::string> texts(8000, "");
    texts.push_back("Late words");
    const std::string html = Html("-", texts);
    EXPECT_EQ(Title(html), "Untitled");  // decided once a block was waiting
    EXPECT_NE(html.find("Late words</span></p>\n</main>"), std::string::npos);
    EXPECT_EQ(mwtest::Count(html, "<p><br/></p>"), 8000u);
}

TEST(HtmlPage, Language) {
    EXPECT_NE(Html("a.mwd", {"x"}).find("<html lang=\"und\" xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    mwcli::WriterOptions french;
    french.lang = "fr-CA";
    EXPECT_NE(Html("a.mwd", {"x"}, french).find("<html lang=\"fr-CA\" xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
}

TEST(HtmlPage, LanguageTags) {
    for (const char *good : {"en", "fr-CA", "zh-Hant-TW", "und", "de-1996"})
        EXPECT_TRUE(mwcli::ValidLanguageTag(good)) << good;
    for (const char *bad : {"", "-", "en-", "e\"n", "1en", "en--us", "abcdefghi", "en us", "<b>"})
        EXPECT_FALSE(mwcli::ValidLanguageTag(bad)) << bad;
}

// SOURCE_DATE_EPOCH: decimal seconds since 1970 up to the end of year 9999, and nothing else.
TEST(ConversionMoment, SourceDateEpoch) {
    const std::pair<const char *, int64_t> good[] = {
        {"0", 0}, {"1798115100", 1798115100}, {"000042", 42}, {"253402300799", 253402300799}};
    for (const auto &[value, seconds] : good) {
        int64_t got = -1;
        EXPECT_TRUE(mwcli::SourceDateEpoch(value, &got)) << value;
        EXPECT_EQ(got, seconds) << value;
    }
    for (const char *bad : {"", "-1", "+1", " 1", "1 ", "12a", "1.5", "0x10", "1e9", "9999999999999999999",
                            // past what a four-digit year and the C library's int year can show
                            "253402300800", "67768036191676799", "67768036191676800", "999999999999999999"}) {
        int64_t got = -1;
        EXPECT_FALSE(mwcli::SourceDateEpoch(bad, &got)) << bad;
        EXPECT_EQ(got, -1) << bad;
    }
}

// The moment in UTC: the same text in every time zone.
TEST(ConversionMoment, UtcWhereAsked) {
#ifdef _WIN32
    _putenv_s("TZ", "JST-9");
    _tzset();
#else
    setenv("TZ", "JST-9", 1);
    tzset();
#endif
    EXPECT_EQ(mwcli::rich::DateText(1798115100, true), "2026-12-24");
    EXPECT_EQ(mwcli::rich::TimeText(1798115100, true), "12:25");
    EXPECT_EQ(mwcli::rich::TimeText(1798115100, false), "21:25");
    EXPECT_EQ(mwcli::rich::DateText(1798115100 + 3 * 3600, false), "2026-12-25");
}

// On a screen narrower than the column, indents become shares and the stops
// short tabs; print and wide screens keep the exact measures.
TEST(HtmlPage, NarrowScreensShrinkTheColumn) {
    const std::string html = Html("a.mwd", {"x"});
    EXPECT_NE(html.find("body{max-width:468pt}"), std::string::npos);
    EXPECT_NE(html.find("@media screen and (max-width:656px){p{margin-left:var(--lq,0);"
                        "margin-right:var(--rq,0);text-indent:var(--fq,0)}.t{tab-size:2em}"
                        ".tb{min-width:0}.tb.c,.cv,.cw{display:inline;padding:0;width:auto}"
                        ".hh{display:none}}"),
              std::string::npos)
        << html;
}

ParaState Formatted(Alignment alignment, int32_t left, int32_t spacing,
                 std::vector<int32_t> stops = {}) {
    ParaState para;
    para.alignment = alignment;
    para.leftIndent = left;
    para.lineSpacing = spacing;
    for (int32_t at : stops) {
        mwhost::TabStop stop;
        stop.kind = TabKind::Right;
        stop.position = at;
        para.tabs.push_back(stop);
    }
    return para;
}

// RTF carries a paragraph's format to the next one: nothing when it is the
// same, the changed words when the stops are the same, and a \pard with
// everything only for new stops.
TEST(RtfCarry, OnlyWhatChanges) {
    const std::vector<ParaState> paragraphs = {
        Formatted(Alignment::Left, 0, 240, {2880}),    Formatted(Alignment::Left, 0, 240, {2880}),
        Formatted(Alignment::Centre, 720, 360, {2880}), Formatted(Alignment::Left, 0, 240, {2880}),
        Formatted(Alignment::Left, 0, 240, {1440}),    Formatted(Alignment::Left, 0, 240),
    };
    const std::string rtf = mwtest::Write(Format::Rtf, [&](mwhost::EventSink &sink) {
        for (const ParaState &para : paragraphs)
            mwtest::Paragraph(sink, "p", {}, para);
    });
    EXPECT_NE(rtf.find("\\pard\\plain\\ql\\tqr\\tx2880 p\\par\n"
                       "p\\par\n"
                       "\\qc\\li720\\sl360\\slmult1 p\\par\n"
                       "\\ql\\li0\\sl240\\slmult1 p\\par\n"
                       "\\pard\\plain\\ql\\tqr\\tx1440 p\\par\n"
                       "\\pard\\plain\\ql p\\par\n}"),
              std::string::npos)
        << rtf;
}

// A header or footer text between two paragraphs: the next paragraph
// states its format again.
TEST(RtfCarry, RestatedAfterAHeaderText) {
    const std::string rtf = mwtest::Write(Format::Rtf, [&](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "one");
        mwhost::HeaderFooter footer;
        footer.kind = mwhost::HeaderFooterKind::Footer;
        footer.centre.push_back({mwhost::HeaderFooterPiece::Kind::Text, "F"});
        sink.HeaderFooter(footer);
        mwtest::Paragraph(sink, "two");
    });
    EXPECT_NE(rtf.find("\\par}\n\\pard\\plain\\ql two\\par"), std::string::npos) << rtf;
}

// JSON: the tab list as an event of its own, when it changes.
TEST(JsonTabs, AnEventWhenTheListChanges) {
    std::ostringstream out;
    auto writer = mwcli::FindWriter("json")->make(out, {});
    writer->DocumentBegin({});
    for (const ParaState &para :
         {Formatted(Alignment::Left, 0, 240), Formatted(Alignment::Left, 0, 240, {2880}),
          Formatted(Alignment::Left, 720, 240, {2880}), Formatted(Alignment::Left, 0, 240, {2880, 4000}),
          Formatted(Alignment::Left, 0, 240)})
        mwtest::Paragraph(*writer, "p", {}, para);
    writer->DocumentEnd({});
    const std::string json = out.str();
    EXPECT_EQ(mwtest::Count(json, "{\"event\":\"tabs\""), 3u) << json;
    EXPECT_NE(json.find("{\"event\":\"tabs\",\"tabs\":[{\"kind\":\"right\",\"position\":2880}]}\n"
                        "{\"event\":\"paragraph\",\"alignment\":\"left\",\"leftIndent\":0,"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"event\":\"tabs\",\"tabs\":[]}\n{\"event\":\"paragraph\""), std::string::npos);
    EXPECT_EQ(json.find("\"tabs\":[]}\n{\"event\":\"paragraph\""),
              json.rfind("\"tabs\":[]}\n{\"event\":\"paragraph\""));
}

} // namespace

namespace {

using Piece = mwhost::HeaderFooterPiece;

Piece Text(std::string text, bool bold = false, bool italic = false) {
    Piece piece;
    piece.text = std::move(text);
    piece.bold = bold;
    piece.italic = italic;
    return piece;
}

Piece Code(Piece::Kind kind, std::string text = "") {
    Piece piece;
    piece.kind = kind;
    piece.text = std::move(text);
    return piece;
}

struct PageCase {
    const char *name;
    mwhost::PageSetup page;
    const char *rtf;
    const char *html;
    const char *column;
};

mwhost::PageSetup Page(int32_t width, int32_t height, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) {
    mwhost::PageSetup page;
    page.width = width, page.height = height;
    page.marginLeft = left, page.marginTop = top, page.marginRight = right, page.marginBottom = bottom;
    page.fromDocument = true;
    return page;
}

class Pages : public testing::TestWithParam<PageCase> {};

// The page's size and margins in both writers, and a text column as wide
// as the page's in HTML (the narrow-screen rules from the same width).
TEST_P(Pages, SizeMarginsAndColumn) {
    const PageCase &c = GetParam();
    const auto body = [&](mwhost::EventSink &sink) { mwtest::Paragraph(sink, "x"); };
    const auto write = [&](Format format) {
        std::ostringstream out;
        auto writer = mwcli::FindWriter(std::string(mwtest::Extension(format)))->make(out, {});
        writer->DocumentBegin({});
        writer->PageSetupKnown(c.page);
        writer->FontTableDone(mwhost::FontTable{});
        body(*writer);
        writer->DocumentEnd({});
        return out.str();
    };
    const std::string rtf = write(Format::Rtf);
    EXPECT_NE(rtf.find(std::string(c.rtf) + "\\deftab720\n"), std::string::npos) << rtf;
    const std::string html = write(Format::Html);
    EXPECT_NE(html.find(c.html), std::string::npos) << html;
    EXPECT_NE(html.find(c.column), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Setups, Pages,
    testing::Values(
        PageCase{"Letter", mwhost::PageSetup{},
                 "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440",
                 "@page{size:612pt 792pt;margin:72pt 72pt 72pt 72pt;",
                 "body{max-width:468pt}\n@media screen and (max-width:656px)"},
        // 8.25 x 11.69 in, margins 0.59 in left and 0.2 in elsewhere.
        PageCase{"A4Narrow", Page(11880, 16836, 852, 288, 288, 288),
                 "\\paperw11880\\paperh16836\\margl852\\margr288\\margt288\\margb288",
                 "@page{size:594pt 841.8pt;margin:14.4pt 14.4pt 14.4pt 42.6pt;",
                 "body{max-width:537pt}\n@media screen and (max-width:748px)"},
        PageCase{"LegalAcross", Page(20160, 12240, 720, 1080, 720, 1440),
                 "\\paperw20160\\paperh12240\\margl720\\margr720\\margt1080\\margb1440",
                 "@page{size:1008pt 612pt;margin:54pt 36pt 72pt 36pt;",
                 "body{max-width:936pt}\n@media screen and (max-width:1280px)"}),
    [](const auto &test) { return std::string(test.param.name); });

// A header and footer on margins too small for them stand half an inch
// from the paper's edges, and the margins grow to hold them; on ample
// margins nothing moves.
TEST(HtmlPage, HeaderAndFooterAwayFromTheEdge) {
    const auto page = [](int32_t top, int32_t bottom) {
        std::ostringstream out;
        auto writer = mwcli::MakeWriter(*mwcli::FindWriter("html"), out, {});
        writer->DocumentBegin({});
        writer->PageSetupKnown(Page(11880, 16836, 852, top, 288, bottom));
        writer->FontTableDone(mwhost::FontTable{});
        for (const auto kind : {mwhost::HeaderFooterKind::Header, mwhost::HeaderFooterKind::Footer}) {
            mwhost::HeaderFooter text;
            text.kind = kind;
            text.raw = "raw";
            text.centre = {Text("Part")};
            writer->HeaderFooter(text);
        }
        mwtest::Paragraph(*writer, "body");
        writer->DocumentEnd({});
        const std::string html = out.str();
        return html.substr(html.find("@page{"), html.find("}\n", html.find("@page{")) - html.find("@page{"));
    };
    const std::string narrow = page(288, 288);
    EXPECT_NE(narrow.find("margin:50.4pt 14.4pt 50.4pt 42.6pt;"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("@top-center{content:\"Part\";"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find(";padding-top:36pt}"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find(";padding-bottom:36pt}"), std::string::npos) << narrow;
    const std::string ample = page(1440, 1008);
    EXPECT_NE(ample.find("margin:72pt 14.4pt 50.4pt 42.6pt;"), std::string::npos) << ample;
    EXPECT_EQ(ample.find("padding"), std::string::npos) << ample;
}

struct CodeCase {
    const char *name;
    mwhost::HeaderFooterKind kind;
    std::vector<Piece> left, centre, right;
    const char *rtf;          // the text's line, after its tab words
    std::vector<const char *> print;  // margin boxes
    const char *screen;       // the header or footer box
};

class Codes : public testing::TestWithParam<CodeCase> {};

// Header and footer texts in their three parts: in RTF one line with a
// centre tab in the middle of the column and a right tab at its end, codes
// as fields; in HTML the parts in the page's margin boxes for print (the
// page number as the page counter) and side by side in the box on screen.
TEST_P(Codes, BothWriters) {
    const CodeCase &c = GetParam();
    // The date and time are local: the test's local time is UTC.
#ifdef _WIN32
    _putenv_s("TZ", "UTC");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
    mwhost::HeaderFooter text;
    text.kind = c.kind;
    text.raw = "raw";
    text.left = c.left, text.centre = c.centre, text.right = c.right;
    const auto write = [&](Format format) {
        std::ostringstream out;
        mwcli::WriterOptions options;
        options.now = 1798115100; // 2026-12-24 12:25 UTC
        auto writer = mwcli::MakeWriter(*mwcli::FindWriter(std::string(mwtest::Extension(format))),
                                        out, options);
        writer->DocumentBegin({});
        writer->FontTableDone(mwhost::FontTable{});
        writer->HeaderFooter(text);
        mwtest::Paragraph(*writer, "body");
        writer->DocumentEnd({});
        return out.str();
    };
    const std::string tag = c.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer";
    const std::string rtf = write(Format::Rtf);
    EXPECT_NE(rtf.find("{\\" + tag + "\\pard\\plain\\ql\\tqc\\tx4680\\tqr\\tx9360 " + c.rtf + "\\par}\n"),
              std::string::npos)
        << rtf;
    const std::string html = write(Format::Html);
    for (const char *box : c.print)
        EXPECT_NE(html.find(box), std::string::npos) << box << "\n" << html;
    EXPECT_NE(html.find("<" + tag + " class=\"parts\">" + c.screen + "</" + tag + ">"), std::string::npos)
        << html;
    // Print shows the margin boxes, not the box for the screen.
    EXPECT_NE(html.find("@media print{body>header,body>footer,body>header.parts,body>footer.parts{display:none}}"),
              std::string::npos);
}



INSTANTIATE_TEST_SUITE_P(
    Parts, Codes,
    testing::Values(
        CodeCase{"CentreOnly", mwhost::HeaderFooterKind::Header, {}, {Text("Title")}, {},
                 "\\tab Title\\tab ",
                 {"@top-center{content:\"Title\";font-family:"},
                 "<span class=\"hl\"></span><span class=\"hc\"><span class=\"f0\" style=\"font-size:12pt\">"
                 "Title</span></span><span class=\"hr\"></span>"},
        CodeCase{"PageNumber", mwhost::HeaderFooterKind::Footer, {}, {},
                 {Text("Page "), Code(Piece::Kind::PageNumber)},
                 "\\tab \\tab Page \\chpgn ",
                 {"@bottom-right{content:\"Page \" counter(page);"},
                 "<span class=\"hl\"></span><span class=\"hc\"></span><span class=\"hr\">"
                 "<span class=\"f0\" style=\"font-size:12pt\">Page #</span></span>"},
        CodeCase{"ThreeParts", mwhost::HeaderFooterKind::Header, {Text("Maths")}, {Text("Devoir 1")},
                 {Text("Page "), Code(Piece::Kind::PageNumber)},
                 "Maths\\tab Devoir 1\\tab Page \\chpgn ",
                 {"@top-left{content:\"Maths\";", "@top-center{content:\"Devoir 1\";",
                  "@top-right{content:\"Page \" counter(page);"},
                 "<span class=\"hl\"><span class=\"f0\" style=\"font-size:12pt\">Maths</span></span>"
                 "<span class=\"hc\"><span class=\"f0\" style=\"font-size:12pt\">Devoir 1</span></span>"
                 "<span class=\"hr\"><span class=\"f0\" style=\"font-size:12pt\">Page #</span></span>"},
        // The date and time: in RTF fields whose result is the
        // conversion's (what a reader that does not update fields prints),
        // in HTML the conversion's.
        CodeCase{"DateAndTime", mwhost::HeaderFooterKind::Footer, {Code(Piece::Kind::Date)}, {},
                 {Code(Piece::Kind::Time)},
                 "{\\field{\\*\\fldinst DATE \\\\@ \"yyyy-MM-dd\"}{\\fldrslt 2026-12-24}}\\tab \\tab "
                 "{\\field{\\*\\fldinst TIME \\\\@ \"HH:mm\"}{\\fldrslt 12:25}}",
                 {"@bottom-left{content:\"2026-12-24\";", "@bottom-right{content:\"12:25\";"},
                 "<span class=\"hl\"><span class=\"f0\" style=\"font-size:12pt\">2026-12-24</span></span>"
                 "<span class=\"hc\"></span>"
                 "<span class=\"hr\"><span class=\"f0\" style=\"font-size:12pt\">12:25</span></span>"},
        CodeCase{"FileName", mwhost::HeaderFooterKind::Header, {Code(Piece::Kind::FileName, "report.mwd")},
                 {}, {},
                 "report.mwd\\tab \\tab ",
                 {"@top-left{content:\"report.mwd\";"},
                 "<span class=\"hl\"><span class=\"f0\" style=\"font-size:12pt\">report.mwd</span></span>"
                 "<span class=\"hc\"></span><span class=\"hr\"></span>"},
        // &B and &I from where they stand; a box is bold or italic only
        // when its whole part is.
        CodeCase{"BoldThenItalic", mwhost::HeaderFooterKind::Header, {},
                 {Text("A "), Text("B ", true), Text("C", true, true)}, {},
                 "\\tab A \\b B \\i C\\tab ",
                 {"@top-center{content:\"A \" \"B \" \"C\";font-family:"},
                 "<span class=\"hl\"></span><span class=\"hc\"><span class=\"f0\" style=\"font-size:12pt\">A "
                 "</span><span class=\"f0 b\" style=\"font-size:12pt\">B </span><span class=\"f0 b i\" "
                 "style=\"font-size:12pt\">C</span></span><span class=\"hr\"></span>"},
        CodeCase{"AllBold", mwhost::HeaderFooterKind::Footer, {Text("X", true), Text("Y", true, true)}, {}, {},
                 "\\b X\\i Y\\tab \\tab ",
                 {"@bottom-left{content:\"X\" \"Y\";font-family:", "font-size:12pt;font-weight:bold}"},
                 "<span class=\"hl\"><span class=\"f0 b\" style=\"font-size:12pt\">X</span>"
                 "<span class=\"f0 b i\" style=\"font-size:12pt\">Y</span></span>"
                 "<span class=\"hc\"></span><span class=\"hr\"></span>"},
        CodeCase{"Markup", mwhost::HeaderFooterKind::Header, {Text("A & {B} <i>")}, {}, {},
                 "A & \\{B\\} <i>\\tab \\tab ",
                 {"@top-left{content:\"A \\26  {B} \\3C i\\3E \";"},
                 "<span class=\"hl\"><span class=\"f0\" style=\"font-size:12pt\">A &amp; {B} &lt;i&gt;"
                 "</span></span><span class=\"hc\"></span><span class=\"hr\"></span>"}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace
