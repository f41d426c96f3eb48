// The trace digests: a SHA-256 of the output calls of each document the
// filter's tests hand it, each fixture document and each fuzz seed, so that
// a change to the filter can be shown to leave every such trace as it was.
//
//   mwmac_trace_digest [--docs DIR]... [--seeds DIR]... --write FILE
//   mwmac_trace_digest [--docs DIR]... [--seeds DIR]... --check FILE
//
// A document's trace is its reading twice over, on a host that never stops
// and on one that stops at every paragraph break; a seed's trace is its
// document read with the seed's control bytes (stop at every nth break,
// bytes per host read) as the read path fuzz target takes them. --check
// fails when a recorded name is missing or its digest differs; names that
// are new are counted and left alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "session.h"
#include "sha256.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWholeBlocks = 0xFFFFFFFFu;
constexpr int kReadLimit = 100000;

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Open, section and every read until -1 (each read's result in the trace).
std::string Trace(const std::string &bytes, unsigned stopEvery, uint32_t maxRead) {
    mwtest::Session s(bytes, maxRead);
    std::string out;
    s.recorder.sink = [&out](std::string &&line) {
        out += line;
        out += '\n';
    };
    size_t paragraphs = 0;
    s.recorder.onBreak = [&](uint32_t kind, size_t) -> int32_t {
        if (kind != MWMAC_BREAK_PARAGRAPH)
            return 0;
        return stopEvery && ++paragraphs % stopEvery == 0 ? 1 : 0;
    };
    out += "open " + std::to_string(s.Open()) + '\n';
    out += "section " + std::to_string(s.Section()) + '\n';
    for (int i = 0; i < kReadLimit; ++i) {
        const MwStatus status = s.Read();
        out += "-> " + std::to_string(status) + '\n';
        if (status == MWMAC_END)
            break;
    }
    return out;
}

std::string DocumentDigest(const std::string &bytes) {
    return mwdigest::Sha256Hex(Trace(bytes, 0, kWholeBlocks) + "==\n" + Trace(bytes, 1, kWholeBlocks));
}

// The fuzz target's reading of its control bytes 0 and 3.
std::string SeedDigest(const std::string &seed) {
    if (seed.size() < 4)
        return mwdigest::Sha256Hex("");
    const auto control = [&seed](size_t i) { return static_cast<unsigned char>(seed[i]); };
    const unsigned stopEvery = control(0) % 5;
    const uint32_t maxRead =
        control(3) < 0x80 ? 1u + control(3) % 16 : 1u + (control(3) - 0x80u) * 16u;
    return mwdigest::Sha256Hex(Trace(seed.substr(4), stopEvery, maxRead));
}

std::vector<fs::path> Files(const fs::path &dir) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

int Usage(const char *self) {
    std::fprintf(stderr, "usage: %s [--docs DIR]... [--seeds DIR]... (--write|--check) FILE\n", self);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<fs::path> docDirs, seedDirs;
    std::string mode, digestFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage(argv[0]);
        if (arg == "--docs")
            docDirs.emplace_back(argv[++i]);
        else if (arg == "--seeds")
            seedDirs.emplace_back(argv[++i]);
        else if (arg == "--write" || arg == "--check") {
            mode = arg;
            digestFile = argv[++i];
        } else
            return Usage(argv[0]);
    }
    if (mode.empty())
        return Usage(argv[0]);

    std::map<std::string, std::string> now;
    for (const mwfix::Fixture &fixture : mwfix::Documents())
        now["fixture:" + fixture.name] = DocumentDigest(fixture.bytes);
    for (const fs::path &dir : seedDirs)
        for (const fs::path &file : Files(dir))
            now["seed:" + file.filename().string()] = SeedDigest(ReadFile(file));
    // Thousands of test documents: 64 bits of each digest name them and
    // their traces, which keeps the recorded file small.
    for (const fs::path &dir : docDirs)
        for (const fs::path &file : Files(dir)) {
            const std::string bytes = ReadFile(file);
            now["doc:" + mwdigest::Sha256Hex(bytes).substr(0, 16)] =
                DocumentDigest(bytes).substr(0, 16);
        }

    if (mode == "--write") {
        std::ofstream out(digestFile, std::ios::trunc);
        for (const auto &[name, digest] : now)
            out << name << ' ' << digest << '\n';
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", digestFile.c_str());
            return 1;
        }
        std::printf("%zu digests written to %s\n", now.size(), digestFile.c_str());
        return 0;
    }

    std::ifstream in(digestFile);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", digestFile.c_str());
        return 1;
    }
    size_t recorded = 0, missing = 0, changed = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, digest;
        if (!(fields >> name >> digest))
            continue;
        ++recorded;
        const auto found = now.find(name);
        if (found == now.end()) {
            std::printf("missing: %s (no test builds this document any more)\n", name.c_str());
            ++missing;
        } else if (found->second != digest) {
            std::printf("changed: %s\n", name.c_str());
            ++changed;
        }
    }
    const size_t fresh = now.size() - (recorded - missing);
    std::printf("%zu recorded traces: %zu unchanged, %zu changed, %zu missing; %zu new\n",
                recorded, recorded - missing - changed, changed, missing, fresh);
    if (recorded == 0)
        std::printf("the digest file holds no traces\n");
    return recorded == 0 || missing != 0 || changed != 0 ? 1 : 0;
}
