// The document map's pictures: both layouts read from documents built
// byte by byte, and each picture placed on the author's pages by the
// stored lines (anchor on the first line, on a later page, after a page
// ended by hand); faults cost only the pictures they touch.
#include <gtest/gtest.h>

#include <functional>

#include "docbuilder.h"
#include "mwmac_host/docmap.h"

using namespace mwdoc;

namespace {

// The source lives only inside this call, so the tests work from the returned map alone, with no
// bytes left to read through it.
mwhost::DocumentMap MapOf(const Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    return mwhost::MapDocument(source);
}

// The frame starts at 0, 0, so bottom is the height and right the width: SmallPict(20, 30) is 30
// wide and 20 high.
Bytes SmallPict(int16_t bottom, int16_t right) { return Pict(0, 0, bottom, right).Line(1, 1, 5, 5).Finish(); }

// Six lines of the given heights, the fourth (index 3) starting a page by
// itself or by hand (byte2 0x01 or 0x02, 0 for none), the second blank.
void SixLines(DocBuilder &doc, uint8_t pageStart) {
    const uint8_t heights[] = {12, 15, 22, 14, 16, 18};
    // The third argument ends a paragraph with the line, so here the lines are six paragraphs. The
    // blank one is a text body without characters.
    for (int i = 0; i < 6; ++i)
        doc.Line(i == 1 ? TextBody() : TextBody().Chars("line " + std::to_string(i)), heights[i], true,
                 i == 3 ? pageStart : 0);
}

// Lines count from 0 and pages from 1. x and y are on the page, while yInLine is measured from the
// top of flowLine, which need not be the anchor line. blankHeight is 0 when flowLine holds text,
// else the height of the blank lines from there on.
struct Placement {
    uint32_t line, page;
    int32_t x, y;
    uint32_t flowLine;
    int32_t yInLine;
    uint32_t blankHeight;
};

void ExpectPlaced(const mwhost::MapPicture &p, const Placement &want, const std::string &what) {
    EXPECT_EQ(p.line, want.line) << what;
    EXPECT_EQ(p.page, want.page) << what;
    EXPECT_EQ(p.x, want.x) << what;
    EXPECT_EQ(p.y, want.y) << what;
    EXPECT_EQ(p.flowLine, want.flowLine) << what;
    EXPECT_EQ(p.yInLine, want.yInLine) << what;
    EXPECT_EQ(p.blankHeight, want.blankHeight) << what;
}

} // namespace

