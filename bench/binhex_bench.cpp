// mwmac_binhex_bench: BinHex decoding against a plain copy of the same
// bytes, in one process, in alternating rounds. Each round times one copy
// of the encoded file into a temporary file (64 KiB reads and writes: the
// floor any decoder that stores its output pays) and one decode of it into
// a temporary file, checking every CRC; the figures are the medians, in
// MB/s of encoded input, and their ratio.
//
//   mwmac_binhex_bench [--size-mb N] [--rounds N] [--runs]
//
// --size-mb: the size of the generated document (default 32); its BinHex
// form is about 4/3 of it. --runs: a document with long runs of zero bytes
// as well, so the run length coding has work to do. Exit status: 0, or 1
// when decoding fails or gives other bytes (never because of speed).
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

// The baseline: the encoded bytes read in 64 KiB blocks and written to a
// temporary file, which is then dropped.
bool CopyOnce(mwhost::ByteSource &source) {
    std::string error;
    std::FILE *tmp = mwhost::MakeTemporaryFile(&error);
    if (tmp == nullptr) return false;
    std::vector<uint8_t> block(65536);
    bool ok = true;
    for (uint64_t at = 0; at < source.Size();) {
        int64_t got = source.ReadAt(at, block.data(), block.size());
        if (got <= 0 || std::fwrite(block.data(), 1, static_cast<size_t>(got), tmp) != static_cast<size_t>(got)) {
            ok = false;
            break;
        }
        at += static_cast<uint64_t>(got);
    }
    ok = std::fflush(tmp) == 0 && ok;
    std::fclose(tmp);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    double sizeMb = 32;
    int rounds = 7;
    bool runs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc) sizeMb = std::atof(argv[++i]);
        else if (arg == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--runs") runs = true;
        else {
            std::fprintf(stderr, "usage: %s [--size-mb N] [--rounds N] [--runs]\n", argv[0]);
            return 2;
        }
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
    std::printf("  plain copy to a temporary file: %8.1f MB/s (median)\n", Median(copyRates));
    std::printf("  BinHex decode, CRCs checked:    %8.1f MB/s of input (median)\n", Median(decodeRates));
    std::printf("  decode time / copy time:        %8.2f (median of the rounds' ratios)\n", Median(ratios));
    return 0;
}
