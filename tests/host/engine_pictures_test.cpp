// Pictures told by the engine at their anchors: inside the anchor line's
// paragraph, before that line's first piece (after its LineStart for a
// sink that wants lines), whether or not the sink wants lines; with their
// place and their PICT's bytes; and those the filter never reaches before
// the document's end.
#include <gtest/gtest.h>

#include "harness.h"

using namespace mwdoc;
using Lines = std::vector<std::string>;

namespace {

class PictureSink : public mwhost::EventSink {
public:
    explicit PictureSink(bool lines) : lines_(lines) {}
    Lines events;
    std::vector<Bytes> picts;
    bool WantsLines() const override { return lines_; }
    void LineStart(const mwhost::StoredLine &l) override { events.push_back("line " + std::to_string(l.index)); }
    void ParagraphBegin(const mwhost::ParaState &) override { events.push_back("para"); }
    void Text(std::string_view t, const mwhost::CharState &) override { events.push_back("text " + std::string(t)); }
    void ParagraphEnd(const mwhost::ParaState &) override { events.push_back("end-para"); }
    void Picture(const mwhost::PlacedPicture &p) override {
        events.push_back("picture " + std::to_string(p.index) + " line " +
                         (p.line == mwhost::kNoLine ? std::string("none") : std::to_string(p.line)) + " page " +
                         std::to_string(p.page) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) + " size " +
                         std::to_string(p.width) + "x" + std::to_string(p.height) + " in-line " +
                         std::to_string(p.yInLine) + " blank " + std::to_string(p.blankHeight));
        picts.emplace_back(p.pict.begin(), p.pict.end());
    }
    void Warning(std::string_view m) override { events.push_back("warning " + std::string(m)); }
    void DocumentEnd(const mwhost::DocumentSummary &s) override {
        events.push_back("end pictures=" + std::to_string(s.pictures));
    }

private:
    bool lines_;
};

Bytes PictOf(int16_t height, int16_t width, uint8_t mark) {
    return Pict(0, 0, height, width).TxSize(mark).Finish();
}

PictureSink Read(const Bytes &bytes, bool lines) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    PictureSink sink(lines);
    mwhost::ReadOptions options;
    const mwhost::ReadResult result = mwhost::ReadDocument(hosttest::Filter(), source, options, sink);
    EXPECT_TRUE(result.started) << result.error;
    return sink;
}

// Lines "A" (12 pt), two blank lines (15 pt), then a paragraph of three
// lines "one ", "two ", "three" (12 pt each): column y 0, 12, 27, 42, 54, 66.
DocBuilder Document(const PictureListBody &list) {
    DocBuilder doc;
    doc.PictureList(list);
    doc.Paragraph(ParaBody{});
    doc.Line(TextBody().Chars("A"), 12);
    doc.Line(TextBody(), 15);
    doc.Line(TextBody(), 15);
    doc.Line(TextBody().Chars("one "), 12, false);
    doc.Line(TextBody().Chars("two "), 12, false);
    doc.Line(TextBody().Chars("three"), 12);
    return doc;
}

} // namespace

TEST(EnginePictures, ToldAtTheAnchorLineBeforeItsTextWithOrWithoutLines) {
    PictureListBody list;
    list.entries.push_back({12, 30, 6, 3, 46, 23, PictOf(20, 40, 1)});  // top 15: the first blank line
    list.entries.push_back({54, 0, 0, 2, 10, 12, PictOf(10, 10, 2)});   // top 56: "two "
    list.entries.push_back({12, 0, 0, 10, 10, 20, PictOf(10, 10, 3)});  // top 22: the first blank line too
    const Bytes bytes = Document(list).bytes();
    const std::string p0 = "picture 0 line 1 page 1 at 36,15 size 40x20 in-line 3 blank 30";
    const std::string p1 = "picture 1 line 4 page 1 at 0,56 size 10x10 in-line 2 blank 0";
    const std::string p2 = "picture 2 line 1 page 1 at 0,22 size 10x10 in-line 10 blank 30";
    EXPECT_EQ(Read(bytes, true).events,
              (Lines{"para", "line 0", "text A", "end-para", "para", "line 1", p0, p2, "end-para", "para", "line 2",
                     "end-para", "para", "line 3", "text one ", "line 4", p1, "text two ", "line 5", "text three",
                     "end-para", "end pictures=3"}));
    EXPECT_EQ(Read(bytes, false).events,
              (Lines{"para", "text A", "end-para", "para", p0, p2, "end-para", "para", "end-para", "para", "text one ",
                     p1, "text two three", "end-para", "end pictures=3"}));
}

