// The document map and the verdict made on it: the record chain walked
// with the filter's rules, the page of the setup record, and header and
// footer texts split into their parts.
#include <gtest/gtest.h>

#include "harness.h"
#include "mwmac_host/check.h"
#include "mwmac_host/docmap.h"

using namespace mwdoc;
using Lines = std::vector<std::string>;

namespace {

mwhost::DocumentMap MapOf(const Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    return mwhost::MapDocument(source, mwhost::MapOptions{true});
}

mwhost::DocumentCheck CheckOf(const Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    return mwhost::CheckDocument(source, false);
}

// "Hello", a paragraph record of the given length (its body all zeros),
// "World".
Bytes HelloParagraphWorld(uint16_t length) {
    DocBuilder doc;
    doc.Text("Hello").Header(kParagraph, 0, 0, 0, length).Raw(Bytes(length, 0)).Text("World");
    return doc.bytes();
}

// The filter reads such a document whole whatever the paragraph record's
// length: the next header stands right after the body. The check must not
// call any of them damaged or no document.
TEST(DocumentMapParagraphLengths, EveryLengthIsReadWholeAndCheckedClean) {
    std::vector<uint32_t> lengths;
    for (uint32_t length = 0; length <= 40000; ++length) lengths.push_back(length);
    lengths.push_back(65534);
    size_t bad = 0;
    for (uint32_t length : lengths) {
        const Bytes doc = HelloParagraphWorld(static_cast<uint16_t>(length));
        const mwhost::DocumentCheck check = CheckOf(doc);
        if (!check.damage.empty() || !check.implausible.empty()) {
            ADD_FAILURE() << "length " << length << ": damage '" << check.damage << "', "
                          << check.implausible.size() << " reasons why not a document";
            if (++bad > 10) break;
        }
    }
}

// The same through the filter, for lengths of every kind: below the fixed
// part, odd, with tab entries, the largest tab count, wrapped counts.
TEST(DocumentMapParagraphLengths, TheFilterReadsBothTextsForEachKindOfLength) {
    for (const int value : {0, 1, 14, 15, 16, 17, 18, 19, 21, 33, 32783, 32784, 40000, 65534}) {
        const auto length = static_cast<uint16_t>(value);
        const Lines events = hosttest::Events(HelloParagraphWorld(length));
        int hello = 0, world = 0, failures = 0;
        for (const std::string &line : events) {
            hello += line.rfind("text 'Hello'", 0) == 0;
            world += line.rfind("text 'World'", 0) == 0;
            failures += line == "failure" || line.find("damaged") != std::string::npos;
        }
        EXPECT_EQ(hello, 1) << "length " << length;
        EXPECT_EQ(world, 1) << "length " << length;
        EXPECT_EQ(failures, 0) << "length " << length;
    }
}

TEST(DocumentMap, RecordsKindsAndWhereTheChainEnds) {
    DocBuilder doc = DocBuilder::Works1();
    doc.Drawing(Bytes(10, 7)).Drawing(Bytes(3, 0));
    SetupBody setup;
    setup.height = 1320;
    setup.header = "&LA&RB";
    doc.Setup(setup);
    doc.Paragraph(ParaBody{}).Text("x");
    const mwhost::DocumentMap map = MapOf(doc.bytes());
    ASSERT_EQ(map.records.size(), 5u);
    const mwhost::RecordKind kinds[] = {mwhost::RecordKind::Drawing, mwhost::RecordKind::Drawing,
                                        mwhost::RecordKind::Setup, mwhost::RecordKind::Paragraph,
                                        mwhost::RecordKind::Text};
    uint64_t at = 32;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(map.records[i].kind, kinds[i]) << i;
        EXPECT_EQ(map.records[i].offset, at) << i;
        at = map.records[i].BodyEnd();
    }
    EXPECT_EQ(map.drawings, 2u);
    EXPECT_EQ(map.Version(), "1.0");
    EXPECT_TRUE(map.Clean());
    EXPECT_EQ(map.endOffset, doc.size());
    ASSERT_EQ(map.setups.size(), 1u);
    EXPECT_EQ(map.setups[0].header, "&LA&RB");
    EXPECT_TRUE(map.setups[0].hasHeader);
    EXPECT_FALSE(map.setups[0].hasFooter);
    EXPECT_EQ(map.setups[0].height, 1320);
    ASSERT_EQ(map.plainParagraphEnds.size(), 1u);
    EXPECT_EQ(map.plainParagraphEnds[0], map.records[3].BodyStart() + 16);

