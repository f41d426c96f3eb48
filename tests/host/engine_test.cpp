// The engine's events and state for documents built byte by byte.
#include <gtest/gtest.h>

#include "harness.h"
#include "mwmac_host/check.h"

using namespace mwdoc;
using hosttest::Events;
using Lines = std::vector<std::string>;

namespace {

// The paragraph as told when no paragraph record came before the text, and again after a default
// ParaBody. Measures in the expected lines are twips, 20 to the point, so an indent of 36 shows as
// 720; character sizes are half points, so 12 shows as 24.
const std::string kPlainPara = "para L li=0 ri=0 fi=0 sp=240";

// A setup record on a Letter page with 1 in margins, whose page is in reason.
SetupBody LetterSetup() {
    // Setup measures run at 120 to the inch: a height of 1320 is 11 in and a margin of 120 is 1
    // in. The width keeps the builder's default of 1020, which is 8.5 in.
    SetupBody setup;
    setup.height = 1320;
    setup.leftMargin = setup.topMargin = setup.rightMargin = setup.bottomMargin = 120;
    return setup;
}

TEST(EngineHeaderFooter, TextsAreScopedAndTheBodyStateIsKept) {
    DocBuilder doc;
    ParaBody centre;
    centre.alignment = 'C';
    doc.Paragraph(centre);
    doc.Text(TextBody().Run(20, 12, 0).Chars("Body"));
    SetupBody setup = LetterSetup();
    setup.header = "&R&BHead";
    setup.footer = "&IFoot&&";
    doc.Setup(setup);
    doc.Text("After");
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               "para C li=0 ri=0 fi=0 sp=240",
                               "text 'Body' Times/20 24",
                               "end-para",
                               "header raw '&R&BHead' L[] C[] R['Head'+b]",
                               "footer raw '&IFoot&&' L[] C['Foot&'+i] R[]",
                               // centre and plain again: the & codes stayed in the texts
                               "para C li=0 ri=0 fi=0 sp=240",
                               "text 'After' Times/20 24",
                               "end-para",
                               "end paragraphs=2",
                           }));
}

TEST(EngineHeaderFooter, EachTextOnlyWhenPresent) {
    struct Case {
        std::string header, footer;
        Lines expected;
    } cases[] = {
        {"", "", {}},
        {"Top", "", {"header raw 'Top' L[] C['Top'] R[]"}},
        {"", "&CBottom", {"footer raw '&CBottom' L[] C['Bottom'] R[]"}},
    };
    for (const Case &c : cases) {
        DocBuilder doc;
        ParaBody indented;
        indented.leftIndent = 36;
        doc.Paragraph(indented);
        SetupBody setup = LetterSetup();
        setup.header = c.header;
        setup.footer = c.footer;
        doc.Setup(setup);
        doc.Text("Body");
        Lines expected{"begin plain"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // The setup's zero indents are not the body's.
        expected.insert(expected.end(), {"para L li=720 ri=0 fi=0 sp=240", "text 'Body' Chicago/0 24", "end-para",
                                         "end paragraphs=1"});
        EXPECT_EQ(Events(doc), expected) << "header '" << c.header << "' footer '" << c.footer << "'";
    }
}

TEST(EngineHeaderFooter, ZeroIndentsOfAParagraphRecordAreNotASetup) {
    // An other record whose bytes hold what looks like a setup header right
    // where a setup record's header would stand, 132 bytes before the
    // stream position after the paragraph record that follows it.
    DocBuilder doc;
    ParaBody indented;
    indented.leftIndent = 36;
    doc.Paragraph(indented);
    doc.Text("One");
    Bytes other(120, 0x11);
    const uint8_t fake[6] = {0x02, 0, 0, 0, 0x00, 0xF0}; // setup, length 240
    // From offset 10 to the end of this body there are 110 bytes; the paragraph record that
    // follows has to supply the other 22 of the 132. Changing the filler's size or this offset
    // would move the false header away from the place under test.
    std::copy(fake, fake + 6, other.begin() + 10);
    doc.Record(kOther, other);
    doc.Paragraph(ParaBody{}); // back to zero indents
    doc.Text("Two");
    // The kOther record is still read as a drawing, so its filler yields two warnings: one about
    // its place, told before the first paragraph, and one about its content, told after the last.
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               "warning 1 picture is anchored past the last line; placed at the last line",
                               "para L li=720 ri=0 fi=0 sp=240",
                               "text 'One' Chicago/0 24",
                               "end-para",
                               kPlainPara,
                               "text 'Two' Chicago/0 24",
                               "end-para",
                               "warning picture 1 is drawn in part: no QuickDraw version opcode after the frame: not a picture",
                               "end paragraphs=2",
                           }));
}

