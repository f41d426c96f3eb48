// mwmac: converts Microsoft Works (MAC) 2.0 word-processing documents.
//
//   mwmac [options] FILE|- ...
//
// Exit codes (with several documents, the highest one met):
//   0  every document converted cleanly
//   1  an unexpected error inside the converter
//   2  bad arguments
//   3  converted, but a file does not look like a Works word-processing document
//   4  a damaged document: partial output written, with a warning
//   5  an input is missing, unreadable, 4 GiB or more, or its container is broken
//   6  an output exists (no --force), cannot be written, or would leave --outdir
//   7  the filter library cannot be loaded
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#if !defined(_WIN32)
#  include <unistd.h>
#else
#  include <io.h>
#  define isatty _isatty
#endif

#include "convert.h"

namespace fs = std::filesystem;
using namespace mwcli;

namespace {

fs::path ExecutableDir(const char *argv0) {
    std::error_code ec;
#if defined(__linux__)
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.parent_path();
#endif
    fs::path p = fs::absolute(argv0, ec);
    return p.parent_path();
}

// The filter next to the program: ../libmwmac.so* in the build tree,
// ../lib/ (or a directory under it) once installed, or beside it.
std::vector<fs::path> FilterCandidates(const fs::path &exeDir) {
    std::string name = mwhost::FilterFileName();
    std::vector<fs::path> found;
    std::error_code ec;
    for (const fs::path &dir : {exeDir / "..", exeDir / ".." / "lib", exeDir}) {
        if (fs::exists(dir / name, ec)) found.push_back(dir / name);
        std::vector<fs::path> versioned;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().rfind(name + ".", 0) == 0) versioned.push_back(it->path());
        std::sort(versioned.begin(), versioned.end());
        found.insert(found.end(), versioned.begin(), versioned.end());
    }
    for (fs::directory_iterator it(exeDir / ".." / "lib", ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec) && fs::exists(it->path() / name, ec)) found.push_back(it->path() / name);
    return found;
}

struct Progress {
    bool shown = false;
    size_t total = 0, done = 0;
    void Draw() {
        if (!shown) return;
        constexpr size_t width = 30;
        size_t filled = total ? done * width / total : width;
        std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/"
                  << total << std::flush;
    }
    void Clear() {
        if (shown) std::cerr << "\r\033[K";
    }
};

} // namespace

