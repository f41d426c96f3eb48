// Disk images converted like folders, against reading the image with cat:
// a 1.4 MB floppy and a 650 MB CD volume (a sparse file: the same documents,
// then a hole) holding the same Works documents, each converted by the
// converter with -j 1 and read by cat, in alternating rounds; the figures
// are medians, in MB/s of the image, and the ratio of the two in the same
// run. The converter's peak resident memory on each image shows that it
// does not grow with the image's size. Images and outputs go in a scratch
// folder of their own, removed at the end.
//
//   mwmac_image_bench [--cd-mb N] [--documents N] [--rounds R] [--dir SCRATCH] [--mwmac PATH]
//
// Exit status 0, or 1 when a conversion fails or the two images' outputs
// differ (never because of speed).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "hfsbuilder.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Run {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// Runs argv with standard output and error to files in the scratch folder;
// its time and peak resident memory.
Run Spawn(const std::vector<std::string> &args, const fs::path &log) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    std::fflush(nullptr); // nothing buffered is written twice
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.peakKb = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// cat reading the image into a pipe this process drains.
double Cat(const fs::path &image) {
    const std::string command = "cat '" + image.string() + "'";
    std::fflush(nullptr);
    const Clock::time_point start = Clock::now();
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::vector<char> buffer(1 << 16);
    while (std::fread(buffer.data(), 1, buffer.size(), pipe) > 0) {
    }
    if (pclose(pipe) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string Document(int i) {
    mwdoc::DocBuilder doc;
    for (int p = 0; p < 300; ++p)
        doc.Text("Document " + std::to_string(i) + ", paragraph " + std::to_string(p) +
                 ": the quick brown fox jumps over the lazy dog, and again, and again.");
    return doc.str();
}

// Every regular file below dir, relative path to bytes.
std::vector<std::pair<std::string, std::string>> Outputs(const fs::path &dir) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out.emplace_back(e.path().lexically_relative(dir).string(), s.str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

int main(int argc, char **argv) {
    uint64_t cdMb = 650;
    int documents = 24, rounds = 5;
    fs::path scratch, mwmac = fs::path(argv[0]).parent_path() / "mwmac";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--cd-mb") cdMb = std::stoull(v);
        else if (a == "--documents") documents = std::stoi(v);
        else if (a == "--rounds") rounds = std::stoi(v);
        else if (a == "--dir") scratch = v;
        else if (a == "--mwmac") mwmac = v;
        else {
            std::fprintf(stderr, "usage: %s [--cd-mb N] [--documents N] [--rounds R] [--dir SCRATCH] [--mwmac PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    bool ownScratch = false;
    if (scratch.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mwmac-image-bench.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        scratch = pattern;
        ownScratch = true;
    }
    fs::create_directories(scratch);

    // The same documents on both volumes, a few to a folder.
    auto fill = [&](mwhfs::HfsBuilder &b) {
        for (int i = 0; i < documents; ++i)
            b.File({"Folder " + std::to_string(i % 4) + ":Document " + std::to_string(i), Document(i), "", "AWWP",
                    "PSI2", 0xA0000000u, 0xA0000000u, 1});
    };
    struct Image {
        const char *name;
        fs::path path;
        uint64_t bytes;
    };
    std::vector<Image> images;
    {
        mwhfs::HfsBuilder floppy("Floppy", 512);
        floppy.Size(1474560);
        fill(floppy);
        const fs::path path = scratch / "floppy.img";
        std::ofstream(path, std::ios::binary) << floppy.Build();
        images.push_back({"1.4 MB floppy", path, fs::file_size(path)});
    }
    {
        // At most 65,535 allocation blocks: 650 MB needs blocks of 21 sectors.
        const uint64_t bytes = cdMb << 20;
        const uint32_t blockSize = static_cast<uint32_t>(std::max<uint64_t>(1, bytes / 65000 / 512 + 1) * 512);
        mwhfs::HfsBuilder cd("CD", blockSize);
        cd.Size(bytes);
        cd.Trimmed(true);
        fill(cd);
        mwhfs::Layout layout;
        const std::string used = cd.Build(&layout);
        const fs::path path = scratch / "cd.img";
        std::ofstream(path, std::ios::binary) << used;
        fs::resize_file(path, layout.volumeBytes); // the rest a hole
        images.push_back({"CD volume (sparse)", path, fs::file_size(path)});
    }

    int failures = 0;
    std::vector<std::vector<std::pair<std::string, std::string>>> results;
    std::vector<long> peaks;
    std::printf("disk images: %d Works documents on each, converted with -j 1 (text), %d rounds, medians\n",
                documents, rounds);
    for (const Image &image : images) {
        std::vector<double> converted, read;
        long peak = 0;
        const fs::path out = scratch / ("out-" + image.path.stem().string());
        for (int r = 0; r < rounds; ++r) {
            fs::remove_all(out);
            auto convert = [&] {
                const Run run = Spawn({mwmac.string(), "-q", "-j", "1", "--outdir", out.string(), image.path.string()},
                                      scratch / "log");
                if (run.status != 0) {
                    std::fprintf(stderr, "%s: mwmac exited %d\n", image.name, run.status);
                    ++failures;
                }
                converted.push_back(run.seconds);
                peak = std::max(peak, run.peakKb);
            };
            auto cat = [&] { read.push_back(Cat(image.path)); };
            // Alternating order, so that the page cache and drift favour neither.
            if (r % 2) {
                cat();
                convert();
            } else {
                convert();
                cat();
            }
        }
        const double mb = double(image.bytes) / 1e6;
        const double tConvert = Median(converted), tCat = Median(read);
        std::printf("  %-20s %8.1f MB: mwmac %8.4f s (%8.1f MB/s), cat %8.4f s (%8.1f MB/s): %6.2fx cat's rate; "
                    "peak memory %6.1f MB\n",
                    image.name, mb, tConvert, mb / tConvert, tCat, mb / tCat, tCat / tConvert, double(peak) / 1024);
        results.push_back(Outputs(out / image.path.filename()));
        peaks.push_back(peak);
    }
    if (results.size() == 2) {
        if (results[0].size() != static_cast<size_t>(documents) || results[0] != results[1]) {
            std::fprintf(stderr, "the two images' outputs differ (%zu and %zu files)\n", results[0].size(),
                         results[1].size());
            ++failures;
        }
        std::printf("  memory on the CD volume against the floppy: %.2fx for %.0fx the bytes\n",
                    double(peaks[1]) / double(std::max(1L, peaks[0])),
                    double(images[1].bytes) / double(images[0].bytes));
    }
    if (ownScratch) fs::remove_all(scratch);
    else {
        fs::remove(scratch / "floppy.img");
        fs::remove(scratch / "cd.img");
    }
    return failures ? 1 : 0;
}
