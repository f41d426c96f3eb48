// mwmac_throughput: the filter with a null host against the floor loop, in
// one process, in alternating rounds. Each round times one floor pass and
// one filter pass over the same host file (the order alternates from round
// to round) and the figures are the medians, so that drift and the noise of
// a shared machine fall on both sides alike.
//
//   mwmac_throughput [--size-mb N] [--file PATH] [--rounds N] [--host mem|fd]
//                    [--min-seconds S] [--seed N] [--keep PATH]
//                    [--profile filter|floor] [--no-runs] [--no-paragraphs]
//
// --size-mb generates a document of that size in memory (default 16);
// --file reads the given document instead. --host fd reads the document
// through read(2) from a file (a generated one goes to a temporary file
// first). --profile runs one side alone for a profiler. --no-runs and
// --no-paragraphs leave the character runs or the paragraph records out of
// a generated document, to see what each costs. Exit status: 0, or 1 when the filter or the document misbehaves
// (never because of speed).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench_doc.h"
#include "bench_host.h"

namespace {

struct Options {
    double sizeMb = 16;
    std::string file;
    std::string keep;
    int rounds = 11;
    bool fdHost = false;
    double minSeconds = 0.15;
    uint32_t seed = 1;
    std::string profile; // "filter" or "floor": that side alone, untimed
    mwbench::DocShape shape;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (arg == "--size-mb" && (v = value())) o.sizeMb = std::atof(v);
        else if (arg == "--file" && (v = value())) o.file = v;
        else if (arg == "--keep" && (v = value())) o.keep = v;
        else if (arg == "--rounds" && (v = value())) o.rounds = std::max(1, std::atoi(v));
        else if (arg == "--min-seconds" && (v = value())) o.minSeconds = std::atof(v);
        else if (arg == "--seed" && (v = value())) o.seed = static_cast<uint32_t>(std::atol(v));
        else if (arg == "--profile" && (v = value()) && (!std::strcmp(v, "filter") || !std::strcmp(v, "floor")))
            o.profile = v;
        else if (arg == "--no-runs") o.shape.runs = false;
        else if (arg == "--no-paragraphs") o.shape.paragraphs = false;
        else if (arg == "--host" && (v = value()) && (!std::strcmp(v, "mem") || !std::strcmp(v, "fd")))
            o.fdHost = !std::strcmp(v, "fd");
        else {
            std::fprintf(stderr, "usage: %s [--size-mb N] [--file PATH] [--rounds N] "
                                 "[--host mem|fd] [--min-seconds S] [--seed N] [--keep PATH] "
                                 "[--profile filter|floor] [--no-runs] [--no-paragraphs]\n",
                         argv[0]);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    using namespace mwbench;
    Options o;
    if (!Parse(argc, argv, o))
        return 2;

    std::string doc;
    const uint8_t *data = nullptr;
    size_t size = 0;
    std::string path = o.file;
    if (!o.file.empty()) {
        // Mapped, not read: a gigabyte document need not sit in the heap.
        const int fd = ::open(o.file.c_str(), O_RDONLY);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
            std::fprintf(stderr, "cannot read %s\n", o.file.c_str());
            return 1;
        }
        void *map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        data = static_cast<const uint8_t *>(map);
        size = static_cast<size_t>(st.st_size);
    } else {
        doc = GenerateDocumentBytes(static_cast<uint64_t>(o.sizeMb * 1048576.0), o.seed, o.shape);
        data = reinterpret_cast<const uint8_t *>(doc.data());
        size = doc.size();
    }
    if (size >= 0xFFFFFFFFull) {
        std::fprintf(stderr, "documents of 4 GB and more are beyond the filter's offsets\n");
        return 1;
    }
    bool tempFile = false;
    if (o.fdHost && path.empty()) {
        // A scratch document beside the others of this machine's user: TMPDIR when set.
        const char *tmp = std::getenv("TMPDIR");
        const std::string folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        path = o.keep.empty() ? folder + "/mwmac-throughput-XXXXXX" : o.keep;
        if (o.keep.empty()) {
            int fd = mkstemp(path.data());
            if (fd < 0) { std::perror("mkstemp"); return 1; }
            ::close(fd);
            tempFile = true;
        }
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
        if (!out) { std::fprintf(stderr, "cannot write %s\n", path.c_str()); return 1; }
    }

    const DocStats stats = CountDocument(data, size);
    MemoryHostFile memFile(data, size);
    FdHostFile fdFile(o.fdHost ? path : std::string("/dev/null"));
    if (o.fdHost && !fdFile.ok()) { std::fprintf(stderr, "cannot open %s\n", path.c_str()); return 1; }
    HostFile *file = o.fdHost ? fdFile.file() : memFile.file();

