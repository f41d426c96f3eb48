// make-sample: writes the bundled sample document.
//   make-sample OUTPUT
#include <cstdio>
#include <fstream>

#include "sample.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample OUTPUT\n");
        return 2;
    }
    mwdoc::Bytes bytes = mwsample::SampleDocument();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-sample: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
