// One construct at a time: tab stops, paragraph and character formats, page
// breaks and late header texts, in both writers.
#include <gtest/gtest.h>

#include "event_feed.h"

namespace {

using mwhost::Alignment;
using mwhost::CharState;
using mwhost::ParaState;
using mwhost::TabKind;
using mwhost::TabStop;
using mwtest::Format;
using mwtest::Write;

ParaState WithTab(TabKind kind, int32_t position, char32_t leader = 0) {
    ParaState para;
    TabStop stop;
    stop.kind = kind;
    stop.position = position;
    stop.leader = leader;
    stop.alignOn = kind == TabKind::Decimal ? U'.' : 0;
    para.tabs.push_back(stop);
    return para;
}

std::string TabbedLine(Format format, const ParaState &para, std::string_view after) {
    return Write(format, [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin(para);
        sink.Text("a", {});
        sink.Tab({});
        sink.Text(after, {});
        sink.ParagraphEnd(para);
    });
}

struct TabCase {
    TabKind kind;
    char32_t leader;
    const char *rtf;      // the paragraph's tab words
    const char *htmlSeg;  // the piece after the tab
};

class Tabs : public testing::TestWithParam<TabCase> {};

TEST_P(Tabs, BothWriters) {
    const TabCase &c = GetParam();
    const ParaState para = WithTab(c.kind, 2880, c.leader);
    const std::string rtf = TabbedLine(Format::Rtf, para, "12.5");
    EXPECT_NE(rtf.find(std::string("\\pard\\plain\\ql") + c.rtf + " a\\tab 12.5\\par"),
              std::string::npos)
        << rtf;
    const std::string html = TabbedLine(Format::Html, para, "12.5");
    EXPECT_NE(html.find("grid-template-columns:144pt minmax(0,1fr)"), std::string::npos) << html;
    EXPECT_NE(html.find(c.htmlSeg), std::string::npos) << html;
}

const std::string kRun = "<span class=\"f0\" style=\"font-size:12pt\">";

INSTANTIATE_TEST_SUITE_P(
    Kinds, Tabs,
    testing::Values(
        TabCase{TabKind::Left, 0, "\\tx2880", "<span class=\"seg at l\" style=\"grid-column:2/-1\">"},
        TabCase{TabKind::Right, 0, "\\tqr\\tx2880",
                "<span class=\"seg at r\" style=\"grid-column:2/-1\">"},
        TabCase{TabKind::Centre, 0, "\\tqc\\tx2880",
                "<span class=\"seg at c\" style=\"grid-column:2/-1\">"},
        // The part before the point stands left of the stop.
        TabCase{TabKind::Decimal, 0, "\\tqdec\\tx2880",
                "<span class=\"seg at d\" style=\"grid-column:2/-1\"><span class=\"int\">"},
        TabCase{TabKind::Right, '.', "\\tqr\\tldot\\tx2880",
                "<span class=\"lead dot f0\" style=\"grid-column:1/2;"},
        TabCase{TabKind::Left, '-', "\\tlhyph\\tx2880", "<span class=\"lead hy f0\""}));

TEST(HtmlTabs, DecimalSplitsAtThePoint) {
    const std::string html =
        TabbedLine(Format::Html, WithTab(TabKind::Decimal, 2880), "1024.75 kg");
    EXPECT_NE(html.find("<span class=\"int\">" + kRun + "1024</span></span>" + kRun +
                        ".75 kg</span></span></p>"),
              std::string::npos)
        << html;
}

TEST(HtmlTabs, LeaderParagraphCoversDotsWithText) {
    const std::string html = TabbedLine(Format::Html, WithTab(TabKind::Right, 2880, '.'), "9");
    EXPECT_NE(html.find("<p class=\"tabs leaders\""), std::string::npos);
}

TEST(HtmlTabs, TabsBeyondTheStopsAreDefaultTabs) {
    const ParaState para = WithTab(TabKind::Right, 2880);
    const std::string html = Write(Format::Html, [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin(para);
        sink.Tab({});
        sink.Text("r", {});
        sink.Tab({});
        sink.Text("s", {});
        sink.ParagraphEnd(para);
    });
    EXPECT_NE(html.find("<span class=\"seg at r\" style=\"grid-column:2/-1\">" + kRun +
                        "r\ts</span></span></p>"),
              std::string::npos)
        << html;
}

TEST(HtmlTabs, StopsLeftOfTheFirstLineAreSkippedAndAHangingIndentIsAStop) {
    ParaState para = WithTab(TabKind::Left, 360);
    para.leftIndent = 1440;
    para.firstIndent = -720;
    const std::string html = TabbedLine(Format::Html, para, "b");
    // 360 lies left of where the line starts (720); the next stop is the
    // left indent at 1440.
    EXPECT_NE(html.find("grid-template-columns:72pt minmax(0,1fr)"), std::string::npos) << html;
    EXPECT_NE(html.find("<span class=\"seg\" style=\"grid-column:1/-1;margin-left:72pt\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<span class=\"seg at l\" style=\"grid-column:2/-1\">"), std::string::npos);
}

struct ParaCase {
    ParaState para;
    const char *rtf;
    const char *html;
};

ParaState Para(Alignment alignment, int32_t left, int32_t right, int32_t first, int32_t spacing) {
    ParaState para;
    para.alignment = alignment;
    para.leftIndent = left;
    para.rightIndent = right;
    para.firstIndent = first;
    para.lineSpacing = spacing;
    return para;
}

class Paragraphs : public testing::TestWithParam<ParaCase> {};

TEST_P(Paragraphs, BothWriters) {
    const ParaCase &c = GetParam();
    const auto body = [&](mwhost::EventSink &sink) { mwtest::Paragraph(sink, "x", {}, c.para); };
    const std::string rtf = Write(Format::Rtf, body);
    EXPECT_NE(rtf.find(std::string("\\pard\\plain") + c.rtf + " x\\par"), std::string::npos)
        << rtf;
    const std::string html = Write(Format::Html, body);
    EXPECT_NE(html.find(std::string(c.html) + kRun + "x</span></p>"), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Paragraphs,
    testing::Values(
        ParaCase{Para(Alignment::Left, 0, 0, 0, 240), "\\ql", "<p>"},
        ParaCase{Para(Alignment::Right, 0, 0, 0, 240), "\\qr", "<p style=\"text-align:right\">"},
        ParaCase{Para(Alignment::Centre, 0, 0, 0, 240), "\\qc",
                 "<p style=\"text-align:center\">"},
        ParaCase{Para(Alignment::Justify, 0, 0, 0, 240), "\\qj",
                 "<p style=\"text-align:justify\">"},
        ParaCase{Para(Alignment::Left, 1440, 720, 360, 240), "\\ql\\li1440\\ri720\\fi360",
                 "<p style=\"margin-left:72pt;margin-right:36pt;text-indent:18pt\">"},
        ParaCase{Para(Alignment::Left, 0, -1440, 0, 360), "\\ql\\ri-1440\\sl360\\slmult1",
                 "<p style=\"margin-right:-72pt;line-height:1.8\">"},
        ParaCase{Para(Alignment::Left, 10, 0, 0, 480), "\\ql\\li10\\sl480\\slmult1",
                 "<p style=\"margin-left:0.5pt;line-height:2.4\">"}));

struct CharCase {
    const char *name;
    void (*set)(CharState &);
    const char *rtfOn;
    const char *rtfOff;
    const char *htmlClass;
};

class Attributes : public testing::TestWithParam<CharCase> {};

TEST_P(Attributes, OnAndOff) {
    const CharCase &c = GetParam();
    CharState on;
    c.set(on);
    const auto body = [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin({});
        sink.Text("p", {});
        sink.Text("q", on);
        sink.Text("r", {});
        sink.ParagraphEnd({});
    };
    const std::string rtf = Write(Format::Rtf, body);
    EXPECT_NE(rtf.find(std::string(" p") + c.rtfOn + " q" + c.rtfOff + " r\\par"),
              std::string::npos)
        << rtf;
    const std::string html = Write(Format::Html, body);
    const std::string marker = *c.htmlClass ? std::string("<span class=\"f0 ") + c.htmlClass + "\""
                                             : std::string("font-size:18pt\">q");
    EXPECT_NE(html.find(marker), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, Attributes,
    testing::Values(
        CharCase{"bold", [](CharState &s) { s.bold = true; }, "\\b", "\\b0", "b"},
        CharCase{"italic", [](CharState &s) { s.italic = true; }, "\\i", "\\i0", "i"},
        CharCase{"underline", [](CharState &s) { s.underline = true; }, "\\ul", "\\ulnone", "u"},
        CharCase{"outline", [](CharState &s) { s.outline = true; }, "\\outl", "\\outl0", "o"},
        CharCase{"shadow", [](CharState &s) { s.shadow = true; }, "\\shad", "\\shad0", "s"},
        CharCase{"sub", [](CharState &s) { s.subscript = true; }, "\\sub", "\\nosupersub", "sub"},
        CharCase{"super", [](CharState &s) { s.superscript = true; }, "\\super", "\\nosupersub",
                 "sup"},
        CharCase{"size", [](CharState &s) { s.halfPoints = 36; }, "\\fs36", "\\fs24", ""},
        CharCase{"several",
                 [](CharState &s) {
                     s.bold = s.italic = s.outline = true;
                 },
                 "\\b\\i\\outl", "\\b0\\i0\\outl0", "b i o"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RtfFonts, DocumentNumbersAndSubstitutes) {
    mwhost::FontTable fonts;
    fonts.Add(2, 2, "New York");
    fonts.Add(20, 2, "Times New Roman");
    CharState times;
    times.fontNumber = 20;
    times.fontName = "Times New Roman";
    CharState unknown;
    unknown.fontNumber = 300;
    unknown.fontName = "Font 300";
    const std::string rtf = Write(
        Format::Rtf,
        [&](mwhost::EventSink &sink) {
            sink.ParagraphBegin({});
            sink.Text("t", times);
            sink.Text("u", unknown);
            sink.ParagraphEnd({});
        },
        "t", &fonts);
    EXPECT_NE(rtf.find("{\\f0\\fswiss\\fcharset0 Arial{\\*\\falt Chicago};}"), std::string::npos);
    EXPECT_NE(rtf.find("{\\f2\\froman\\fcharset0 Times New Roman{\\*\\falt New York};}"),
              std::string::npos);
    EXPECT_NE(rtf.find("{\\f20\\froman\\fcharset0 Times New Roman;}"), std::string::npos);
    // Undeclared well-known numbers are declared by their family names.
    EXPECT_NE(rtf.find("{\\f22\\fmodern\\fcharset0 Courier New{\\*\\falt Courier};}"),
              std::string::npos);
    // A number without a name of its own is shown in the system font.
    EXPECT_NE(rtf.find("\\f20 t\\f0 u\\par"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\f300"), std::string::npos);
}

TEST(PageBreaks, BetweenAndInsideParagraphs) {
    const auto body = [](mwhost::EventSink &sink) {
        mwtest::Paragraph(sink, "one");
        sink.PageBreak();
        sink.ParagraphBegin({});
        sink.Text("two", {});
        sink.PageBreak();
        sink.Text("three", {});
        sink.ParagraphEnd({});
    };
    const std::string rtf = Write(Format::Rtf, body);
    EXPECT_NE(rtf.find("one\\par\n\\pard\\plain\\ql\\page two\\page three\\par"),
              std::string::npos)
        << rtf;
    const std::string html = Write(Format::Html, body);
    EXPECT_NE(html.find("one</span></p>\n<div class=\"pb\"></div>\n<p>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("two</span><span class=\"pb\"></span>"), std::string::npos) << html;
}

// A header held back until the first paragraph; a footer that comes after
// the body has begun stands where it came.
TEST(HeaderFooter, HeldBackOnlyUntilTheFirstParagraph) {
    const auto body = [](mwhost::EventSink &sink) {
        mwhost::HeaderFooter header;
        header.paragraph.alignment = Alignment::Centre;
        CharState bold;
        bold.bold = true;
        header.runs.push_back({mwhost::Run::Kind::Text, "Head", bold});
        sink.HeaderFooter(header);
        mwtest::Paragraph(sink, "body");
        mwhost::HeaderFooter footer;
        footer.kind = mwhost::HeaderFooterKind::Footer;
        footer.paragraph.alignment = Alignment::Right;
        footer.runs.push_back({mwhost::Run::Kind::Text, "Foot", {}});
        sink.HeaderFooter(footer);
        mwtest::Paragraph(sink, "more");
    };
    const std::string rtf = Write(Format::Rtf, body);
    const size_t header = rtf.find("{\\header\\pard\\plain\\qc \\b Head\\par}");
    const size_t first = rtf.find("body\\par");
    const size_t footer = rtf.find("{\\footer\\pard\\plain\\qr Foot\\par}");
    ASSERT_NE(header, std::string::npos) << rtf;
    ASSERT_NE(footer, std::string::npos) << rtf;
    EXPECT_LT(header, first);
    EXPECT_LT(first, footer);
    EXPECT_LT(footer, rtf.find("more\\par"));

    const std::string html = Write(Format::Html, body);
    EXPECT_NE(html.find("@page{size:8.5in 11in;margin:1in;@top-center{content:\"Head\";"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("font-weight:bold}}"), std::string::npos);
    EXPECT_NE(html.find("<header style=\"text-align:center\"><span class=\"f0 b\""),
              std::string::npos);
    EXPECT_LT(html.find("<main>"), html.find("<footer style=\"text-align:right\">"));
    EXPECT_EQ(html.find("@bottom-"), std::string::npos);
}

} // namespace