    DocBuilder two;
    two.Version(kVersionWorks2).Text("y");
    EXPECT_EQ(MapOf(two.bytes()).Version(), "2.0");
    DocBuilder other;
    other.Version(5).Text("y");
    EXPECT_EQ(MapOf(other.bytes()).Version(), "");
}

// A document cut inside its first record is damaged, not "no document",
// when that record's header is one a document can start with: any kind,
// drawing records included, without flags bits that no record uses.
TEST(DocumentCheck, ACutInsideTheFirstRecord) {
    struct Case {
        uint8_t flags;
        bool document;
    } cases[] = {
        {0x01, true}, {0x03, true}, {0x00, true}, {0x20, true}, {0x80, true}, {0x02, true},
        {0x7A, false}, {0x04, false}, {0x41, false},
    };
    for (const Case &c : cases) {
        DocBuilder doc = DocBuilder::Works1();
        doc.Header(c.flags, 0, 0, 0, 8721).Raw(Bytes(8000, 0x11)); // 721 bytes short
        const mwhost::DocumentCheck check = CheckOf(doc.bytes());
        EXPECT_EQ(check.damage, "the record at offset 0x20 runs 721 bytes past the end of the file")
            << "flags " << int(c.flags);
        EXPECT_EQ(check.implausible.empty(), c.document) << "flags " << int(c.flags);
    }
    // Whole, the same drawing record is the start of a Works 1.0 document.
    DocBuilder whole = DocBuilder::Works1();
    whole.Drawing(Bytes(8721, 0x11)).Text("text");
    const mwhost::DocumentCheck check = CheckOf(whole.bytes());
    EXPECT_EQ(check.damage, "");
    EXPECT_TRUE(check.implausible.empty());
}

// The page of the first setup record the filter reads, in twips, or Letter
// with 1 in margins when there is none or its measures are out of reason.
TEST(DocumentMapPage, SizesAndMarginsAndWhatIsOutOfReason) {
    struct Case {
        int16_t width, height, left, top, right, bottom;
        bool fromDocument;
        std::string why;
    } cases[] = {
        {1020, 1320, 120, 120, 120, 120, true, ""},   // Letter, 1 in
        {990, 1403, 71, 24, 24, 24, true, ""},        // A4 with narrow margins
        {1020, 1680, 180, 60, 90, 240, true, ""},     // Legal, uneven margins
        {120, 120, 0, 0, 0, 0, true, ""},             // 1 in square, no margins
        {12000, 12000, 120, 120, 120, 120, true, ""}, // 100 in
        {1020, 0, 180, 0, 120, 0, false, "a page of 8.5 x 0 in"},
        {119, 1320, 0, 0, 0, 0, false, "a page of 0.99 x 11 in"},
        {12001, 1320, 0, 0, 0, 0, false, "a page of 100.01 x 11 in"},
        {1020, 1320, 600, 120, 420, 120, false, "margins of 5, 1, 3.5 and 1 in"},
        {1020, 1320, 120, 700, 120, 620, false, "margins of 1, 5.83, 1 and 5.17 in"},
        {1020, 1320, -12, 120, 120, 120, false, "margins of -0.1, 1, 1 and 1 in"},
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
        doc.Setup(setup).Text("x");
        std::string why;
        const mwhost::PageSetup page = mwhost::PageOf(MapOf(doc.bytes()), &why);
        const std::string name = "page " + std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(page.fromDocument, c.fromDocument) << name;
        if (c.fromDocument) {
            EXPECT_EQ(why, "") << name;
            EXPECT_EQ(page.width, c.width * 12) << name;
            EXPECT_EQ(page.height, c.height * 12) << name;
            EXPECT_EQ(page.marginLeft, c.left * 12) << name;
            EXPECT_EQ(page.marginTop, c.top * 12) << name;
            EXPECT_EQ(page.marginRight, c.right * 12) << name;
            EXPECT_EQ(page.marginBottom, c.bottom * 12) << name;
        } else {
            EXPECT_EQ(page, mwhost::PageSetup{}) << name;
            EXPECT_NE(why.find(c.why), std::string::npos) << name << ": " << why;
        }
    }
    // No setup record, or one the filter passes over (length below 240):
    // the defaults, and nothing to warn about.
    DocBuilder none;
    none.Text("x").Record(kSetup, Bytes(239, 1));
    std::string why;
    EXPECT_EQ(mwhost::PageOf(MapOf(none.bytes()), &why), mwhost::PageSetup{});
    EXPECT_EQ(why, "");
}

