// The author's lines: the document map's text records as stored lines and
// its paragraph records as stored, and the engine telling a sink which line
// the filter reads (LineStart) and each paragraph's stored right position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "mwmac_host/docmap.h"
#include "text.h"

using namespace mwdoc;
using mwformat::PageStart;
using Lines = std::vector<std::string>;

namespace {

mwhost::DocumentMap MapOf(const Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    return mwhost::MapDocument(source);
}

// ------------------------------------------------------------ the map

// How many pieces each kind of body yields, and that a unit reaching past
// the body's end ends it (the next record is still a line of its own).
TEST(DocumentMapLines, PiecesOfEachKindOfBody) {
    struct Case {
        const char *what;
        bool works1;
        TextBody body;
        uint16_t pieces;
    };
    // The bytes inside the runs are printable, so a reader that steps over too few of them would
    // count extra pieces. A 1.0 run has five bytes: read as 2.0, its byte 1 yields nothing, the
    // other four count as characters, and z makes five. The cut run needs six bytes and finds
    // three, so only a and b remain.
    const Case cases[] = {
        {"characters", false, TextBody().Chars("abc"), 3},
        {"first and last character bytes", false, TextBody().Byte(32).Byte(254), 2},
        {"tab and special 255", false, TextBody().Chars("a").Tab().Special255(), 3},
        {"control bytes yield nothing", false, TextBody().Byte(0).Byte(13).Byte(31).Chars("x"), 1},
        {"a run takes six bytes", false, TextBody().Run(0x2020, 0x41, 0x42).Chars("z"), 1},
        {"an item takes 68 bytes", false, TextBody().Item('A').Chars("z"), 1},
        {"a 1.0 run takes five bytes", true, TextBody().Works1Run(0x2020, 0x41, 0x42).Chars("z"), 1},
        {"the byte 1 in 2.0 is nothing", false, TextBody().Works1Run(0x2020, 0x41, 0x42).Chars("z"), 5},
        {"a run cut by the body's end ends it", false, TextBody().Chars("ab").Byte(2).Chars("cd"), 2},
        {"an item cut by the body's end ends it", false, TextBody().Chars("ab").Byte(5).Chars("cdef"), 2},
    };
    for (const Case &c : cases) {
        DocBuilder doc = c.works1 ? DocBuilder::Works1() : DocBuilder();
        // The second record shows that the first body was left at its stated end: its text gives
        // four pieces, numbered from the first line's count.
        doc.Text(c.body).Text("next");
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        ASSERT_EQ(map.lines.size(), 2u) << c.what;
        EXPECT_EQ(map.lines[0].pieces, c.pieces) << c.what;
        EXPECT_EQ(map.lines[1].firstPiece, c.pieces) << c.what;
        EXPECT_EQ(map.lines[1].pieces, 4u) << c.what;
        EXPECT_EQ(mwformat::TextPieces(c.body.bytes().data(), static_cast<uint32_t>(c.body.bytes().size()),
                                       static_cast<uint16_t>(c.body.bytes().size()), c.works1),
                  c.pieces)
            << c.what;
    }
}

// A body the data cuts short yields what stands in the data.
TEST(DocumentMapLines, ABodyCutByTheEndOfTheData) {
    DocBuilder doc;
    // The header promises ten bytes and three follow: a, b and the tab byte 9, each one piece. The
    // height comes from the header, which is complete, so it is still 14.
    doc.Text("whole").Header(kTextParagraphEnd, 0, 0, 14, 10).Raw({'a', 'b', 9});
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    ASSERT_EQ(map.lines.size(), 2u);
    EXPECT_EQ(map.lines[1].pieces, 3u);
    EXPECT_EQ(map.lines[1].height, 14u);
    EXPECT_EQ(map.end, mwhost::ChainEnd::PastEnd);
}

// Every field of every line: chain index, offset, height, page start,
// column y, paragraph, the paragraph record in force, pieces.
TEST(DocumentMapLines, EachTextRecordIsALine) {
    ParaBody narrow;
    narrow.rightPosition = 300;
    DocBuilder doc;
    doc.Line("one", false, 12, PageStart::Automatic)        // record 0, line 0
        .Line("two", true, 15)                              // 1, line 1: ends paragraph 0
        .Paragraph(narrow)                                  // 2
        .Line("", true, 22)                                 // 3, line 2: an empty paragraph 1
        .Setup(SetupBody{})                                 // 4
        .Drawing(Bytes(10, 0))                              // 5
        .Line(TextBody().Tab().Chars("x"), false, 12, PageStart::ByHand) // 6, line 3
        .Line("y", true, 0);                                // 7, line 4
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    struct Expected {
        uint32_t record, height, columnY, paragraph, format, pieces, firstPiece;
        PageStart start;
        bool ends;
    };
    const uint32_t none = mwhost::kNoParagraphRecord;
    const Expected expected[] = {
        {0, 12, 0, 0, none, 3, 0, PageStart::Automatic, false},
        {1, 15, 12, 0, none, 3, 3, PageStart::None, true},
        {3, 22, 27, 1, 0, 0, 6, PageStart::None, true},
        {6, 12, 49, 2, 0, 2, 6, PageStart::ByHand, false},
        {7, 0, 61, 2, 0, 1, 8, PageStart::None, true},
    };
    ASSERT_EQ(map.lines.size(), std::size(expected));
    uint64_t offset = map.firstRecord;
    for (size_t i = 0; i < std::size(expected); ++i) {
        const mwhost::MapLine &line = map.lines[i];
        const Expected &e = expected[i];
        EXPECT_EQ(line.record, e.record) << "line " << i;
        EXPECT_EQ(line.height, e.height) << "line " << i;
        EXPECT_EQ(line.columnY, e.columnY) << "line " << i;
        EXPECT_EQ(line.paragraph, e.paragraph) << "line " << i;
        EXPECT_EQ(line.format, e.format) << "line " << i;
        EXPECT_EQ(line.pieces, e.pieces) << "line " << i;
        EXPECT_EQ(line.firstPiece, e.firstPiece) << "line " << i;
        EXPECT_EQ(line.pageStart, e.start) << "line " << i;
        EXPECT_EQ(line.endsParagraph, e.ends) << "line " << i;
        EXPECT_GE(line.offset, offset) << "line " << i;
        offset = line.BodyEnd();
    }
    EXPECT_EQ(map.lines[1].offset, map.lines[0].BodyEnd());
    // A line's end is where the filter stands when it ends the paragraph.
    EXPECT_EQ(map.ParagraphEndAt(map.lines[1].BodyEnd()), &map.lines[1]);
    EXPECT_EQ(map.ParagraphEndAt(map.lines[0].BodyEnd()), nullptr); // ends no paragraph
    EXPECT_EQ(map.ParagraphEndAt(map.lines[1].BodyEnd() + 1), nullptr);
    // Looked for near a line, the answer is the same from any line: before
    // it, at it, after it, or past the last one.
    const uint64_t last = map.lines.back().BodyEnd();
    for (uint64_t position = 0; position <= last + 1; ++position)
        for (size_t near = 0; near <= map.lines.size(); ++near)
            EXPECT_EQ(map.ParagraphEndAt(position, near), map.ParagraphEndAt(position))
                << "position " << position << " near line " << near;
}

// Page starts by byte 2: bit 0x02 is a page the author began (either way
// with 0x01 beside it), bit 0x01 alone one the layout began.
TEST(DocumentMapLines, PageStartsFromByteTwo) {
    // 0xFD sets every bit but 0x02, so 0x01 decides and the page is automatic. 0x04 alone shows
    // that a bit beyond these two is ignored.
    const struct {
        uint8_t byte2;
        PageStart start;
    } cases[] = {{0x00, PageStart::None}, {0x01, PageStart::Automatic}, {0x02, PageStart::ByHand},
                 {0x03, PageStart::ByHand}, {0x04, PageStart::None}, {0xFD, PageStart::Automatic}};
    for (const auto &c : cases) {
        DocBuilder doc;
        doc.Text(TextBody().Chars("a"), true, c.byte2);
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        ASSERT_EQ(map.lines.size(), 1u);
        EXPECT_EQ(map.lines[0].pageStart, c.start) << "byte 2 = " << int(c.byte2);
    }
}

// A paragraph record's fields as stored, its tab entries, and the tab
// count its length gives (an empty list below 16 bytes, none at 16 and 17).
TEST(DocumentMapParagraphs, FieldsAndTabsAsStored) {
    ParaBody body;
    body.alignment = 'C';
    body.spacingCode = 3;
    body.rightPosition = -20;
    body.leftIndent = 36;
    body.firstIndent = -18;
    body.tabs = {{kTabDecimal, 72}, {kTabRight, 4095}, {kTabCentre, 0}};
    DocBuilder doc;
    doc.Paragraph(body).Text("a");
    doc.Header(kParagraph, 0, 0, 0, 8).Raw(Bytes(8, 0)); // length 8: the fields read on into the next header
    doc.Header(kParagraph, 0, 0, 0, 17).Raw(Bytes(17, 0));
    doc.Text("b");
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    ASSERT_EQ(map.paragraphs.size(), 3u);
    const mwhost::MapParagraph &p = map.paragraphs[0];
    EXPECT_TRUE(p.whole);
    EXPECT_EQ(p.record, 0u);
    EXPECT_EQ(p.fields.alignment, 'C');
    EXPECT_EQ(p.fields.spacingCode, 3);
    EXPECT_EQ(mwformat::LineSpacingOf(p.fields.spacingCode), 480);
    EXPECT_EQ(p.fields.rightPosition, -20);
    EXPECT_EQ(p.fields.leftIndent, 36);
    EXPECT_EQ(p.fields.firstIndent, -18);
    // The fixed part takes 16 bytes and each tab two, so this record's length of 22 gives three.
    EXPECT_EQ(p.tabCount, 3);
    const auto tabs = map.TabsOf(p);
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0].kind, mwformat::TabEntryKind::Decimal);
    EXPECT_EQ(tabs[0].points, 72);
    EXPECT_EQ(tabs[1].kind, mwformat::TabEntryKind::Right);
    EXPECT_EQ(tabs[1].points, 4095);
    EXPECT_EQ(tabs[2].kind, mwformat::TabEntryKind::Centre);
    // (8 - 16) / 2 = -4: the count is kept as computed, and TabsOf gives an empty list for it.
    // Length 17 gives 0 below, as one odd byte makes no entry.
    EXPECT_EQ(map.paragraphs[1].tabCount, -4);
    EXPECT_TRUE(map.TabsOf(map.paragraphs[1]).empty());
    EXPECT_EQ(map.paragraphs[2].tabCount, 0);
    EXPECT_EQ(map.lines[1].format, 2u);
}

