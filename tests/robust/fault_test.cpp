// Host files that fail: the Nth read, seek or tell fails, once or from then
// on, for N = 0, 1, 2, ... until a run passes in which the fault never came.
// Every run ends in one VwStreamRead with -1 and a bounded number of calls,
// and everything reported before the failing call is what the document
// gives there. Beyond that the stream rules say:
//   - a failed tell only makes the stream seek before it reads: the output
//     does not change;
//   - a seek that fails once is made again by the next fill: the output
//     does not change;
//   - a read that fails from some call on is the end of the data at the
//     offset of that read: the output is that of the document cut there;
//   - a read that fails once where a record header begins ends the
//     document there.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <set>

#include "fixtures.h"
#include "robust_support.h"
#include "session.h"

using namespace mwrobust;
using mwtest::Fault;
using mwtest::Op;
using mwtest::Session;

namespace {

constexpr uint32_t kMaxReads[] = {0xFFFFFFFFu, 7, 1};

struct Read {
    size_t index; // among the reads, from 0
    unsigned long position, delivered;
    bool failed;
};

std::vector<Read> Reads(const std::vector<std::string> &log) {
    std::vector<Read> reads;
    for (const std::string &entry : log) {
        unsigned long position = 0, count = 0, delivered = 0;
        if (entry.rfind("read ", 0) != 0)
            continue;
        const bool failed = entry.find(" fail") != std::string::npos;
        std::sscanf(entry.c_str(), "read %lu %lu -> %lu", &position, &count, &delivered);
        reads.push_back({reads.size(), position, failed ? 0 : delivered, failed});
    }
    return reads;
}

struct FaultRun {
    Log log;
    std::vector<std::string> fileLog;
    long long calls[3];
    int reads; // VwStreamRead calls until -1 (at most 4)
};

FaultRun ReadWith(const std::string &doc, uint32_t maxRead, Fault fault, uint32_t start = 0) {
    Session s(doc, maxRead);
    s.file.position = start; // where the host left its file
    s.file.logging = true;
    s.file.fault = fault;
    s.Open();
    FaultRun run;
    run.reads = s.ReadAll(4);
    run.log = s.log();
    run.fileLog = s.file.log;
    for (int i = 0; i < 3; ++i)
        run.calls[i] = s.file.calls[i];
    return run;
}

// Runs the document with the fault at N = 0, 1, 2, ... until it no longer
// comes; `check` sees every run in which it came.
template <typename Check>
size_t Sweep(const mwfix::Fixture &fixture, uint32_t maxRead, Op op, bool sticky, Check check,
             uint32_t start = 0) {
    const std::string &doc = fixture.bytes;
    const AnnotatedTrace clean = Annotate(doc, maxRead);
    const size_t lineBound = 6 * doc.size() + 64;
    // Every byte asked for after the end of the data runs a whole fill again
    // (tell, perhaps seek, read), and a record body that the end of the data
    // cuts is still counted out to its length: at most one such body, of up
    // to 65534 bytes, before the next header ends the document.
    const long long callBound = 8 * static_cast<long long>(doc.size()) + 3 * 65536 + 64;
    size_t cases = 0;
    for (long long n = 0;; ++n) {
        SCOPED_TRACE(fixture.name + ", reads of at most " + std::to_string(maxRead) + ", " +
                     (op == Op::Read ? "read" : op == Op::Seek ? "seek" : "tell") + " " +
                     std::to_string(n) + (sticky ? " and all after it fail" : " fails once") +
                     ", file left at " + std::to_string(start));
        const FaultRun run = ReadWith(doc, maxRead, Fault{op, n, sticky}, start);
        EXPECT_EQ(run.reads, 1) << "the document did not end with -1 in one call";
        EXPECT_LE(run.log.size(), lineBound);
        EXPECT_LE(run.calls[0] + run.calls[1] + run.calls[2], callBound);
        if (run.calls[static_cast<int>(op)] <= n) {
            EXPECT_EQ(run.log, clean.lines) << "no fault came, yet the output changed";
            break;
        }
        ++cases;
        const size_t before = clean.LinesBeforeCall(static_cast<int>(op), n);
        EXPECT_EQ(Head(run.log, before), Head(clean.lines, before))
            << "the output changed before the failing call";
        check(run, n, clean);
        if (::testing::Test::HasFailure())
            break;
    }
    return cases;
}

TEST(HostFaults, FailedTellsChangeNothing) {
    size_t cases = 0;
    // A host that left its file elsewhere: the first fill must seek to 0
    // even when the tell fails.
    for (const mwfix::Fixture &fixture : mwfix::Documents())
        for (uint32_t maxRead : kMaxReads)
            for (bool sticky : {false, true})
                for (uint32_t start : {0u, 9u})
                    cases += Sweep(
                        fixture, maxRead, Op::Tell, sticky,
                        [](const FaultRun &run, long long, const AnnotatedTrace &clean) {
                            EXPECT_EQ(run.log, clean.lines);
                        },
                        start);
    std::cout << "[ faults ] " << cases << " runs with a failing tell\n";
    EXPECT_GT(cases, 0u);
}

TEST(HostFaults, FailedSeeks) {
    size_t cases = 0;
    for (const mwfix::Fixture &fixture : mwfix::Documents())
        for (uint32_t maxRead : kMaxReads)
            for (bool sticky : {false, true})
                cases += Sweep(fixture, maxRead, Op::Seek, sticky,
                               [sticky](const FaultRun &run, long long, const AnnotatedTrace &clean) {
                                   // From then on every seek fails: the
                                   // file stays where it was, and what the
                                   // filter reads is only bounded.
                                   if (!sticky) {
                                       EXPECT_EQ(run.log, clean.lines);
                                   }
                               });
    std::cout << "[ faults ] " << cases << " runs with a failing seek\n";
    EXPECT_GT(cases, 0u);
}

TEST(HostFaults, FailedReadsCountAsTheEndOfTheData) {
    size_t cases = 0, asCut = 0;
    for (const mwfix::Fixture &fixture : mwfix::Documents()) {
        const std::string &doc = fixture.bytes;
        const RecordMap map = MapRecords(doc);
        std::set<size_t> starts;
        for (const Record &r : map.records)
            starts.insert(r.start);
        for (uint32_t maxRead : kMaxReads)
            for (bool sticky : {false, true}) {
                auto check = [&](const FaultRun &run, long long n, const AnnotatedTrace &) {
                    const std::vector<Read> reads = Reads(run.fileLog);
                    ASSERT_GT(reads.size(), static_cast<size_t>(n));
                    const Read &failed = reads[static_cast<size_t>(n)];
                    ASSERT_TRUE(failed.failed);
                    const size_t at = failed.position;
                    // The document cut where the failing read began gives
                    // the same host calls up to there, provided no read
                    // before it delivered bytes past it (and, for a fault
                    // that stays, none after it goes back before it).
                    for (size_t i = 0; i < static_cast<size_t>(n); ++i)
                        if (reads[i].position + reads[i].delivered > at)
                            return;
                    if (!sticky) {
                        // A header's flags that cannot be read end the
                        // document; the next read would have found data.
                        if (at >= map.firstRecord && starts.count(at) && !map.Overreaching(at)) {
                            ++asCut;
                            EXPECT_EQ(run.log, mwtest::Trace(doc.substr(0, at), maxRead));
                        }
                        return;
                    }
                    const FaultRun cut = ReadWith(doc.substr(0, at), maxRead, Fault{});
                    for (const Read &r : Reads(cut.fileLog))
                        if (r.index >= static_cast<size_t>(n) && r.position < at)
                            return;
                    ++asCut;
                    EXPECT_EQ(run.log, cut.log) << "failing reads from offset " << at
                                                << " are not the end of the data there";
                    EXPECT_EQ(run.reads, cut.reads);
                };
                cases += Sweep(fixture, maxRead, Op::Read, sticky, check);
            }
    }
    std::cout << "[ faults ] " << cases << " runs with a failing read, " << asCut
              << " of them compared with the document cut at that read\n";
    EXPECT_GT(asCut, cases / 4);
}

} // namespace
