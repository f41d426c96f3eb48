// What planning a batch costs per file as the tree grows: the walk, the
// pairing of companions and the choice of each output with its check that
// no two inputs write one file. Trees of small documents (1,000 to a
// folder) are made in a scratch folder of their own and removed after.
//
// The baseline, in the same run: the check the converter used to make, a
// linear search of the outputs claimed so far, over the same outputs. The
// planner's cost per file stays flat; the baseline's grows with the tree.
//
//   mwmac_plan_bench [--files N,N,...] [--rounds R] [--baseline-max N] [--dir SCRATCH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "docbuilder.h"
#include "walk.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void MakeTree(const fs::path &root, size_t files, const std::string &doc) {
    constexpr size_t kPerFolder = 1000;
    for (size_t i = 0; i < files; ++i) {
        const fs::path folder = root / ("f" + std::to_string(i / kPerFolder));
        if (i % kPerFolder == 0) fs::create_directories(folder);
        std::ofstream(folder / ("doc" + std::to_string(i) + ".mwd"), std::ios::binary) << doc;
    }
}

// Seconds to plan the tree, the number of jobs it planned.
double Plan(const fs::path &tree, const fs::path &out, size_t *jobs) {
    const Clock::time_point start = Clock::now();
    mwcli::PlanSettings settings;
    settings.outdir = out;
    settings.shownOutdir = out;
    settings.extension = ".txt";
    settings.notWalked.push_back(out);
    mwcli::Planner planner(settings);
    planner.AddTree(tree);
    *jobs = planner.jobs().size();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The old check over the same outputs: each one searched for among those
// claimed before it.
double LinearSearch(const std::vector<std::string> &outputs) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> seen;
    size_t duplicates = 0;
    for (const std::string &o : outputs) {
        if (std::find(seen.begin(), seen.end(), o) != seen.end()) ++duplicates;
        else seen.push_back(o);
    }
    if (duplicates) std::fprintf(stderr, "unexpected duplicates: %zu\n", duplicates);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<size_t> ParseList(const std::string &s) {
    std::vector<size_t> v;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(std::stoul(item));
    return v;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<size_t> sizes = {10000, 30000, 100000};
    int rounds = 5;
    size_t baselineMax = 30000;
    fs::path scratch = fs::temp_directory_path() / ("mwmac_plan_bench." + std::to_string(::getpid()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--files") sizes = ParseList(argv[i + 1]);
        else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--baseline-max") baselineMax = std::stoul(argv[i + 1]);
        else if (a == "--dir") scratch = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: %s [--files N,N,...] [--rounds R] [--baseline-max N] [--dir SCRATCH]\n", argv[0]);
            return 2;
        }
    }
    mwdoc::DocBuilder builder;
    builder.Text("A small document of one paragraph, as an archive holds thousands.");
    const std::string doc = builder.str();

    std::printf("planning a tree of small documents (1,000 to a folder), median of %d rounds\n", rounds);
    std::printf("%9s %12s %12s %14s %14s\n", "files", "plan ms", "ns/file", "linear ms", "linear ns/file");
    double firstPerFile = 0, lastPerFile = 0;
    for (size_t n : sizes) {
        const fs::path tree = scratch / ("tree" + std::to_string(n)), out = scratch / ("out" + std::to_string(n));
        fs::remove_all(tree);
        MakeTree(tree, n, doc);
        fs::create_directories(out);
        const fs::path realOut = fs::canonical(out);
        std::vector<double> times;
        size_t jobs = 0;
        for (int r = 0; r < rounds; ++r) times.push_back(Plan(tree, realOut, &jobs));
        if (jobs != n) {
            std::fprintf(stderr, "planned %zu jobs for %zu files\n", jobs, n);
            return 1;
        }
        const double plan = Median(times);
        const double perFile = plan / double(n) * 1e9;
        if (firstPerFile == 0) firstPerFile = perFile;
        lastPerFile = perFile;
        std::string linear = "-", linearPerFile = "-";
        if (n <= baselineMax) {
            std::vector<std::string> outputs;
            outputs.reserve(n);
            for (size_t i = 0; i < n; ++i)
                outputs.push_back((realOut / ("f" + std::to_string(i / 1000)) / ("doc" + std::to_string(i) + ".mwd.txt")).string());
            const double t = LinearSearch(outputs);
            char b1[32], b2[32];
            std::snprintf(b1, sizeof b1, "%.1f", t * 1e3);
            std::snprintf(b2, sizeof b2, "%.0f", t / double(n) * 1e9);
            linear = b1;
            linearPerFile = b2;
        }
        std::printf("%9zu %12.1f %12.0f %14s %14s\n", n, plan * 1e3, perFile, linear.c_str(), linearPerFile.c_str());
        std::fflush(stdout);
        fs::remove_all(tree);
        fs::remove_all(out);
    }
    std::printf("cost per file, largest tree against smallest: %.2f (1.00 is time linear in the files)\n",
                lastPerFile / firstPerFile);
    fs::remove_all(scratch);
    return 0;
}
