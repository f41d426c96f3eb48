// Writes the seed corpus of the writers fuzz target: every fixture document
// behind the control byte that runs all four writers, the markup fixture
// once for each writer alone, and a fixture in a MacBinary and a BinHex
// wrapper.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "containers.h"
#include "fixtures.h"

namespace {

constexpr char kAllWriters = 4;

// Text with every character that HTML, RTF or JSON gives a meaning to, in
// the body, in a header and footer, after tabs at stops of every kind.
std::string Markup() {
    mwdoc::DocBuilder doc;
    mwdoc::SetupBody setup;
    setup.header = "&C<h1>&&amp;{\\b}\"'";
    setup.footer = "</footer>\\par}{";
    doc.Setup(setup);
    mwdoc::ParaBody para;
    para.tabs = {{mwdoc::kTabLeft, 72}, {mwdoc::kTabRight, 200}, {mwdoc::kTabCentre, 300},
                 {mwdoc::kTabDecimal, 400}};
    doc.Paragraph(para);
    doc.Text(mwdoc::TextBody()
                 .Chars("<script>alert(1)</script>&lt;&#39;")
                 .Tab()
                 .Chars("</span></p>{\\rtf1}\\u65?")
                 .Tab()
                 .Chars("\"\\\"\\n")
                 .Tab()
                 .Chars("12.50")
                 .Run(23, 12, mwdoc::kBold)
                 .Chars("\xB9\xC5 <sym>")
                 .Run(13, 12, 0)
                 .Chars("\x33\x34<&>"));
    doc.Text(mwdoc::TextBody().Chars("Mac Roman \x8E\xA5\xC7\xC8\xD0\xD1\xDB\xF0 ]]> -->"));
    return doc.str();
}

// Documents with pictures in both layouts: a drawing record of one picture
// and a list of pictures, each a formula-like PICT anchored in blank lines.
std::string Pictures(bool list) {
    const mwdoc::Bytes pict = mwdoc::Pict(0, 0, 30, 60)
                                  .TxFont(20)
                                  .TxSize(12)
                                  .LongText(12, 2, "x")
                                  .TxFont(23)
                                  .LongText(12, 12, "p")
                                  .Line(16, 0, 16, 40)
                                  .LongText(28, 10, "2")
                                  .Finish();
    mwdoc::DocBuilder doc = list ? mwdoc::DocBuilder() : mwdoc::DocBuilder::Works1();
    if (list) {
        mwdoc::PictureListBody body;
        body.entries.push_back({14, 20, 0, 2, 60, 32, pict});
        body.entries.push_back({44, 0, 10, 0, 70, 30, pict});
        doc.PictureList(body);
    } else {
        doc.Picture(mwdoc::PictureBody{0xFFFFFFFC, 2, 2, 2, 20, 32, 80, pict});
        doc.Picture(mwdoc::PictureBody{0xFFFFFFF8, 4, 4, 0, 0, 30, 60, pict});
    }
    doc.Setup(mwdoc::SetupBody{});
    doc.Paragraph(mwdoc::ParaBody{});
    doc.Line(mwdoc::TextBody().Chars("Before <b>&"), 14);
    for (int i = 0; i < 3; ++i) doc.Line(mwdoc::TextBody(), 15);
    doc.Line(mwdoc::TextBody().Chars("After {\\par}"), 14);
    return doc.str();
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> seeds;
    std::vector<mwfix::Fixture> fixtures = mwfix::Documents();
    fixtures.push_back({"markup", Markup()});
    fixtures.push_back({"pictures-record", Pictures(false)});
    fixtures.push_back({"pictures-list", Pictures(true)});
    for (const mwfix::Fixture &fixture : fixtures)
        seeds.emplace_back(fixture.name, kAllWriters + fixture.bytes);
    const char *const writers[] = {"text", "html", "rtf", "json"};
    for (char w = 0; w < 4; ++w)
        seeds.emplace_back(std::string("markup-") + writers[static_cast<int>(w)], w + Markup());
    seeds.emplace_back("markup-macbinary", kAllWriters + mwfix::MacBinary(Markup()));
    seeds.emplace_back("markup-binhex", kAllWriters + mwfix::BinHex(Markup()));
    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write into %s\n", dir.string().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.string().c_str());
    return 0;
}
