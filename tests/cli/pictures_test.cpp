// --pictures DIR: every picture of a document written whole as NAME-N.pict
// (512 zero bytes, then its PICT) and NAME-N.svg, through the output rules;
// the text output holds nothing of a picture and its summary counts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "docbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace mwdoc;
using mwtest::Contains;

namespace {

Bytes PictN(uint8_t n) { return Pict(0, 0, 20, 30).Line(1, 1, 10, n).LongText(15, 2, "p" + std::to_string(n)).Finish(); }

Bytes ThreePictures() {
    DocBuilder doc;
    PictureListBody list;
    for (uint8_t i = 0; i < 3; ++i) list.entries.push_back({static_cast<uint16_t>(i * 15), 0, 0, 0, 30, 20, PictN(i)});
    doc.PictureList(list);
    for (int i = 0; i < 3; ++i) doc.Line(TextBody().Chars("line " + std::to_string(i)), 15);
    return doc.bytes();
}

} // namespace

TEST(ConverterPictures, EachPictureWholeAsPictAndSvg) {
    const fs::path dir = mwtest::Scratch("mwmac_pictures");
    const Bytes doc = ThreePictures();
    mwtest::WriteFile(dir / "exam.mwd", std::string(doc.begin(), doc.end()));
    const mwtest::RunResult r = mwtest::RunProgram(MWMAC_CLI_PATH, "-v -t text --pictures out/pics -o exam.txt exam.mwd", dir, "", "");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "3 pictures)")) << r.err;
    // Nothing of a picture in the text.
    EXPECT_EQ(mwtest::ReadFile(dir / "exam.txt"), "line 0\nline 1\nline 2\n");
    for (uint8_t i = 0; i < 3; ++i) {
        const std::string name = "exam-" + std::to_string(i + 1);
        const std::string pict = mwtest::ReadFile(dir / "out/pics" / (name + ".pict"));
        const Bytes expected = PictN(i);
        ASSERT_EQ(pict.size(), 512 + expected.size()) << name;
        EXPECT_EQ(pict.substr(0, 512), std::string(512, '\0')) << name;
        EXPECT_EQ(pict.substr(512), std::string(expected.begin(), expected.end())) << name;
        const std::string svg = mwtest::ReadFile(dir / "out/pics" / (name + ".svg"));
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << name;
        EXPECT_TRUE(Contains(svg, ">p" + std::to_string(i) + "</text>")) << name << svg;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out/pics"), fs::directory_iterator()), 6);
    // Nothing left behind: no temporary beside them.
    for (const auto &entry : fs::directory_iterator(dir / "out/pics"))
        EXPECT_TRUE(entry.path().extension() == ".pict" || entry.path().extension() == ".svg") << entry.path();
}

TEST(ConverterPictures, NeverReplacesAnInputAndReportsWhatItCouldNotWrite) {
    const fs::path dir = mwtest::Scratch("mwmac_pictures");
    const Bytes doc = ThreePictures();
    // The document itself (a second name of it) stands where its second
    // picture would go.
    mwtest::WriteFile(dir / "exam.mwd", std::string(doc.begin(), doc.end()));
    fs::create_hard_link(dir / "exam.mwd", dir / "exam-2.pict");
    const mwtest::RunResult r = mwtest::RunProgram(MWMAC_CLI_PATH, "-t text --pictures . -o out.txt exam.mwd", dir, "", "");
    EXPECT_NE(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "exam-2.pict")) << r.err;
    EXPECT_EQ(mwtest::ReadFile(dir / "exam-2.pict"), std::string(doc.begin(), doc.end()));
    // The others are written all the same.
    EXPECT_TRUE(fs::exists(dir / "exam-1.pict"));
    EXPECT_TRUE(fs::exists(dir / "exam-3.svg"));
}

TEST(ConverterPictures, AFileWhereTheFolderShouldBeIsAnError) {
    const fs::path dir = mwtest::Scratch("mwmac_pictures");
    const Bytes doc = ThreePictures();
    mwtest::WriteFile(dir / "exam.mwd", std::string(doc.begin(), doc.end()));
    mwtest::WriteFile(dir / "pics", "a file");
    const mwtest::RunResult r = mwtest::RunProgram(MWMAC_CLI_PATH, "-t text --pictures pics -o out.txt exam.mwd", dir, "", "");
    EXPECT_NE(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "pictures' folder")) << r.err;
    EXPECT_EQ(mwtest::ReadFile(dir / "pics"), "a file");
}

// A document named as long as a name can be: its pictures' names (the
// name, "-N" and the extension) are shortened as outputs are, each its own.
TEST(ConverterPictures, PicturesOfALongNameAreShortenedEachItsOwn) {
    const fs::path dir = mwtest::Scratch("mwmac_pictures");
    const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 40);
    const std::string stem(size_t(limit) - 4, 'q');
    const Bytes doc = ThreePictures();
    mwtest::WriteFile(dir / (stem + ".mwd"), std::string(doc.begin(), doc.end()));
    const mwtest::RunResult r = mwtest::RunProgram(
        MWMAC_CLI_PATH, "-t text --pictures pics -o out.txt " + mwtest::Quote(stem + ".mwd"), dir, "", "");
    ASSERT_EQ(r.code, 0) << r.err;
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir / "pics")) {
        const std::string name = entry.path().filename().string();
        EXPECT_LE(name.size(), size_t(limit)) << name;
        EXPECT_EQ(name.compare(0, size_t(limit) - 14, stem, 0, size_t(limit) - 14), 0) << name;
        EXPECT_TRUE(entry.path().extension() == ".pict" || entry.path().extension() == ".svg") << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 6u);
    // Each picture in its own file.
    for (uint8_t i = 0; i < 3; ++i) {
        const Bytes expected = PictN(i);
        const std::string want(expected.begin(), expected.end());
        size_t holding = 0;
        for (const std::string &name : names)
            if (fs::path(name).extension() == ".pict" && mwtest::ReadFile(dir / "pics" / name).substr(512) == want) ++holding;
        EXPECT_EQ(holding, 1u) << int(i);
    }
}
