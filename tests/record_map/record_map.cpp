// The record loop against the document map. For each document it reads
// the document through the filter on a host that never stops, noting the
// offset of every record header the loop begins to read, and requires:
//   - the offsets are the map's records, in order, and then the offset
//     where the map's chain ends (where the loop meets the end of the data,
//     a header cut short or the refused length). When the last body runs
//     past the end of the data, the loop meets the end somewhere past it:
//     the stream stops counting a position more than 32767 bytes beyond the
//     data, so only "past the end" is required there;
//   - the check reports damage exactly when the chain does not end cleanly
//     at the end of the data (a file too short for its document header is
//     no document, and not damaged).
//
//   mwmac_record_map [--docs DIR]... [--seeds DIR]...
// --docs: whole documents (as the filter's tests build them); --seeds: the
// read path fuzz target's inputs (four control bytes, then the document),
// each also cut at every length.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memory_file.h"
#include "mwmac.h"
#include "mwmac_host/docmap.h"
#include "mwmac_host/engine.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kSeedControlBytes = 4;
constexpr int kReadLimit = 100000;

// The record loop tells this program every header it begins to read.
std::vector<uint64_t> *g_observed = nullptr;

std::vector<uint64_t> HeaderOffsets(const std::string &bytes) {
    std::vector<uint64_t> observed;
    g_observed = &observed;
    mwtest::MemoryFile file(bytes);
    file.logging = false;
    FilterProc *proc = VwAllocProc();
    FilterStream *stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    if (stream != nullptr) {
        FileInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        VwStreamSection(stream, proc);
        for (int i = 0; i < kReadLimit && VwStreamRead(stream, proc) != MWMAC_END; ++i) {
        }
        HostFile *back = nullptr;
        VwLocalDown(stream, &back);
    }
    VwFreeProc(proc);
    g_observed = nullptr;
    return observed;
}

// An empty string when the document keeps both rules, else what breaks.
std::string Check(const std::string &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    const mwhost::DocumentMap map = mwhost::MapDocument(source, mwhost::MapOptions{true});
    std::vector<uint64_t> expected;
    for (const mwhost::MapRecord &r : map.records) expected.push_back(r.offset);
    expected.push_back(map.endOffset);
    std::vector<uint64_t> observed = HeaderOffsets(bytes);
    if (map.end == mwhost::ChainEnd::PastEnd && observed.size() == expected.size() && observed.back() > map.size)
        observed.back() = map.endOffset;
    if (observed != expected) {
        std::string why = "the loop read " + std::to_string(observed.size()) + " headers, the map has " +
                          std::to_string(expected.size()) + " (records and the chain's end)";
        for (size_t i = 0; i < observed.size() && i < expected.size(); ++i) {
            if (observed[i] != expected[i]) {
                why += "; the first difference is header " + std::to_string(i) + ": loop " +
                       std::to_string(observed[i]) + ", map " + std::to_string(expected[i]);
                break;
            }
        }
        return why;
    }
    const bool damaged = !mwhost::CheckDocument(map, false).damage.empty();
    const bool clean = map.end == mwhost::ChainEnd::Clean || map.end == mwhost::ChainEnd::NoRecords;
    if (damaged == clean) return damaged ? "damage reported on a clean chain" : "no damage reported on a broken chain";
    if (map.endOffset != map.size && map.end == mwhost::ChainEnd::Clean) return "a clean chain that ends elsewhere";
    return "";
}

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> Files(const fs::path &dir) {
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

void MwmacObserveRecordHeader(uint32_t offset) {
    if (g_observed != nullptr) g_observed->push_back(offset);
}

int main(int argc, char **argv) {
    size_t documents = 0, cuts = 0, failures = 0, broken = 0;
    auto run = [&](const std::string &bytes, const std::string &name) {
        const std::string why = Check(bytes);
        if (why.empty()) return;
        if (++failures <= 20) std::fprintf(stderr, "%s: %s\n", name.c_str(), why.c_str());
    };
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option != "--docs" && option != "--seeds") {
            std::fprintf(stderr, "usage: mwmac_record_map [--docs DIR]... [--seeds DIR]...\n");
            return 2;
        }
        for (const fs::path &path : Files(argv[i + 1])) {
            std::string bytes = ReadFile(path);
            if (option == "--seeds") {
                if (bytes.size() < kSeedControlBytes) continue;
                bytes.erase(0, kSeedControlBytes);
                for (size_t cut = 0; cut < bytes.size(); ++cut, ++cuts)
                    run(bytes.substr(0, cut), path.filename().string() + " cut at " + std::to_string(cut));
            }
            ++documents;
            run(bytes, path.filename().string());
            mwhost::MemorySource source(bytes.data(), bytes.size());
            broken += !mwhost::MapDocument(source).Clean();
        }
    }
    std::printf("%zu documents (%zu of them with a broken chain) and %zu cuts: %zu break the rules\n", documents,
                broken, cuts, failures);
    return failures == 0 && documents > 0 ? 0 : 1;
}
