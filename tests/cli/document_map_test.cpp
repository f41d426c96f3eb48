// The converter on what the document map decides: paragraph records of any
// length, documents cut inside their first record, the page of the setup
// record, header and footer texts in text and JSON, and drawing records.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "docbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace mwdoc;

namespace {

using mwtest::Contains;
using Result = mwtest::RunResult;

// Writes the document into the test's own folder and runs mwmac on it there.
Result Convert(const Bytes &doc, const std::string &options) {
    // Each call writes the same doc.mwd, so a test that converts twice, first to text and then to
    // JSON, overwrites it with identical bytes.
    const fs::path dir = mwtest::Scratch("mwmac_document_map");
    // Built from iterators, not from a C string, so the zero bytes that fill these documents do
    // not cut the file short.
    mwtest::WriteFile(dir / "doc.mwd", std::string(doc.begin(), doc.end()));
    // The program runs inside dir and gets the bare name doc.mwd, which is the name the &F header
    // code is later expected to print. Relative names in options, such as out.txt, resolve there
    // too.
    return mwtest::RunProgram(MWMAC_CLI_PATH, options + " doc.mwd", dir, "", "");
}

// The first line of JSON output that holds `event`.
std::string EventLine(const std::string &json, const std::string &event) {
    std::istringstream lines(json);
    // rfind with position 0 only matches at the start of a line, so an event name quoted further
    // along, in a document's text for example, is not picked up.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("{\"event\":\"" + event + "\"", 0) == 0) return line;
    // An empty result means no such event. Contains then fails on it for any expected text, and
    // ConverterPage reads it as "no warning was given".
    return "";
}

TEST(ConverterParagraphLengths, ReadWholeWithoutAWarning) {
    // Odd, even and zero lengths, up to 65534, one below the largest value the 16-bit length can
    // hold.
    for (const int value : {0, 14, 15, 16, 17, 19, 21, 33, 40000, 65534}) {
        const auto length = static_cast<uint16_t>(value);
        DocBuilder doc;
        // The middle record claims length bytes and has exactly that many zeros. If the converter
        // stepped over it by any other amount, it would not land on the header of "World".
        doc.Text("Hello").Header(kParagraph, 0, 0, 0, length).Raw(Bytes(length, 0)).Text("World");
        const Result r = Convert(doc.bytes(), "-t text");
        EXPECT_EQ(r.code, 0) << "length " << length << ": " << r.err;
        // The zero-filled paragraph adds no line of its own, not even a blank one.
        EXPECT_EQ(r.out, "Hello\nWorld\n") << "length " << length;
        EXPECT_EQ(r.err, "") << "length " << length;
    }
}

// Cut inside its first record: damaged (4) when the header is one a
// document starts with, a Works 1.0 drawing record among them; no document
// (3) when its flags set bits no record uses.
TEST(ConverterFirstRecordCut, DamagedWhenTheHeaderIsADocumentsStart) {
    struct Case {
        uint8_t flags;
        int exitCode;
    } cases[] = {{0x01, 4}, {0x03, 4}, {0x20, 4}, {0x80, 4}, {0x02, 4}, {0x7A, 3}};
    for (const Case &c : cases) {
        DocBuilder doc = DocBuilder::Works1();
        // The record starts at 32 (0x20) and its header takes 6 bytes, hence 38. Its body should
        // end at 38 + 8721 = 8759, but the file stops at 8731, which gives the 28 missing bytes in
        // the message below.
        doc.Header(c.flags, 0, 0, 0, 8721).Raw(Bytes(8731 - 38, 0)); // 8731 bytes in all
        const Result r = Convert(doc.bytes(), "-t text");
        // The cast makes the flags print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(r.code, c.exitCode) << "flags " << int(c.flags) << ": " << r.err;
        EXPECT_TRUE(Contains(r.err, "damaged document: the record at offset 0x20 runs 28 bytes past the end of the file"))
            << r.err;
        // Both outcomes report the cut record; this extra message must appear with exit code 3 and
        // must be absent with 4.
        EXPECT_EQ(Contains(r.err, "does not look like a Works word-processing document"), c.exitCode == 3) << r.err;
    }
}

// Values in the setup record come out multiplied by 12: a width of 1020 gives 12240, a left margin
// of 71 gives 852. A page with no height, or with side margins that use up the whole width (600 +
// 420 = 1020), is replaced as a whole by the default page. The first case has the same numbers as
// that default, so only fromDocument tells them apart.
TEST(ConverterPage, TheSetupRecordsPageInJson) {
    struct Case {
        int16_t width, height, left, top, right, bottom;
        std::string page;
        bool warned;
    } cases[] = {
        {1020, 1320, 120, 120, 120, 120,
         R"("page":{"width":12240,"height":15840,"marginLeft":1440,"marginTop":1440,"marginRight":1440,"marginBottom":1440,"fromDocument":true})",
         false},
        {990, 1403, 71, 24, 24, 24,
         R"("page":{"width":11880,"height":16836,"marginLeft":852,"marginTop":288,"marginRight":288,"marginBottom":288,"fromDocument":true})",
         false},
        {1020, 1680, 180, 60, 90, 240,
         R"("page":{"width":12240,"height":20160,"marginLeft":2160,"marginTop":720,"marginRight":1080,"marginBottom":2880,"fromDocument":true})",
         false},
        {1020, 0, 180, 0, 120, 0,
         R"("page":{"width":12240,"height":15840,"marginLeft":1440,"marginTop":1440,"marginRight":1440,"marginBottom":1440,"fromDocument":false})",
         true},
        {1020, 1320, 600, 120, 420, 120,
         R"("page":{"width":12240,"height":15840,"marginLeft":1440,"marginTop":1440,"marginRight":1440,"marginBottom":1440,"fromDocument":false})",
         true},
    };
    for (const Case &c : cases) {
        DocBuilder doc;
        SetupBody setup;
        setup.width = c.width;
        setup.height = c.height;
        setup.leftMargin = c.left;
        setup.topMargin = c.top;
        setup.rightMargin = c.right;
        setup.bottomMargin = c.bottom;
        doc.Version(kVersionWorks2).Setup(setup).Text("x");
        const Result r = Convert(doc.bytes(), "-t json");
        // A rejected page is only a warning, so the exit code stays 0.
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string begin = EventLine(r.out, "begin");
        EXPECT_TRUE(Contains(begin, c.page)) << begin;
        EXPECT_TRUE(Contains(begin, R"("version":"2.0","pictures":0)")) << begin;
        // The warning has to show up in both places or in neither: on standard error here, and as
        // a JSON event in the next check.
        EXPECT_EQ(Contains(r.err, "warning: the page setup is out of reason"), c.warned) << r.err;
        EXPECT_EQ(EventLine(r.out, "warning").empty(), !c.warned) << r.out;
    }
}

// Header and footer codes in text output (the header before the body, the
// footer after it, parts separated by a tab, a page number as '#') and in
// JSON (the raw text and the parts).
TEST(ConverterHeaderFooter, CodesInTextAndJson) {
    struct Case {
        std::string header, footer;
        std::string text;        // the whole text output
        std::string headerJson;  // in the header event
    } cases[] = {
        {"Title", "", "Title\nBody\n", R"("raw":"Title","left":[],"centre":[{"kind":"text","text":"Title"}],"right":[])"},
        {"", "Page &P", "Body\nPage #\n", ""},
        {"&LMaths&CDevoir 1&RPage &P", "&CFin", "Maths\tDevoir 1\tPage #\nBody\nFin\n",
         R"("left":[{"kind":"text","text":"Maths"}],"centre":[{"kind":"text","text":"Devoir 1"}],"right":[{"kind":"text","text":"Page "},{"kind":"pageNumber"}])"},
        {"&RRight only", "", "Right only\nBody\n", R"("left":[],"centre":[],"right":[{"kind":"text","text":"Right only"}])"},
        {"&B&&Co&I &F", "", "&Co doc.mwd\nBody\n",
         R"("centre":[{"kind":"text","text":"&Co","bold":true},{"kind":"text","text":" ","bold":true,"italic":true},{"kind":"fileName","text":"doc.mwd","bold":true,"italic":true}])"},
        {"a&Xb&qc", "", "abc\nBody\n", R"("raw":"a&Xb&qc")"},
        {"caf\x8E &P", "", "caf\xC3\xA9 #\nBody\n", R"("centre":[{"kind":"text","text":"café "},{"kind":"pageNumber"}])"},
    };
    for (const Case &c : cases) {
        DocBuilder doc;
        SetupBody setup;
        setup.height = 1320;
        setup.topMargin = setup.bottomMargin = 120;
        setup.header = c.header;
        setup.footer = c.footer;
        doc.Setup(setup).Text("Body");
        const Result text = Convert(doc.bytes(), "-t text");
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out, c.text) << "header '" << c.header << "' footer '" << c.footer << "'";
        const Result json = Convert(doc.bytes(), "-t json");
        EXPECT_EQ(json.code, 0) << json.err;
        // An empty headerJson means the case checks text output only, as for the document that has
        // just a footer.
        if (!c.headerJson.empty()) {
            const std::string line = EventLine(json.out, "header");
            EXPECT_TRUE(Contains(line, c.headerJson)) << line;
        }
    }
    // The date and time of the conversion.
    DocBuilder doc;
    SetupBody setup;
    setup.height = 1320;
    setup.header = "&D at &T";
    doc.Setup(setup).Text("Body");
    const Result r = Convert(doc.bytes(), "-q -t text");
    // The clock differs on each run, so only the shape is checked. regex_match must cover the
    // whole output, so nothing may stand before the date or after the body.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} at [0-9]{2}:[0-9]{2}\nBody\n"))) << r.out;
}

