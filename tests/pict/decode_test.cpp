// The picture decoder, opcode by opcode: small pictures built with the
// picture builder against the display list they must give, in both
// versions; then damaged and cut pictures.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "describe.h"
#include "pict_builder.h"

namespace {

using namespace pict_test;
using mwpictb::Bytes;
using mwpictb::PictBuilder;

// One row of the table. build writes its opcodes into a builder that the caller supplies, so one
// row serves both picture versions, and expected holds the lines Describe must give, in drawing
// order. Those lines hold only for a builder with nothing drawn into it before: pen, font and
// origin are assumed to be at their defaults.
struct Case {
    const char *name;
    std::function<void(PictBuilder &)> build;
    std::vector<std::string> expected;
    std::vector<std::string> warnings = {}; // a part of each warning, in order
};

// The table is a function-local static, built on the first call and shared by the table test, the
// reservation test and the sweeps. The last two run the rows one after another into a single
// builder, so a new row also changes their picture and has to leave the opcode stream readable for
// the rows after it.
const std::vector<Case> &Cases() {
    static const std::vector<Case> cases = {
        {"LongTextWithFontSizeFace",
         [](PictBuilder &b) { b.TxFont(20).TxSize(14).TxFace(kBold | kItalic).LongText(10, 20, "Hello"); },
         {"text 10,20 font 20 size 14 face 3 \"Hello\""}},
        {"TextDefaultsToTheSystemFontAt12",
         [](PictBuilder &b) { b.LongText(1, 2, "x"); },
         {"text 1,2 font 0 size 12 face 0 \"x\""}},
        {"RelativeTextMovesFromTheLastTextPosition",
         [](PictBuilder &b) { b.TxFont(20).LongText(10, 20, "a").DHText(7, "b").DVText(5, "c").DHDVText(3, 4, "d"); },
         {"text 10,20 font 20 size 12 face 0 \"a\"", "text 17,20 font 20 size 12 face 0 \"b\"",
          "text 17,25 font 20 size 12 face 0 \"c\"", "text 20,29 font 20 size 12 face 0 \"d\""}},
        {"MacRomanText",
         [](PictBuilder &b) { b.TxFont(20).LongText(0, 10, "caf\x8E \xD2x\xD3"); },
         {"text 0,10 font 20 size 12 face 0 \"caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D\""}},
        {"SymbolTextThenTimesNamedByFontName",
         // a b in Symbol are alpha beta; after the switch back to font 20,
         // named Times by the picture, the same bytes are letters.
         [](PictBuilder &b) {
             // DHText moves right from the start of the last text, not from its end: x 0 plus 12
             // gives 12,10 whatever the width of the first run. A font's name has to come before
             // the text drawn in it, since the name decides how the bytes are read.
             b.FontName(23, "Symbol").TxFont(23).LongText(0, 10, "ab").FontName(20, "Times").TxFont(20).DHText(12, "ab");
         },
         {"text 0,10 font 23 size 12 face 0 \"\xCE\xB1\xCE\xB2\"", "text 12,10 font 20 size 12 face 0 \"ab\""}},
        {"AFontNamedSymbolReadsAsSymbolWhateverItsNumber",
         [](PictBuilder &b) { b.FontName(300, "Symbol").TxFont(300).LongText(0, 10, "p"); },
         {"text 0,10 font 300 size 12 face 0 \"\xCF\x80\""}},
        {"AFontNumber23NamedTimesReadsAsMacRoman",
         [](PictBuilder &b) { b.FontName(23, "Times").TxFont(23).LongText(0, 10, "p"); },
         {"text 0,10 font 23 size 12 face 0 \"p\""}},
        {"ZapfDingbatsByNumber",
         [](PictBuilder &b) { b.TxFont(13).LongText(0, 10, "4"); },
         {"text 0,10 font 13 size 12 face 0 \"\xE2\x9C\x94\""}},
        {"ControlBytesInTextAreDropped",
         [](PictBuilder &b) { b.LongText(0, 10, std::string_view("a\x01\x0D" "b", 4)); },
         {"text 0,10 font 0 size 12 face 0 \"ab\""}},
        {"GlyphStateAndCommentsDrawNothing",
         [](PictBuilder &b) {
             // Comments stand before, between and after the drawing opcodes, and one carries data.
             // If the decoder misjudged the length of any of them, the text would be lost or read
             // from the wrong place.
             b.GlyphState().ShortComment(130).LongComment(100, {1, 2, 3}).LongText(5, 6, "z").ShortComment(131);
         },
         {"text 5,6 font 0 size 12 face 0 \"z\""}},
        {"TextRatio",
         [](PictBuilder &b) { b.TxRatio(2, 1, 1, 1).LongText(0, 10, "w"); },
         {"text 0,10 font 0 size 12 face 0 \"w\" scale 2.00x1.00"}},
        {"ShortLinesFromThePenPosition",
         [](PictBuilder &b) { b.PnSize(1, 2).ShortLine(10, 20, 30, -5).ShortLineFrom(-10, 0); },
         {"line 10,20 40,15 pen 1,2", "line 40,15 30,15 pen 1,2"}},
        {"LinesAndLineFrom",
         [](PictBuilder &b) { b.Line(1, 2, 300, 400).LineFrom(5, 6); },
         {"line 1,2 300,400 pen 1,1", "line 300,400 5,6 pen 1,1"}},
        {"APenOfNoSizeDrawsNoLine",
         [](PictBuilder &b) { b.PnSize(0, 0).Line(1, 2, 3, 4).Shape(0x30, 0, 0, 10, 10).PnSize(1, 1).LineFrom(9, 9); },
         {"line 3,4 9,9 pen 1,1"}},
        {"RectangleVerbsAndTheSameRectangle",
         [](PictBuilder &b) {
             // Shape takes top, left, bottom, right, while Describe prints left,top-right,bottom:
             // 1,2,11,12 becomes 2,1-12,11. Opcodes 0x39 to 0x3C carry no rectangle and reuse that
             // one. Only the frame verb lists the pen, because the others do not draw with its
             // width.
             b.PnSize(2, 3).Shape(0x30, 1, 2, 11, 12).Op(0x39).Op(0x3A).Op(0x3B).Op(0x3C);
         },
         {"frame rect 2,1-12,11 pen 2,3", "paint rect 2,1-12,11", "erase rect 2,1-12,11 #ffffffff",
          "invert rect 2,1-12,11 #ffffffff", "fill rect 2,1-12,11"}},
        {"ReservedShapeVerbsDrawNothing",
         [](PictBuilder &b) { b.Shape(0x35, 0, 0, 5, 5).Op(0x3D).Shape(0x31, 0, 0, 5, 5); },
         {"paint rect 0,0-5,5"}},
        {"RoundRectOvalArc",
         [](PictBuilder &b) {
             // Opcode 0x68 reuses the rectangle of the arc before it but brings its own two
             // angles, which is why 0 and 45 follow it as plain 16-bit values. The 90 and 180 of
             // the first arc must not carry over.
             b.OvSize(8, 6).Shape(0x41, 0, 0, 20, 30).Shape(0x50, 5, 5, 15, 25).Arc(0x61, 0, 0, 40, 40, 90, 180).Op(0x68).S16(0).S16(45);
         },
         {"paint rrect 0,0-30,20 corner 8,6", "frame oval 5,5-25,15 pen 1,1", "paint arc 0,0-40,40 90 180",
          "frame arc 0,0-40,40 0 45 pen 1,1"}},
        {"PolygonAndTheSamePolygon",
         [](PictBuilder &b) { b.Poly(0x71, {0, 0, 10, 0, 5, 8}).Op(0x78); },
         {"paint poly 0,0-10,8 0,0 10,0 5,8", "frame poly 0,0-10,8 0,0 10,0 5,8 pen 1,1"}},
        {"RegionInversionPoints",
         [](PictBuilder &b) { b.Rgn(0x81, 0, 0, 10, 10, {{0, 0, 10}, {10, 0, 10}}).Op(0x8C); },
         {"paint rgn 0,0-10,10 0,0 10,0 0,10 10,10", "fill rgn 0,0-10,10 0,0 10,0 0,10 10,10"}},
        {"ARectangularRegionHasNoPoints",
         [](PictBuilder &b) { b.Rgn(0x81, 2, 3, 4, 5, {}); },
         {"paint rgn 3,2-5,4"}},
        {"ClipToTheFrameIsNoClip",
         [](PictBuilder &b) { b.ClipRect(0, 0, 100, 100).ClipRect(10, 10, 50, 50).LongText(0, 20, "c"); },
         {"clip 10,10-50,50", "text 0,20 font 0 size 12 face 0 \"c\""}},
        {"ColoursClassicAndPatterns",
         [](PictBuilder &b) {
             // Half of the pattern's bits are set, so the second rectangle is midway between the
             // foreground and white: 0xDD with 0xFF gives 0xEE, 0x08 gives 0x84 and 0x06 gives
             // 0x83, rounded up. In mode 9 the clear bits leave what is beneath, so the third
             // keeps the plain foreground colour and gets half opacity, 0x80, instead of a mix
             // with white.
             b.FgColor(205).Shape(0x31, 0, 0, 1, 1).PnPat({0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55})
                 .Shape(0x31, 0, 0, 1, 1).PnMode(9).Shape(0x31, 0, 0, 1, 1);
         },
         {"paint rect 0,0-1,1 #dd0806ff", "paint rect 0,0-1,1 #ee8483ff", "paint rect 0,0-1,1 #dd080680"}},
        {"Origin",
         [](PictBuilder &b) { b.Origin(10, 20).Shape(0x31, 20, 10, 30, 40).LongText(15, 25, "o"); },
         {"paint rect 0,0-30,10", "text 5,5 font 0 size 12 face 0 \"o\""}},
        {"PackBitsBitmapSrcOr",
         // 16 pixels by 2 rows: rows of 8 bytes, packed.
         [](PictBuilder &b) {
             // Sixteen pixels need two bytes, so the display list keeps FF 00 and 81 42 and drops
             // the six filler bytes of each row. The rows are 8 bytes long because shorter ones
             // are stored unpacked, which the next case covers. The destination 10,20,12,36 is
             // again top, left, bottom, right.
             b.Bitmap(0x98, {{0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x81, 0x42, 0, 0, 0, 0, 0, 0}}, 16,
                      0, 0, 10, 20, 12, 36, 1);
         },
         {"bitmap 20,10-36,12 16x2 mode 1 mono ff008142"}},
        {"UnpackedBitmapOfNarrowRows",
         [](PictBuilder &b) { b.Bitmap(0x98, {{0xF0}, {0x0F}, {0xAA}}, 8, 0, 0, 0, 0, 3, 8, 0); },
         {"bitmap 0,0-8,3 8x3 mode 0 mono f00faa"}},
        {"BitsRectRowsAreNeverPacked",
         [](PictBuilder &b) { b.Bitmap(0x90, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 80, 0, 0, 0, 0, 1, 80, 0); },
         {"bitmap 0,0-80,1 80x1 mode 0 mono 0102030405060708090a"}},
        {"AnIndexedPixelMapThroughItsColourTable",
         [](PictBuilder &b) {
             // Four bits to a pixel: the row 01 23 holds the indexes 0, 1, 2, 3 and the row 40 00
             // holds 4, 0, 0, 0. Each index becomes four bytes, RGBA with alpha FF, so the first
             // row reads black, red, green, blue and the second white and three blacks.
             b.PixMap({{0x01, 0x23}, {0x40, 0x00}}, 4, 4, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}, 10, 20);
         },
         {"bitmap 20,10-24,12 4x2 mode 0 rgba 000000ffff0000ff00ff00ff0000ffffffffffff000000ff000000ff000000ff"}},
        {"APackedEightBitPixelMap",
         [](PictBuilder &b) { b.PixMap({{1, 1, 1, 1, 2, 2, 2, 1}}, 8, 8, {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}}, 0, 0); },
         {"bitmap 0,0-8,1 8x1 mode 0 rgba ff0000ffff0000ffff0000ffff0000ff0000ffff0000ffff0000ffffff0000ff"}},
        {"ADirectPixelMapPackedByComponents",
         [](PictBuilder &b) { b.DirectBits({{{255, 0, 0}, {0, 0, 255}}, {{1, 2, 3}, {4, 5, 6}}}, 5, 6); },
         {"bitmap 6,5-8,7 2x2 mode 0 rgba ff0000ff0000ffff010203ff040506ff"}},
        {"ABitmapCutToItsSourceRectangle",
         [](PictBuilder &b) {
             // bounds 0,0-16,2; source 4,0-12,2: eight columns from the fifth.
             b.Op(0x90).U16(2).Rc(0, 0, 2, 16).Rc(0, 4, 2, 12).Rc(0, 0, 2, 8).U16(0).Raw({0x0F, 0xF0, 0x05, 0xA0});
         },
         {"bitmap 0,0-8,2 8x2 mode 0 mono ff5a"}},
    };
    return cases;
}