TEST(EngineHeaderFooter, ASetupInsideAnOpenParagraphClosesIt) {
    DocBuilder doc;
    doc.Text("Open", false);
    SetupBody setup = LetterSetup();
    setup.header = "H";
    doc.Setup(setup);
    doc.Text("Close");
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               kPlainPara,
                               "text 'Open' Chicago/0 24",
                               "end-para",
                               "header raw 'H' L[] C['H'] R[]",
                               kPlainPara,
                               "text 'Close' Chicago/0 24",
                               "end-para",
                               "end paragraphs=2",
                           }));
}

// Runs in an unnamed font with every attribute, then in Mac Roman, Symbol
// (`symbols` its characters) and Zapf Dingbats.
TextBody RunsInFourEncodings(const char *symbols) {
    TextBody text;
    text.Run(300, 10, 0x7F).Chars("x").Run(0, 12, 0).Chars("y\x8e").Run(23, 12, 0).Chars(symbols);
    text.Run(13, 12, 0).Chars("\x34");
    return text;
}

TEST(EngineCharacters, StateFontsAndEncodings) {
    DocBuilder doc;
    doc.Text(RunsInFourEncodings("a-"));
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               kPlainPara,
                               "text 'x' Font 300/300 20 b i u o s sub sup",
                               "text 'y\xc3\xa9' Chicago/0 24",
                               "text '\xce\xb1\xe2\x88\x92' Symbol/23 24", // α and the minus sign
                               "text '\xe2\x9c\x94' Zapf Dingbats/13 24",  // the heavy check mark
                               "end-para",
                               "warning font 300 has no name in the document: its 1 character is shown in a stand-in font",
                               "end paragraphs=1",
                           }));
}

// A font that nothing names (no entry of the font table, no classic family
// of its number) is told once at the end, with the count of its body
// characters over all its runs; a classic number (2, New York) and a font
// of the table (20) are not.
TEST(EngineCharacters, UnnamedFontsAreToldOnceWithTheirCharacters) {
    DocBuilder doc;
    doc.Text(TextBody()
                 .Run(200, 12, 0).Chars("ab")
                 .Run(128, 12, 0).Chars("cde")
                 .Run(2, 12, 0).Chars("f")
                 .Run(20, 12, 0).Chars("g"),
             false);
    doc.Text(TextBody().Run(128, 12, 0).Chars("hi").Run(20, 12, 0).Chars("j"));
    doc.Text(TextBody().Run(201, 12, 0).Chars("k"));
    std::vector<std::string> warnings;
    for (const std::string &line : Events(doc))
        if (line.rfind("warning ", 0) == 0) warnings.push_back(line);
    // The warnings go by font number, not by first use: 200 is used before 128 but told after it.
    // Font 128 adds up over two text records, 3 characters for cde and 2 for hi, and a count of 1
    // takes the singular wording.
    EXPECT_EQ(warnings, (Lines{
                            "warning font 128 has no name in the document: its 5 characters are shown in a stand-in font",
                            "warning font 200 has no name in the document: its 2 characters are shown in a stand-in font",
                            "warning font 201 has no name in the document: its 1 character is shown in a stand-in font",
                        }));
}

// A sink that makes nothing of the characters' format gets a paragraph's
// characters in one Text up to a tab, each character still in its own
// font's encoding, with the format in force at the text's end; the count
// of characters in unnamed fonts is the same.
TEST(EngineCharacters, ASinkWithoutFormatsGetsRunsJoined) {
    class FormatBlind : public hosttest::LineSink {
    public:
        bool WantsCharacterFormats() const override { return false; }
    };
    DocBuilder doc;
    doc.Text(RunsInFourEncodings("a-\t").Run(20, 12, 1).Chars("z"));
    const Bytes &bytes = doc.bytes();
    mwhost::MemorySource source(bytes.data(), bytes.size());
    FormatBlind sink;
    mwhost::ReadOptions options;
    options.info.container = "plain";
    EXPECT_EQ(mwhost::ReadDocument(hosttest::Filter(), source, options, sink).error, "");
    EXPECT_EQ(sink.lines, (Lines{
                              "begin plain",
                              kPlainPara,
                              "text 'xy\xc3\xa9\xce\xb1\xe2\x88\x92' Symbol/23 24",
                              "tab",
                              "text '\xe2\x9c\x94z' Times/20 24 b",
                              "end-para",
                              "warning font 300 has no name in the document: its 1 character is shown in a stand-in font",
                              "end paragraphs=1",
                          }));
}

