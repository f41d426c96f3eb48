// mwmac_binhex_bench: BinHex decoding against a plain copy of the same
// bytes, in one process, in alternating rounds. Each round times one copy
// of the encoded file into memory (64 KiB reads: the floor any decoder that
// holds its output pays) and one decode of it into memory, checking every
// CRC; the figures are the medians, in MB/s of encoded input, and their
// ratio.
//
//   mwmac_binhex_bench [--size-mb N] [--rounds N] [--runs]
//   mwmac_binhex_bench --write-bomb FILE [--bomb-mb N] [--bomb-fill zero|text]
//
// --size-mb: the size of the generated document (default 32); its BinHex
// form is about 4/3 of it. --runs: a document with long runs of zero bytes
// as well, so the run length coding has work to do. Exit status: 0, or 1
// when decoding fails or gives other bytes (never because of speed).
//
// --write-bomb writes a run-length bomb and nothing else: a BinHex file
// whose data fork of N MiB (default 1024) is runs of 255 of one byte (zero
// bytes, or 'A'), four characters a run, with every CRC right; 1 GiB takes
// about 17 MB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_doc.h"
#include "containers.h"
#include "mwmac_host/container.h"
#include "mwmac_host/source.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The baseline: the encoded bytes read in 64 KiB blocks into memory of
// their size, which is then dropped.
bool CopyOnce(mwhost::ByteSource &source) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[static_cast<size_t>(source.Size())]);
    for (uint64_t at = 0; at < source.Size();) {
        const int64_t got = source.ReadAt(at, copy.get() + at, std::min<uint64_t>(65536, source.Size() - at));
        if (got <= 0) return false;
        at += static_cast<uint64_t>(got);
    }
    volatile uint8_t last = copy[static_cast<size_t>(source.Size() - 1)]; // the copy is used
    (void)last;
    return true;
}

// Writes the bomb described at the top; false when the file cannot be written.
bool WriteBomb(const std::string &path, uint64_t mib, char fill) {
    const uint64_t length = mib << 20;
    std::string fork(65536, fill);
    uint16_t crc = 0;
    for (uint64_t at = 0; at < length; at += fork.size())
        crc = mwhost::Crc16(reinterpret_cast<const uint8_t *>(fork.data()),
                            static_cast<size_t>(std::min<uint64_t>(fork.size(), length - at)), crc);
    std::string plain(1, '\6');
    plain += "Letter";
    plain += '\0';
    plain += "AWWPAWRK";
    plain += std::string(10, '\0');
    mwfix::PutBe(plain, plain.size() - 8, static_cast<uint32_t>(length), 4);
    std::string crcBytes(2, '\0');
    mwfix::PutBe(crcBytes, 0, mwfix::Crc16(plain), 2);
    std::string coded = plain + crcBytes;
    for (uint64_t left = length; left > 0;) {
        const auto run = static_cast<unsigned>(std::min<uint64_t>(left, 255));
        coded += fill;
        if (run >= 3) {
            coded += '\x90';
            coded += static_cast<char>(run);
            left -= run;
        } else {
            --left;
        }
    }
    mwfix::PutBe(crcBytes, 0, crc, 2);
    coded += crcBytes + std::string(2, '\0'); // the data fork's CRC, the empty resource fork's
    const std::string text = mwfix::BinHexText(coded, "\n");
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char **argv) {
    double sizeMb = 32;
    int rounds = 7;
    bool runs = false;
    std::string bomb;
    uint64_t bombMib = 1024;
    char bombFill = '\0';
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc) sizeMb = std::atof(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--runs") runs = true;
        else if (arg == "--write-bomb" && i + 1 < argc) bomb = argv[++i];
        else if (arg == "--bomb-mb" && i + 1 < argc) bombMib = std::strtoull(argv[++i], nullptr, 10);
        else if (arg == "--bomb-fill" && i + 1 < argc) bombFill = std::string(argv[++i]) == "text" ? 'A' : '\0';
        else {
            std::fprintf(stderr,
                         "usage: %s [--size-mb N] [--rounds N] [--runs]\n"
                         "       %s --write-bomb FILE [--bomb-mb N] [--bomb-fill zero|text]\n",
                         argv[0], argv[0]);
            return 2;
        }
    }
    if (!bomb.empty()) {
        if (bombMib == 0 || bombMib > 4095 || !WriteBomb(bomb, bombMib, bombFill)) {
            std::fprintf(stderr, "cannot write the bomb %s (1 to 4095 MiB)\n", bomb.c_str());
            return 1;
        }
        return 0;
    }
    mwfix::MacFile file;
    file.data = mwbench::GenerateDocumentBytes(static_cast<uint64_t>(sizeMb * 1e6));
    if (runs)
        for (size_t at = 4096; at < file.data.size(); at += 65536) std::fill_n(file.data.begin() + static_cast<std::ptrdiff_t>(at), 2000, '\0');
    file.rsrc = std::string(4096, 'r');
    const std::string hqx = mwfix::BinHexOf(file);
    mwhost::MemorySource encoded(hqx.data(), hqx.size());
    const double mb = static_cast<double>(hqx.size()) / 1e6;

    // Once untimed: the result must be the data fork.
    {
        mwhost::Unwrapped out;
        std::string error;
        mwhost::UnwrapLimits limits;
        limits.maxDecoded = file.data.size();
        if (!mwhost::Unwrap(std::make_shared<mwhost::MemorySource>(hqx.data(), hqx.size()), &out, &error, limits)) {
            std::fprintf(stderr, "decoding fails: %s\n", error.c_str());
            return 1;
        }
        std::string back(static_cast<size_t>(out.source->Size()), '\0');
        if (!out.source->ReadExact(0, back.data(), back.size()) || back != file.data) {
            std::fprintf(stderr, "decoding gives other bytes\n");
            return 1;
        }
    }

    std::vector<double> copyRates, decodeRates, ratios;
    for (int round = 0; round < rounds; ++round) {
        double copySeconds = 0, decodeSeconds = 0;
        for (int side = 0; side < 2; ++side) {
            const bool copyFirst = round % 2 == 0;
            const bool copy = (side == 0) == copyFirst;
            const Clock::time_point start = Clock::now();
            if (copy) {
                if (!CopyOnce(encoded)) {
                    std::fprintf(stderr, "the copy fails\n");
                    return 1;
                }
            } else {
                mwhost::Unwrapped out;
                std::string error;
                if (!mwhost::Unwrap(std::make_shared<mwhost::MemorySource>(hqx.data(), hqx.size()), &out, &error)) {
                    std::fprintf(stderr, "decoding fails: %s\n", error.c_str());
                    return 1;
                }
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            (copy ? copySeconds : decodeSeconds) = seconds;
        }
        copyRates.push_back(mb / copySeconds);
        decodeRates.push_back(mb / decodeSeconds);
        ratios.push_back(decodeSeconds / copySeconds);
    }
    std::printf("BinHex input: %.1f MB (data fork %.1f MB%s), %d rounds\n", mb, static_cast<double>(file.data.size()) / 1e6,
                runs ? ", with runs of zero bytes" : "", rounds);
    std::printf("  plain copy into memory:         %8.1f MB/s (median)\n", Median(copyRates));
    std::printf("  BinHex decode, CRCs checked:    %8.1f MB/s of input (median)\n", Median(decodeRates));
    std::printf("  decode time / copy time:        %8.2f (median of the rounds' ratios)\n", Median(ratios));
    return 0;
}
