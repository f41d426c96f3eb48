// Every writer's output stays in proportion to its input: at most a small
// multiple of the document's bytes plus a small constant per paragraph
// (the bounds each writer states), also for a document made to blow it up:
// one paragraph record with every tab stop a record can hold, followed by
// a thousand empty paragraphs that keep those stops, or that each move the
// indent while keeping them. A zip package (DOCX, ODT) is measured by the
// sum of its parts, as a reader unpacks it.
#include <sstream>

#include <gtest/gtest.h>

#include "package_reader.h"
#include "writer_harness.h"
#include "writer.h"

namespace {

struct Bound {
    const char *writer;
    uint64_t perByte, perParagraph, fixed;
};

class OutputBound : public testing::TestWithParam<std::tuple<Bound, bool>> {};

TEST_P(OutputBound, ManyStops) {
    const auto &[bound, indents] = GetParam();
    constexpr int kParagraphs = 1000;
    const std::vector<uint8_t> doc = mwtest::ManyStops(kParagraphs, indents);
    std::ostringstream out;
    auto writer = mwcli::FindWriter(bound.writer)->make(out, {});
    mwtest::Read(doc, *writer);
    const uint64_t limit =
        bound.perByte * doc.size() + bound.perParagraph * (kParagraphs + 1) + bound.fixed;
    const uint64_t size = mwtest::IsZip(out.str()) ? mwtest::UnpackedSize(out.str()) : out.str().size();
    EXPECT_LE(size, limit) << bound.writer << ": " << size << " bytes for " << doc.size() << " input bytes";
    // Not empty: every empty paragraph is there.
    EXPECT_GE(out.str().size(), static_cast<size_t>(kParagraphs)) << bound.writer;
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OutputBound,
    testing::Combine(testing::Values(Bound{"html", 80, 300, 16384}, Bound{"rtf", 12, 80, 16384},
                                     Bound{"json", 30, 250, 4096}, Bound{"text", 3, 1, 0},
                                     Bound{"trace", 25, 400, 4096},
                                     Bound{"docx", 30, 100, 16384}, Bound{"odt", 30, 60, 16384}),
                     testing::Bool()),
    [](const auto &test) {
        return std::string(std::get<0>(test.param).writer) +
               (std::get<1>(test.param) ? "_MovingIndents" : "_SameFormat");
    });

} // namespace
