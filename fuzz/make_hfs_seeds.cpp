// Writes the seed corpus of the disk image fuzz target: small volumes with
// folders, a fork in the extents overflow file and many catalog records,
// behind each wrapper, and damaged (cut, a looping leaf chain, a node
// pointing outside).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers.h"
#include "hfsbuilder.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    std::vector<std::pair<std::string, std::string>> seeds;
    // The byte before each image is the fuzz target's read size: 0xFF for whole reads, 2 for at
    // most 3 bytes per read.
    const std::string whole("\xFF", 1), shortReads("\x02", 1);

    mwhfs::HfsBuilder small("Seed");
    small.Folder("Letters:Old");
    small.File({"Letters:To Ann", std::string(700, 'a'), std::string(100, 'r'), "AWWP", "PSI2", 1, 2, 1});
    small.File({"Letters:Old:3/5", std::string(300, 'b'), "", "AWWP", "PSI2", 1, 2, 1});
    // A catalog record has room for three extents of a fork; further ones go to the extents
    // overflow file.
    small.File({"Pieces", std::string(3000, 'c'), "", "TEXT", "ttxt", 1, 2, 5});
    mwhfs::Layout layout;
    const std::string image = small.Build(&layout);
    seeds.push_back({"raw", whole + image});
    seeds.push_back({"raw-short", shortReads + image});
    seeds.push_back({"diskcopy", whole + mwhfs::DiskCopy42(image)});
    seeds.push_back({"partitions", whole + mwhfs::PartitionMap(image)});
    // Two wrappers deep: MacBinary around DiskCopy around the volume.
    seeds.push_back({"macbinary", whole + mwfix::MacBinary(mwhfs::DiskCopy42(image))});
    seeds.push_back({"cut", whole + image.substr(0, image.size() * 2 / 3)});
    std::string loop = image;
    // A node's first four bytes are its forward link and nodes are 512 bytes, so this sends the
    // last leaf back to the first. With a single leaf it links to itself.
    mwhfs::Put32(loop, layout.catalogStart + uint64_t(layout.catalogLeaves.back()) * 512, layout.catalogLeaves.front());
    seeds.push_back({"loop", whole + loop});
    std::string outside = image;
    // Node 0x00FFFFFF would start about 8 GB into the catalog, far past the image's end.
    mwhfs::Put32(outside, layout.catalogStart + uint64_t(layout.catalogLeaves.front()) * 512, 0x00FFFFFFu);
    seeds.push_back({"outside", whole + outside});
    std::string plus = image;
    // Only the signature at byte 1024 changes; the rest remains an HFS volume. The same holds for
    // the next seed.
    mwhfs::Put16(plus, 1024, 0x482B);
    seeds.push_back({"hfsplus", whole + plus});
    std::string mfs = image;
    mwhfs::Put16(mfs, 1024, 0xD2D7);
    seeds.push_back({"mfs", whole + mfs});

    mwhfs::HfsBuilder many("Many");
    // Files go round three folders, so i = 4 gives F1:D4. Forty file records cannot fit one
    // 512-byte node, so the catalog needs several leaves.
    for (int i = 0; i < 40; ++i) many.File({"F" + std::to_string(i % 3) + ":D" + std::to_string(i), "x", "", "AWWP", "PSI2", 0, 0, 1});
    seeds.push_back({"many", whole + many.Build()});

    for (const auto &[name, bytes] : seeds) {
        std::ofstream out(dir / name, std::ios::binary);
        out << bytes;
        if (!out) return 1;
    }
    return 0;
}