int main(int argc, char **argv) {
    CLI::App app{"mwmac: converts Microsoft Works (MAC) 2.0 word-processing documents", "mwmac"};
    std::vector<std::string> inputs;
    std::string to, output, outdir, filterPath;
    bool quiet = false, verbose = false, force = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string formats;
    for (const WriterFormat &f : Writers()) formats += (formats.empty() ? "" : "|") + f.name;

    app.add_option("inputs", inputs, "documents, directories (with --outdir) or - for standard input")
        ->required();
    app.add_option("-t,--to", to, "output format: " + formats + " (default: from the output's extension, else text)");
    app.add_option("-o,--output", output, "output file, or - for standard output (the default)");
    app.add_option("--outdir", outdir, "write one output per input under DIR, mirroring directory trees");
    app.add_option("--filter", filterPath, "the filter library to load (default: the one installed with mwmac)");
    app.add_option("-j,--jobs", jobs, "documents converted at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("--force", force, "replace existing outputs under --outdir");
    app.add_flag("-q,--quiet", quiet, "no warnings, no progress, no summary; errors only");
    app.add_flag("-v,--verbose", verbose, "a line for every document converted");
    app.set_version_flag("--version", std::string("mwmac ") + MWMAC_VERSION);
    app.footer("Exit codes: 0 success; 1 internal error; 2 bad arguments; 3 a file does not look like a Works\n"
               "word-processing document (converted anyway); 4 damaged document, partial output; 5 cannot read an\n"
               "input; 6 cannot write an output; 7 the filter cannot be loaded. With several documents: the highest.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        int code = app.exit(e);
        return code == 0 ? 0 : kExitUsage;
    }
    auto usage = [](const std::string &message) {
        std::cerr << "mwmac: " << message << " (see --help)\n";
        return kExitUsage;
    };

    // The format.
    const WriterFormat *format = nullptr;
    if (!to.empty()) {
        format = FindWriter(to);
        if (!format) return usage("unknown output format '" + to + "' (known: " + formats + ")");
    } else if (!output.empty() && output != "-") {
        format = WriterForPath(output);
    }
    if (!format) format = FindWriter("text");
    if (!format) return usage("no text writer built in");

    // The jobs.
    std::vector<Job> list;
    if (outdir.empty()) {
        if (inputs.size() != 1) return usage("several inputs need --outdir");
        std::error_code ec;
        if (inputs[0] != "-" && fs::is_directory(inputs[0], ec)) return usage(inputs[0] + " is a directory: it needs --outdir");
        Job job;
        job.input = inputs[0];
        if (!output.empty() && output != "-") job.output = output;
        list.push_back(job);
    } else {
        if (!output.empty()) return usage("--output and --outdir exclude each other");
        std::error_code ec;
        fs::create_directories(outdir, ec);
        fs::path root = fs::canonical(outdir, ec);
        if (ec) {
            std::cerr << "mwmac: " << outdir << ": cannot use as output directory: " << ec.message() << "\n";
            return kExitCannotWrite;
        }
        const std::string ext = format->extensions.empty() ? ".out" : format->extensions.front();
        for (const std::string &in : inputs) {
            if (in == "-") return usage("standard input cannot be converted into --outdir; use -o");
            fs::path inPath(in);
            if (fs::is_directory(inPath, ec)) {
                std::vector<fs::path> files;
                // Symbolic links are not followed inside a tree.
                for (fs::recursive_directory_iterator it(inPath, fs::directory_options::none, ec), end;
                     !ec && it != end; it.increment(ec)) {
                    if (it->is_symlink(ec)) {
                        if (verbose && !quiet) std::cerr << "mwmac: " << it->path().string() << ": symbolic link skipped\n";
                        continue;
                    }
                    if (it->is_regular_file(ec)) files.push_back(it->path());
                }
                if (ec) {
                    std::cerr << "mwmac: " << in << ": cannot read the directory: " << ec.message() << "\n";
                    return kExitCannotRead;
                }
                std::sort(files.begin(), files.end());
                for (const fs::path &f : files) {
                    // The relative path comes from the walk, so it has no ".." parts.
                    fs::path rel = f.lexically_relative(inPath);
                    Job job;
                    job.input = f.string();
                    job.output = root / rel;
                    job.output += ext;
                    job.outdir = root;
                    list.push_back(job);
                }
            } else {
                Job job;
                job.input = in;
                fs::path name = inPath.filename();
                if (name.empty() || name == "." || name == "..") name = "document";
                job.output = root / name;
                job.output += ext;
                job.outdir = root;
                list.push_back(job);
            }
        }
    }

    // The filter.
    std::unique_ptr<mwhost::FilterLibrary> filter;
    std::string error;
    if (!filterPath.empty()) {
        filter = mwhost::FilterLibrary::Load(filterPath, &error);
    } else {
        for (const fs::path &candidate : FilterCandidates(ExecutableDir(argv[0]))) {
            filter = mwhost::FilterLibrary::Load(candidate.string(), &error);
            if (filter) break;
        }
        if (!filter && error.empty()) error = "no " + mwhost::FilterFileName() + " found next to the program; use --filter";
    }
    if (!filter) {
        std::cerr << "mwmac: " << error << "\n";
        return kExitNoFilter;
    }
    if (verbose && !quiet) std::cerr << "mwmac: filter " << filter->path() << "\n";

    // Run.
    Settings settings;
    settings.force = force;
    settings.verbose = verbose;
    const bool batch = !outdir.empty();
    Progress progress;
    progress.total = list.size();
    progress.shown = batch && !quiet && list.size() > 1 && isatty(2);
    std::mutex lock;
    std::atomic<size_t> next{0};
    int exitCode = kExitOk;
    size_t converted = 0, failed = 0;
    std::vector<std::string> seen; // outputs already claimed in this run
    auto worker = [&] {
        for (;;) {
            size_t i = next++;
            if (i >= list.size()) return;
            JobResult r;
            bool duplicate = false;
            if (!list[i].output.empty()) {
                std::lock_guard<std::mutex> g(lock);
                std::string key = list[i].output.string();
                duplicate = std::find(seen.begin(), seen.end(), key) != seen.end();
                if (!duplicate) seen.push_back(key);
            }
            if (duplicate) {
                r.code = kExitCannotWrite;
                r.failed = true;
                r.errors.push_back(list[i].output.string() + ": another input of this run writes there");
            } else {
                try {
                    r = Convert(list[i], *format, *filter, settings);
                } catch (const std::exception &e) {
                    r.code = kExitInternal;
                    r.failed = true;
                    r.errors.push_back(std::string("internal error: ") + e.what());
                }
            }
            std::lock_guard<std::mutex> g(lock);
            progress.Clear();
            for (const std::string &e : r.errors) std::cerr << "mwmac: " << list[i].input << ": " << e << "\n";
            if (!quiet)
                for (const std::string &n : r.notes) std::cerr << "mwmac: " << list[i].input << ": " << n << "\n";
            exitCode = std::max(exitCode, r.code);
            (r.failed ? failed : converted)++;
            ++progress.done;
            progress.Draw();
        }
    };
    unsigned threads = std::min<unsigned>(jobs, static_cast<unsigned>(list.size()));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread &t : pool) t.join();
    progress.Clear();
    if (batch && !quiet) std::cerr << converted << " converted, " << failed << " failed\n";
    return exitCode;
}
