// Writes the seed corpus of the read path fuzz target: every fixture
// document behind a few sets of control bytes (when to stop at breaks, where
// to save a point, when to restore, how much each host read delivers).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    // stop every nth break, save at break, reads before the second restore,
    // bytes per host read
    const unsigned char controls[][4] = {
        {0, 0xFF, 0, 0},    // never stop, no save, reads of 1 byte
        {1, 0, 0, 6},       // stop at every break, save at the first
        {2, 1, 1, 0x80},    // every second break, save at the second
        {1, 3, 3, 0x8F},    // save at the fourth, reads of 241 bytes
        {3, 2, 7, 2},
        {4, 5, 2, 15},
    };
    size_t written = 0;
    for (const mwfix::Fixture &fixture : mwfix::Documents()) {
        size_t variant = 0;
        for (const auto &control : controls) {
            std::ofstream out(dir / (fixture.name + "-" + std::to_string(variant++)),
                              std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char *>(control), sizeof control);
            out.write(fixture.bytes.data(), static_cast<std::streamsize>(fixture.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write into %s\n", dir.string().c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("%zu seeds written to %s\n", written, dir.string().c_str());
    return 0;
}
