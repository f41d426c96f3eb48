// A file source maps its file: every read gives the file's bytes, a big
// file's pages behind the reader are given back, and a file cut while it
// is mapped reads as ending early instead of ending the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "mwmac_host/source.h"

namespace fs = std::filesystem;

namespace {

class ScratchDir {
public:
    ScratchDir() : path_(fs::path(testing::TempDir()) / ("mwmac_mapped." + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

// Bytes that differ from one offset to the next, so a read from the wrong
// place shows.
std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t x = 2463534242u;
    for (uint8_t &b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

void Write(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Read(mwhost::ByteSource &source, uint64_t offset, size_t count) {
    std::vector<uint8_t> out(count);
    const int64_t got = source.ReadAt(offset, out.data(), count);
    out.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return out;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t> &bytes, uint64_t offset, size_t count) {
    if (offset >= bytes.size()) return {};
    const size_t n = std::min<size_t>(count, bytes.size() - offset);
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + n));
}

TEST(MappedSource, EveryReadGivesTheFilesBytes) {
    ScratchDir dir;
    const struct {
        size_t size;
        uint64_t offset;
        size_t count;
    } cases[] = {
        {1, 0, 1},          {1, 0, 100},         {1, 1, 10},
        {4095, 4000, 200},  {4096, 4095, 2},     {4097, 4096, 1},
        {200000, 0, 2048},  {200000, 65530, 20}, {200000, 131072, 70000},
        {200000, 199999, 5}, {200000, 200000, 5}, {200000, 300000, 5},
        {262144, 262140, 10}, {262145, 262144, 1}, {300000, 0, 2048},
        {300000, 262100, 100}, {300000, 299999, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.count) + " at " + std::to_string(c.offset));
        const std::vector<uint8_t> bytes = Pattern(c.size);
        const fs::path path = dir / "doc.bin";
        Write(path, bytes);
        std::string error;
        std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open(path.string(), &error);
        ASSERT_TRUE(source) << error;
        // Small files are read whole, bigger ones mapped.
        const bool small = c.size <= mwhost::FileSource::kReadWholeUpTo;
        EXPECT_EQ(source->ReadWhole(), small);
        EXPECT_EQ(source->Mapped(), !small);
        EXPECT_EQ(source->Size(), c.size);
        EXPECT_EQ(Read(*source, c.offset, c.count), Slice(bytes, c.offset, c.count));
        EXPECT_FALSE(source->SizeChanged());
        // The same over a descriptor the source takes over.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        mwhost::FileSource byFd(fd, c.size);
        EXPECT_EQ(byFd.ReadWhole(), small);
        EXPECT_EQ(Read(byFd, c.offset, c.count), Slice(bytes, c.offset, c.count));
        EXPECT_FALSE(byFd.SizeChanged());
    }
}

TEST(MappedSource, AnEmptyFileReadsNothing) {
    ScratchDir dir;
    Write(dir / "empty.bin", {});
    std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open((dir / "empty.bin").string(), nullptr);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->Mapped());
    EXPECT_FALSE(source->ReadWhole());
    EXPECT_EQ(source->Size(), 0u);
    uint8_t b = 0;
    EXPECT_EQ(source->ReadAt(0, &b, 1), 0);
}

// Read forward as the filter does (2048 bytes at a time), the pages more
// than a step behind are given back; a reader going back reads the right
// bytes again, and a second pass gives its pages back too.
TEST(MappedSource, ABigFilesPagesBehindTheReaderAreGivenBack) {
    ScratchDir dir;
    const size_t size = 24u << 20;
    const std::vector<uint8_t> bytes = Pattern(size);
    Write(dir / "big.bin", bytes);
    std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open((dir / "big.bin").string(), nullptr);
    ASSERT_TRUE(source && source->Mapped());
    const uint64_t behind = mwhost::FileSource::kReleaseStep + mwhost::FileSource::kKeepBehind + 4096;
    std::vector<uint8_t> block(2048);
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        for (uint64_t at = 0; at < size; at += block.size()) {
            ASSERT_EQ(source->ReadAt(at, block.data(), block.size()), 2048);
            ASSERT_EQ(std::memcmp(block.data(), bytes.data() + at, block.size()), 0) << "at " << at;
        }
        EXPECT_GE(source->Released(), uint64_t(pass) * (size - behind));
        EXPECT_LE(source->Released(), uint64_t(pass) * size);
        EXPECT_EQ(Read(*source, 12345, 100), Slice(bytes, 12345, 100));
    }
}

// Cut by someone else after it was mapped: reads past the cut give
// nothing, reads before it the bytes, and the source says its size changed.
TEST(MappedSource, AFileCutWhileMappedEndsWhereItWasCut) {
    ScratchDir dir;
    const size_t size = 300000;
    const std::vector<uint8_t> bytes = Pattern(size);
    const struct {
        uint64_t cut;
        uint64_t readAt;  // past the cut's page
    } cases[] = {{0, 0}, {0, 250000}, {4096, 8192}, {5000, 8192}, {70000, 73728}, {70000, 299000}, {299999, 299999}};
    for (const auto &c : cases) {
        SCOPED_TRACE("cut to " + std::to_string(c.cut) + ", read at " + std::to_string(c.readAt));
        const fs::path path = dir / "cut.bin";
        Write(path, bytes);
        std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open(path.string(), nullptr);
        ASSERT_TRUE(source && source->Mapped());
        fs::resize_file(path, c.cut);
        const uint64_t pageSize = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        const uint64_t keptEnd = (c.cut + pageSize - 1) / pageSize * pageSize; // the last page still there
        if (c.readAt >= keptEnd) {
            EXPECT_TRUE(Read(*source, c.readAt, 2048).empty());
        }
        // A read across the cut stops at the end of the last page still
        // there: the file's bytes up to the cut, zeros after it.
        const std::vector<uint8_t> across = Read(*source, 0, size);
        EXPECT_EQ(across.size(), std::min<uint64_t>(keptEnd, size));
        const size_t kept = static_cast<size_t>(std::min<uint64_t>(c.cut, across.size()));
        EXPECT_EQ(std::vector<uint8_t>(across.begin(), across.begin() + static_cast<long>(kept)), Slice(bytes, 0, kept));
        EXPECT_EQ(std::count(across.begin() + static_cast<long>(kept), across.end(), 0),
                  static_cast<long>(across.size() - kept));
        if (c.cut >= 4096) {
            EXPECT_EQ(Read(*source, 100, 1000), Slice(bytes, 100, 1000));
        }
        EXPECT_TRUE(source->SizeChanged());
    }
}

// A small file is read whole when it is opened: cut after that, it reads
// as it was, the whole of it, so nothing read of it changed.
TEST(MappedSource, ASmallFileCutAfterItWasReadKeepsItsBytes) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes = Pattern(5000);
    for (uint64_t cut : {uint64_t(0), uint64_t(1000), uint64_t(4999)}) {
        SCOPED_TRACE(cut);
        const fs::path path = dir / "small.bin";
        Write(path, bytes);
        std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open(path.string(), nullptr);
        ASSERT_TRUE(source && source->ReadWhole());
        fs::resize_file(path, cut);
        EXPECT_EQ(Read(*source, 0, 5000), bytes);
        EXPECT_FALSE(source->SizeChanged());
    }
}

