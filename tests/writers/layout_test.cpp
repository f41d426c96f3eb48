// One construct at a time: tab stops, paragraph and character formats, page
// breaks and late header texts, in both writers.
#include <gtest/gtest.h>

#include "event_feed.h"
#include "test_names.h"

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

const std::string kRun = "<span class=\"f0\" style=\"font-size:12pt\">";

// A measure in points out of the HTML: the number after `name` (such as
// "--t:"), from `from` on; -1 when there is none.
double Measure(const std::string &html, std::string_view name, size_t from = 0) {
    const size_t at = html.find(name, from);
    return at == std::string::npos ? -1 : std::stod(html.substr(at + name.size()));
}

struct TabCase {
    TabKind kind;
    char32_t leader;
    const char *rtf;      // the paragraph's tab words
    const char *block;    // the block the text after the tab goes in ("" for none)
    double share;         // how much of the block's width lies left of the stop
    const char *tabClass; // the class of the tab's span
};

class Tabs : public testing::TestWithParam<TabCase> {};

// A tab to a stop at 144 pt: in RTF the stop's words; in HTML a tab whose
// tab-size is where the text after it begins, and for right, centre and
// decimal stops a block whose text ends at, is centred on, or has its point
// at the stop.
TEST_P(Tabs, BothWriters) {
    const TabCase &c = GetParam();
    const ParaState para = WithTab(c.kind, 2880, c.leader);
    const std::string rtf = TabbedLine(Format::Rtf, para, "12.5");
    EXPECT_NE(rtf.find(std::string("\\pard\\plain\\ql") + c.rtf + " a\\tab 12.5\\par"),
              std::string::npos)
        << rtf;
    const std::string html = std::string(mwtest::HtmlBody(TabbedLine(Format::Html, para, "12.5")));
    const size_t tab = html.find(std::string("<span class=\"") + c.tabClass + "\" style=\"--t:");
    ASSERT_NE(tab, std::string::npos) << html;
    const double begins = Measure(html, "--t:", tab);
    if (*c.block == 0) {
        EXPECT_EQ(begins, 144) << html;
        EXPECT_NE(html.find("pt\">\t</span>12.5</span></p>", tab), std::string::npos) << html;
        return;
    }
    const size_t block = html.find(std::string("<span class=\"") + c.block + "\" style=\"--w:", tab);
    ASSERT_NE(block, std::string::npos) << html;
    const double width = Measure(html, "--w:", block);
    EXPECT_GT(width, 0);
    EXPECT_NEAR(begins + width * c.share, 144, 0.06) << html;
    const std::string inside = c.kind == TabKind::Decimal ? "12" : "12.5";
    EXPECT_NE(html.find(kRun + inside + "</span></span>", block), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Tabs,
    testing::Values(TabCase{TabKind::Left, 0, "\\tx2880", "", 0, "t"},
                    TabCase{TabKind::Right, 0, "\\tqr\\tx2880", "tb r", 1, "t"},
                    TabCase{TabKind::Centre, 0, "\\tqc\\tx2880", "tb c", 0.5, "t"},
                    // The part before the point stands left of the stop.
                    TabCase{TabKind::Decimal, 0, "\\tqdec\\tx2880", "tb r", 1, "t"},
                    TabCase{TabKind::Right, '.', "\\tqr\\tldot\\tx2880", "tb r", 1, "t ld"},
                    TabCase{TabKind::Left, '-', "\\tlhyph\\tx2880", "", 0, "t lh"}),
    [](const testing::TestParamInfo<TabCase> &test) { return mwtest::CaseName(test.param.rtf); });

TEST(HtmlTabs, DecimalSplitsAtThePoint) {
    const std::string html =
        TabbedLine(Format::Html, WithTab(TabKind::Decimal, 2880), "1024.75 kg");
    EXPECT_NE(html.find("pt\">" + kRun + "1024</span></span>" + kRun + ".75 kg</span></p>"),
              std::string::npos)
        << html;
}

// The point is found as a character, wherever it stands among broken or
// long sequences (which never take an ASCII byte in), and a point on a
// stop that aligns on another character is text like any other.
TEST(HtmlTabs, DecimalFindsThePointAsACharacter) {
    const struct {
        char32_t alignOn;
        std::string text, inBlock, after;
    } cases[] = {
        {U'.', "\xC3.5", "\xEF\xBF\xBD", ".5"},                 // a lead byte cut short by the point
        {U'.', "\xE2\x80.5", "\xEF\xBF\xBD\xEF\xBF\xBD", ".5"}, // two bytes of three
        {U'.', "\xC3\xA9\xE2\x80\x93.5", "\xC3\xA9\xE2\x80\x93", ".5"},
        {U',', "1.5,25", "1.5", ",25"},
        {U'\u00B7', "1.5\xC2\xB7" "25", "1.5", "\xC2\xB7" "25"},  // a point beyond ASCII
    };
    for (const auto &c : cases) {
        ParaState para = WithTab(TabKind::Decimal, 2880);
        para.tabs[0].alignOn = c.alignOn;
        const std::string html = TabbedLine(Format::Html, para, c.text);
        EXPECT_NE(html.find("pt\">" + kRun + c.inBlock + "</span></span>" + kRun + c.after + "</span></p>"),
                  std::string::npos)
            << html;
    }
}

// Nothing in a paragraph is placed out of the flow: no grid, no transform,
// no absolute position, whatever its stops.
TEST(HtmlTabs, NothingLeavesTheFlow) {
    ParaState para = WithTab(TabKind::Right, 2880);
    for (TabKind kind : {TabKind::Left, TabKind::Centre, TabKind::Decimal})
        para.tabs.push_back(WithTab(kind, 4000 + 1000 * static_cast<int>(kind)).tabs[0]);
    const std::string html = Write(Format::Html, [&](mwhost::EventSink &sink) {
        sink.ParagraphBegin(para);
        for (int i = 0; i < 6; ++i) {
            sink.Text("a long piece of text that wraps, 3.5", {});
            sink.Tab({});
        }
        sink.ParagraphEnd(para);
    });
    const std::string_view body = mwtest::HtmlBody(html);
    for (const char *word : {"grid", "transform", "absolute", "float", "position:"}) {
        EXPECT_EQ(body.find(word), std::string::npos) << word;
        if (std::string_view(word) != "grid") {
            EXPECT_EQ(html.find(word), std::string::npos) << word;
        }
    }
    // The style's one grid lays out a header's three parts.
    EXPECT_EQ(mwtest::Count(html, "display:grid"), 1u);
    EXPECT_NE(html.find("header.parts,footer.parts{display:grid;"), std::string::npos);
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
    // The second tab is a bare tab: the paragraph's tab-size, the default
    // interval of half an inch.
    EXPECT_NE(html.find(kRun + "r</span></span>" + kRun + "\ts</span></p>"), std::string::npos)
        << html;
    EXPECT_NE(html.find("tab-size:36pt;"), std::string::npos);
}

// Default stops count from the margin: from a left indent of 10 pt the
// next is 36 pt from the margin, a tab-size of 26 pt from the indent.
TEST(HtmlTabs, DefaultStopsCountFromTheMargin) {
    ParaState para;
    para.leftIndent = 200;
    const std::string html = TabbedLine(Format::Html, para, "b");
    EXPECT_NE(html.find("a<span class=\"t\" style=\"--t:26pt\">\t</span>b"), std::string::npos) << html;
    para.leftIndent = 720;
    const std::string onStop = TabbedLine(Format::Html, para, "b");
    EXPECT_NE(onStop.find(kRun + "a\tb</span>"), std::string::npos) << onStop;
}

// A tab goes to the first stop right of where the text ends: a short word
// to the first stop, a longer one past it to the next.
TEST(HtmlTabs, TheStopIsTheNextOneRightOfTheText) {
    ParaState para = WithTab(TabKind::Left, 720);
    para.tabs.push_back(WithTab(TabKind::Left, 2880).tabs[0]);
    for (const auto &[before, stop] : {std::pair<std::string, double>{"a", 36},
                                       std::pair<std::string, double>{"a longer word", 144}}) {
        const std::string line = std::string(mwtest::HtmlBody(Write(Format::Html, [&](mwhost::EventSink &sink) {
            sink.ParagraphBegin(para);
            sink.Text(before, {});
            sink.Tab({});
            sink.Text("b", {});
            sink.ParagraphEnd(para);
        })));
        EXPECT_EQ(Measure(line, "--t:"), stop) << line;
    }
}

// A tab that no longer fits on its line goes on at the first stop of the
// next line, as Works and the word processors reading the RTF set it: in
// HTML the line ends there and the tab goes to the first stop; a stop past
// the line's end is one no tab reaches on its line, so the RTF leaves it
// out (a tab to it goes on at the next line there too).
TEST(Tabs, OneThatNoLongerFitsGoesOnAtTheNextLinesFirstStop) {
    // 75 letters of 6 pt (estimated) end at 450 pt, past the last stop; the
    // next default stop, 468 pt, is the line's end.
    const std::string full(75, 'n');
    struct Case {
        ParaState para;
        bool wraps;
        double stop; // the tab's tab-size on its line, in points; 0 for a bare tab
    } cases[] = {
        {WithTab(TabKind::Left, 1440), true, 72},
        {ParaState{}, true, 0},
        // With a right indent of 2 in the line ends at 324 pt (52 letters end
        // at 312 pt, the next default stop is 324 pt): the stop at
        // 396 pt lies past it.
        {[] {
             ParaState p = WithTab(TabKind::Left, 1440);
             p.rightIndent = 2880;
             p.tabs.push_back(WithTab(TabKind::Left, 7920).tabs[0]);
             return p;
         }(),
         true, 72},
    };
    for (const Case &c : cases) {
        const auto body = [&](mwhost::EventSink &sink) {
            sink.ParagraphBegin(c.para);
            sink.Text(c.para.rightIndent ? full.substr(0, 52) : full, {});
            sink.Tab({});
            sink.Text("next", {});
            sink.ParagraphEnd(c.para);
        };
        const std::string html(mwtest::HtmlBody(Write(Format::Html, body)));
        const size_t br = html.find("<br/>");
        ASSERT_NE(br, std::string::npos) << html;
        if (c.stop > 0)
            EXPECT_EQ(Measure(html, "--t:", br), c.stop) << html;
        else
            EXPECT_NE(html.find("<br/>\tnext"), std::string::npos) << html;
        const std::string rtf = Write(Format::Rtf, body);
        EXPECT_EQ(rtf.find("\\tx7920"), std::string::npos) << rtf;
        EXPECT_NE(rtf.find("\\tab next"), std::string::npos) << rtf;
    }
    // Where the text ends well before the line's end, the tab stays on it.
    const std::string html(mwtest::HtmlBody(TabbedLine(Format::Html, ParaState{}, "b")));
    EXPECT_EQ(html.find("<br/>"), std::string::npos) << html;
}

TEST(HtmlTabs, AHangingIndentIsAStopAndStopsLeftOfTheLineAreSkipped) {
    ParaState para = WithTab(TabKind::Left, 360);
    para.leftIndent = 1440;
    para.firstIndent = -720;
    const std::string html = TabbedLine(Format::Html, para, "b");
    // 360 lies left of where the line starts (720); the tab goes to the
    // left indent, the paragraph's content edge, which a bare tab reaches.
    EXPECT_NE(html.find("<p style=\"--l:72pt;--lq:15.3846%;--f:-36pt;--fq:-9.0909%\">" + kRun +
                        "a\tb</span></p>"),
              std::string::npos)
        << html;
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
        // Exact measures, and their shares of the 6.5 in column (of the
        // text's width for the first line) for narrow screens.
        ParaCase{Para(Alignment::Left, 1440, 720, 360, 240), "\\ql\\li1440\\ri720\\fi360",
                 "<p style=\"--l:72pt;--lq:15.3846%;--r:36pt;--rq:7.6923%;--f:18pt;--fq:5%\">"},
        // A negative right indent reaches out of the column: not on a
        // narrow screen.
        ParaCase{Para(Alignment::Left, 0, -1440, 0, 360), "\\ql\\ri-1440\\sl360\\slmult1",
                 "<p style=\"--r:-72pt;--rq:0;line-height:1.8\">"},
        ParaCase{Para(Alignment::Left, 10, 0, 0, 480), "\\ql\\li10\\sl480\\slmult1",
                 "<p style=\"--l:0.5pt;--lq:0.1068%;line-height:2.4\">"},
        // A first line hanging out of the column is kept inside it.
        ParaCase{Para(Alignment::Left, 360, 0, -720, 240), "\\ql\\li360\\fi-720",
                 "<p style=\"--l:18pt;--lq:3.8461%;--f:-36pt;--fq:-4%\">"},
        // Squeezed to less than an inch, a paragraph keeps an inch: the
        // right indent gives way (to 3.5 in) ...
        ParaCase{Para(Alignment::Left, 4320, 4320, 0, 240), "\\ql\\li4320\\ri3600",
                 "<p style=\"--l:216pt;--lq:46.1538%;--r:180pt;--rq:38.4615%\">"},
        // ... and where the left indent alone leaves less (480 pt before a
        // right position of 510 pt, past the 468 pt column), the left one.
        ParaCase{Para(Alignment::Left, 9600, -840, 0, 240), "\\ql\\li8760\\ri-840",
                 "<p style=\"--l:438pt;--lq:93.5897%;--r:-42pt;--rq:0\">"},
        // A first line indented to less than an inch from the line's end.
        ParaCase{Para(Alignment::Left, 0, 7200, 1800, 240), "\\ql\\ri7200\\fi720",
                 "<p style=\"--r:360pt;--rq:76.923%;--f:36pt;--fq:33.3333%\">"}),
    [](const testing::TestParamInfo<ParaCase> &test) { return mwtest::CaseName(test.param.rtf); });