TEST(EngineParagraphs, TabStopsSpecialsAndPageBreaks) {
    DocBuilder doc;
    ParaBody p;
    p.alignment = 'F';
    p.spacingCode = 3;
    p.tabs = {{kTabLeft, 36}, {kTabDecimal, 72}, {kTabRight, 144}, {kTabCentre, 216}};
    doc.Paragraph(p);
    // The special character gets an event of its own and splits the text around it, as the tab
    // does, so a and b never share a text event.
    doc.Text(TextBody().Chars("a").Tab().Special255().Chars("b"));
    doc.PageBreak();
    doc.Text("c");
    ParaBody same = p;
    // An empty list makes the record carry no tab entries. What that means depends on the rest of
    // the record: with nothing else changed the old stops stay, with a new alignment they are
    // dropped.
    same.tabs.clear();
    doc.Paragraph(same); // no tab entries and no change: nothing tells the host
    doc.Text("d");
    ParaBody changed = same;
    changed.alignment = 'C';
    doc.Paragraph(changed); // no tab entries, a new alignment: the tabs go
    doc.Text("e");
    // Alignment F is told as J and spacing code 3 as 480. The stops are in points times 20, so 36,
    // 72, 144 and 216 become 720, 1440, 2880 and 4320; the decimal stop also names its separator.
    const std::string para = "para J li=0 ri=0 fi=0 sp=480 left@720 decimal@1440/. right@2880 centre@4320";
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               para,
                               "text 'a' Chicago/0 24",
                               "tab",
                               "hidden 255",
                               "text 'b' Chicago/0 24",
                               "end-para",
                               "page",
                               para, // the tab stops stay in force
                               "text 'c' Chicago/0 24",
                               "end-para",
                               para,
                               "text 'd' Chicago/0 24",
                               "end-para",
                               "para C li=0 ri=0 fi=0 sp=480",
                               "text 'e' Chicago/0 24",
                               "end-para",
                               "end paragraphs=4",
                           }));
}

TEST(EngineParagraphs, IndentsAgainstTheSetupTextEdge) {
    DocBuilder doc;
    SetupBody setup;      // width 1020, margins 180 and 120: text edge 10800
    setup.rightMargin = 240; // edge 9360
    setup.height = 1320;
    setup.topMargin = setup.bottomMargin = 120;
    doc.Setup(setup);
    // The right indent is the text edge less the right position, both from the page's left side:
    // (1020 - 240) * 12 = 9360 twips, less 432 * 20 = 8640, leaves 720. The left indent 18 and
    // first indent -9 are just scaled, to 360 and -180.
    ParaBody p;
    p.leftIndent = 18;
    p.firstIndent = -9;
    p.rightPosition = 432; // 8640 twips
    doc.Paragraph(p);
    doc.Text("x");
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               "para L li=360 ri=720 fi=-180 sp=240",
                               "text 'x' Chicago/0 24",
                               "end-para",
                               "end paragraphs=1",
                           }));
}

TEST(EngineFailure, ACutHeaderEndsWithAFailureAfterWhatWasRead) {
    DocBuilder doc;
    doc.Text("ok");
    doc.Text("open", false);
    // Two bytes of a six-byte record header. The paragraph left open before them is closed first,
    // then the failure is told, and the end still comes, counting both paragraphs and marked as
    // damaged.
    doc.Raw({0x20, 0x00});
    EXPECT_EQ(Events(doc), (Lines{
                               "begin plain",
                               kPlainPara,
                               "text 'ok' Chicago/0 24",
                               "end-para",
                               kPlainPara,
                               "text 'open' Chicago/0 24",
                               "end-para",
                               "failure",
                               "end paragraphs=2 damaged",
                           }));
}