// A small file measured earlier (its size from an fstat made before) is
// read in one go with a byte more than that size: grown or cut since, the
// source says its size changed, and reads give what the file held then,
// up to the size measured.
TEST(MappedSource, ASmallFileThatChangedSinceItWasMeasuredSaysSo) {
    ScratchDir dir;
    const std::vector<uint8_t> bytes = Pattern(5000);
    const struct {
        uint64_t measured;
        bool changed;
    } cases[] = {{5000, false}, {4999, true}, {1, true}, {5001, true}, {9000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("measured " + std::to_string(c.measured));
        const fs::path path = dir / "measured.bin";
        Write(path, bytes);
        std::FILE *file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        mwhost::FileSource source(file, c.measured);
        ASSERT_TRUE(source.ReadWhole());
        EXPECT_EQ(source.SizeChanged(), c.changed);
        EXPECT_EQ(Read(source, 0, 10000), Slice(bytes, 0, static_cast<size_t>(c.measured)));
    }
}

// The handler takes only faults of the copy out of a source: a program's
// own read off a cut mapping still ends it with SIGBUS.
TEST(MappedSourceDeathTest, OtherBusErrorsStillEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchDir dir;
    const fs::path path = dir / "other.bin";
    Write(path, Pattern(300000));
    // A mapped source first, so that the handler is in place.
    std::unique_ptr<mwhost::FileSource> source = mwhost::FileSource::Open(path.string(), nullptr);
    ASSERT_TRUE(source && source->Mapped());
    // (Under AddressSanitizer, the handler before ours is its own: it
    // reports the fault and exits with 1.)
#if defined(__SANITIZE_ADDRESS__)
    const auto ended = testing::ExitedWithCode(1);
    const char *says = "BUS";
#else
    const auto ended = testing::KilledBySignal(SIGBUS);
    const char *says = "";
#endif
    EXPECT_EXIT(
        {
            int fd = ::open(path.c_str(), O_RDWR);
            auto *p = static_cast<volatile uint8_t *>(::mmap(nullptr, 3 * 4096, PROT_READ, MAP_SHARED, fd, 0));
            if (::ftruncate(fd, 0) != 0) std::_Exit(13);
            std::_Exit(p[2 * 4096] == 0 ? 11 : 12);
        },
        ended, says);
}

} // namespace
