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
                 {mwdoc::kTabDotLeader, 400}};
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

uint16_t Crc16(const std::string &bytes) {
    uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i)
            crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void PutBe(std::string &s, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
}

// MacBinary II: the 128-byte header with its CRC, the data fork padded.
std::string MacBinary(const std::string &data) {
    std::string h(128, '\0');
    const std::string name = "Letter";
    h[1] = static_cast<char>(name.size());
    h.replace(2, name.size(), name);
    h.replace(65, 8, "AWWPAWRK");
    PutBe(h, 83, static_cast<uint32_t>(data.size()), 4);
    h[122] = static_cast<char>(129);
    h[123] = static_cast<char>(129);
    PutBe(h, 124, Crc16(h.substr(0, 124)), 2);
    std::string out = h + data;
    out.resize((out.size() + 127) / 128 * 128, '\0');
    return out;
}

// BinHex 4.0 without run-length compression (0x90 is written as 0x90 0x00).
std::string BinHex(const std::string &data) {
    const std::string name = "Letter";
    std::string header(1, static_cast<char>(name.size()));
    header += name;
    header += '\0';
    header += "AWWPAWRK";
    header += std::string(2, '\0');
    std::string sizes(8, '\0');
    PutBe(sizes, 0, static_cast<uint32_t>(data.size()), 4);
    header += sizes;
    std::string plain = header;
    std::string crc(2, '\0');
    PutBe(crc, 0, Crc16(header), 2);
    plain += crc;
    plain += data;
    PutBe(crc, 0, Crc16(data), 2);
    plain += crc;
    PutBe(crc, 0, 0, 2); // the empty resource fork
    plain += crc;
    std::string rle;
    for (char c : plain) {
        rle += c;
        if (static_cast<unsigned char>(c) == 0x90)
            rle += '\0';
    }
    static const char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string text = "(This file must be converted with BinHex 4.0)\n:";
    uint32_t acc = 0;
    int bits = 0;
    size_t column = 1;
    auto put = [&](char c) {
        text += c;
        if (++column == 64) {
            text += '\n';
            column = 0;
        }
    };
    for (unsigned char b : rle) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            put(kAlphabet[(acc >> bits) & 0x3F]);
        }
    }
    if (bits > 0)
        put(kAlphabet[(acc << (6 - bits)) & 0x3F]);
    text += ":\n";
    return text;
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
    for (const mwfix::Fixture &fixture : fixtures)
        seeds.emplace_back(fixture.name, kAllWriters + fixture.bytes);
    const char *const writers[] = {"text", "html", "rtf", "json"};
    for (char w = 0; w < 4; ++w)
        seeds.emplace_back(std::string("markup-") + writers[static_cast<int>(w)], w + Markup());
    seeds.emplace_back("markup-macbinary", kAllWriters + MacBinary(Markup()));
    seeds.emplace_back("markup-binhex", kAllWriters + BinHex(Markup()));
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