TEST(DocumentMapParagraphs, ARecordCutInsideItsFixedPartIsNotWhole) {
    DocBuilder doc;
    // The length says 16 but only 12 bytes follow, so the record is listed and marked as
    // incomplete.
    doc.Text("a").Header(kParagraph, 0, 0, 0, 16).Raw(Bytes(12, 0));
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    ASSERT_EQ(map.paragraphs.size(), 1u);
    EXPECT_FALSE(map.paragraphs[0].whole);
}

// ------------------------------------------------------------ the engine

// A sink that wants lines and writes one compact line per event.
class LineEvents : public hosttest::LineSink {
public:
    // The overrides below fit the base sink's output to tests of lines: LineStart writes a line,
    // ParagraphBegin shows only the right position, and Text drops the character state. Tabs,
    // hidden codes, page breaks, paragraph ends and failures keep the lines of the base class.
    explicit LineEvents(bool calls) : calls_(calls) {}
    bool WantsLines() const override { return true; }
    bool WantsCalls() const override { return calls_; } // every character then takes the guarded path
    void LineStart(const mwhost::StoredLine &l) override {
        // Indexed by PageStart, so the order must stay none, automatic, by hand.
        static const char *starts[] = {"", " page", " page-by-hand"};
        lines.push_back("line " + std::to_string(l.index) + " p" + std::to_string(l.paragraph) + " h" +
                        std::to_string(l.height) + " y" + std::to_string(l.columnY) + starts[int(l.pageStart)]);
    }
    void ParagraphBegin(const mwhost::ParaState &p) override {
        lines.push_back(p.rightPosition == mwhost::kUnknownPosition ? "para right=?"
                                                                    : "para right=" + std::to_string(p.rightPosition));
    }
    void Text(std::string_view t, const mwhost::CharState &) override { lines.push_back("'" + std::string(t) + "'"); }
    void HeaderFooter(const mwhost::HeaderFooter &h) override {
        lines.push_back(h.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer");
    }
    // These three would otherwise inherit versions that write lines, and the expected lists would
    // need entries that have nothing to do with stored lines.
    void Warning(std::string_view) override {}
    void DocumentBegin(const mwhost::DocumentInfo &) override {}
    void DocumentEnd(const mwhost::DocumentSummary &) override {}

private:
    bool calls_;
};

Lines LineEventsOf(const DocBuilder &doc, bool calls) {
    const Bytes &bytes = doc.bytes();
    mwhost::MemorySource source(bytes.data(), bytes.size());
    LineEvents sink(calls);
    mwhost::ReadOptions options;
    options.info.container = "plain";
    const mwhost::ReadResult result = mwhost::ReadDocument(hosttest::Filter(), source, options, sink);
    // An empty error does not mean an undamaged document: the cut header below arrives as a
    // failure event while result.error is empty.
    EXPECT_EQ(result.error, "");
    return sink.lines;
}

// Each case's events come out the same whether the characters take the
// engine's fast path or the guarded one.
void ExpectLines(const char *what, const DocBuilder &doc, const Lines &expected) {
    for (const bool calls : {false, true}) {
        Lines got = LineEventsOf(doc, calls);
        EXPECT_EQ(got, expected) << what << (calls ? " (with the raw calls)" : "");
    }
}

TEST(EngineLines, EachStoredLineBeforeItsPieces) {
    ParaBody narrow;
    narrow.rightPosition = 300;
    SetupBody setup;
    setup.header = "Head";
    setup.footer = "Foot";
    struct Case {
        const char *what;
        DocBuilder doc;
        Lines expected;
    };
    std::vector<Case> cases;
    {
        DocBuilder d;
        // No record sets a right position, so 10800 twips, 540 points, is the default. The y
        // values add up the heights: 12, then 12 + 15 = 27. The automatic page is only marked on
        // the line and sends no page event of its own.
        d.Line("ab", false, 12, PageStart::Automatic).Line("cd", false, 15).Line("ef", true, 22);
        cases.push_back({"three lines of one paragraph", d,
                         {"para right=10800", "line 0 p0 h12 y0 page", "'ab'", "line 1 p0 h15 y12", "'cd'",
                          "line 2 p0 h22 y27", "'ef'", "end-para"}});
    }
    {
        DocBuilder d;
        // An empty paragraph has no text event, yet its line is announced between the paragraph's
        // begin and end. The third line is 14 high, which puts the last at 24 + 14 = 38.
        d.Line("a", true, 12).Line("", true, 12).Line("", true, 14).Line("b", true, 12);
        cases.push_back({"empty paragraphs", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "end-para", "para right=10800",
                          "line 1 p1 h12 y12", "end-para", "para right=10800", "line 2 p2 h14 y24", "end-para",
                          "para right=10800", "line 3 p3 h12 y38", "'b'", "end-para"}});
    }
    {
        DocBuilder d;
        d.Line("a", false, 12).Line("", false, 12).Line("", false, 12).Line("b", true, 12);
        cases.push_back({"empty lines inside a paragraph", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "line 1 p0 h12 y12", "line 2 p0 h12 y24",
                          "line 3 p0 h12 y36", "'b'", "end-para"}});
    }
    {
        DocBuilder d;
        // The paragraph's end belongs to the empty line, so that line is announced before end-para
        // rather than with the next paragraph.
        d.Line("a", false, 12).Line("", true, 12).Line("b", true, 12);
        cases.push_back({"an empty last line", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "line 1 p0 h12 y12", "end-para",
                          "para right=10800", "line 2 p1 h12 y24", "'b'", "end-para"}});
    }
    {
        DocBuilder d;
        // A page begun by hand sends a page event, here between the two paragraphs, and is marked
        // on its line as well.
        d.Line("a", true, 12).Line("b", false, 12, PageStart::ByHand).Line("c", true, 12);
        cases.push_back({"a page begun by hand", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "end-para", "page", "para right=10800",
                          "line 1 p1 h12 y12 page-by-hand", "'b'", "line 2 p1 h12 y24", "'c'", "end-para"}});
    }
    {
        DocBuilder d;
        d.Line("a", true, 12).Setup(setup).Paragraph(narrow).Line(TextBody().Tab().Chars("b"), false, 12);
        // The run, the item and byte 13 give no event of their own, so this line yields only 'c'
        // and the mark.
        d.Line(TextBody().Run(3, 10, 0).Item().Byte(13).Chars("c").Special255(), true, 13);
        cases.push_back({"a header and footer between; runs, items, tabs and marks", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "end-para", "header", "footer",
                          "para right=6000", "line 1 p1 h12 y12", "tab", "'b'", "line 2 p1 h13 y24", "'c'",
                          "hidden 255", "end-para"}});
    }
    {
        DocBuilder d;
        d.Line(TextBody().Special255(), false, 12).Line("a", true, 12);
        cases.push_back({"a mark before any paragraph stays outside it", d,
                         {"hidden 255", "para right=10800", "line 0 p0 h12 y0", "line 1 p0 h12 y12", "'a'",
                          "end-para"}});
    }
    {
        DocBuilder d;
        // Neither line ends the paragraph; the end of the document closes it, so begin and end
        // still pair up.
        d.Line("a", false, 12).Line("b", false, 12);
        cases.push_back({"a paragraph the document does not end", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "line 1 p0 h12 y12", "'b'", "end-para"}});
    }
    {
        DocBuilder d;
        // Three bytes are too few for a header. The lines before them come out in full, and the
        // failure follows the closed paragraph.
        d.Line("a", false, 12).Line("", false, 12).Line("b", true, 12).Raw({kTextParagraphEnd, 0, 0});
        cases.push_back({"a cut header after the lines", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "line 1 p0 h12 y12", "line 2 p0 h12 y24",
                          "'b'", "end-para", "failure"}});
    }
    {
        DocBuilder d;
        // Ten bytes are stated and three are there: b and c form one text and byte 9 is a tab. The
        // paragraph is still ended, and no failure is reported.
        d.Line("a", true, 12).Header(kTextParagraphEnd, 0, 0, 14, 10).Raw({'b', 'c', 9});
        cases.push_back({"a last line the data cuts short", d,
                         {"para right=10800", "line 0 p0 h12 y0", "'a'", "end-para", "para right=10800",
                          "line 1 p1 h14 y12", "'bc'", "tab", "end-para"}});
    }
    for (const Case &c : cases) ExpectLines(c.what, c.doc, c.expected);
}