// Each call starts a new builder, so no pen, font or clip from another case reaches this one.
Picture Build(const Case &c, int version) {
    PictBuilder b(version);
    c.build(b);
    // These bytes are gone once the function returns, so the picture handed back must own its
    // text, points and pixels and not point into its input.
    const Bytes bytes = b.Finish();
    return Decode(bytes);
}

// The parameter is the picture version, 1 or 2, and goes straight to the builder's constructor.
class DecodeTable : public ::testing::TestWithParam<int> {};

// Both versions are held to the same expected lines: the encoding differs, the drawing must not.
TEST_P(DecodeTable, EveryCaseGivesItsDisplayList) {
    for (const Case &c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " in version " + std::to_string(GetParam()));
        const Picture p = Build(c, GetParam());
        // Decode is given only the bytes, so this shows that the version was read from the picture
        // itself.
        EXPECT_EQ(p.version, GetParam());
        EXPECT_TRUE(p.complete);
        EXPECT_EQ(Describe(p), c.expected);
        // The message after << is evaluated only when the check fails, and then there is a first
        // warning, so front() is not called on an empty vector.
        EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
        // The frame stays as the builder wrote it even in the case that moves the origin. The clip
        // case depends on this size too: a clip of 0,0-100,100 equals the frame and therefore
        // gives no line.
        EXPECT_EQ((Rect{0, 0, 100, 100}), p.frame);
    }
}

