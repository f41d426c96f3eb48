// PrepareDocument: a file's bytes made ready for reading the way the
// converter and the writers' fuzz target both do it: the container off, the
// chain mapped and judged, the read's options made from that.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "containers.h"
#include "docbuilder.h"
#include "mwmac_host/prepare.h"

namespace {

struct Case {
    std::string what;
    std::string bytes;
    std::string container;              // as options.info.container tells it
    std::vector<std::string> warnings;  // each the start of the warning in its place: the
                                        // container's damage comes before the chain's
    bool damaged;
};

std::string Document() {
    mwdoc::DocBuilder doc;
    doc.Text("Hello");
    doc.Text("World");
    return doc.str();
}

TEST(Prepare, ContainerMapCheckAndOptionsInTheConvertersOrder) {
    const std::string doc = Document();
    const std::string cut = doc.substr(0, doc.size() - 2);
    mwfix::MacFile file;
    file.data = doc;
    const std::string notADocument = "Dear Sir, this is a letter in plain text and no document at all.";
    const std::vector<Case> cases = {
        {"a plain document", doc, "plain", {}, false},
        {"a document in MacBinary", mwfix::MacBinaryOf(file), "MacBinary", {}, false},
        {"a document in BinHex", mwfix::BinHexOf(file), "BinHex", {}, false},
        {"a document cut inside its last record", cut, "plain", {"damaged document: "}, true},
        // What the fork holds past the document is MacBinary's zero padding:
        // the record chain ends clean before it; the fork itself is damaged.
        {"a MacBinary data fork longer than the file", mwfix::MacBinary(doc, static_cast<int64_t>(doc.size()) + 100),
         "MacBinary", {"damaged document: the MacBinary data fork"}, true},
        {"plain text", notADocument, "plain", {"does not look like a Works word-processing document: "}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto raw = std::make_shared<mwhost::MemorySource>(c.bytes.data(),
                                                          c.bytes.size());
        mwhost::PreparedDocument prepared;
        std::string error;
        ASSERT_TRUE(mwhost::PrepareDocument(raw, "letter.mwd", {}, &prepared, &error)) << error;
        const mwhost::ReadOptions &options = prepared.options;
        EXPECT_EQ(options.info.name, "letter.mwd");
        EXPECT_EQ(options.info.container, c.container);
        EXPECT_EQ(options.map, &prepared.map);
        EXPECT_EQ(options.damaged, c.damaged);
        ASSERT_EQ(options.warnings.size(), c.warnings.size());
        for (size_t i = 0; i < c.warnings.size(); ++i)
            EXPECT_EQ(options.warnings[i].rfind(c.warnings[i], 0), 0u) << options.warnings[i];
        // The map is the unwrapped data's, and the check its verdict.
        EXPECT_EQ(prepared.map.size, prepared.unwrapped.source->Size());
        const mwhost::DocumentCheck again = mwhost::CheckDocument(
            prepared.map, prepared.unwrapped.container == mwhost::Container::MacBinary);
        EXPECT_EQ(again.implausible, prepared.check.implausible);
        EXPECT_EQ(again.damage, prepared.check.damage);
    }
}

TEST(Prepare, AContainerThatCannotBeTakenOffIsRefusedWithItsMessage) {
    mwfix::MacFile file;
    file.data = Document();
    std::string binhex = mwfix::BinHexOf(file);
    // A BinHex whose data exceeds the bound given: refused, named by it.
    auto raw = std::make_shared<mwhost::MemorySource>(binhex.data(), binhex.size());
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = 4;
    limits.boundName = "the test's bound";
    mwhost::PreparedDocument prepared;
    std::string error;
    EXPECT_FALSE(mwhost::PrepareDocument(raw, "letter.mwd", limits, &prepared, &error));
    EXPECT_NE(error.find("the test's bound"), std::string::npos) << error;
    EXPECT_TRUE(prepared.options.warnings.empty());
}

// What a data fork's first bytes settle before the rest is decoded: only
// what no later byte can change, so a fork turned down by its start is one
// the whole check turns down too, for the same first reason.
TEST(Prepare, TheStartOfAForkSettlesOnlyWhatTheWholeCheckWouldSay) {
    constexpr size_t kFirst = 65536;
    mwdoc::DocBuilder longDoc;
    for (int i = 0; i < 6000; ++i) longDoc.Text("Paragraph " + std::to_string(i) + " of a long letter.");
    const std::string document = longDoc.str();
    std::string letter;
    while (letter.size() < 3 * kFirst) letter += "Dear Sir, this is a letter in plain text and no document. ";
    mwdoc::DocBuilder refused;
    refused.Header(mwdoc::kText, 0, 0, 0, 0xFFFF).Raw(mwdoc::Bytes(3 * kFirst, 'x'));
    mwdoc::DocBuilder refusedWorks1 = mwdoc::DocBuilder::Works1();
    refusedWorks1.Header(mwdoc::kText, 0, 0, 0, 0xFFFF).Raw(mwdoc::Bytes(3 * kFirst, 'x'));
    // A document whose chain breaks past the first block: not seen yet.
    std::string brokenLater = document;
    brokenLater.resize(brokenLater.size() - 3);
    const struct {
        const char *what;
        std::string fork;
        bool settled; // the start alone turns it down
    } cases[] = {
        {"a document longer than the first block", document, false},
        {"a document cut past the first block", brokenLater, false},
        {"text, taken as a prefix", letter, true},
        {"a first header of the length 0xFFFF", refused.str(), true},
        {"the same in a Works 1.0 header", refusedWorks1.str(), true},
        {"a short text, whole in the first block", letter.substr(0, 3000), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto *bytes = reinterpret_cast<const uint8_t *>(c.fork.data());
        const std::span<const uint8_t> first(bytes, std::min(c.fork.size(), kFirst));
        const mwhost::DocumentCheck start = mwhost::CheckDocumentStart(first, c.fork.size());
        mwhost::MemorySource whole(bytes, c.fork.size());
        const mwhost::DocumentCheck check = mwhost::CheckDocument(whole, false);
        EXPECT_EQ(!start.implausible.empty() || !start.foreign.empty(), c.settled);
        if (!c.settled) continue;
        // Its reasons are the whole check's (which may say more).
        if (!start.foreign.empty()) {
            EXPECT_EQ(start.foreign, check.foreign);
        }
        ASSERT_FALSE(check.implausible.empty());
        ASSERT_FALSE(start.implausible.empty());
        EXPECT_EQ(start.implausible.front(), check.implausible.front());
    }
}

} // namespace
