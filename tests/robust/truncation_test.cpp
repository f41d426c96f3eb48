// Every fixture document cut at every offset: the filter reads what is
// there and nothing more. Whatever it reported before it read a byte at or
// past the cut is what the whole document gives there; what follows depends
// only on where the cut falls:
//   at a record boundary         the end of the document
//   inside a record header       OutFailure
//   inside a text body           nothing more for the missing bytes (a run
//                                cut short applies what the end of the data
//                                yields), then the record's paragraph break
//                                and the end of the document
//   inside a paragraph record    more paragraph calls, then the end
//   inside a setup record        then the end of the document
//   inside a skipped record      the end of the document
#include <gtest/gtest.h>

#include <iostream>

#include "docbuilder.h"
#include "fixtures.h"
#include "robust_support.h"
#include "session.h"

using namespace mwrobust;

namespace {

const std::string kEnd = "OutBreak 2 0";
const std::string kParagraphEnd = "OutBreak 1 0";

bool StartsWith(const std::string &line, const char *prefix) { return line.rfind(prefix, 0) == 0; }

bool IsCharFormatCall(const std::string &line) {
    return StartsWith(line, "OutProperty 8 ") || StartsWith(line, "OutHeight ") ||
           StartsWith(line, "OutFont ");
}

bool IsParaFormatCall(const std::string &line) {
    for (const char *p : {"OutProperty 12 ", "OutProperty 13 ", "OutProperty 21 ",
                          "OutProperty 23 ", "OutTabStop ", "OutSpacing "})
        if (StartsWith(line, p))
            return true;
    return false;
}

bool InSpan(const std::vector<Span> &spans, size_t cut) {
    for (const Span &s : spans)
        if (cut > s.begin && cut < s.end)
            return true;
    return false;
}

// What follows the common prefix in the trace of the document cut at `cut`.
// Returns an explanation when it does not match, else an empty string.
std::string CheckTail(const std::string &doc, const AnnotatedTrace &full, const Record &record,
                      size_t cut, const Log &tail, size_t common) {
    auto only = [&](const Log &expected) -> std::string {
        return tail == expected ? "" : "the calls after the cut differ from the expected ones";
    };
    if (cut == record.start)
        return only({kEnd});
    if (cut < record.bodyStart) {
        if (common != full.LinesBeforeReading(record.start))
            return "a cut header let the record report something";
        return only({"OutFailure 1"});
    }
    switch (record.kind) {
    case Kind::Text: {
        const size_t before = full.LinesBeforeReading(record.start);
        size_t chars = 0;
        for (size_t i = before; i < common; ++i)
            chars += StartsWith(full.lines[i], "OutChar ");
        if (chars != CharsBefore(doc, record, cut))
            return "the characters ahead of the cut are not all reported";
        Log breaks;
        if (record.flags & 0x20)
            breaks.push_back(kParagraphEnd);
        breaks.push_back(kEnd);
        if (!InSpan(record.runs, cut))
            return only(breaks);
        if (tail.size() < breaks.size() ||
            !std::equal(breaks.begin(), breaks.end(), tail.end() - static_cast<long>(breaks.size())))
            return "a text body cut inside a run does not end with its breaks";
        for (size_t i = 0; i + breaks.size() < tail.size(); ++i)
            if (!IsCharFormatCall(tail[i]))
                return "a run cut short made a call other than a format report: " + tail[i];
        return "";
    }
    case Kind::Paragraph:
        if (tail.empty() || tail.back() != kEnd)
            return "a cut paragraph record is not followed by the end of the document";
        for (size_t i = 0; i + 1 < tail.size(); ++i)
            if (!IsParaFormatCall(tail[i]))
                return "a cut paragraph record made a call of another kind: " + tail[i];
        return "";
    case Kind::Setup:
        if (tail.empty() || tail.back() != kEnd)
            return "a cut setup record is not followed by the end of the document";
        for (const std::string &line : tail)
            if (line == "OutFailure 1")
                return "a cut setup record reported a failure";
        if (tail.size() > 2 * (record.end - record.start) + 8)
            return "a cut setup record made too many calls";
        return "";
    case Kind::Other:
        return only({kEnd});
    }
    return "unknown record kind";
}

TEST(Truncation, EveryFixtureCutAtEveryOffset) {
    size_t cases = 0, overreached = 0;
    for (const mwfix::Fixture &fixture : mwfix::Documents()) {
        SCOPED_TRACE(fixture.name);
        const std::string &doc = fixture.bytes;
        const RecordMap map = MapRecords(doc);
        ASSERT_FALSE(map.records.empty());
        ASSERT_EQ(map.records.back().end, doc.size()) << "the fixture does not end on a record";
        const AnnotatedTrace full = Annotate(doc);
        // Reading byte by byte gives the trace of whole blocks.
        ASSERT_EQ(full.lines, mwtest::Trace(doc));

        for (size_t cut = 0; cut <= doc.size(); ++cut) {
            for (uint32_t maxRead : {0xFFFFFFFFu, 7u}) {
                ++cases;
                const Log got = mwtest::Trace(doc.substr(0, cut), maxRead);
                SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(doc.size()) +
                             ", reads of at most " + std::to_string(maxRead));
                if (cut == doc.size()) {
                    ASSERT_EQ(got, full.lines);
                    continue;
                }
                if (cut <= map.firstRecord) {
                    ASSERT_EQ(got, mwtest::StartAnnouncement() + Log{kEnd});
                    continue;
                }
                const size_t common = full.LinesBeforeReading(cut);
                const Log head = Head(full.lines, common);
                ASSERT_GE(got.size(), head.size());
                ASSERT_EQ(Head(got, common), head)
                    << "the cut changed what came before the filter reached it";
                const Record *record = map.At(cut);
                ASSERT_NE(record, nullptr);
                const Log tail(got.begin() + static_cast<long>(common), got.end());
                if (const Record *over = map.Overreaching(cut)) {
                    // The cut lies where an earlier record's text runs on:
                    // that record reads what the end of the data yields.
                    ++overreached;
                    ASSERT_FALSE(tail.empty());
                    EXPECT_TRUE(tail.back() == kEnd || tail.back() == "OutFailure 1")
                        << ::testing::PrintToString(tail);
                    EXPECT_LE(tail.size(), 2 * (over->reach - over->start) + 8);
                    continue;
                }
                const std::string problem = CheckTail(doc, full, *record, cut, tail, common);
                ASSERT_EQ(problem, "") << "record at " << record->start << "; calls after the cut:\n"
                                       << ::testing::PrintToString(tail);
            }
        }
    }
    std::cout << "[ truncation ] " << cases << " cut documents read (" << overreached
              << " cut where an earlier setup text runs on)\n";
}

