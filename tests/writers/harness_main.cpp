// The writer tests' own converter: a document to HTML or RTF through the
// filter, the host engine and the writer; or one of the tests' fixtures
// written out as a document, for the end-to-end checks.
//   mwmac_writers_convert -t html|rtf INPUT OUTPUT
//   mwmac_writers_convert --fixture NAME OUTPUT
//   mwmac_writers_convert --fixtures      (lists the names)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "writer_harness.h"

int main(int argc, char **argv) {
    const std::string usage =
        "usage: mwmac_writers_convert -t html|rtf INPUT OUTPUT | --fixture NAME OUTPUT | --fixtures\n";
    try {
        if (argc == 2 && std::string(argv[1]) == "--fixtures") {
            for (const auto &fixture : mwtest::Fixtures())
                std::cout << fixture.name << '\n';
            for (const auto &fixture : mwtest::LayoutFixtures())
                std::cout << fixture.name << '\n';
            return 0;
        }
        if (argc == 4 && std::string(argv[1]) == "--fixture") {
            if (const mwtest::Fixture *fixture = mwtest::FindFixture(argv[2])) {
                std::ofstream out(argv[3], std::ios::binary);
                out.write(reinterpret_cast<const char *>(fixture->bytes.data()),
                          static_cast<std::streamsize>(fixture->bytes.size()));
                return out ? 0 : 1;
            }
            std::cerr << "no fixture named " << argv[2] << '\n';
            return 2;
        }
        if (argc == 5 && std::string(argv[1]) == "-t") {
            const std::string to = argv[2];
            if (to != "html" && to != "rtf") {
                std::cerr << usage;
                return 2;
            }
            std::ifstream in(argv[3], std::ios::binary);
            if (!in) {
                std::cerr << argv[3] << ": cannot read\n";
                return 3;
            }
            const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
            std::string name = argv[3];
            if (const size_t slash = name.rfind('/'); slash != std::string::npos)
                name.erase(0, slash + 1);
            const std::string text = mwtest::Convert(
                bytes, to == "html" ? mwtest::Format::Html : mwtest::Format::Rtf, name);
            std::ofstream out(argv[4], std::ios::binary);
            out << text;
            return out ? 0 : 1;
        }
    } catch (const std::exception &error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cerr << usage;
    return 2;
}