using hosttest::Describe;

// Header and footer codes, each alone and mixed: the parts as the
// document's application shows them.
TEST(HeaderFooterParts, EveryCodeAloneAndMixed) {
    struct Case {
        std::string raw, left, centre, right;
    } cases[] = {
        {"Plain", "", "'Plain'", ""},
        {"&LLeft", "'Left'", "", ""},
        {"&CCentre", "", "'Centre'", ""},
        {"&RRight", "", "", "'Right'"},
        {"Page &P", "", "'Page ' page", ""},
        {"&D", "", "date", ""},
        {"&T", "", "time", ""},
        {"&F", "", "file'exam.mwd'", ""},
        {"&BBold", "", "'Bold'+b", ""},
        {"&IItalic", "", "'Italic'+i", ""},
        {"A && B", "", "'A & B'", ""},
        {"a&Zb&pc&1d", "", "'abcd'", ""},      // other codes: nothing, letters are upper case
        {"end&", "", "'end'", ""},             // a '&' ending the text
        {"caf\x8E", "", "'caf\xC3\xA9'", ""},  // Mac Roman
        {"&LMaths&CDevoir 1&RPage &P", "'Maths'", "'Devoir 1'", "'Page ' page"},
        {"lead&Rr&Ll&Cc", "'l'", "'leadc'", "'r'"}, // parts may come in any order and again
        {"&L&BA&IB&R&D &T", "'A'+b 'B'+b+i", "", "date+b+i ' '+b+i time+b+i"},
        {"&Lx&Ly", "'xy'", "", ""},
    };
    for (const Case &c : cases) {
        mwhost::HeaderFooter text;
        mwhost::SplitHeaderFooter(c.raw, "exam.mwd", &text);
        EXPECT_EQ(text.raw, c.raw);
        EXPECT_EQ(Describe(text.left), c.left) << c.raw;
        EXPECT_EQ(Describe(text.centre), c.centre) << c.raw;
        EXPECT_EQ(Describe(text.right), c.right) << c.raw;
    }
}

// A sink that shows the page told besides the parts of each header and
// footer.
class PartsSink : public hosttest::LineSink {
public:
    void PageSetupKnown(const mwhost::PageSetup &page) override {
        lines.push_back("page " + std::to_string(page.width) + "x" + std::to_string(page.height) +
                        (page.fromDocument ? " doc" : " default"));
    }
};