struct CharCase {
    const char *name;
    void (*set)(CharState &);
    const char *rtfOn;
    const char *rtfOff;
    const char *html;  // the run's tag begins with it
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
    EXPECT_NE(html.find(std::string(c.html) + "\">q</span>"), std::string::npos) << html;
}

INSTANTIATE_TEST_SUITE_P(
    Styles, Attributes,
    testing::Values(
        CharCase{"bold", [](CharState &s) { s.bold = true; }, "\\b", "\\b0",
                 "<span class=\"f0 b\" style=\"font-size:12pt"},
        CharCase{"italic", [](CharState &s) { s.italic = true; }, "\\i", "\\i0",
                 "<span class=\"f0 i\" style=\"font-size:12pt"},
        CharCase{"underline", [](CharState &s) { s.underline = true; }, "\\ul", "\\ulnone",
                 "<span class=\"f0 u\" style=\"font-size:12pt"},
        CharCase{"outline", [](CharState &s) { s.outline = true; }, "\\outl", "\\outl0",
                 "<span class=\"f0 o\" style=\"font-size:12pt"},
        CharCase{"shadow", [](CharState &s) { s.shadow = true; }, "\\shad", "\\shad0",
                 "<span class=\"f0 s\" style=\"font-size:12pt"},
        // Sub- and superscripts at the stated size, the baseline a quarter
        // of it down or a third up, the same in both writers.
        CharCase{"sub", [](CharState &s) { s.subscript = true; }, "\\dn6", "\\up0",
                 "<span class=\"f0\" style=\"font-size:12pt;vertical-align:-3pt"},
        CharCase{"super", [](CharState &s) { s.superscript = true; }, "\\up8", "\\up0",
                 "<span class=\"f0\" style=\"font-size:12pt;vertical-align:4pt"},
        CharCase{"bigSuper",
                 [](CharState &s) {
                     s.superscript = true;
                     s.halfPoints = 36;
                 },
                 "\\fs36\\up12", "\\fs24\\up0",
                 "<span class=\"f0\" style=\"font-size:18pt;vertical-align:6pt"},
        // Both on: superscript wins.
        CharCase{"both",
                 [](CharState &s) { s.subscript = s.superscript = true; }, "\\up8", "\\up0",
                 "<span class=\"f0\" style=\"font-size:12pt;vertical-align:4pt"},
        CharCase{"size", [](CharState &s) { s.halfPoints = 36; }, "\\fs36", "\\fs24",
                 "<span class=\"f0\" style=\"font-size:18pt"},
        CharCase{"several",
                 [](CharState &s) {
                     s.bold = s.italic = s.outline = true;
                 },
                 "\\b\\i\\outl", "\\b0\\i0\\outl0", "<span class=\"f0 b i o\" style=\"font-size:12pt"}),
    [](const auto &test) { return std::string(test.param.name); });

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
    // Font 20 is the Macintosh's Times, whatever the filter's table calls it.
    EXPECT_NE(rtf.find("{\\f20\\froman\\fcharset0 Times New Roman{\\*\\falt Times};}"), std::string::npos);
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
    // The second paragraph carries the first one's format.
    EXPECT_NE(rtf.find("one\\par\n\\page two\\page three\\par"),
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
        header.raw = "&C&BHead";
        header.centre.push_back({mwhost::HeaderFooterPiece::Kind::Text, "Head", true});
        sink.HeaderFooter(header);
        mwtest::Paragraph(sink, "body");
        mwhost::HeaderFooter footer;
        footer.kind = mwhost::HeaderFooterKind::Footer;
        footer.raw = "&RFoot";
        footer.right.push_back({mwhost::HeaderFooterPiece::Kind::Text, "Foot"});
        sink.HeaderFooter(footer);
        mwtest::Paragraph(sink, "more");
    };
    const std::string rtf = Write(Format::Rtf, body);
    // The centre part after the first tab, the right part after the second.
    const size_t header = rtf.find("{\\header\\pard\\plain\\ql\\tqc\\tx4680\\tqr\\tx9360 \\tab \\b Head\\tab \\par}");
    const size_t first = rtf.find("body\\par");
    const size_t footer = rtf.find("{\\footer\\pard\\plain\\ql\\tqc\\tx4680\\tqr\\tx9360 \\tab \\tab Foot\\par}");
    ASSERT_NE(header, std::string::npos) << rtf;
    ASSERT_NE(footer, std::string::npos) << rtf;
    EXPECT_LT(header, first);
    EXPECT_LT(first, footer);
    EXPECT_LT(footer, rtf.find("more\\par"));

    const std::string html = Write(Format::Html, body);
    EXPECT_NE(html.find("@page{size:612pt 792pt;margin:72pt 72pt 72pt 72pt;@top-center{content:\"Head\";"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("font-weight:bold}}"), std::string::npos);
    EXPECT_NE(html.find("<header class=\"parts\"><span class=\"hl\"></span><span class=\"hc\">"
                        "<span class=\"f0 b\""),
              std::string::npos)
        << html;
    const size_t lateFooter = html.find("<footer class=\"parts\"><span class=\"hl\"></span><span class=\"hc\">"
                                        "</span><span class=\"hr\"><span class=\"f0\"");
    ASSERT_NE(lateFooter, std::string::npos) << html;
    EXPECT_LT(html.find("<main>"), lateFooter);
    EXPECT_EQ(html.find("@bottom-"), std::string::npos);
}

} // namespace