// The right position the paragraph records store, in twips from the left
// margin, whatever the filter reports: a record equal to the one before
// reports nothing, and a setup record moves the filter's text edge.
TEST(EngineLines, RightPositionsAsStored) {
    SetupBody setup;
    setup.width = 1200;
    setup.rightMargin = 60;
    // The first three values stand just below, at and just above 540, the default seen in the
    // other tests, so a stored value that is mistaken for it or rounded to it would show.
    for (const int16_t right : {int16_t{539}, int16_t{540}, int16_t{541}, int16_t{300}}) {
        ParaBody body;
        body.rightPosition = right;
        DocBuilder doc;
        doc.Setup(setup).Paragraph(body).Line("a", true, 12).Paragraph(body).Line("b", true, 12);
        const std::string expected = "para right=" + std::to_string(right * 20);
        EXPECT_EQ(LineEventsOf(doc, false),
                  (Lines{expected, "line 0 p0 h12 y0", "'a'", "end-para", expected, "line 1 p1 h12 y12", "'b'",
                         "end-para"}))
            << right;
    }
}

// A sink that does not want lines gets no LineStart and its runs are cut
// as before: one Text for the characters of several lines.
TEST(EngineLines, OnlyForASinkThatWantsThem) {
    DocBuilder doc;
    doc.Line("ab", false, 12).Line("cd", true, 12);
    const Lines events = hosttest::Events(doc);
    int texts = 0;
    for (const std::string &line : events) {
        EXPECT_EQ(line.rfind("line ", 0), std::string::npos) << line;
        // Asking rfind to start at 0 tests for a prefix. One text for both lines means that ab and
        // cd were not cut at the line boundary.
        texts += line.rfind("text ", 0) == 0;
    }
    EXPECT_EQ(texts, 1);
}

} // namespace

