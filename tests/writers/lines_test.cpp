// The author's lines and pages in both rich writers, from documents built
// record by record: where a paragraph's lines end (its stored right
// position, counted from the left margin), the line pitch of its stored
// lines, page breaks after empty paragraphs, and --keep-lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "docbuilder.h"
#include "test_names.h"
#include "event_feed.h"
#include "writer_harness.h"

namespace {

using mwdoc::DocBuilder;
using mwdoc::ParaBody;
using mwdoc::SetupBody;
using mwdoc::TextBody;
using mwformat::PageStart;

std::string Body(const std::string &html) { return std::string(mwtest::HtmlBody(html)); }

// The number after `name` in `text` from `from` on, or -1.
double After(const std::string &text, std::string_view name, size_t from = 0) {
    const size_t at = text.find(name, from);
    return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size()));
}

struct RightCase {
    int16_t leftMargin;            // 1/120 in; -1: no setup record (Letter, inch margins)
    std::optional<int16_t> right;  // the paragraph record's right position (points); none: no record
    int32_t rightIndent;           // twips: what the RTF's \ri says (0: none written)
};

class RightPositions : public testing::TestWithParam<RightCase> {};

// The page is 8.5 in wide with a right margin of 0.2 in, so the column is
// 11952 twips from a left margin of 0, 11100 from 71/120 in and 10512 from
// an inch; without a setup record, 9360. A paragraph's lines end at the
// left margin plus its right position (540 pt, 10800 twips, where no
// paragraph record says otherwise, which the filter never reports), and
// never past the right margin.
TEST_P(RightPositions, RtfRightIndentAndHtmlColumn) {
    const RightCase &c = GetParam();
    DocBuilder doc;
    if (c.leftMargin >= 0) {
        SetupBody setup;
        setup.width = 1020, setup.height = 1320;
        setup.leftMargin = c.leftMargin, setup.rightMargin = 24, setup.topMargin = setup.bottomMargin = 120;
        doc.Setup(setup);
    }
    if (c.right) {
        ParaBody para;
        para.rightPosition = *c.right;
        doc.Paragraph(para);
    }
    doc.Text("Column");
    const std::string rtf = mwtest::Convert(doc.bytes(), mwtest::Format::Rtf);
    const size_t body = rtf.find("\\pard\\plain");
    ASSERT_NE(body, std::string::npos) << rtf;
    const std::string words = rtf.substr(body, rtf.find("Column", body) - body);
    if (c.rightIndent == 0)
        EXPECT_EQ(words.find("\\ri"), std::string::npos) << words;
    else
        EXPECT_EQ(After(words, "\\ri"), c.rightIndent) << words;
    const std::string html = Body(mwtest::Convert(doc.bytes(), mwtest::Format::Html));
    const size_t p = html.find("<p");
    if (c.rightIndent == 0)
        EXPECT_EQ(html.find("--r:", p), std::string::npos) << html;
    else
        EXPECT_DOUBLE_EQ(After(html, "--r:", p), c.rightIndent / 20.0) << html;
}

INSTANTIATE_TEST_SUITE_P(
    AtBelowAndAboveTheDefault, RightPositions,
    testing::Values(
        // No setup record: a 468 pt column, shorter than the default.
        RightCase{-1, std::nullopt, 0}, RightCase{-1, 300, 3360}, RightCase{-1, 539, 0},
        RightCase{-1, 540, 0}, RightCase{-1, 541, 0},
        // Left margin 0: the column (597.6 pt) is wider than the default.
        RightCase{0, std::nullopt, 1152}, RightCase{0, 300, 5952}, RightCase{0, 539, 1172},
        RightCase{0, 540, 1152}, RightCase{0, 541, 1132},
        // Left margin 71/120 in (42.6 pt): a 555 pt column.
        RightCase{71, std::nullopt, 300}, RightCase{71, 300, 5100}, RightCase{71, 539, 320},
        RightCase{71, 540, 300}, RightCase{71, 541, 280},
        // Left margin an inch: a 525.6 pt column, shorter than the default.
        RightCase{120, std::nullopt, 0}, RightCase{120, 300, 4512}, RightCase{120, 539, 0},
        RightCase{120, 540, 0}, RightCase{120, 541, 0}),
    [](const testing::TestParamInfo<RightCase> &test) {
        const RightCase &c = test.param;
        return (c.leftMargin < 0 ? std::string("NoSetup") : "Margin" + std::to_string(c.leftMargin)) +
               (c.right ? "Right" + std::to_string(*c.right) : std::string("NoRecord"));
    });

