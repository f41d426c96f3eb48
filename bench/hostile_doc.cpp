// mwmac_hostile_doc: writes a document of odd but plausible shape, about
// SIZE_MB megabytes, by repeating one unit of records: what a converter
// must read in bounded memory and time.
//
//   mwmac_hostile_doc OUT SHAPE SIZE_MB
//
// Shapes: text1 (text records of one character, each its own paragraph),
// text1run (one-character records, no paragraph end), onepara (records of
// 65,000 characters with no paragraph end), lines (a paragraph per
// 60-character line), pagelines (laid-out lines, each the first of a page,
// a paragraph every third), paras (paragraph records back to back), tabs
// (paragraph records with the most tabs a record holds, 16,375, then a
// line), setups (setup records with a header and footer, back to back),
// fonts (a character run before every character), pagebreaks (page-break
// records back to back), picts (lists of 64 small pictures), bigpict
// (picture entries declaring 4 GB), hugeframe (pictures 32,000 points
// square drawn by one line), fontnames (pictures naming 100 new font
// numbers each).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "docbuilder.h"

using namespace mwdoc;

namespace {

// The records repeated after the document header, the n-th time.
Bytes Unit(const std::string &shape, uint32_t n) {
    DocBuilder doc;
    const size_t header = doc.size();
    if (shape == "text1") {
        doc.Text("x", true);
    } else if (shape == "text1run") {
        doc.Text("x", false);
    } else if (shape == "onepara") {
        doc.Text(std::string(65000, static_cast<char>('a' + n % 26)), false);
    } else if (shape == "lines") {
        doc.Text("The quick brown fox jumps over the lazy dog, line after line.", true);
    } else if (shape == "paras") {
        ParaBody p;
        p.alignment = "LRCJ"[n % 4];
        p.leftIndent = static_cast<int16_t>(n % 100);
        p.tabs = {{kTabLeft, static_cast<uint16_t>(36 + n % 50)}};
        doc.Paragraph(p);
    } else if (shape == "tabs") {
        ParaBody p;
        for (uint16_t i = 0; i < 16375; ++i) p.tabs.push_back({static_cast<TabKind>(i % 4), static_cast<uint16_t>((i + n) % 4096)});
        doc.Paragraph(p);
        doc.Text("tab\tstops", true);
    } else if (shape == "setups") {
        SetupBody s;
        s.header = "Header &P of &D " + std::to_string(n);
        s.footer = "Footer &T " + std::to_string(n);
        s.leftMargin = static_cast<int16_t>(100 + n % 80);
        doc.Setup(s);
    } else if (shape == "fonts") {
        TextBody t;
        for (uint32_t i = 0; i < 8000; ++i) t.Run(static_cast<uint16_t>((n * 8000 + i) % 1000), static_cast<uint8_t>(9 + i % 20), static_cast<uint8_t>(i % 8)).Chars("x");
        doc.Text(t, true);
    } else if (shape == "picts") {
        PictureListBody list;
        for (int i = 0; i < 64; ++i) {
            PictureEntry e;
            e.top = static_cast<uint16_t>(i);
            e.right = 40;
            e.bottom = static_cast<uint16_t>(i + 30);
            e.pict = Pict(0, 0, 30, 40).Line(0, 0, 30, 40).FrameRect(2, 2, 28, 38).LongText(10, 4, "hi").Finish();
            list.entries.push_back(e);
        }
        doc.PictureList(list);
        doc.Text("after pictures", true);
    } else if (shape == "bigpict") {
        PictureListBody list;
        PictureEntry e;
        e.right = 40;
        e.bottom = 30;
        e.pict = Pict(0, 0, 30, 40).Line(0, 0, 30, 40).Finish();
        e.statedLength = 0xFFFFFFF0;
        list.entries.push_back(e);
        list.statedCount = 0x7FFFFFFF;
        doc.PictureList(list);
        doc.Text("after", true);
    } else if (shape == "hugeframe") {
        PictureListBody list;
        for (int i = 0; i < 8; ++i) {
            PictureEntry e;
            e.right = 32000;
            e.bottom = 32000;
            e.pict = Pict(0, 0, 32000, 32000).Line(0, 0, 30, 40).Finish();
            list.entries.push_back(e);
        }
        doc.PictureList(list);
        doc.Text("huge", true);
    } else if (shape == "pagelines") {
        doc.Line("A laid-out line that starts a page", n % 3 == 0, 12, mwformat::PageStart::Automatic);
    } else if (shape == "pagebreaks") {
        doc.PageBreak();
    } else if (shape == "fontnames") {
        Pict pict(0, 0, 30, 200);
        for (uint32_t i = 0; i < 100; ++i) {
            const uint16_t number = static_cast<uint16_t>((n * 100 + i) % 65536);
            pict.FontName(number, "Font number " + std::to_string(number)).TxFont(number).LongText(10, 4, "A");
        }
        PictureListBody list;
        PictureEntry e;
        e.right = 200;
        e.bottom = 30;
        e.pict = pict.Finish();
        list.entries.push_back(e);
        doc.PictureList(list);
        doc.Text("named", true);
    } else {
        return {};
    }
    return Bytes(doc.bytes().begin() + static_cast<long>(header), doc.bytes().end());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUT SHAPE SIZE_MB\n", argv[0]);
        return 2;
    }
    const std::string shape = argv[2];
    const auto target = static_cast<uint64_t>(std::atof(argv[3]) * 1048576.0);
    if (Unit(shape, 0).empty()) {
        std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
        return 2;
    }
    FILE *out = std::fopen(argv[1], "wb");
    if (!out) return 1;
    Bytes start = DocBuilder().Text("Start", true).bytes();
    uint64_t written = std::fwrite(start.data(), 1, start.size(), out);
    // A unit's bytes are gathered to about a megabyte before each write.
    Bytes chunk;
    for (uint32_t n = 0; written + chunk.size() < target; ++n) {
        const Bytes unit = Unit(shape, n);
        chunk.insert(chunk.end(), unit.begin(), unit.end());
        if (chunk.size() >= 1048576) {
            written += std::fwrite(chunk.data(), 1, chunk.size(), out);
            chunk.clear();
        }
    }
    written += std::fwrite(chunk.data(), 1, chunk.size(), out);
    if (std::fclose(out) != 0) return 1;
    std::printf("%s %llu\n", argv[1], static_cast<unsigned long long>(written));
    return 0;
}
