// make-sample: writes the bundled sample document.
//   make-sample OUTPUT
//   make-sample --help
// An argument that begins with '-' is an option, never an output name (a
// file of such a name is written as ./-NAME), so that asking for help can
// never leave a document named "--help" behind. The output is a regular
// file or nothing yet: a device or a folder is refused.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string_view>

#include "sample.h"

namespace {
constexpr const char *kUsage = "usage: make-sample OUTPUT\n"
                               "Writes the bundled sample document (samples/sample.mwd) to OUTPUT.\n";
}

int main(int argc, char **argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2 && argv[1][0] == '-')
            std::fprintf(stderr, "make-sample: unknown option %s (an output of that name is ./%s)\n", argv[1],
                         argv[1]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    struct stat st {};
    if (stat(argv[1], &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "make-sample: %s is not a regular file; not replaced\n", argv[1]);
        return 1;
    }
    mwdoc::Bytes bytes = mwsample::SampleDocument();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-sample: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