TEST(EngineHeaderFooter, EventsCarryTheRawTextAndItsParts) {
    DocBuilder doc;
    SetupBody setup;
    setup.height = 1320;
    setup.topMargin = setup.bottomMargin = 120;
    setup.header = "&LMaths&CDevoir 1&RPage &P";
    setup.footer = "&F, &D";
    doc.Setup(setup).Text("Body");
    mwhost::MemorySource source(doc.bytes().data(), doc.size());
    PartsSink sink;
    mwhost::ReadOptions options;
    options.info.name = "dir/exam.mwd";
    options.info.container = "plain";
    const mwhost::ReadResult read = mwhost::ReadDocument(hosttest::Filter(), source, options, sink);
    ASSERT_TRUE(read.started);
    EXPECT_EQ(sink.lines, (Lines{
                              "begin plain",
                              "page 12240x15840 doc",
                              "header raw '&LMaths&CDevoir 1&RPage &P' L['Maths'] C['Devoir 1'] R['Page ' page]",
                              "footer raw '&F, &D' L[] C[file'exam.mwd' ', ' date] R[]",
                              "para L li=0 ri=0 fi=0 sp=240",
                              "text 'Body' Chicago/0 24",
                              "end-para",
                              "end paragraphs=1",
                          }));
}

// Drawing records are converted: the document's pictures are counted and
// each is told, with no warning about them.
TEST(EngineDrawings, EveryPictureIsCountedAndTold) {
    struct PictureCount : hosttest::LineSink {
        int pictures = 0;
        void Picture(const mwhost::PlacedPicture &) override { ++pictures; }
    };
    for (int count : {0, 1, 3, 40}) {
        DocBuilder doc = DocBuilder::Works1();
        for (int i = 0; i < count; ++i)
            doc.Picture(PictureBody{static_cast<uint32_t>(i), 0, 0, 0, 0, 10, 10, Pict(0, 0, 10, 10).Finish()});
        doc.Text("after");
        mwhost::MemorySource source(doc.bytes().data(), doc.size());
        PictureCount sink;
        mwhost::ReadOptions options;
        options.info.container = "plain";
        const mwhost::ReadResult read = mwhost::ReadDocument(hosttest::Filter(), source, options, sink);
        EXPECT_EQ(read.pictures, static_cast<uint32_t>(count));
        EXPECT_EQ(read.summary.pictures, static_cast<uint32_t>(count));
        EXPECT_EQ(sink.pictures, count);
        EXPECT_EQ(read.version, "1.0");
        EXPECT_EQ(read.warnings, std::vector<std::string>{}) << count;
        EXPECT_FALSE(read.summary.damaged);
    }
}

} // namespace

// Files that begin with three zero bytes but are no documents break their
// chain at once; without a Works version word in the header they are told
// apart from damaged documents, which keep their header's word.
TEST(DocumentCheck, ABrokenChainWithoutAWorksVersionWordIsForeign) {
    Bytes dsStore = {0, 0, 0, 1, 'B', 'u', 'd', '1', 0, 0, 0x10, 0, 0, 0, 0x08, 0};
    dsStore.resize(2048, 0); // a Finder file's header block, then its tree
    dsStore.resize(6144, 0x5A);
    Bytes resourceFork = {0, 0, 1, 0, 0, 0, 0x01, 0x20, 0, 0, 0, 0x20, 0, 0, 0, 0x46};
    resourceFork.resize(400, 0x33);
    Bytes diskImage(8192, 0);
    diskImage.resize(9000, 0xE7);
    const auto cutAfterText = [](DocBuilder doc) {
        doc.Text("Kept").Raw({0x20, 0x00});
        return doc.bytes();
    };
    const struct {
        const char *name;
        Bytes bytes;
        bool damaged, foreign;
    } cases[] = {
        {"a Finder .DS_Store", dsStore, true, true},
        {"a resource fork", resourceFork, true, true},
        {"zeros, then other bytes", diskImage, true, true},
        {"a cut document without a version word", cutAfterText(DocBuilder()), true, true},
        {"a cut 2.0 document", cutAfterText(DocBuilder().Version(kVersionWorks2)), true, false},
        {"a cut 1.0 document", cutAfterText(DocBuilder::Works1()), true, false},
        {"a whole document without a version word", DocBuilder().Text("Whole").bytes(), false, false},
    };
    for (const auto &c : cases) {
        const mwhost::DocumentCheck check = CheckOf(c.bytes);
        EXPECT_EQ(!check.damage.empty(), c.damaged) << c.name;
        EXPECT_EQ(!check.foreign.empty(), c.foreign) << c.name << ": " << check.foreign;
    }
}
