// Golden files: each fixture and the bundled sample through both writers,
// compared byte for byte with tests/writers/golden/. Run with
// MWMAC_UPDATE_GOLDEN=1 to write the files afresh (then read them).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "golden_diff.h"
#include "writer_harness.h"

namespace {

// Reads in binary so that line endings are compared as stored. A file that cannot be opened gives
// an empty string, so callers check that it exists first.
std::string ReadFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns void because the ASSERT and SKIP macros leave the function with a plain return.
void CheckGolden(const std::string &name, mwtest::Format format, const std::string &actual) {
    const std::filesystem::path path = std::filesystem::path(MWMAC_GOLDEN_DIR) /
                                       (name + "." + std::string(mwtest::Extension(format)));
    // Only the variable's presence counts, so setting it to 0 also rewrites the files.
    if (std::getenv("MWMAC_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        // Marks the test as skipped, so a run that rewrites the files does not pass for a
        // comparison.
        GTEST_SKIP() << "wrote " << path;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
    const std::string expected = ReadFile(path);
    // Comparing inside EXPECT_TRUE keeps a failure to the short diff; EXPECT_EQ would print both
    // documents.
    EXPECT_TRUE(actual == expected) << "output differs from " << path << ": " << mwtest::ShortDiff(expected, actual);
}

class Golden : public testing::TestWithParam<std::tuple<std::string, mwtest::Format>> {};

TEST_P(Golden, MatchesFile) {
    const auto &[name, format] = GetParam();
    if (name == "sample") {
        // A missing sample skips the case, while a missing golden file fails it.
        if (!std::filesystem::exists(MWMAC_SAMPLE))
            GTEST_SKIP() << MWMAC_SAMPLE << " is not there";
        const std::string bytes = ReadFile(MWMAC_SAMPLE);
        CheckGolden(name, format,
                    mwtest::Convert(std::vector<uint8_t>(bytes.begin(), bytes.end()), format,
                                    "sample.mwd"));
        return;
    }
    // The first fixture of that name ends the test, so the failure below is reached only when none
    // matches.
    for (const auto &fixture : mwtest::Fixtures())
        if (fixture.name == name)
            return CheckGolden(name, format, mwtest::Convert(fixture.bytes, format, name + ".mwd"));
    FAIL() << "no fixture " << name;
}

// Six names by two formats make twelve cases. A fixture is compared only if its name is listed
// here.
INSTANTIATE_TEST_SUITE_P(
    Writers, Golden,
    testing::Combine(testing::Values("styles", "paragraphs", "tabs", "setup", "escaping", "sample"),
                     testing::Values(mwtest::Format::Html, mwtest::Format::Rtf)),
    [](const auto &test) {
        return std::get<0>(test.param) + "_" +
               std::string(mwtest::Extension(std::get<1>(test.param)));
    });

} // namespace