TEST_P(DecodeTable, BuffersAreReservedOnceForWhatThePictureDraws) {
    // The measuring pass reserves exactly; a vector that grew while
    // drawing would hold more than it uses.
    PictBuilder b(GetParam());
    // With the rows run together, state carries over from one to the next, so the rows' expected
    // lines do not apply here; only counts and capacities are checked.
    for (const Case &c : Cases())
        c.build(b);
    const Picture p = Decode(b.Finish());
    ASSERT_TRUE(p.complete);
    // Keeps the capacity checks meaningful: on a nearly empty picture, a vector that grew step by
    // step could end up exactly full by chance.
    EXPECT_GT(p.items.size(), 40u);
    EXPECT_EQ(p.items.capacity(), p.items.size());
    EXPECT_EQ(p.points.capacity(), p.points.size());
    EXPECT_EQ(p.pixels.capacity(), p.pixels.size());
    EXPECT_EQ(p.fontNames.capacity(), p.fontNames.size());
    // Decoding again into the same picture keeps its buffers.
    Picture again = p;
    // The address is taken from the copy, after copying, since the copy has buffers of its own. An
    // unchanged address afterwards means that the items were not moved to a new allocation.
    const Item *before = again.items.data();
    // Finish is called a second time on the same builder, and the comparison below needs it to
    // give the same picture again. That comparison also shows that the old items were replaced,
    // not added to.
    Decode(b.Finish(), again);
    EXPECT_EQ(again.items.data(), before);
    EXPECT_EQ(Describe(again), Describe(p));
}