// Column y of the six lines: 0, 12, 27, 49, 63, 79.
TEST(PictureMap, OnePicturePerRecordPlacedByItsAnchor) {
    const struct {
        const char *what;
        uint8_t pageStart;
        uint16_t anchor;   // after the setup record: the paragraph record is 0, the lines 1 to 6
        int16_t top, left;
        Placement want;
    } cases[] = {
        {"first line", 0, 1, 3, 10, {0, 1, 10, 3, 0, 3, 0}},
        {"the paragraph record gives the line after it", 0, 0, 3, 10, {0, 1, 10, 3, 0, 3, 0}},
        {"a blank line", 0, 2, 0, 0, {1, 1, 0, 12, 1, 0, 15}},
        {"a later line of page 1", 0, 5, 2, 4, {4, 1, 4, 65, 4, 2, 0}},
        {"a later page by itself", 1, 5, 2, 4, {4, 2, 4, 16, 4, 2, 0}},
        {"the first line of a page ended by hand", 2, 4, 5, -3, {3, 2, -3, 5, 3, 5, 0}},
        {"a later line after a page ended by hand", 2, 6, 0, 0, {5, 2, 0, 30, 5, 0, 0}},
        {"a negative top flows from the line above", 0, 3, -4, 0, {2, 1, 0, 23, 1, 11, 15}},
        {"a top below its line flows from the line below", 0, 1, 20, 0, {0, 1, 0, 20, 1, 8, 15}},
    };
    for (const auto &c : cases) {
        DocBuilder doc = DocBuilder::Works1();
        // The rectangle keeps its size of 30 by 20 wherever it is moved, so the width and height
        // checks hold for each case. The casts are needed because the sums are int and braces
        // refuse a narrowing conversion.
        doc.Picture(PictureBody{0xFFFFFFFC, c.anchor, c.anchor, c.top, c.left, static_cast<int16_t>(c.top + 20),
                                static_cast<int16_t>(c.left + 30), SmallPict(20, 30)});
        // The setup record comes after the picture, and the anchors are counted from behind it.
        doc.Setup(SetupBody{});
        doc.Paragraph(ParaBody{});
        SixLines(doc, c.pageStart);
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        ASSERT_EQ(map.pictures.size(), 1u) << c.what;
        ExpectPlaced(map.pictures[0], c.want, c.what);
        // The message is built only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(map.pictureWarnings.empty()) << c.what << ": " << map.pictureWarnings.front();
        const mwhost::MapPicture &p = map.pictures[0];
        // 32 bytes stand before the first record, 6 are its header and 16 the fields ahead of the
        // picture: one of 4 bytes, two anchors and four sides of 2 each.
        EXPECT_EQ(p.pictOffset, 32 + 6 + 16u) << c.what;
        EXPECT_EQ(p.pictLength, SmallPict(20, 30).size()) << c.what;
        EXPECT_EQ(p.fields.Width(), 30) << c.what;
        EXPECT_EQ(p.fields.Height(), 20) << c.what;
    }
}

TEST(PictureMap, AnchorsCountFromTheChainsStartWithoutASetupRecordAndStopAtTheLastLine) {
    DocBuilder doc = DocBuilder::Works1();
    doc.Picture(PictureBody{8, 2, 2, 0, 0, 10, 10, SmallPict(10, 10)});   // record 2: the second line
    doc.Picture(PictureBody{4, 40, 40, 0, 0, 10, 10, SmallPict(10, 10)}); // past the last line
    doc.Paragraph(ParaBody{});
    SixLines(doc, 0);
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    ASSERT_EQ(map.pictures.size(), 2u);
    EXPECT_EQ(map.pictures[0].line, 1u);
    EXPECT_EQ(map.pictures[0].index, 0u);
    EXPECT_EQ(map.pictures[1].line, 5u);
    EXPECT_EQ(map.pictures[1].index, 1u);
    ASSERT_EQ(map.pictureWarnings.size(), 1u);
    EXPECT_EQ(map.pictureWarnings[0], "1 picture is anchored past the last line; placed at the last line");
}

TEST(PictureMap, ListEntriesPlacedByTheirTopInTheColumn) {
    const struct {
        const char *what;
        uint8_t pageStart;
        uint16_t originV, originH;
        int16_t left;
        uint16_t top;
        Placement want;
    } cases[] = {
        {"first line", 0, 0, 0, 36, 5, {0, 1, 36, 5, 0, 5, 0}},
        {"the blank line holds it", 0, 10, 20, -5, 4, {1, 1, 15, 14, 1, 2, 15}},
        {"a line starts exactly at the top", 0, 27, 0, 0, 0, {2, 1, 0, 27, 2, 0, 0}},
        {"a later page by itself", 1, 60, 0, 3, 10, {4, 2, 3, 21, 4, 7, 0}},
        {"a later page by hand", 2, 40, 2, 0, 9, {3, 2, 2, 0, 3, 0, 0}},
        {"below the last line", 0, 200, 0, 0, 0, {5, 1, 0, 200, 5, 121, 0}},
    };
    for (const auto &c : cases) {
        DocBuilder doc;
        PictureListBody list;
        // An entry gives left before top and right before bottom, the other way round from
        // PictureBody.
        list.entries.push_back({c.originV, c.originH, c.left, c.top, static_cast<uint16_t>(c.left + 30),
                                static_cast<uint16_t>(c.top + 20), SmallPict(20, 30)});
        doc.PictureList(list);
        doc.Setup(SetupBody{});
        doc.Paragraph(ParaBody{});
        SixLines(doc, c.pageStart);
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        ASSERT_EQ(map.pictures.size(), 1u) << c.what;
        ExpectPlaced(map.pictures[0], c.want, c.what);
        EXPECT_TRUE(map.pictureWarnings.empty()) << c.what;
        // The list's own header takes 336 bytes, and 43 bytes of each entry come before its
        // picture.
        EXPECT_EQ(map.pictures[0].pictOffset, 32 + 6 + 336 + 43u) << c.what;
    }
}