// A paragraph record equal to the default after one that is not: the
// filter reports no change back to the default right position when a
// setup record moved its text edge, the stored position stands all the same.
TEST(RightPositions, BackToTheDefaultAfterASetupRecord) {
    DocBuilder doc;
    SetupBody setup;
    setup.width = 1020, setup.height = 1320;
    setup.leftMargin = 0, setup.rightMargin = 24, setup.topMargin = setup.bottomMargin = 120;
    doc.Setup(setup);
    ParaBody narrow, back;
    narrow.rightPosition = 300;
    doc.Paragraph(narrow).Text("Narrow").Paragraph(back).Text("Default");
    const std::string rtf = mwtest::Convert(doc.bytes(), mwtest::Format::Rtf);
    EXPECT_EQ(After(rtf, "\\ri", rtf.find("Narrow\\par")), 1152) << rtf;
    const std::string html = Body(mwtest::Convert(doc.bytes(), mwtest::Format::Html));
    EXPECT_DOUBLE_EQ(After(html, "--r:", html.find("Narrow</span>")), 57.6) << html;
}

// Each paragraph's line pitch is its stored lines' height: CSS
// line-height in points, RTF's exact spacing (a negative \sl).
TEST(StoredLines, LinePitchFromTheStoredHeights) {
    DocBuilder doc;
    doc.Paragraph(ParaBody{});
    for (const int height : {12, 15, 22})
        doc.Line("Line " + std::to_string(height), true, static_cast<uint8_t>(height));
    doc.Line("Again 12", true, 12);
    const std::string html = Body(mwtest::Convert(doc.bytes(), mwtest::Format::Html));
    const std::string rtf = mwtest::Convert(doc.bytes(), mwtest::Format::Rtf);
    for (const int height : {12, 15, 22}) {
        const std::string text = "Line " + std::to_string(height);
        const size_t h = html.find(text);
        ASSERT_NE(h, std::string::npos) << html;
        EXPECT_EQ(After(html, "line-height:", html.rfind("<p", h)), height) << html;
        const size_t r = rtf.find(text);
        ASSERT_NE(r, std::string::npos) << rtf;
        EXPECT_EQ(After(rtf, "\\sl", rtf.rfind("\\par", r)), -20 * height) << rtf;
        EXPECT_NE(rtf.find("\\slmult0", rtf.rfind("\\par", r)), std::string::npos) << rtf;
    }
    // RTF carries the pitch in force: the 12 pt line after the 22 pt one
    // states it again, and a document without heights states none.
    EXPECT_EQ(mwtest::Count(rtf, "\\sl-240"), 2u) << rtf;
    DocBuilder plain;
    plain.Paragraph(ParaBody{}).Text("No height");
    EXPECT_EQ(mwtest::Convert(plain.bytes(), mwtest::Format::Rtf).find("\\sl"), std::string::npos);
    EXPECT_EQ(Body(mwtest::Convert(plain.bytes(), mwtest::Format::Html)).find("line-height"), std::string::npos);
}