// Runs each TEST_P of DecodeTable once per version. The lambda makes the parameter show as
// Version1 or Version2 in the test's name instead of as a bare index.
INSTANTIATE_TEST_SUITE_P(Versions, DecodeTable, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &param) { return "Version" + std::to_string(param.param); });

TEST(Decode, FontNamesAreExposedInOrder) {
    PictBuilder b(1);
    b.FontName(23, "Symbol").FontName(20, "Times").FontName(23, "Symbol");
    const Picture p = Decode(b.Finish());
    // The repeated name for font 23 keeps an entry of its own; entries follow the opcodes and are
    // not merged by number.
    ASSERT_EQ(p.fontNames.size(), 3u);
    EXPECT_EQ(p.fontNames[0].number, 23);
    EXPECT_EQ(p.NameOf(p.fontNames[1]), "Times");
    EXPECT_EQ(p.NameOfFont(20), "Times");
    EXPECT_EQ(p.NameOfFont(23), "Symbol");
    // A number that the picture has not named gives an empty name, not an error.
    EXPECT_EQ(p.NameOfFont(21), "");
}

TEST(Decode, PlainTextJoinsRunsThatDoNotTouch) {
    PictBuilder b(1);
    // The runs start at x 0, 8, 16 and 24. A space is put between x and + and between y and p, but
    // none is added before " y", which brings its own. The last p is in Symbol and so comes out as
    // pi.
    b.TxFont(20).LongText(0, 10, "x").DHText(8, "+").DHText(8, " y").FontName(23, "Symbol").TxFont(23).DHText(8, "p");
    EXPECT_EQ(Decode(b.Finish()).PlainText(), "x + y \xCF\x80");
}