// "A" (12 pt), four blank paragraphs of 15 pt (column y 12, 27, 42, 57),
// "B" at 72: a picture from 3 pt into the first blank line covers the
// blank paragraphs after it that end inside its height.
TEST(PictureMap, TheBlankParagraphsAPictureCovers) {
    // The picture starts at column 15, and the later blank paragraphs end at 42, 57 and 72. A
    // height of 27 just reaches 42 and covers one, 40 stops at 55 and still covers one, 42 reaches
    // 57 and covers two.
    const struct {
        uint16_t height;
        bool oneParagraph; // the blank lines as one paragraph
        uint32_t covered;
    } cases[] = {
        {10, false, 0}, {14, false, 0}, {27, false, 1}, {40, false, 1}, {42, false, 2}, {100, false, 3},
        {100, true, 0},
    };
    for (const auto &c : cases) {
        DocBuilder doc;
        PictureListBody list;
        // Only the entry's rectangle changes with the case; the picture inside keeps its frame of
        // 20 high, so the covered count follows the rectangle.
        list.entries.push_back({12, 0, 0, 3, 10, static_cast<uint16_t>(3 + c.height), SmallPict(20, 10)});
        doc.PictureList(list);
        doc.Line(TextBody().Chars("A"), 12);
        // With oneParagraph only the last of the four lines ends the paragraph, so no blank
        // paragraph follows the first one and even a height of 100 covers none.
        for (int i = 0; i < 4; ++i) doc.Line(TextBody(), 15, !c.oneParagraph || i == 3);
        doc.Line(TextBody().Chars("B"), 12);
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        ASSERT_EQ(map.pictures.size(), 1u);
        EXPECT_EQ(map.pictures[0].flowLine, 1u);
        // Four blank lines of 15 each, whatever the picture's height and however they are split
        // into paragraphs.
        EXPECT_EQ(map.pictures[0].blankHeight, 60u);
        EXPECT_EQ(map.pictures[0].coveredParagraphs, c.covered) << c.height << (c.oneParagraph ? " one paragraph" : "");
    }
}

TEST(PictureMap, TheCountIsOfPicturesNotRecords) {
    DocBuilder doc;
    PictureListBody list;
    for (uint16_t i = 0; i < 8; ++i) list.entries.push_back({static_cast<uint16_t>(i * 10), 0, 0, 0, 10, 10, SmallPict(10, 10)});
    doc.PictureList(list);
    SixLines(doc, 0);
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    EXPECT_EQ(map.drawings, 1u);
    ASSERT_EQ(map.pictures.size(), 8u);
    // Start of the first entry. Entries follow each other without a gap, so each step adds the 43
    // bytes and the picture's own length.
    uint64_t at = 32 + 6 + 336;
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(map.pictures[i].index, i);
        EXPECT_EQ(map.pictures[i].pictOffset, at + 43);
        at += 43 + map.pictures[i].pictLength;
    }
}

