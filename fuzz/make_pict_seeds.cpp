// Writes the seed corpus of the picture fuzz target: the picture builder's
// samples, each whole and cut in half.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "pict_builder.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::filesystem::create_directories(dir);
    for (const auto &[name, bytes] : mwpictb::Samples()) {
        for (const bool half : {false, true}) {
            std::ofstream out(dir / (name + (half ? "-half" : "") + ".pict"), std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<std::streamsize>(half ? bytes.size() / 2 : bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