TEST(Decode, VersionTwoKeepsOpcodesAtEvenOffsets) {
    // Odd text lengths and a one-byte face: each is padded before the next
    // opcode; the same opcodes in version 1 are not.
    PictBuilder v2(2), v1(1);
    // The same calls go into both builders, so a difference between the two display lists can come
    // only from the encoding.
    for (PictBuilder *b : {&v2, &v1})
        b->TxFace(1).LongText(0, 10, "odd").TxSize(9).DHText(1, "ab").Line(0, 0, 5, 5);
    const Bytes two = v2.Finish(), one = v1.Finish();
    EXPECT_EQ(Describe(Decode(two)), Describe(Decode(one)));
    // Two texts and one line; setting the face and the size adds no item. Without this count, two
    // pictures that both decoded to nothing would pass the comparison above.
    EXPECT_EQ(Describe(Decode(two)).size(), 3u);
    // Version 2 spends two bytes on an opcode and pads odd data, so a longer result confirms that
    // the two builders really wrote different encodings.
    EXPECT_GT(two.size(), one.size());
}

// One damaged picture and what must survive of it. Each string in warnings is a part to look for,
// and several of them may belong to the same warning.
struct Damage {
    const char *name;
    std::function<Bytes()> bytes;
    std::vector<std::string> expected;
    std::vector<std::string> warnings;
    std::vector<size_t> offsets = {}; // where the warnings' opcodes start, when given
};

