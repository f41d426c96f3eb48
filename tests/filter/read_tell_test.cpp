// Where the stream stands during each output call. A host that calls
// VwStreamTell from inside a call learns how far the filter has read when it
// made the call: the byte after a character, a tab or a 255 unit, after a
// run, after a tab entry; at a paragraph end the next record header; after a
// setup record's header text its footer field. The tests record every call
// of whole documents together with the position told inside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "read_helpers.h"

using namespace mwread;
using mwdoc::DocBuilder;
using mwdoc::ParaBody;
using mwdoc::SetupBody;
using mwdoc::TextBody;

namespace {

std::string At(const std::string &line, uint32_t position) {
    return line + " @" + std::to_string(position);
}

// The expected calls, each with its position.
struct Told {
    Log lines;
    void Add(const std::string &line, uint32_t position) { lines.push_back(At(line, position)); }
    void Add(const Log &calls, uint32_t position) {
        for (const std::string &line : calls)
            Add(line, position);
    }
    // The characters of `text`, the first standing at offset `first`.
    void Text(const std::string &text, uint32_t first) {
        for (const std::string &line : Chars(text))
            Add(line, ++first);
    }
};

// Opens the document, declares the section and reads to the end, stopping
// at every paragraph end. Each call is logged with the position VwStreamTell
// reports from inside it; `reserved` gets the SaveBlock's reserved word as
// VwGetData gives it during each OutBreak.
Log TellTrace(const std::string &bytes, uint32_t maxRead, std::vector<uint32_t> *reserved = nullptr) {
    mwtest::Session s(bytes, maxRead);
    Log told;
    s.recorder.sink = [&](std::string &&line) {
        uint32_t position = 0xFFFFFFFFu;
        EXPECT_EQ(VwStreamTell(s.stream, &position), MWMAC_OK);
        told.push_back(At(line, position));
    };
    s.recorder.onBreak = [&](uint32_t kind, size_t) -> int32_t {
        if (reserved)
            reserved->push_back(BlockOf(s).reserved);
        return kind == MWMAC_BREAK_PARAGRAPH ? 1 : 0;
    };
    s.Open();
    s.Section();
    for (int i = 0; i < 100 && s.Read() != MWMAC_END; ++i) {
    }
    return told;
}

TEST(ReadTell, EveryCallSeesHowFarTheFilterHasRead) {
    DocBuilder doc;
    const uint32_t text = static_cast<uint32_t>(doc.size()) + 6;
    doc.Text(TextBody().Chars("AB").Tab().Run(20, 12, mwdoc::kBold).Special255().Item().Chars("C"),
             true, 0x02);
    const uint32_t para = static_cast<uint32_t>(doc.size()) + 6;
    ParaBody p;
    p.alignment = 'C';
    p.spacingCode = 2;
    p.leftIndent = 36;
    p.tabs = {{mwdoc::kTabLeft, 72}, {mwdoc::kTabDecimal, 144}};
    doc.Paragraph(p);
    const uint32_t setup = static_cast<uint32_t>(doc.size()) + 6;
    SetupBody u;
    u.header = "H&B";
    u.footer = "F";
    doc.Setup(u);
    const uint32_t last = static_cast<uint32_t>(doc.size()) + 6;
    doc.Text("E");
    const auto end = static_cast<uint32_t>(doc.size());

    Told expected;
    // The section reads nothing: the stream stands where the open left it,
    // on the first record header.
    expected.Add("OutSectionStart 0 0 0", 32);
    expected.Add("OutFontTableBegin", 32);
    const Log section = [] {
        mwtest::Session s(DocBuilder().str());
        s.Section();
        return s.log();
    }();
    ASSERT_EQ(section.size(), 20u);
    for (size_t i = 2; i < section.size(); ++i)
        expected.Add(section[i], 32);

    // First read: the announcement where the read begins, the page break
    // once the record header is read, then the body unit by unit.
    expected.Add(mwtest::StartAnnouncement(), 32);
    expected.Add("OutSpecial 4", text);
    expected.Text("AB", text);
    expected.Add("OutSpecial 1", text + 3);
    expected.Add(Lines({Attr(2, 1), Font(20)}), text + 3 + 6); // after the run's six bytes
    expected.Add("OutSpecial 255", text + 10);
    expected.Text("C", text + 10 + 68); // past the item's 68 bytes
    expected.Add(kBreak, para - 6);     // the next record header

    // Second read: the paragraph record's calls after the bytes they come
    // from, its changes after the last tab entry; then the setup record.
    expected.Add(Announce(0, 0, 0, 240, {Attr(2, 1)}, 20), para - 6);
    expected.Add(kTabsBegin, para + 16);
    expected.Add(Tab(1, 0, 1440), para + 18);
    expected.Add(Tab(4, '.', 2880), para + 20);
    expected.Add(Lines({kTabsEnd, Spacing(360), Align(3), Indents(720, 0, 0)}), para + 20);
    expected.Add(kSetupIndents, setup + 126); // after the right margin
    expected.Text("H", setup + 131);          // the header text follows its length byte
    expected.Add(Attr(2, 1), setup + 134);    // after the code's two bytes
    expected.Add(kBreak, setup + 230);        // at the footer field

    // Third read: on from the footer field; the stop after the footer text
    // stands at the next record header.
    expected.Add(Announce(720, 0, 0, 360, {Attr(2, 1)}, 20), setup + 230);
    expected.Text("F", setup + 231);
    expected.Add(kBreak, last - 6);

    expected.Add(Announce(720, 0, 0, 360, {Attr(2, 1)}, 20), last - 6);
    expected.Text("E", last);
    expected.Add(kBreak, end);

    // The end of the data: the header byte asked for counts as read.
    expected.Add(Announce(720, 0, 0, 360, {Attr(2, 1)}, 20), end);
    expected.Add(kEnd, end + 1);

    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        std::vector<uint32_t> reserved;
        EXPECT_EQ(TellTrace(doc.str(), maxRead, &reserved), expected.lines);
        // Only the stop after the header text leaves a mark in the reserved
        // word, so that a point saved there resumes with the footer.
        ASSERT_EQ(reserved.size(), 5u);
        EXPECT_EQ(reserved[0], 0u);
        EXPECT_NE(reserved[1], 0u);
        EXPECT_EQ(reserved[2], 0u);
        EXPECT_EQ(reserved[3], 0u);
        EXPECT_EQ(reserved[4], 0u);
    }
}

// The characters of a body go out in stretches straight from the stream's
// buffer; each OutChar still sees the position of the byte after its own,
// also across the block boundary at 2048 and on hosts with short reads.
TEST(ReadTell, InsideOutCharThePositionIsThatOfTheNextByte) {
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body.push_back(static_cast<char>(32 + i % 95));
    DocBuilder doc;
    const uint32_t first = static_cast<uint32_t>(doc.size()) + 6;
    doc.Text(TextBody().Chars(body.substr(0, 1500)).Tab().Chars(body.substr(1500)));
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        Log told = TellTrace(doc.str(), maxRead);
        Told expected;
        expected.Text(body.substr(0, 1500), first);
        expected.Add("OutSpecial 1", first + 1501);
        expected.Text(body.substr(1500), first + 1501);
        // Only the body's calls: between the first read's announcement and
        // its paragraph end.
        ASSERT_GT(told.size(), 24u + 3001u);
        EXPECT_EQ(Log(told.begin() + 24, told.begin() + 24 + 3001), expected.lines);
    }
}

} // namespace