TEST(PictureMap, AFaultCostsOnlyItsPicturesWithOneWarningForEachKind) {
    const struct {
        const char *what;
        std::function<void(DocBuilder &)> build;
        size_t pictures;
        std::vector<std::string> warnings;
    } cases[] = {
        {"two records too short",
         [](DocBuilder &d) {
             d.Drawing(Bytes(10, 0));
             // One byte less than the 16 bytes of fields a picture record needs.
             d.Drawing(Bytes(15, 0));
             d.Picture(PictureBody{0, 1, 1, 0, 0, 10, 10, SmallPict(10, 10)});
         },
         1, {"2 drawing records are too short to hold a picture; left out"}},
        {"a list's second entry too long",
         [](DocBuilder &d) {
             PictureListBody list;
             list.entries.push_back({0, 0, 0, 0, 10, 10, SmallPict(10, 10)});
             list.entries.push_back({0, 0, 0, 0, 10, 10, SmallPict(10, 10)});
             list.entries.push_back({0, 0, 0, 0, 10, 10, SmallPict(10, 10)});
             // The third entry is found only through the second one's length, so both are lost and
             // the warning counts 2, while the first is kept.
             list.entries[1].statedLength = 5000;
             d.PictureList(list);
         },
         1, {"2 pictures a list states do not stand whole in its record; left out"}},
        {"a list shorter than its header",
         [](DocBuilder &d) {
             // 200 bytes do not fill the 336 of the header, so no entry can be counted and the
             // warning counts the list instead.
             d.Record(mwformat::kKindPictureList, Bytes(200, 0));
             d.Picture(PictureBody{0, 1, 1, 0, 0, 10, 10, SmallPict(10, 10)});
         },
         1, {"1 list of pictures is shorter than its header; its pictures are left out"}},
        {"pictures too small for a frame",
         [](DocBuilder &d) {
             // These two stay in the map in spite of the warning, since their records are whole
             // and only the picture data is short.
             d.Picture(PictureBody{0, 1, 1, 0, 0, 10, 10, Bytes(4, 0)});
             d.Picture(PictureBody{0, 1, 1, 0, 0, 10, 10, Bytes(9, 0)});
         },
         2, {"2 pictures are shorter than a picture's frame"}},
    };
    for (const auto &c : cases) {
        DocBuilder doc;
        c.build(doc);
        doc.Setup(SetupBody{});
        SixLines(doc, 0);
        const mwhost::DocumentMap map = MapOf(doc.bytes());
        // The record lengths still add up, so a fault inside a body leaves the chain clean and the
        // six lines after it readable.
        EXPECT_TRUE(map.Clean()) << c.what;
        EXPECT_EQ(map.pictures.size(), c.pictures) << c.what;
        // The whole list is compared, so a second warning of the same kind or a changed wording
        // fails here.
        EXPECT_EQ(map.pictureWarnings, c.warnings) << c.what;
        EXPECT_EQ(map.lines.size(), 6u) << c.what;
    }
}

TEST(PictureMap, APictureCutByTheEndOfTheFileIsLeftOut) {
    DocBuilder doc;
    SixLines(doc, 0);
    doc.Picture(PictureBody{0, 1, 1, 0, 0, 10, 10, SmallPict(10, 10)});
    Bytes bytes = doc.bytes();
    // The picture is the last record, so losing 3 bytes leaves its stated length running past the
    // end. This breaks the chain itself, and Clean() is false, unlike for the faults inside a
    // body.
    bytes.resize(bytes.size() - 3);
    const mwhost::DocumentMap map = MapOf(bytes);
    EXPECT_FALSE(map.Clean());
    EXPECT_TRUE(map.pictures.empty());
    ASSERT_EQ(map.pictureWarnings.size(), 1u);
    EXPECT_EQ(map.pictureWarnings[0], "1 picture runs past the end of the file; left out");
}

TEST(PictureMap, ADocumentWithoutPicturesHasNone) {
    DocBuilder doc;
    SixLines(doc, 0);
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    EXPECT_TRUE(map.pictures.empty());
    // No drawing record is listed either, so the empty picture list does not come from pictures
    // left out.
    EXPECT_TRUE(map.drawingRecords.empty());
    EXPECT_TRUE(map.pictureWarnings.empty());
}
