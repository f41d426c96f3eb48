// The classic font table's lookups, the names a document's fonts take (the
// classic name, the filter's table, a picture's fontName record) and the
// fonts named by a document's pictures in the engine's events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "mwmac_host/fonts.h"
#include "mwmac_host/pict.h"

using namespace mwdoc;
using Lines = std::vector<std::string>;

namespace {

struct NumberCase {
    uint16_t number;
    const char *name; // null: not a classic number
};

TEST(ClassicFonts, ByNumber) {
    const NumberCase cases[] = {
        {0, "Chicago"}, {1, "Geneva"},  {2, "New York"},  {3, "Geneva"},  {4, "Monaco"},
        {10, nullptr},  {13, "Zapf Dingbats"}, {17, nullptr}, {20, "Times"}, {21, "Helvetica"},
        {22, "Courier"}, {23, "Symbol"}, {25, nullptr}, {34, "New Century Schoolbook"}, {128, nullptr},
        {200, nullptr}, {65535, nullptr},
    };
    for (const NumberCase &c : cases) {
        const mwhost::ClassicFont *font = mwhost::ClassicFontOf(c.number);
        if (c.name == nullptr) {
            EXPECT_EQ(font, nullptr) << c.number;
            continue;
        }
        ASSERT_NE(font, nullptr) << c.number;
        EXPECT_EQ(font->number, c.number);
        EXPECT_EQ(font->name, c.name) << c.number;
        EXPECT_FALSE(font->substitute.empty()) << c.number;
        EXPECT_NE(font->family, mwhost::FontFamily::Nil) << c.number;
    }
}

struct NameCase {
    uint16_t number;  // for ClassicFontFor
    const char *name;
    int named;        // ClassicFontNamed's number, -1 for none
    int forNumber;    // ClassicFontFor's number, -1 for none
};

TEST(ClassicFonts, ByNameAndByNumberWithName) {
    const NameCase cases[] = {
        {3, "Geneva", 3, 3},
        {1, "Geneva", 3, 1},            // the application font by its number
        {1, "Applfont", 1, 1},          // the filter's name for it
        {1, "", -1, 1},
        {500, "geneva", 3, 3},
        {20, "TIMES NEW ROMAN", 20, 20},
        {20, "Times", 20, 20},
        {22, "Courier New", 22, 22},
        {20, "Geneva", 3, 3},           // a name that means another classic font
        {200, "Palatino", 16, 16},      // a picture's name for a number of its own
        {200, "Bodoni", -1, -1},
        {200, "", -1, -1},
        {2, "New Yorker", -1, -1},      // not a prefix match
    };
    for (const NameCase &c : cases) {
        const mwhost::ClassicFont *named = mwhost::ClassicFontNamed(c.name);
        EXPECT_EQ(named ? int{named->number} : -1, c.named) << c.name;
        const mwhost::ClassicFont *both = mwhost::ClassicFontFor(c.number, c.name);
        EXPECT_EQ(both ? int{both->number} : -1, c.forNumber) << c.number << " " << c.name;
    }
}

TEST(ClassicFonts, SortedAndUnique) {
    const auto fonts = mwhost::ClassicFonts();
    ASSERT_FALSE(fonts.empty());
    for (size_t i = 1; i < fonts.size(); ++i) EXPECT_LT(fonts[i - 1].number, fonts[i].number);
    for (const mwhost::ClassicFont &font : fonts) EXPECT_EQ(mwhost::ClassicFontOf(font.number), &font);
}

struct TableCase {
    uint16_t number;
    const char *name;
    bool named;
};

// The classic name beats the filter's entry, the filter's entry beats a
// picture's name, the first picture's name stays, and forgetting the
// filter's entries keeps the pictures' names.
TEST(FontTable, NamesInOrderOfTrust) {
    mwhost::FontTable table;
    table.AddPictureName(200, "Bodoni");
    table.AddPictureName(200, "Second");
    table.AddPictureName(20, "Helvetica");
    table.AddPictureName(300, "From a picture");
    table.AddPictureName(202, "");
    table.Add(20, 2, "Times New Roman");
    table.Add(1, 2, "Applfont");
    table.Add(300, 2, "Garamond");
    table.Add(301, 2, "");
    const TableCase cases[] = {
        {1, "Geneva", true},       {20, "Times", true},       {22, "Courier", true},
        {200, "Bodoni", true},     {300, "Garamond", true},   {301, "Font 301", false},
        {201, "Font 201", false},  {202, "Font 202", false},  {0, "Chicago", true},
    };
    for (const TableCase &c : cases) {
        EXPECT_EQ(table.NameOf(c.number), c.name) << c.number;
        std::string reused = "something longer than the name";
        table.AssignNameOf(reused, c.number);
        EXPECT_EQ(reused, c.name) << c.number;
        EXPECT_EQ(table.Named(c.number), c.named) << c.number;
    }
    EXPECT_TRUE(table.Declared(301));
    EXPECT_FALSE(table.Declared(200));
    table.Clear();
    EXPECT_EQ(table.NameOf(300), "From a picture");
    EXPECT_EQ(table.NameOf(200), "Bodoni");
    EXPECT_FALSE(table.Declared(20));
}

// Only the names: nothing drawn, the names in order and in UTF-8, the same
// as a whole decode finds.
TEST(PictFontNames, OnlyTheNamesOfAPicture) {
    const Bytes pict = Pict(0, 0, 20, 40)
                           .FontName(200, "Bodoni")
                           .TxFont(200)
                           .LongText(10, 2, "x")
                           .FrameRect(1, 1, 5, 5)
                           .FontName(128, "Caf\x8e")
                           .Finish();
    mwhost::pict::Picture names;
    mwhost::pict::DecodeFontNames(pict, names);
    EXPECT_TRUE(names.items.empty());
    EXPECT_TRUE(names.text.empty());
    ASSERT_EQ(names.fontNames.size(), 2u);
    EXPECT_EQ(names.NameOfFont(200), "Bodoni");
    EXPECT_EQ(names.NameOfFont(128), "Caf\xc3\xa9");
    const mwhost::pict::Picture whole = mwhost::pict::Decode(pict);
    ASSERT_EQ(whole.fontNames.size(), names.fontNames.size());
    for (size_t i = 0; i < whole.fontNames.size(); ++i) {
        EXPECT_EQ(whole.fontNames[i].number, names.fontNames[i].number);
        EXPECT_EQ(whole.NameOf(whole.fontNames[i]), names.NameOf(names.fontNames[i]));
    }
}

// A document whose picture names fonts 200 and 128, in a 1.0 document (a
// drawing record of its own, runs as 1.0 writes them) and a 2.0 one (a list
// of pictures): its text in those fonts takes the names, a classic number
// keeps its own (20 stays Times), and only the font nothing names (201) is
// warned of, once, with its count.
TEST(EngineFonts, PicturesNameTheFontsTheTableDoesNot) {
    const Bytes pict = Pict(0, 0, 10, 10)
                           .FontName(200, "Bodoni")
                           .FontName(20, "Helvetica")
                           .FontName(128, "Caf\x8e")
                           .Finish();
    for (const bool works1 : {true, false}) {
        DocBuilder doc = works1 ? DocBuilder::Works1() : DocBuilder();
        if (works1) {
            doc.Picture(PictureBody{0xFFFFFFFC, 0, 0, 0, 0, 10, 10, pict});
        } else {
            PictureListBody list;
            list.entries.push_back({0, 0, 0, 0, 10, 10, pict});
            doc.PictureList(list);
        }
        doc.Paragraph(ParaBody{});
        TextBody text;
        const auto run = [&](uint16_t font, const char *chars) {
            if (works1) text.Works1Run(font, 12, 0);
            else text.Run(font, 12, 0);
            text.Chars(chars);
        };
        run(200, "ab");
        run(201, "cde");
        run(128, "f");
        run(20, "g");
        run(201, "h");
        doc.Line(text, 12);
        Lines texts, warnings;
        for (const std::string &line : hosttest::Events(doc)) {
            if (line.rfind("text ", 0) == 0) texts.push_back(line);
            if (line.rfind("warning ", 0) == 0) warnings.push_back(line);
        }
        EXPECT_EQ(texts, (Lines{
                             "text 'ab' Bodoni/200 24",
                             "text 'cde' Font 201/201 24",
                             "text 'f' Caf\xc3\xa9/128 24",
                             "text 'g' Times/20 24",
                             "text 'h' Font 201/201 24",
                         }))
            << (works1 ? "1.0" : "2.0");
        EXPECT_EQ(warnings, (Lines{
                                "warning font 201 has no name in the document: its 4 characters are shown in a stand-in font",
                            }))
            << (works1 ? "1.0" : "2.0");
    }
}

// The engine keeps what each font number resolves to: numbers sharing
// their low byte (3 and 259), more numbers than it keeps, and a return to
// the first ones all keep their own names and counts.
TEST(EngineFonts, ManyNumbersAndSharedLowBytesKeepTheirOwnNames) {
    DocBuilder doc;
    doc.Paragraph(ParaBody{});
    TextBody text;
    std::vector<uint16_t> numbers = {3, 259, 515};
    for (uint16_t n = 300; n < 380; ++n) numbers.push_back(n);
    numbers.push_back(259);
    numbers.push_back(3);
    for (const uint16_t n : numbers) {
        text.Run(n, 12, 0);
        text.Chars("x");
    }
    doc.Line(text, 12);
    Lines texts, expected;
    for (const uint16_t n : numbers)
        expected.push_back(n == 3 ? "text 'x' Geneva/3 24" : "text 'x' Font " + std::to_string(n) + "/" + std::to_string(n) + " 24");
    size_t warnings = 0;
    std::string twoCharacters;
    for (const std::string &line : hosttest::Events(doc)) {
        if (line.rfind("text ", 0) == 0) texts.push_back(line);
        if (line.rfind("warning ", 0) == 0) {
            ++warnings;
            if (line.find("its 2 characters") != std::string::npos) twoCharacters = line;
        }
    }
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(warnings, numbers.size() - 3); // 3 (twice) is named, 259 comes twice
    EXPECT_EQ(twoCharacters, "warning font 259 has no name in the document: its 2 characters are shown in a stand-in font");
}

} // namespace
