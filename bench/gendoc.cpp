// mwmac_gendoc: writes a benchmark document of the given size in megabytes
// (1 MB = 1,048,576 bytes; a fraction is allowed) to a file, about a
// megabyte at a time, or a batch of small documents to a directory.
//
//   mwmac_gendoc OUT.wps SIZE_MB [SEED]
//   mwmac_gendoc --batch DIR COUNT SIZE_KB
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_doc.h"

int main(int argc, char **argv) {
    if (argc >= 5 && std::string(argv[1]) == "--batch") {
        const std::string dir = argv[2];
        const long count = std::atol(argv[3]);
        const double kb = std::atof(argv[4]);
        for (long i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/doc%04ld.wps", i);
            if (!mwbench::WriteDocumentFile(dir + name, static_cast<uint64_t>(kb * 1024),
                                            static_cast<uint32_t>(i + 1))) {
                std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), name);
                return 1;
            }
        }
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT SIZE_MB [SEED] | --batch DIR COUNT SIZE_KB\n", argv[0]);
        return 2;
    }
    const uint32_t seed = argc > 3 ? static_cast<uint32_t>(std::atol(argv[3])) : 1;
    const uint64_t bytes = mwbench::WriteDocumentFile(
        argv[1], static_cast<uint64_t>(std::atof(argv[2]) * 1048576.0), seed);
    if (!bytes) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s %llu\n", argv[1], static_cast<unsigned long long>(bytes));
    return 0;
}