    // The filter must deliver every character of the text bodies, plus what
    // it gives of the setup record's header and footer (at most 255 bytes
    // each): one counting pass before the timed ones.
    uint64_t counted = 0;
    if (RunFilter(file, reinterpret_cast<MwRoutine>(&MwBenchCountChar),
                  reinterpret_cast<uintptr_t>(&counted)) < 0 ||
        counted < stats.characters || counted > stats.characters + 510) {
        std::fprintf(stderr, "the filter gave %llu characters, the document holds %llu\n",
                     static_cast<unsigned long long>(counted),
                     static_cast<unsigned long long>(stats.characters));
        return 1;
    }
    FilterProc *floorProc = MakeNullProc();
    if (!floorProc || RunFloor(file, floorProc) != size) {
        std::fprintf(stderr, "the floor loop did not read the whole document\n");
        return 1;
    }

    // Output calls per pass on each side, for the report.
    const auto countingRoutine = reinterpret_cast<MwRoutine>(&MwBenchCountingRoutine);
    mwBenchCalls = 0;
    RunFilter(file, nullptr, 0, 0, countingRoutine);
    const uint64_t filterCalls = mwBenchCalls;
    mwBenchCalls = 0;
    {
        FilterProc *countingProc = MakeNullProc(countingRoutine);
        RunFloor(file, countingProc);
        VwFreeProc(countingProc);
    }
    const uint64_t floorCalls = mwBenchCalls;

    // For a profiler: one side alone, `rounds` passes, no timing.
    if (!o.profile.empty()) {
        for (int r = 0; r < o.rounds; ++r) {
            if (o.profile == "filter") RunFilter(file);
            else RunFloor(file, floorProc);
        }
        VwFreeProc(floorProc);
        if (tempFile) ::unlink(path.c_str());
        return 0;
    }

    // Passes per timing so that one timing lasts at least minSeconds.
    int passes = 1;
    {
        auto t0 = std::chrono::steady_clock::now();
        RunFloor(file, floorProc);
        const double one = std::max(1e-6, Seconds(t0));
        passes = std::max(1, static_cast<int>(o.minSeconds / one + 0.5));
    }
    auto timeFloor = [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < passes; ++p) RunFloor(file, floorProc);
        return Seconds(t0) / passes;
    };
    auto timeFilter = [&] {
        auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < passes; ++p) RunFilter(file);
        return Seconds(t0) / passes;
    };
    timeFloor(); timeFilter(); // warm-up

    std::vector<double> floorTimes, filterTimes, ratios;
    for (int r = 0; r < o.rounds; ++r) {
        double floorTime, filterTime;
        if (r % 2 == 0) { floorTime = timeFloor(); filterTime = timeFilter(); }
        else { filterTime = timeFilter(); floorTime = timeFloor(); }
        floorTimes.push_back(floorTime);
        filterTimes.push_back(filterTime);
        ratios.push_back(floorTime / filterTime);
    }
    VwFreeProc(floorProc);
    if (tempFile) ::unlink(path.c_str());

    const double mb = static_cast<double>(size) / 1e6;
    const double floorMedian = Median(floorTimes), filterMedian = Median(filterTimes);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("document      %.1f MB (%llu bytes): %llu text records, %llu paragraph records, "
                "%llu characters, %llu runs\n",
                mb, static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(stats.textRecords),
                static_cast<unsigned long long>(stats.paragraphRecords),
                static_cast<unsigned long long>(stats.characters),
                static_cast<unsigned long long>(stats.runs));
    std::printf("host file     %s, %d round(s) of %d pass(es) each\n",
                o.fdHost ? "read(2) on a file" : "memory", o.rounds, passes);
    std::printf("calls         floor %llu, filter %llu per pass\n",
                static_cast<unsigned long long>(floorCalls), static_cast<unsigned long long>(filterCalls));
    std::printf("floor         %8.1f MB/s  (median %.3f ms)\n", mb / floorMedian, floorMedian * 1e3);
    std::printf("filter        %8.1f MB/s  (median %.3f ms), null host\n", mb / filterMedian,
                filterMedian * 1e3);
    std::printf("ratio         %.3f of the floor (median of rounds; range %.3f to %.3f; goal 0.85)\n",
                Median(ratios), *lo, *hi);
    std::printf("RESULT host=%s bytes=%llu floor_mbps=%.1f filter_mbps=%.1f ratio=%.3f "
                "ratio_min=%.3f ratio_max=%.3f\n",
                o.fdHost ? "fd" : "mem", static_cast<unsigned long long>(size),
                mb / floorMedian, mb / filterMedian, Median(ratios), *lo, *hi);
    return 0;
}
