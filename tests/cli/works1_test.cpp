// A Works 1.0 document through the converter, end to end: its pictures
// ahead of the text pass the check, every character comes out, and the
// JSON output and the manifest say which version it read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "docbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace mwdoc;

namespace {

std::string Works1Document() {
    DocBuilder doc = DocBuilder::Works1();
    for (int i = 0; i < 40; ++i)
        doc.Drawing(Bytes(static_cast<size_t>(20 + 13 * i), static_cast<uint8_t>(i)));
    ParaBody para;
    para.tabs = {{kTabLeft, 144}};
    doc.Paragraph(para);
    doc.Text(TextBody().Works1Run(20, 12, kBold).Chars("NOM, ").Works1Run(20, 12, 0).Chars("Pr\x8Enom"));
    doc.Text(TextBody().Chars("PRO").Works1Run(21, 10, kItalic).Chars("BLEME").Tab().Chars("I1."));
    doc.Text(TextBody().Chars("A1 et A2.").Works1Run(0, 12, 0));
    return doc.str();
}

} // namespace

TEST(Works1, ConvertedWholeWithItsVersion) {
    const fs::path dir = mwtest::Scratch("mwmac_works1");
    mwtest::WriteFile(dir / "works1.mwd", Works1Document());

    // Every character, the 1.0 runs read as formats and not as text; the
    // pictures are told about, the document is not doubted.
    const mwtest::RunResult text = mwtest::RunProgram(MWMAC_CLI_PATH, "-v -t text works1.mwd", dir, "", "");
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "NOM, Pr\xC3\xA9nom\nPROBLEME\tI1.\nA1 et A2.\n");
    EXPECT_FALSE(mwtest::Contains(text.err, "does not look like")) << text.err;
    EXPECT_TRUE(mwtest::Contains(text.err, "version 1.0, 3 paragraphs")) << text.err;
    EXPECT_TRUE(mwtest::Contains(text.err, "40 pictures")) << text.err;

    const mwtest::RunResult json = mwtest::RunProgram(MWMAC_CLI_PATH, "-t json works1.mwd", dir, "", "");
    EXPECT_EQ(json.code, 0) << json.err;
    const std::string begin = json.out.substr(0, json.out.find('\n'));
    EXPECT_TRUE(mwtest::Contains(begin, "\"version\":\"1.0\",\"pictures\":40")) << begin;
    // The runs as formats of the text they stand before.
    EXPECT_TRUE(mwtest::Contains(json.out, "\"text\":\"NOM, \",\"font\":20,")) << json.out;
    EXPECT_TRUE(mwtest::Contains(json.out, "\"text\":\"BLEME\",\"font\":21,")) << json.out;

    // A batch's manifest line says the version too.
    const mwtest::RunResult batch =
        mwtest::RunProgram(MWMAC_CLI_PATH, "--outdir out --manifest manifest.jsonl works1.mwd", dir, "", "");
    EXPECT_EQ(batch.code, 0) << batch.err;
    const std::string manifest = mwtest::ReadFile(dir / "manifest.jsonl");
    EXPECT_TRUE(mwtest::Contains(manifest, "\"status\":\"converted\"")) << manifest;
    EXPECT_TRUE(mwtest::Contains(manifest, "\"version\":\"1.0\"")) << manifest;
    EXPECT_EQ(mwtest::ReadFile(dir / "out" / "works1.mwd.txt"), text.out);
}