// The walk of the record layout itself, on a document whose extents are
// known byte by byte: a sweep built on a wrong map would check nothing.
TEST(Truncation, RecordMapFollowsTheLayout) {
    mwdoc::DocBuilder doc;
    mwdoc::ParaBody para;
    para.tabs = {{mwdoc::kTabLeft, 10}};
    doc.Text(mwdoc::TextBody().Chars("a").Run(1, 2, 3).Item().Chars("b"));
    doc.Paragraph(para);
    doc.Record(mwdoc::kOther, mwdoc::Bytes(3, 0));
    const RecordMap map = MapRecords(doc.str());
    ASSERT_EQ(map.firstRecord, 32u);
    ASSERT_EQ(map.records.size(), 3u);
    EXPECT_EQ(map.records[0].end, 32u + 6 + 76);
    ASSERT_EQ(map.records[0].runs.size(), 1u);
    EXPECT_EQ(map.records[0].runs[0].begin, 32u + 6 + 1);
    ASSERT_EQ(map.records[0].items.size(), 1u);
    EXPECT_EQ(map.records[1].end, map.records[0].end + 6 + 18);
    EXPECT_EQ(map.records[1].kind, Kind::Paragraph);
    EXPECT_EQ(map.records[2].end, doc.size());
    EXPECT_EQ(CharsBefore(doc.str(), map.records[0], map.records[0].end), 2u);
}

} // namespace
