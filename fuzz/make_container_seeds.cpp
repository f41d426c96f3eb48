// Writes the seed corpus of the containers fuzz target: fixture documents
// in every container (names of 1, 62 and 63 bytes, run length coded or
// not, forks cut, CRCs spoiled), BinHex after a preamble, and round-trip
// inputs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers.h"
#include "fixtures.h"

// Collects all seeds in memory as name and bytes, then writes them out. Returns 2 for a wrong
// argument count and 1 when a file cannot be written.
int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> seeds;
    // The explicit lengths keep the leading zero byte, at which a plain C string would end. The
    // first byte is the fuzz target's mode, even here; the second its read size: 0xFF gives whole
    // reads, 2 gives 1 + 2 = 3 bytes per read.
    const std::string hostile("\x00\xFF", 2), hostileShort("\x00\x02", 2);
    // Odd mode, with 1 + 5 = 6 bytes per read.
    const std::string roundTrip("\x01\x05", 2);
    size_t n = 0;
    for (const mwfix::Fixture &fixture : mwfix::Documents()) {
        if (n++ % 3 != 0) continue; // a few documents are enough
        for (size_t nameLength : {1u, 62u, 63u}) {
            mwfix::MacFile file;
            file.name = std::string(nameLength, 'n');
            file.data = fixture.bytes;
            // 0x90 is BinHex's run marker, so a literal one must be escaped in the encoding.
            file.rsrc = std::string(40, '\x90') + "resource";
            const std::string tag = fixture.name + "-" + std::to_string(nameLength);
            const std::string hqx = mwfix::BinHexOf(file);
            seeds.push_back({tag + ".bin", hostile + mwfix::MacBinaryOf(file)});
            seeds.push_back({tag + ".mb3", hostileShort + mwfix::MacBinaryOf(file, true)});
            seeds.push_back({tag + ".hqx", hostileShort + hqx});
            seeds.push_back({tag + "-plain.hqx", hostile + mwfix::BinHexOf(file, false)});
            seeds.push_back({tag + "-cut.hqx", hostile + hqx.substr(0, hqx.size() / 2)});
            seeds.push_back({tag + ".as", hostile + mwfix::AppleOf(0x00051600, file)});
            seeds.push_back({tag + ".ad", hostileShort + mwfix::AppleOf(0x00051607, file)});
            // Laid out as the target's RoundTrip reads it: a length byte, the name, a share byte,
            // the fork bytes. Length byte 62 gives 1 + 62 % 63 = 63 name bytes. The target maps
            // each 'n' (110) to 0x20 + 110 % 95, a '/'. Share 0x80 splits 600 bytes into 600 * 128
            // / 255 = 301 for the data fork and 299 for the resource fork.
            seeds.push_back({tag + ".trip", roundTrip + std::string(1, char(nameLength - 1)) + file.name + "\x80" +
                                                fixture.bytes.substr(0, 600)});
        }
        seeds.push_back({fixture.name + "-mail.hqx",
                         hostile + "From: someone\nSubject: a letter\n\n" + mwfix::BinHex(fixture.bytes)});
        seeds.push_back({fixture.name + "-badcrc.hqx", hostile + mwfix::BinHex(fixture.bytes, 0, 1)});
        seeds.push_back({fixture.name + "-long.bin",
                         hostile + mwfix::MacBinary(fixture.bytes, int64_t(fixture.bytes.size()) + 500)});
        seeds.push_back({fixture.name + ".plain", hostile + fixture.bytes});
    }
    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), dir.string().c_str());
    return 0;
}