TEST(ConverterDrawings, PicturesCountedInVerboseAndJsonWithoutAWarningExitZero) {
    DocBuilder doc = DocBuilder::Works1();
    for (int i = 0; i < 3; ++i) doc.Picture(PictureBody{static_cast<uint32_t>(i), 0, 0, 0, 0, 10, 10, Pict(0, 0, 10, 10).Finish()});
    doc.Text("Formula");
    const Result v = Convert(doc.bytes(), "-v -t text -o out.txt");
    EXPECT_EQ(v.code, 0) << v.err;
    EXPECT_FALSE(Contains(v.err, "warning")) << v.err;
    // The counts keep drawings apart from text: "Formula" alone makes the 1 paragraph and 7
    // characters.
    EXPECT_TRUE(Contains(v.err, "converted (plain, version 1.0, 1 paragraph, 7 characters, 3 pictures)")) << v.err;
    const Result json = Convert(doc.bytes(), "-t json");
    EXPECT_EQ(json.code, 0) << json.err;
    // The closing comma in the pattern keeps a count such as 30 from passing as 3.
    EXPECT_TRUE(Contains(EventLine(json.out, "begin"), R"("version":"1.0","pictures":3,)")) << json.out;
    EXPECT_FALSE(Contains(json.out, "\"event\":\"warning\"")) << json.out;
    size_t pictures = 0;
    // Searching again from at + 1 moves past the match just found, so each picture event is
    // counted once. The total must agree with the count announced in the begin event.
    for (size_t at = json.out.find("{\"event\":\"picture\",\"index\":"); at != std::string::npos;
         at = json.out.find("{\"event\":\"picture\",\"index\":", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 3u) << json.out;
}

// The version word: 4 and 8 are named, any other is unknown (null, as in
// the manifest), and -v leaves it out.
TEST(ConverterVersion, KnownWordsAreNamedOthersAreNull) {
    struct Case {
        uint16_t word;
        std::string json, verbose;
    } cases[] = {
        {4, R"("version":"1.0")", "converted (plain, version 1.0, 1 paragraph, 1 character)"},
        {8, R"("version":"2.0")", "converted (plain, version 2.0, 1 paragraph, 1 character)"},
        {0, R"("version":null)", "converted (plain, 1 paragraph, 1 character)"},
        {7, R"("version":null)", "converted (plain, 1 paragraph, 1 character)"},
    };
    for (const Case &c : cases) {
        DocBuilder doc;
        doc.Version(c.word).Text("x");
        const Result json = Convert(doc.bytes(), "-t json");
        EXPECT_TRUE(Contains(EventLine(json.out, "begin"), c.json)) << json.out;
        const Result v = Convert(doc.bytes(), "-v -t text -o out.txt");
        // In the unknown cases "plain, " is followed directly by the paragraph count, so any
        // version printed between them would break the match.
        EXPECT_TRUE(Contains(v.err, c.verbose)) << v.err;
    }
}

} // namespace
