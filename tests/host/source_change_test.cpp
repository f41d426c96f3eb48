// Sources that do not keep their word: fewer bytes than they announce, or
// a file cut or grown by someone else while the engine reads it. Either
// makes the document damaged, with a warning that says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "docbuilder.h"
#include "harness.h"
#include "mwmac_host/engine.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kChangedWarning = "the file changed or was cut while being read";

// Many paragraphs: far more than one 64 KiB block of the file cache, and
// more than a file source reads whole (it maps a file this big, so the
// file can change between two of the engine's reads).
constexpr size_t kParagraphs = 9000;
mwdoc::Bytes LongDocument() {
    mwdoc::DocBuilder doc;
    for (size_t i = 0; i < kParagraphs; ++i) doc.Text("Paragraph " + std::to_string(i) + " of a long letter.");
    return doc.bytes();
}

// Announces the whole document's size but hands out only its first
// `delivered` bytes; reads may come in pieces of at most `piece` bytes.
class ShortSource final : public mwhost::ByteSource {
public:
    ShortSource(const mwdoc::Bytes &bytes, uint64_t delivered, size_t piece)
        : bytes_(bytes), delivered_(delivered), piece_(piece) {}
    uint64_t Size() const override { return bytes_.size(); }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        if (offset >= delivered_) return 0;
        size_t n = static_cast<size_t>(std::min<uint64_t>({count, delivered_ - offset, piece_}));
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    const mwdoc::Bytes &bytes_;
    uint64_t delivered_;
    size_t piece_;
};

struct Outcome {
    mwhost::ReadResult result;
    std::vector<std::string> lines;
    bool warned = false; // the changed-or-cut warning was told to the sink
};

Outcome Read(mwhost::ByteSource &source) {
    hosttest::LineSink sink;
    Outcome o;
    o.result = mwhost::ReadDocument(hosttest::Filter(), source, {}, sink);
    o.lines = sink.lines;
    for (const std::string &w : o.result.warnings)
        if (w.find("changed") != std::string::npos) o.warned = true;
    return o;
}

size_t Paragraphs(const Outcome &o) { return o.result.summary.paragraphs; }

TEST(SourceChange, ASourceDeliveringLessThanItAnnouncedGivesADamagedDocument) {
    const mwdoc::Bytes doc = LongDocument();
    mwhost::MemorySource whole(doc.data(), doc.size());
    const size_t all = Paragraphs(Read(whole));
    ASSERT_EQ(all, kParagraphs);
    const struct {
        unsigned percent;
        size_t piece;
    } cases[] = {{100, SIZE_MAX}, {100, 7}, {50, SIZE_MAX}, {50, 3}, {10, SIZE_MAX}, {10, 1000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + " %, pieces of " + std::to_string(c.piece));
        ShortSource source(doc, doc.size() * c.percent / 100, c.piece);
        Outcome o = Read(source);
        const bool cut = c.percent < 100;
        EXPECT_EQ(o.result.summary.damaged, cut);
        EXPECT_EQ(o.warned, cut);
        EXPECT_TRUE(o.result.error.empty()) << o.result.error;
        if (cut) {
            EXPECT_LT(Paragraphs(o), all);
            const std::string expected = std::string(kChangedWarning) + ": it ended after " +
                                         std::to_string(doc.size() * c.percent / 100) + " of " +
                                         std::to_string(doc.size()) + " bytes";
            EXPECT_NE(std::find(o.result.warnings.begin(), o.result.warnings.end(), expected),
                      o.result.warnings.end());
            EXPECT_NE(std::find(o.lines.begin(), o.lines.end(), "warning " + expected), o.lines.end());
            EXPECT_EQ(o.lines.back(), "end paragraphs=" + std::to_string(Paragraphs(o)) + " damaged");
        } else {
            EXPECT_EQ(Paragraphs(o), all);
            EXPECT_TRUE(o.result.warnings.empty());
        }
    }
}

// A real file, measured when it is opened, that a test host changes
// between two reads of the engine: cut to a tenth, cut to nothing, grown.
class ChangingFile final : public mwhost::ByteSource {
public:
    ChangingFile(const fs::path &path, std::function<void()> change)
        : file_(mwhost::FileSource::Open(path.string(), nullptr)), change_(std::move(change)) {}
    uint64_t Size() const override { return file_->Size(); }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        // Once the engine is past the first block, the file changes.
        if (offset > 70000 && change_) {
            change_();
            change_ = nullptr;
        }
        return file_->ReadAt(offset, buffer, count);
    }
    bool SizeChanged() override { return file_->SizeChanged(); }

private:
    std::unique_ptr<mwhost::FileSource> file_;
    std::function<void()> change_;
};

TEST(SourceChange, AFileChangedBetweenReadsGivesADamagedDocument) {
    const mwdoc::Bytes doc = LongDocument();
    const fs::path dir = fs::path(testing::TempDir()) / ("mwmac_source_change." + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "letter.mwd";
    const struct {
        const char *what;
        std::function<void()> change;
        bool damaged;
    } cases[] = {
        {"left alone", [] {}, false},
        {"cut to a tenth", [&] { fs::resize_file(path, doc.size() / 10); }, true},
        {"cut to 80000 bytes", [&] { fs::resize_file(path, 80000); }, true},
        {"cut to nothing", [&] { fs::resize_file(path, 0); }, true},
        {"grown by a record", [&] {
             std::ofstream(path, std::ios::binary | std::ios::app) << std::string(6, '\0');
         }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(doc.data()), static_cast<std::streamsize>(doc.size()));
        ChangingFile source(path, c.change);
        ASSERT_EQ(source.Size(), doc.size());
        ASSERT_GT(source.Size(), mwhost::FileSource::kReadWholeUpTo);
        Outcome o = Read(source);
        EXPECT_EQ(o.result.summary.damaged, c.damaged);
        EXPECT_EQ(o.warned, c.damaged);
        if (c.damaged) {
            EXPECT_EQ(o.lines.back(), "end paragraphs=" + std::to_string(Paragraphs(o)) + " damaged");
        } else {
            EXPECT_EQ(Paragraphs(o), kParagraphs);
        }
    }
    fs::remove_all(dir);
}

} // namespace
