// Every writer's output stays in proportion to its input: at most a small
// multiple of the document's bytes plus a small constant per paragraph
// (the bounds each writer states), also for a document made to blow it up:
// one paragraph record with every tab stop a record can hold, followed by
// a thousand empty paragraphs that keep those stops, or that each move the
// indent while keeping them. A zip package (DOCX, ODT) is measured by the
// sum of its parts, as a reader unpacks it.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "docbuilder.h"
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

// Documents whose last record announces a long body the file does not
// hold: its reader goes on past the end, where a paragraph record's tab
// entries become tab stops from nothing.
struct CutDocument {
    std::string what;
    std::vector<uint8_t> bytes;
};

std::vector<CutDocument> CutDocuments() {
    using namespace mwdoc;
    std::vector<CutDocument> docs;
    for (uint16_t length : {uint16_t(0x7FEE), uint16_t(0x7FFF), uint16_t(0x4000)}) {
        DocBuilder doc;
        doc.Header(0x80, 0, 0, 0, length).Raw(Bytes(16, 0)).Raw({0x10, 0x20, 0x30, 0x40});
        docs.push_back({"a cut paragraph record of length " + std::to_string(length), doc.bytes()});
    }
    {
        DocBuilder doc;
        doc.Text("A first paragraph.").Header(0x80, 0, 0, 0, 0x7FFF).Raw(Bytes(16, 0));
        docs.push_back({"a paragraph then a cut paragraph record", doc.bytes()});
    }
    {
        DocBuilder doc;
        doc.Header(0x20, 0, 0, 12, 0xFFFE).Raw({'a', 'b', 9, 9});
        docs.push_back({"a cut text record", doc.bytes()});
    }
    return docs;
}

// Every call the filter makes, in order, as the trace writer is given them.
class CallRecorder final : public mwhost::EventSink {
public:
    bool WantsCalls() const override { return true; }
    void Call(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

class CutRecordBound : public testing::TestWithParam<Bound> {};

TEST_P(CutRecordBound, StaysInProportion) {
    const Bound &bound = GetParam();
    for (const CutDocument &doc : CutDocuments()) {
        SCOPED_TRACE(doc.what);
        std::ostringstream out;
        auto writer = mwcli::FindWriter(bound.writer)->make(out, {});
        mwtest::Read(doc.bytes, *writer);
        const uint64_t limit = bound.perByte * doc.bytes.size() + bound.perParagraph * 2 + bound.fixed;
        const uint64_t size = mwtest::IsZip(out.str()) ? mwtest::UnpackedSize(out.str()) : out.str().size();
        EXPECT_LE(size, limit) << bound.writer << ": " << size << " bytes for " << doc.bytes.size() << " input bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, CutRecordBound,
                         testing::Values(Bound{"html", 80, 300, 16384}, Bound{"rtf", 12, 80, 16384},
                                         Bound{"json", 30, 250, 4096}, Bound{"text", 3, 1, 0},
                                         Bound{"trace", 32, 0, 4096 + 100}, Bound{"docx", 30, 100, 16384},
                                         Bound{"odt", 30, 60, 16384}),
                         [](const auto &test) { return std::string(test.param.writer); });

// The trace of a cut record is the filter's calls as far as they fit,
// unchanged and in order, then one line that counts the calls left out;
// a trace that fits has no such line.
TEST(TraceBound, ACutTraceIsAPrefixOfTheCallsAndCountsTheRest) {
    std::vector<CutDocument> docs = CutDocuments();
    docs.push_back({"many stops, whole", mwtest::ManyStops(10, false)});
    size_t cut = 0;
    for (const CutDocument &doc : docs) {
        SCOPED_TRACE(doc.what);
        CallRecorder calls;
        mwtest::Read(doc.bytes, calls);
        std::ostringstream out;
        auto writer = mwcli::FindWriter("trace")->make(out, {});
        mwtest::Read(doc.bytes, *writer);
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        uint64_t full = 0;
        for (const std::string &line : calls.lines) full += line.size() + 1;
        const bool fits = full <= 32 * doc.bytes.size() + 4096;
        ASSERT_FALSE(lines.empty());
        if (fits) {
            EXPECT_EQ(lines, calls.lines);
            continue;
        }
        ++cut;
        const std::string last = lines.back();
        lines.pop_back();
        ASSERT_LT(lines.size(), calls.lines.size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), calls.lines.begin()));
        EXPECT_EQ(last, "# " + std::to_string(calls.lines.size() - lines.size()) +
                            " more calls left out: a trace holds at most 32 bytes per input byte plus 4096");
    }
    EXPECT_GE(cut, 3u) << "the paragraph records cut short blow a trace up";
}

} // namespace
