// mwmac_pict_bench: the picture decoder against the floor of reading the
// same bytes, in one process, in alternating rounds. The pictures are the
// picture builder's samples (formulas, text, shapes, bitmaps, both
// versions) and a page of an exam drawn as one picture (64 formulas of
// text runs and fraction bars, and a 1-bit figure of 480 by 320 pixels,
// packed). Each round times one pass of the floor (every byte of every
// picture summed) and one of the decoder over all of them, repeated until
// --min-seconds; the figures are the medians: pictures a second, MB/s of
// picture bytes, and decoder/floor. The SVG and PNG back ends are timed
// once a round after the decoder, in pictures a second.
//
//   mwmac_pict_bench [--rounds N] [--min-seconds S] [--no-png]
//
// Exit status: 0, or 1 when a picture does not decode whole (never
// because of speed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mwmac_host/pict.h"
#include "pict_builder.h"
#include "pict_render.h"

namespace {

using Clock = std::chrono::steady_clock;
using mwpictb::Bytes;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

Bytes ExamPage(int version) {
    mwpictb::PictBuilder b(version, mwpictb::Frame{0, 0, 720, 540});
    b.ClipRect(0, 0, 720, 540).GlyphState().FontName(20, "Times").FontName(23, "Symbol");
    for (int i = 0; i < 64; ++i) {
        const int x = 20 + (i % 4) * 130, y = 30 + (i / 4) * 24;
        b.TxFont(20).TxSize(12).LongText(x, y, "f(x) =").TxFont(23).DHText(34, "a").DVText(8, "b")
            .PnSize(1, 1).ShortLine(x + 32, y - 4, 12, 0).TxFont(20).LongText(x + 50, y, "+ y").TxSize(9)
            .DHDVText(14, 250, "2");
    }
    std::vector<Bytes> rows;
    for (int y = 0; y < 320; ++y) {
        Bytes row(60, 0);
        for (int x = 0; x < 480; ++x)
            if ((x - 240) * (x - 240) + (y - 160) * (y - 160) < 150 * 150 && (x / 8 + y / 8) % 3 != 0)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        rows.push_back(row);
    }
    b.Bitmap(0x98, rows, 480, 0, 0, 400, 30, 720, 510, 1);
    return b.Finish();
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 7;
    double minSeconds = 0.2;
    bool png = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--min-seconds" && i + 1 < argc) minSeconds = std::atof(argv[++i]);
        else if (arg == "--no-png") png = false;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--min-seconds S] [--no-png]\n", argv[0]);
            return 2;
        }
    }
    std::vector<Bytes> pictures;
    for (const auto &[name, bytes] : mwpictb::Samples())
        pictures.push_back(bytes);
    pictures.push_back(ExamPage(1));
    pictures.push_back(ExamPage(2));
    size_t total = 0;
    for (const Bytes &p : pictures)
        total += p.size();

    mwhost::pict::Picture decoded;
    for (const Bytes &p : pictures) {
        mwhost::pict::Decode(p, decoded);
        if (!decoded.complete || !decoded.warnings.empty()) {
            std::fprintf(stderr, "a benchmark picture does not decode whole\n");
            return 1;
        }
    }

    std::vector<double> floorRates, decodeRates, ratios, svgRates, pngRates;
    uint64_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        auto timeIt = [&](auto &&pass) {
            size_t passes = 0;
            const auto start = Clock::now();
            double seconds = 0;
            do {
                pass();
                ++passes;
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            } while (seconds < minSeconds);
            return static_cast<double>(passes) / seconds; // passes a second
        };
        auto floorPass = [&] {
            for (const Bytes &p : pictures)
                for (uint8_t b : p)
                    sink += b;
        };
        auto decodePass = [&] {
            for (const Bytes &p : pictures) {
                mwhost::pict::Decode(p, decoded);
                sink += decoded.items.size();
            }
        };
        double floor = 0, decode = 0;
        if (round % 2 == 0) {
            floor = timeIt(floorPass);
            decode = timeIt(decodePass);
        } else {
            decode = timeIt(decodePass);
            floor = timeIt(floorPass);
        }
        floorRates.push_back(floor);
        decodeRates.push_back(decode);
        ratios.push_back(decode / floor);
        svgRates.push_back(timeIt([&] {
            for (const Bytes &p : pictures) {
                mwhost::pict::Decode(p, decoded);
                sink += mwcli::pictures::RenderSvg(decoded).size();
            }
        }));
        if (png && mwcli::pictures::HaveRaster())
            pngRates.push_back(timeIt([&] {
                for (const Bytes &p : pictures) {
                    mwhost::pict::Decode(p, decoded);
                    mwcli::pictures::PngOptions options;
                    options.scale = 2;
                    sink += mwcli::pictures::RenderPng(decoded, options).size();
                }
            }));
    }
    const double n = static_cast<double>(pictures.size()), mb = static_cast<double>(total) / 1e6;
    std::printf("pictures: %zu, %zu bytes (%zu samples, 2 exam pages)\n", pictures.size(), total,
                pictures.size() - 2);
    std::printf("floor (sum of the bytes): %.0f MB/s\n", Median(floorRates) * mb);
    std::printf("decoder: %.0f pictures/s, %.1f MB/s, %.4f of the floor (median of %d rounds)\n",
                Median(decodeRates) * n, Median(decodeRates) * mb, Median(ratios), rounds);
    std::printf("decoder + SVG: %.0f pictures/s\n", Median(svgRates) * n);
    if (!pngRates.empty())
        std::printf("decoder + PNG at 2 px a point (cairo): %.0f pictures/s\n", Median(pngRates) * n);
    return sink == 42 ? 3 : 0; // keeps the passes from being optimised away
}