// A page ended by hand after empty paragraphs: the empty paragraphs stand
// at the foot of the page and go, so they cannot spill onto a page of
// their own; elsewhere they stay. Empty paragraphs at the end go too.
TEST(StoredLines, EmptyParagraphsBeforeAPageBreakGo) {
    DocBuilder doc;
    doc.Paragraph(ParaBody{});
    doc.Line("Top", true, 15).Line("", true, 15).Line("Middle", true, 15);
    for (int i = 0; i < 5; ++i)
        doc.Line("", true, 15);
    doc.Line("Next page", true, 15, PageStart::ByHand).Line("", true, 15).Line("", true, 15);
    const std::string html = Body(mwtest::Convert(doc.bytes(), mwtest::Format::Html));
    EXPECT_EQ(mwtest::Count(html, "<br/></p>"), 1u) << html; // the one between Top and Middle
    EXPECT_NE(html.find("Middle</span></p>\n<div class=\"pb\"></div>\n<p"), std::string::npos) << html;
    const std::string rtf = mwtest::Convert(doc.bytes(), mwtest::Format::Rtf);
    EXPECT_EQ(mwtest::Count(rtf, "\\par\n"), 4u) << rtf;
    EXPECT_NE(rtf.find("Middle\\par\n\\page"), std::string::npos) << rtf;
    // Where the empty paragraphs' words changed the format, the page's
    // paragraph states it from what stands before them.
    DocBuilder moved;
    ParaBody indented;
    indented.leftIndent = 72;
    moved.Paragraph(ParaBody{}).Line("Before", true, 15).Paragraph(indented).Line("", true, 15);
    moved.Paragraph(ParaBody{}).Line("", true, 15).Line("After", true, 15, PageStart::ByHand);
    const std::string movedRtf = mwtest::Convert(moved.bytes(), mwtest::Format::Rtf);
    EXPECT_EQ(movedRtf.find("\\li1440"), std::string::npos) << movedRtf;
    EXPECT_NE(movedRtf.find("Before\\par\n\\page"), std::string::npos) << movedRtf;
}

// --keep-lines: every stored line break in HTML (<br/>), RTF (\line) and
// text (a newline inside the paragraph), an empty last line kept (HTML
// shows a line break at a paragraph's end only with a second); every
// stored page start begins a page. Without it the text reflows.
TEST(StoredLines, KeepLines) {
    DocBuilder doc;
    doc.Paragraph(ParaBody{});
    doc.Line("one ", false, 15).Line("two ", false, 15).Line("three", true, 15);
    doc.Line("four", false, 15, PageStart::Automatic).Line("", true, 15);
    mwcli::WriterOptions keep;
    keep.keepLines = true;
    const std::string html = Body(mwtest::ConvertWith(doc.bytes(), "html", keep));
    EXPECT_NE(html.find("one <br/>two <br/>three</span></p>"), std::string::npos) << html;
    EXPECT_NE(html.find("<div class=\"pb\"></div>\n<p style=\"line-height:15pt\">"), std::string::npos) << html;
    EXPECT_NE(html.find("four<br/></span><br/></p>"), std::string::npos) << html;
    const std::string rtf = mwtest::ConvertWith(doc.bytes(), "rtf", keep);
    EXPECT_NE(rtf.find("one \\line two \\line three\\par"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\page four\\line \\par"), std::string::npos) << rtf;
    EXPECT_EQ(mwtest::ConvertWith(doc.bytes(), "text", keep), "one \ntwo \nthree\nfour\n\n");

    const mwcli::WriterOptions reflow;
    EXPECT_EQ(Body(mwtest::ConvertWith(doc.bytes(), "html", reflow)).find("<br/>two"), std::string::npos);
    EXPECT_EQ(Body(mwtest::ConvertWith(doc.bytes(), "html", reflow)).find("class=\"pb\""), std::string::npos);
    const std::string flowing = mwtest::ConvertWith(doc.bytes(), "rtf", reflow);
    EXPECT_EQ(flowing.find("\\line"), std::string::npos) << flowing;
    EXPECT_EQ(flowing.find("\\page"), std::string::npos) << flowing;
    EXPECT_EQ(mwtest::ConvertWith(doc.bytes(), "text", reflow), "one two three\nfour\n");
}

} // namespace