TEST(Decode, DamagedPicturesKeepWhatWasDrawnWithOneWarning) {
    const std::vector<Damage> cases = {
        {"NoEndOfPicture", [] { PictBuilder b(1); b.LongText(0, 10, "a"); return b.Unfinished(); },
         {"text 0,10 font 0 size 12 face 0 \"a\""}, {"without EndOfPicture"}},
        {"TextCountPastTheEnd",
         [] { PictBuilder b(1); b.LongText(0, 10, "a").Op(0x28).Pt(0, 0).U8(200).Text("abc"); return b.Unfinished(); },
         {"text 0,10 font 0 size 12 face 0 \"a\""}, {"opcode 0x28 (LongText): the picture's bytes end inside it"}, {19}},
        {"ARegionShorterThanItsHeader",
         [] { PictBuilder b(2); b.Line(0, 0, 1, 1).Op(0x81).U16(4).U16(0).Line(2, 2, 3, 3); return b.Finish(); },
         {"line 0,0 1,1 pen 1,1"}, {"opcode 0x0081 (paintRgn)", "drawing stops there"}},
        {"APixPatOfAnUnknownType",
         [] { PictBuilder b(2); b.Line(0, 0, 1, 1).Op(0x12).U16(7).Raw(Bytes(8, 0)); return b.Finish(); },
         {"line 0,0 1,1 pen 1,1"}, {"0x0012 (BkPixPat)", "pattern type 7"}},
        {"AReservedOpcodeIsSkippedByItsLength",
         [] { PictBuilder b(2); b.Op(0x0024).U16(3).Raw({1, 2, 3}).Line(0, 0, 1, 1).Op(0x8000).Op(0x0100).U16(0).LineFrom(4, 4); return b.Finish(); },
         {"line 0,0 1,1 pen 1,1", "line 1,1 4,4 pen 1,1"}, {"0x0024 is reserved", "0x8000 is reserved", "0x0100 is reserved"}, {40, 58, 60}},
        {"QuickTimeIsSkipped",
         [] { PictBuilder b(2); b.Op(0x8200).U32(6).Raw(Bytes(6, 9)).LongText(1, 1, "q"); return b.Finish(); },
         {"text 1,1 font 0 size 12 face 0 \"q\""}, {"0x8200 (CompressedQuickTime)", "QuickTime"}},
        {"NotAPicture", [] { return Bytes{0, 12, 0, 0, 0, 0, 0, 10, 0, 10, 0x42, 0x42}; },
         {}, {"no QuickDraw version opcode"}},
        {"ShorterThanAHeader", [] { return Bytes{0, 4, 1}; }, {}, {"shorter than its header"}},
        {"ABitmapWiderThanItsRows",
         [] { PictBuilder b(1); b.Op(0x90).U16(1).Rc(0, 0, 1, 64).Rc(0, 0, 1, 64).Rc(0, 0, 1, 64).U16(0).U8(0xFF); return b.Finish(); },
         {}, {"0x90 (BitsRect)", "64 by 1 pixels in rows of 1 bytes"}},
        {"PackedRowsThatOverrun",
         [] {
             // U8(10) is the packed length of the row: the flag byte 8, which in PackBits means
             // that 9 literal bytes follow, and those 9 bytes. The lengths agree with each other
             // but not with the row, so the decoder keeps the 8 bytes that fit and warns.
             PictBuilder b(1);
             // Rows of 8 bytes; the one packed row claims 9 (a literal of 9).
             b.Op(0x98).U16(8).Rc(0, 0, 1, 64).Rc(0, 0, 1, 64).Rc(0, 0, 1, 64).U16(0).U8(10).U8(8).Raw(Bytes(9, 0xFF));
             return b.Finish();
         },
         {"bitmap 0,0-64,1 64x1 mode 0 mono ffffffffffffffff"}, {"packed rows do not match"}},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = Decode(c.bytes());
        EXPECT_EQ(Describe(p), c.expected);
        ASSERT_GE(p.warnings.size(), c.warnings.empty() ? 0u : 1u);
        // The warnings are joined so that a part may be found in any of them; neither their order
        // nor their exact number is checked here.
        std::string all;
        for (const std::string &w : p.warnings)
            all += w + "\n";
        for (const std::string &part : c.warnings)
            EXPECT_NE(all.find(part), std::string::npos) << "warnings: " << all;
        // The two vectors run in parallel: entry i of one belongs to entry i of the other.
        EXPECT_EQ(p.warningOffsets.size(), p.warnings.size());
        // An empty list means that the case does not state its offsets, not that there should be
        // none.
        if (!c.offsets.empty()) {
            EXPECT_EQ(p.warningOffsets, c.offsets);
        }
        // Only a case whose first expected part names EndOfPicture has to be incomplete; for the
        // others this check leaves complete open.
        EXPECT_FALSE(p.complete && !c.warnings.empty() && c.warnings.front().find("EndOfPicture") != std::string::npos);
    }
}