TEST(EngineStreaming, ALongRunComesInPieces) {
    DocBuilder doc;
    doc.Text(std::string(20000, 'x'));
    Lines lines = Events(doc);
    std::string all;
    size_t pieces = 0;
    for (const std::string &line : lines) {
        if (line.rfind("text '", 0) != 0) continue;
        ++pieces;
        // Takes what stands between the quotes: 6 is the length of the opening "text '", and the
        // last quote closes the text because the font name after it has none. The pieces must join
        // up to the whole run with nothing lost or repeated at the seams.
        std::string body = line.substr(6, line.rfind('\'') - 6);
        EXPECT_LE(body.size(), 4096u + 4);
        all += body;
    }
    EXPECT_EQ(all, std::string(20000, 'x'));
    EXPECT_GE(pieces, 4u);
}

TEST(DocumentCheck, TellsWhyAFileDoesNotLookLikeADocument) {
    auto check = [](const Bytes &bytes, bool macBinary = false) {
        mwhost::MemorySource source(bytes.data(), bytes.size());
        return mwhost::CheckDocument(source, macBinary);
    };
    // Two findings are kept apart: implausible lists reasons why the file is no document, while
    // damage describes a break in what still counts as one. A good file leaves both empty.
    DocBuilder good;
    good.Paragraph(ParaBody{}).Text("Hello").Setup(SetupBody{});
    mwhost::DocumentCheck c = check(good.bytes());
    EXPECT_TRUE(c.implausible.empty());
    EXPECT_EQ(c.damage, "");

    c = check(Bytes(10, 0));
    ASSERT_EQ(c.implausible.size(), 1u);
    EXPECT_NE(c.implausible[0].find("shorter than a document header"), std::string::npos) << c.implausible[0];

    // The same bytes are refused or accepted by the macBinary argument alone; without it the
    // complaint points to the missing MacBinary header.
    DocBuilder prefixed = DocBuilder::WithPrefix(1);
    prefixed.Text("Hi");
    c = check(prefixed.bytes());
    ASSERT_EQ(c.implausible.size(), 1u);
    EXPECT_NE(c.implausible[0].find("no MacBinary header"), std::string::npos);
    EXPECT_TRUE(check(prefixed.bytes(), true).implausible.empty());

    DocBuilder cut;
    // The first record starts at 0x20, and each one-letter text takes 6 header bytes and 1 of
    // body, so the fifth header stands at 32 + 4 * 7 = 60, or 0x3C. It states 50 bytes and 3
    // follow, which leaves 47 past the end.
    cut.Text("a").Text("b").Text("c").Text("d").Header(kTextParagraphEnd, 0, 0, 0, 50).Raw({'x', 'y', 'z'});
    c = check(cut.bytes());
    EXPECT_TRUE(c.implausible.empty());
    EXPECT_EQ(c.damage, "the record at offset 0x3C runs 47 bytes past the end of the file");

    DocBuilder cutHeader;
    // Three of a header's six bytes, right after one 7-byte record: 32 + 7 = 39, or 0x27.
    cutHeader.Text("a").Raw({0x20, 0, 0});
    c = check(cutHeader.bytes());
    EXPECT_EQ(c.damage, "the record header at offset 0x27 is cut short by the end of the file");
    EXPECT_TRUE(c.implausible.empty()); // a damaged document, but a document

    DocBuilder noRecord;
    // The stated length 0x7A7A is 31354 and 40 bytes follow, so it overruns by 31314. A record
    // running past the end is damage elsewhere, but as the very first record it makes the file
    // implausible.
    noRecord.Header(0x7A, 0x7A, 0x7A, 0x7A, 0x7A7A).Raw(Bytes(40, 0x7A));
    c = check(noRecord.bytes());
    ASSERT_EQ(c.implausible.size(), 1u);
    EXPECT_EQ(c.implausible[0], "its first record is impossible: the record at offset 0x20 runs 31314 bytes past "
                                "the end of the file");

    // Drawing records are a kind documents use (Works 1.0 documents begin
    // with dozens); only the lack of any text makes such a file no document.
    DocBuilder others;
    for (int i = 0; i < 6; ++i) others.Record(kOther, Bytes(4, 0));
    c = check(others.bytes());
    ASSERT_EQ(c.implausible.size(), 1u);
    EXPECT_EQ(c.implausible[0], "it holds no text record");
    others.Text("text at last");
    EXPECT_TRUE(check(others.bytes()).implausible.empty());
}

} // namespace
