// PrepareDocument: a file's bytes made ready for reading the way the
// converter and the writers' fuzz target both do it: the container off, the
// chain mapped and judged, the read's options made from that.
#include <gtest/gtest.h>

#include <memory>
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

} // namespace