TEST(Decode, WarningsAreToldOnceAndCapped) {
    // The same fault a hundred times is one warning; eight reserved
    // opcodes past a cap of four are four and a note.
    PictBuilder same(2), many(2);
    for (int i = 0; i < 100; ++i)
        same.Op(0x0017);
    const Picture once = Decode(same.Finish());
    ASSERT_EQ(once.warnings.size(), 1u);
    EXPECT_EQ(once.warnings[0], "opcode 0x0017 is reserved; skipped");
    // The one warning keeps the place where the fault was first met: 40, right behind the version
    // 2 header, not that of a later repeat.
    EXPECT_EQ(once.warningOffsets, (std::vector<size_t>{40}));
    // Eight different opcodes are needed, because repeats of one would merge into a single warning
    // and not reach the cap.
    for (int op : {0x17, 0x18, 0x19, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4})
        many.Op(static_cast<uint16_t>(op));
    Limits limits;
    limits.maxWarnings = 4;
    const Picture p = Decode(many.Finish(), limits);
    // Four warnings up to the cap and then the note that the rest were left out. The note has an
    // offset entry as well, so the two vectors stay equally long.
    ASSERT_EQ(p.warnings.size(), 5u);
    EXPECT_NE(p.warnings.back().find("left out"), std::string::npos);
    EXPECT_EQ(p.warningOffsets.size(), 5u);
}

TEST(Decode, BitmapsPastThePixelLimitAreLeftOut) {
    PictBuilder b(1);
    b.Bitmap(0x90, {{0xFF}}, 8, 0, 0, 0, 0, 1, 8, 0).Bitmap(0x90, {{0x0F}, {0xF0}}, 8, 0, 0, 0, 0, 2, 8, 0).Line(0, 0, 1, 1);
    Limits limits;
    // The limit counts the pixels of the whole picture, not of one bitmap. The first bitmap takes
    // 1 byte; the second needs 2, which would fit alone but makes 3 in total, so it is left out.
    // The line after it is still drawn.
    limits.maxPixelBytes = 2;
    const Picture p = Decode(b.Finish(), limits);
    EXPECT_EQ(Describe(p), (std::vector<std::string>{"bitmap 0,0-8,1 8x1 mode 0 mono ff", "line 0,0 1,1 pen 1,1"}));
    ASSERT_EQ(p.warnings.size(), 1u);
    EXPECT_NE(p.warnings[0].find("pixel limit"), std::string::npos);
}

// A picture with a bit of everything, for the sweeps.
Bytes Everything(int version) {
    PictBuilder b(version);
    // What one row leaves behind applies to the next, so the prefix sweep compares with a decoding
    // of this whole picture and not with the rows' expected lines.
    for (const Case &c : Cases())
        c.build(b);
    return b.Finish();
}

TEST(Decode, EveryPrefixDecodesWithinItsBytes) {
    for (int version : {1, 2}) {
        const Bytes full = Everything(version);
        const Picture whole = Decode(full);
        const std::vector<std::string> all = Describe(whole);
        // n stops short of the full size, so each prefix lacks at least the last byte and must be
        // incomplete with a warning. The empty prefix is included.
        for (size_t n = 0; n < full.size(); ++n) {
            // A copy of exactly n bytes, so that a read past them is a read
            // outside the allocation (the sanitizer build catches it).
            const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
            const Picture p = Decode(prefix);
            ASSERT_FALSE(p.complete) << n;
            ASSERT_LE(p.bytesRead, n);
            ASSERT_FALSE(p.warnings.empty()) << n;
            const std::vector<std::string> got = Describe(p);
            // A cut may lose items but not add any. The loop below relies on this to index all,
            // and its i + 1 form keeps an empty got from wrapping round to a huge count.
            ASSERT_LE(got.size(), all.size()) << n;
            // Everything but the last item is what the whole picture draws
            // (a cut bitmap keeps the rows it has).
            for (size_t i = 0; i + 1 < got.size(); ++i)
                ASSERT_EQ(got[i], all[i]) << "prefix " << n << " item " << i;
        }
    }
}