TEST(EnginePictures, EachPictureCarriesItsOwnBytes) {
    PictureListBody list;
    for (uint8_t i = 0; i < 4; ++i) list.entries.push_back({static_cast<uint16_t>(i * 12), 0, 0, 0, 10, 10, PictOf(10, 10, i)});
    const PictureSink sink = Read(Document(list).bytes(), false);
    ASSERT_EQ(sink.picts.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i) EXPECT_EQ(sink.picts[i], PictOf(10, 10, i)) << int{i};
}

TEST(EnginePictures, WithoutLinesOrPastADamagedEndTheyComeBeforeTheEnd) {
    {
        DocBuilder doc;
        PictureListBody list;
        list.entries.push_back({0, 0, 0, 0, 10, 10, PictOf(10, 10, 1)});
        doc.PictureList(list);
        EXPECT_EQ(Read(doc.bytes(), true).events,
                  (Lines{"picture 0 line none page 1 at 0,0 size 10x10 in-line 0 blank 0", "end pictures=1"}));
    }
    {
        // The chain breaks after the last line: the picture at that line
        // is told once, before the end.
        DocBuilder doc;
        PictureListBody list;
        list.entries.push_back({12, 0, 0, 0, 10, 10, PictOf(10, 10, 1)});
        doc.PictureList(list);
        doc.Line(TextBody().Chars("A"), 12);
        doc.Line(TextBody().Chars("B"), 12);
        Bytes bytes = doc.bytes();
        // A header cut short after the lines: the filter fails there.
        bytes.insert(bytes.end(), {0x00, 0x00});
        const Lines events = Read(bytes, false).events;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(std::count(events.begin(), events.end(), "picture 0 line 1 page 1 at 0,12 size 10x10 in-line 0 blank 0"), 1)
            << ::testing::PrintToString(events);
        EXPECT_EQ(events.back(), "end pictures=1");
    }
}

// A picture that cannot be drawn whole is told all the same, and each kind
// of fault is warned about once, with the number of pictures it touched.
TEST(EnginePictures, PicturesDrawnInPartAreToldWithOneWarningForEachFault) {
    PictureListBody list;
    const Bytes cut = Pict(0, 0, 10, 10).Line(1, 1, 5, 5).Op(0x28, {0, 10, 0, 10, 200, 'a'}).Finish();
    list.entries.push_back({0, 0, 0, 0, 10, 10, cut});
    list.entries.push_back({12, 0, 0, 0, 10, 10, PictOf(10, 10, 1)});
    list.entries.push_back({27, 0, 0, 0, 10, 10, cut});
    const PictureSink sink = Read(Document(list).bytes(), false);
    size_t pictures = 0, warnings = 0;
    std::string warning;
    for (const std::string &e : sink.events) {
        pictures += e.rfind("picture ", 0) == 0;
        if (e.rfind("warning ", 0) == 0) {
            ++warnings;
            warning = e;
        }
    }
    EXPECT_EQ(pictures, 3u);
    EXPECT_EQ(warnings, 1u) << ::testing::PrintToString(sink.events);
    EXPECT_EQ(warning.rfind("warning 2 pictures (the first, number 1) are drawn in part: opcode 0x28", 0), 0u) << warning;
    EXPECT_EQ(sink.events.back(), "end pictures=3");
}
