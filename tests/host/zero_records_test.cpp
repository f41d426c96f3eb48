// Records of six zero bytes: the map keeps the first few thousand of them
// as lines and only counts the rest, so a header followed by gigabytes of
// zeros maps into little memory, while the chain, the counts and where the
// filter stands come out as with every record kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

#include "harness.h"
#include "mwmac_host/docmap.h"
#include "mwmac_host/engine.h"

using namespace mwdoc;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kKept = mwhost::DocumentMap::kKeptZeroLines;

// "Hello", `zeros` records of six zero bytes, then "World" when asked, then
// `tail` zero bytes (fewer than a header).
Bytes WithZeros(uint64_t zeros, bool world, size_t tail) {
    DocBuilder doc;
    doc.Text("Hello");
    doc.Raw(Bytes(static_cast<size_t>(zeros) * 6, 0));
    if (world) doc.Text("World");
    doc.Raw(Bytes(tail, 0));
    return doc.bytes();
}

TEST(ZeroRecords, PastTheKeptOnesTheyAreCountedNotKept) {
    const struct {
        uint64_t zeros;
        bool world;
        size_t tail;
    } cases[] = {
        {0, true, 0},         {100, true, 0},        {kKept - 1, true, 0}, {kKept, true, 0},
        {kKept + 1, true, 0}, {kKept + 1, false, 0}, {30000, true, 0},     {30000, false, 0},
        {30000, false, 3},    {30000, true, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.zeros) + " zero records" + (c.world ? " then World" : "") + ", " +
                     std::to_string(c.tail) + " bytes after");
        const Bytes bytes = WithZeros(c.zeros, c.world, c.tail);
        mwhost::MemorySource source(bytes.data(), bytes.size());
        for (bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "records kept" : "records not kept");
            const mwhost::DocumentMap map = mwhost::MapDocument(source, mwhost::MapOptions{keep, false});
            const uint64_t records = 1 + c.zeros + (c.world ? 1 : 0);
            EXPECT_EQ(map.recordCount, records);
            EXPECT_EQ(map.textRecords, records);
            EXPECT_EQ(map.lines.size(), 1 + std::min(c.zeros, kKept) + (c.world ? 1 : 0));
            EXPECT_EQ(map.zeroLinesUnkept, c.zeros > kKept ? c.zeros - kKept : 0);
            EXPECT_EQ(map.end, c.tail == 0 ? mwhost::ChainEnd::Clean : mwhost::ChainEnd::CutHeader);
            EXPECT_EQ(map.endOffset, bytes.size() - c.tail);
            ASSERT_FALSE(map.lines.empty());
            const mwhost::MapLine &last = map.lines.back();
            if (c.world) {
                EXPECT_EQ(last.record, records - 1);
                EXPECT_EQ(last.firstPiece, 5u);
                EXPECT_EQ(last.pieces, 5u);
                EXPECT_EQ(last.paragraph, 1u);
                EXPECT_EQ(map.last.offset, last.offset);
            } else {
                EXPECT_EQ(map.last.offset, bytes.size() - c.tail - 6);
                EXPECT_EQ(map.last.length, 0u);
            }
            if (keep) {
                ASSERT_EQ(map.records.size(), records);
                for (size_t i = 1; i < map.records.size(); ++i)
                    ASSERT_EQ(map.records[i].offset, map.records[i - 1].BodyEnd()) << "record " << i;
            }
        }
    }
}

// The padding looked for at the end (zeros after the last record) begins
// where the last record before it ends, counted or kept.
TEST(ZeroRecords, PaddingAfterCountedRecordsEndsTheChain) {
    for (uint64_t zeros : {uint64_t(20000), uint64_t(30001), uint64_t(50002)}) {
        SCOPED_TRACE(zeros);
        const Bytes bytes = WithZeros(zeros, false, 0);
        mwhost::MemorySource source(bytes.data(), bytes.size());
        mwhost::MapOptions options;
        options.padding = true;
        const mwhost::DocumentMap map = mwhost::MapDocument(source, options);
        EXPECT_EQ(map.end, mwhost::ChainEnd::Clean);
        EXPECT_GT(map.padding, 0u);
        EXPECT_LE(map.padding, 64u * 1024 + 5);
        EXPECT_EQ(map.endOffset + map.padding, bytes.size());
        EXPECT_EQ(map.endOffset, map.last.BodyEnd());
        EXPECT_EQ(map.lines.size(), 1 + kKept);
        EXPECT_EQ(map.recordCount, 1 + kKept + map.zeroLinesUnkept);
        EXPECT_EQ(map.firstRecord + 11 + 6 * (map.recordCount - 1), map.endOffset);
    }
}

// The engine reads such a document as the same text: the counted records
// yield nothing, and the lines kept still place the filter.
TEST(ZeroRecords, TheDocumentReadsTheSame) {
    auto summary = [](const Bytes &bytes) {
        mwhost::MemorySource source(bytes.data(), bytes.size());
        hosttest::LineSink sink;
        mwhost::ReadResult r = mwhost::ReadDocument(hosttest::Filter(), source, {}, sink);
        return std::make_pair(r.summary.paragraphs, r.summary.characters);
    };
    const auto plain = summary(WithZeros(0, true, 0));
    EXPECT_EQ(plain, std::make_pair(uint64_t(2), uint64_t(10)));
    for (uint64_t zeros : {uint64_t(10), kKept + 1, uint64_t(40000)}) EXPECT_EQ(summary(WithZeros(zeros, true, 0)), plain) << zeros;
}

// A real file: a document's header and one paragraph, then a gigabyte of
// zeros that the file system does not even store. The map holds a few
// thousand lines, and the process's peak memory grows by far less than
// the file.
TEST(ZeroRecords, AHeaderThenAGigabyteOfZerosMapsIntoLittleMemory) {
    const fs::path dir = fs::path(testing::TempDir()) / ("mwmac_zero_records." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "sparse.mwd";
    {
        const Bytes head = WithZeros(0, false, 0);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(head.data()),
                                                    static_cast<std::streamsize>(head.size()));
    }
    const uint64_t size = uint64_t(1) << 30;
    fs::resize_file(path, size);
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    {
        std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open(path.string(), nullptr);
        ASSERT_TRUE(source);
        mwhost::MapOptions options;
        options.padding = true;
        const mwhost::DocumentMap map = mwhost::MapDocument(*source, options);
        EXPECT_EQ(map.lines.size(), 1 + kKept);
        EXPECT_LE(map.lines.capacity() * sizeof(mwhost::MapLine), 2u << 20);
        // Every zero record before the padding's last 64 KB, the kept ones aside.
        EXPECT_EQ(map.recordCount, 1 + kKept + map.zeroLinesUnkept);
        EXPECT_GE(map.zeroLinesUnkept, (size - (64u << 10) - 43) / 6 - kKept);
        EXPECT_EQ(map.endOffset + map.padding, size);
        EXPECT_TRUE(map.Clean());
    }
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
#if !defined(__SANITIZE_ADDRESS__) // its shadow and quarantine say nothing of the map
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
#endif
    fs::remove_all(dir);
}

} // namespace