TEST(Decode, HostileBytesStayInsideTheirSpans) {
    // The seed is fixed, so each run tries the same bytes and a failure can be repeated.
    std::mt19937 random(2126);
    for (int version : {1, 2}) {
        const Bytes full = Everything(version);
        for (int round = 0; round < 3000; ++round) {
            // Every round starts from the intact picture, so damage does not pile up from one
            // round to the next.
            Bytes bytes = full;
            const int flips = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < flips; ++i)
                bytes[12 + random() % (bytes.size() - 12)] = static_cast<uint8_t>(random());
            // The first 12 bytes, which hold the size, the frame and the start of the version
            // opcode, are neither overwritten nor cut, so the damage falls behind them. For a
            // picture of 100 bytes the overwritten positions are 12 to 99 and the new length is 12
            // to 100, so resize does not add bytes.
            bytes.resize(12 + random() % (bytes.size() - 11));
            const Picture p = Decode(bytes);
            ASSERT_LE(p.bytesRead, bytes.size());
            for (const Item &item : p.items) {
                if (item.kind == Kind::Text) {
                    ASSERT_EQ(p.TextOf(item).size(), item.count);
                }
                if (item.kind == Kind::Bitmap) {
                    // A mono row is rounded up to whole bytes and the other format takes four
                    // bytes per pixel: at a width of 9, that is 2 bytes against 36. Rows follow
                    // each other without filler, so the span must be exactly stride times height.
                    const size_t stride = item.format == PixelFormat::Mono ? (static_cast<size_t>(item.width) + 7) / 8
                                                                          : static_cast<size_t>(item.width) * 4;
                    ASSERT_EQ(p.PixelsOf(item).size(), stride * static_cast<size_t>(item.height));
                }
                if (item.kind == Kind::Polygon || item.kind == Kind::Region) {
                    ASSERT_EQ(p.PointsOf(item).size(), item.count);
                }
            }
        }
    }
}

TEST(Decode, OpcodeNamesFollowApplesTable) {
    EXPECT_EQ(OpcodeName(0x01), "Clip");
    EXPECT_EQ(OpcodeName(0x2C), "fontName");
    EXPECT_EQ(OpcodeName(0x2E), "glyphState");
    EXPECT_EQ(OpcodeName(0x3B), "invertSameRect");
    EXPECT_EQ(OpcodeName(0x44), "fillRRect");
    EXPECT_EQ(OpcodeName(0x68), "frameSameArc");
    EXPECT_EQ(OpcodeName(0x84), "fillRgn");
    EXPECT_EQ(OpcodeName(0x98), "PackBitsRect");
    EXPECT_EQ(OpcodeName(0x0C00), "HeaderOp");
    // An opcode without a name gives an empty string. 0x17 is the one repeated in the warnings
    // test, where the message accordingly has no name in brackets.
    EXPECT_EQ(OpcodeName(0x35), "");
    EXPECT_EQ(OpcodeName(0x17), "");
}

} // namespace

namespace {

TEST(Decode, TheBuildersSamplesDecodeWhole) {
    // The fuzz seeds and the benchmark's pictures: every one complete and
    // without a warning, in both versions.
    const auto samples = mwpictb::Samples();
    // Fixes the number of samples, so adding one means changing this line. It also keeps the loop
    // below from passing because it had nothing to go through.
    ASSERT_EQ(samples.size(), 8u);
    for (const auto &[name, bytes] : samples) {
        SCOPED_TRACE(name);
        const Picture p = Decode(bytes);
        EXPECT_TRUE(p.complete);
        // Reaching the last byte shows that the decoder did not stop early and leave data behind
        // the end opcode unread.
        EXPECT_EQ(p.bytesRead, bytes.size());
        EXPECT_TRUE(p.warnings.empty()) << p.warnings.front();
        EXPECT_GE(p.items.size(), 4u);
    }
}

} // namespace