namespace {

// The pieces of a body unit by unit, as the filter's reader goes.
uint32_t PiecesUnitByUnit(const uint8_t *body, uint32_t have, uint16_t length, bool works1) {
    uint32_t pieces = 0;
    mwformat::ForEachTextUnit(body, have, length, works1, [&](mwformat::TextUnitShape shape, uint32_t) {
        if (mwformat::IsPiece(shape.unit)) ++pieces;
    });
    return pieces;
}

// Every byte value at every place of two sixteen-byte steps and an
// eight-byte one among characters, and bodies of random bytes, cut or
// whole: the count that takes characters many at a step agrees with the
// unit-by-unit reading.
TEST(DocumentMapLines, PiecesCountedManyAtAStepAgreeWithTheUnitsOneByOne) {
    for (bool works1 : {false, true}) {
        for (unsigned value = 0; value < 256; ++value) {
            for (uint32_t place = 0; place < 41; ++place) {
                std::vector<uint8_t> body(48, 'a');
                body[place] = static_cast<uint8_t>(value);
                for (uint32_t have : {48u, 41u, 33u, 32u, 24u, 17u, 16u, 8u, 3u}) {
                    ASSERT_EQ(mwformat::TextPieces(body.data(), have, 48, works1),
                              PiecesUnitByUnit(body.data(), have, 48, works1))
                        << "byte " << value << " at " << place << ", " << have << " bytes there";
                }
            }
        }
    }
    uint32_t x = 88172645u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    size_t bodies = 0;
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> body(next() % 300);
        // Mostly characters, as real bodies are, with the other units here and there.
        for (uint8_t &b : body) b = static_cast<uint8_t>(next() % 8 == 0 ? next() : 32 + next() % 223);
        const uint32_t size = static_cast<uint32_t>(body.size());
        const uint16_t length = static_cast<uint16_t>(next() % 2 ? size : size + next() % 50);
        const bool works1 = next() % 2 == 0;
        ASSERT_EQ(mwformat::TextPieces(body.data(), size, length, works1), PiecesUnitByUnit(body.data(), size, length, works1))
            << "body " << i;
        ++bodies;
    }
    EXPECT_EQ(bodies, 3000u);
}

} // namespace
