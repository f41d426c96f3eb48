// mwmac: converts Microsoft Works (MAC) 2.0 word-processing documents.
//
//   mwmac [options] FILE|- ...
//   mwmac [options] --outdir DIR FILE|DIR ...
//   mwmac [options] --outdir DIR --files-from LIST|-
//
// A run has three steps: the jobs are planned (inputs named, trees walked,
// lists read; outputs chosen), the filter is loaded, and the jobs run on a
// pool of threads. The exit codes are in exit_codes.h.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>

#include "convert.h"
#include "mwmac_host/prepare.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/source.h"
#include "manifest.h"
#include "walk.h"
#include "warning_tally.h"
#include "workers.h"

namespace fs = std::filesystem;
using namespace mwcli;

namespace {

struct Options {
    std::vector<std::string> inputs;
    std::string to, output, outdir, filterPath, manifest, filesFrom, base;
    std::string lang = "und";
    std::string pictures;  // --pictures DIR
    std::string permissions = "input";
    int64_t now = -1; // the conversion's moment when SOURCE_DATE_EPOCH fixes it
    bool nul = false, quiet = false, verbose = false, force = false, appendManifest = false, skipExisting = false;
    unsigned timeout = 60; // seconds per document in a batch; 0 for none
    bool keepLines = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    uint64_t maxSize = kDefaultMaxSize;
    const WriterFormat *format = nullptr;
};

int Usage(const std::string &message) {
    std::cerr << "mwmac: " << mwhost::ReadablePath(message) << " (see --help)\n";
    return kExitUsage;
}

// ------------------------------------------------------------ options

// Fills options from the command line; an exit code when the run ends here.
std::optional<int> ParseOptions(int argc, char **argv, Options *o) {
    CLI::App app{"mwmac: converts Microsoft Works (MAC) 2.0 word-processing documents", "mwmac"};
    std::vector<std::string> names;
    for (const WriterFormat &f : Writers()) names.push_back(f.name);
    std::string known;
    for (const std::string &n : names) known += (known.empty() ? "" : "|") + n;

    app.add_option("inputs", o->inputs, "documents, directories (with --outdir) or - for standard input");
    app.add_option("-t,--to", o->to, "output format (default: from the output's extension, else text)")
        ->transform(CLI::IsMember(names, CLI::ignore_case))
        ->option_text("{" + known + "}");
    CLI::Option *output = app.add_option("-o,--output", o->output, "output file, or - for standard output (the default)")
                               ->type_name("FILE");
    CLI::Option *outdir =
        app.add_option("--outdir", o->outdir, "write one output per input under DIR, mirroring directory trees")
            ->type_name("DIR");
    output->excludes(outdir);
    app.add_option("--filter", o->filterPath, "the filter library to load (default: the one installed with mwmac)")
        ->type_name("PATH");
    app.add_option("-j,--jobs", o->jobs, "documents converted at once (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    CLI::Option *manifest =
        app.add_option("--manifest", o->manifest,
                       "write a JSON line for every file met to FILE (- for standard output); one that exists is "
                       "replaced only with --force")
            ->type_name("FILE");
    app.add_flag("--append-manifest", o->appendManifest, "add the lines to the end of an existing --manifest FILE")
        ->needs(manifest);
    CLI::Option *filesFrom =
        app.add_option("--files-from", o->filesFrom, "read the inputs from FILE (- for standard input), one per line")
            ->type_name("FILE")
            ->needs(outdir);
    app.add_flag("--null", o->nul, "the --files-from list is separated by NUL bytes, not newlines")->needs(filesFrom);
    app.add_option("--base", o->base, "absolute paths in the --files-from list are mirrored relative to DIR")
        ->type_name("DIR")
        ->needs(filesFrom);
    app.add_option("--max-size", o->maxSize,
                   "the most read from standard input or a pipe, or decoded from a container (default: 1GiB)")
        ->transform(CLI::AsSizeValue(false))
        ->check(CLI::PositiveNumber);
    app.add_option("--lang", o->lang, "the documents' language for HTML, a tag such as en or fr-CA (default: und)")
        ->check([](const std::string &tag) { return ValidLanguageTag(tag) ? std::string() : "not a language tag: " + tag; });
    app.add_option("--pictures", o->pictures,
                   "also write every picture into DIR as NAME-N.pict (a PICT file) and NAME-N.svg")
        ->type_name("DIR");
    app.add_flag("--keep-lines", o->keepLines,
                 "keep every line break the document stores, and in HTML and RTF every page start (default: the "
                 "text reflows in the author's column)");
    app.add_flag("--force", o->force, "replace existing outputs under --outdir");
    app.add_option("--permissions", o->permissions,
                   "outputs no more open than their input and folders than the folders they mirror (input, the "
                   "default), or as the umask allows (umask)")
        ->check(CLI::IsMember({"input", "umask"}));
    app.add_flag("--skip-existing", o->skipExisting,
                 "keep an output under --outdir that exists and is not older than its input (status kept)")
        ->needs(outdir);
    app.add_option("--timeout", o->timeout,
                   "under --outdir, stop a document's conversion after SECONDS (default: 60; 0: no limit)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0u, 86400u));
    app.add_flag("-q,--quiet", o->quiet, "no warnings, no progress, no summary; errors only");
    app.add_flag("-v,--verbose", o->verbose, "a line for every file converted or skipped, and every warning of each");
    app.set_version_flag("--version", std::string("mwmac ") + MWMAC_VERSION);
    app.footer(ExitCodeHelp());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // The parser's message repeats what was typed: shown escaped, line
        // by line, as every other message is.
        std::ostringstream said;
        int code = app.exit(e, std::cout, said);
        std::istringstream lines(said.str());
        for (std::string line; std::getline(lines, line);) std::cerr << mwhost::ReadablePath(line) << "\n";
        return code == 0 ? kExitOk : kExitUsage;
    }

    if (o->inputs.empty() && o->filesFrom.empty()) return Usage("no input given");
    // A fixed moment for the date and time of headers and footers, so that
    // the same document converts to the same bytes (reproducible builds'
    // convention); an empty value counts as none.
    if (const char *epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        if (!SourceDateEpoch(epoch, &o->now))
            return Usage(std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970 up to the end of "
                                     "year 9999: ") + epoch);
    }
    // An empty name (an unset variable in a script) is no request for standard output.
    if (output->count() > 0 && o->output.empty()) return Usage("-o needs a file name, or - for standard output");
    if (outdir->count() > 0 && o->outdir.empty()) return Usage("--outdir needs a directory name");
    // An output that must not be written is refused before anything else.
    if (!o->output.empty() && o->output != "-") {
        InputFiles given;
        for (const std::string &in : o->inputs) {
            given.Add(in);
            if (in != "-" && CompanionTarget(fs::path(in).filename().string()).empty()) given.Add(FindCompanion(in));
        }
        if (std::string why = RefusedOutput(o->output, given); !why.empty()) {
            std::cerr << "mwmac: " << mwhost::ReadablePath(why) << "\n";
            return kExitCannotWrite;
        }
    }
    std::string warning, error;
    o->format = ChooseFormat(o->to, o->output, &warning, &error);
    if (!o->format) return Usage(error.empty() ? "no text writer built in" : error);
    if (!warning.empty() && !o->quiet) std::cerr << "mwmac: warning: " << mwhost::ReadablePath(warning) << "\n";
    if (o->manifest == "-" && o->outdir.empty() && (o->output.empty() || o->output == "-"))
        return Usage("--manifest - needs the output in a file (-o FILE or --outdir)");
    return std::nullopt;
}

// ------------------------------------------------------------ planning

struct Plan {
    std::vector<Job> jobs;
    uint64_t bytes = 0;
    bool manifestWalkedPast = false; // a walk met the manifest's file and left it out
    std::shared_ptr<OutputFolders> folders; // the output folder's, in batch mode
    fs::path outdir; // the output folder's real path in a batch
    // Kept for the disk images the conversions find (Job::mayBeImage):
    // their files are planned when they are found.
    std::shared_ptr<Planner> planner;
};

std::optional<int> PlanJobs(const Options &o, Plan *plan) {
    if (o.outdir.empty()) {
        if (o.inputs.size() != 1) return Usage("several inputs need --outdir");
        const std::string &in = o.inputs[0];
        std::error_code ec;
        if (in != "-" && fs::is_directory(in, ec)) return Usage(in + " is a directory: it needs --outdir");
        if (in != "-" && IsDiskImage(in)) return Usage(in + " is a disk image of many files: it needs --outdir");
        Job job;
        job.input = in;
        if (!o.output.empty() && o.output != "-") job.output = o.output;
        if (in != "-") {
            job.bytes = fs::file_size(in, ec);
            if (ec) job.bytes = 0;
            if (CompanionTarget(fs::path(in).filename().string()).empty()) job.companion = FindCompanion(in);
        }
        plan->bytes = job.bytes;
        plan->jobs.push_back(job);
        return std::nullopt;
    }
    for (const std::string &in : o.inputs)
        if (in == "-") return Usage("standard input cannot be converted into --outdir; use -o");

    std::error_code ec;
    fs::create_directories(o.outdir, ec);
    fs::path root = fs::canonical(o.outdir, ec);
    if (!ec && !fs::is_directory(root, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        std::cerr << "mwmac: " << mwhost::ReadablePath(o.outdir) << ": cannot use as output directory: " << ec.message() << "\n";
        return kExitRunFailed;
    }
    // The output folder opened once: every output below it is made and
    // moved relative to this descriptor.
    plan->folders = std::make_shared<OutputFolders>();
    if (std::string error; !plan->folders->Open(root, &error)) {
        std::cerr << "mwmac: " << mwhost::ReadablePath(o.outdir) << ": cannot use as output directory: " << error
                  << "\n";
        return kExitRunFailed;
    }
    plan->outdir = root;
    PlanSettings settings;
    settings.outdir = root;
    settings.shownOutdir = o.outdir;
    settings.extension = o.format->extensions.empty() ? ".out" : o.format->extensions.front();
    settings.notWalked.push_back(root);
    if (!o.manifest.empty() && o.manifest != "-") settings.notWalked.push_back(o.manifest);
    plan->planner = std::make_shared<Planner>(settings);
    Planner &planner = *plan->planner;
    for (const std::string &in : o.inputs) {
        if (fs::is_directory(in, ec)) planner.AddTree(in);
        else planner.AddNamed(in);
    }
    if (!o.filesFrom.empty()) {
        std::string error;
        if (!ReadFileList(o.filesFrom, o.nul, [&](const std::string &path) { planner.AddListed(path, o.base); },
                          &error)) {
            std::cerr << "mwmac: " << mwhost::ReadablePath(o.filesFrom) << ": cannot read the list of files: "
                      << mwhost::ReadablePath(error) << "\n";
            return kExitRunFailed;
        }
        planner.FinishLists();
    }
    plan->jobs = std::move(planner.jobs());
    plan->manifestWalkedPast = !planner.leftOut().empty();
    plan->bytes = planner.totalBytes();
    return std::nullopt;
}

// ------------------------------------------------------------ the filter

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

std::unique_ptr<mwhost::FilterLibrary> LoadFilter(const Options &o, const char *argv0, std::string *error) {
    if (!o.filterPath.empty()) return mwhost::FilterLibrary::Load(o.filterPath, error);
    for (const fs::path &candidate : FilterCandidates(ExecutableDir(argv0))) {
        std::unique_ptr<mwhost::FilterLibrary> filter = mwhost::FilterLibrary::Load(candidate.string(), error);
        if (filter) return filter;
    }
    if (error->empty()) *error = "no " + mwhost::FilterFileName() + " found next to the program; use --filter";
    return nullptr;
}

// ------------------------------------------------------------ running

using Clock = std::chrono::steady_clock;

std::string Duration(double seconds) {
    long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char buf[32];
    if (s >= 3600) std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The bar on a terminal: files done of all, the share of the bytes done,
// the time so far and the time left at the rate the bytes went so far.
struct Progress {
    bool shown = false;
    size_t total = 0, done = 0;
    uint64_t totalBytes = 0, doneBytes = 0;
    Clock::time_point start = Clock::now(), drawn{};

    void Draw() {
        if (!shown) return;
        const Clock::time_point now = Clock::now();
        // Many small files: a few redraws a second are enough.
        if (done != total && now - drawn < std::chrono::milliseconds(100)) return;
        drawn = now;
        const double share = totalBytes ? double(doneBytes) / double(totalBytes)
                                        : total ? double(done) / double(total) : 1.0;
        constexpr size_t width = 30;
        const size_t filled = std::min(width, static_cast<size_t>(share * width));
        const double elapsed = std::chrono::duration<double>(now - start).count();
        std::string left = share > 0 ? Duration(elapsed * (1 - share) / share) : "-:--";
        std::cerr << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] " << done << "/"
                  << total << " " << static_cast<int>(share * 100) << "% " << Duration(elapsed) << " elapsed, "
                  << left << " left\033[K" << std::flush;
    }
    void Clear() {
        if (shown) std::cerr << "\r\033[K";
    }
};

struct Counts {
    size_t converted = 0, warned = 0, damaged = 0, kept = 0, skipped = 0, failed = 0;
    bool keeping = false; // --skip-existing: the kept ones are counted
    void Add(const JobResult &r) {
        switch (r.status()) {
        case Status::Converted:
            ++converted;
            if (!r.warnings.empty()) ++warned;
            break;
        case Status::Damaged:
            ++converted;
            ++damaged;
            break;
        case Status::Kept: ++kept; break;
        case Status::Skipped: ++skipped; break;
        case Status::Failed: ++failed; break;
        }
    }
    std::string Line() const {
        return std::to_string(converted) + " converted (" + std::to_string(warned) + " with warnings, " +
               std::to_string(damaged) + " damaged), " + (keeping ? std::to_string(kept) + " kept, " : "") +
               std::to_string(skipped) + " skipped, " +
               std::to_string(failed) + " failed";
    }
};

// True unless the file's content is plainly no document: a Works document,
// a container of one, one with the Works type, or a file that cannot be
// read or unwrapped all count as documents.
bool MayBeADocument(const fs::path &path, uint64_t maxDecoded) {
    std::string error;
    std::shared_ptr<mwhost::ByteSource> raw = mwhost::FileSource::Open(path.string(), &error);
    if (!raw) return true;
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = maxDecoded;
    mwhost::PreparedDocument prepared;
    if (!mwhost::PrepareDocument(raw, path.string(), limits, &prepared, &error)) return true;
    return IsADocument(prepared.check, prepared.unwrapped.fileType);
}

// The manifest is written in place, line by line: never over a file the run
// reads. Checked by name before planning, so that a plain mistake costs no
// walk, and again by the opened descriptor against every file planned.
std::optional<int> RefuseManifestOverInput(const std::string &shown, const FileId &id, const InputFiles &read) {
    const std::string *input = read.Find(id);
    if (input == nullptr) return std::nullopt;
    std::cerr << "mwmac: " << shown << ": refused, it is the same file as the input " << mwhost::ReadablePath(*input)
              << "\n";
    return kExitRunFailed;
}

// The manifest is written in place, line by line, so it must never replace
// what the run reads: an input or a companion by any name, or a file of a
// walked tree, which the walk leaves out because the manifest is to stand
// there. Such a file is replaced only when it is empty or an earlier
// manifest, or with --force when its content is plainly no document.
std::optional<int> CheckManifestTarget(const Options &o, const Plan &plan, const Manifest &manifest) {
    if (!manifest.open() || !manifest.regular()) return std::nullopt;
    const std::string shown = o.manifest == "-" ? "standard output" : mwhost::ReadablePath(o.manifest);
    InputFiles read;
    for (const std::string &in : o.inputs) read.Add(in);
    for (const Job &job : plan.jobs) {
        read.Add(job.input);
        if (!job.companion.empty()) read.Add(job.companion);
    }
    if (std::optional<int> end = RefuseManifestOverInput(shown, manifest.id(), read)) return end;
    if (o.manifest == "-") return std::nullopt;
    std::error_code ec;
    const fs::path place = fs::weakly_canonical(o.manifest, ec);
    bool inTree = plan.manifestWalkedPast;
    for (const std::string &in : o.inputs) {
        std::error_code dirEc;
        if (in == "-" || !fs::is_directory(in, dirEc)) continue;
        const fs::path root = fs::canonical(in, dirEc);
        if (!dirEc && !ec && Inside(place, root)) inTree = true;
    }
    if (!inTree) return std::nullopt;
    const std::string start = manifest.Start();
    constexpr std::string_view kManifestLine = "{\"input\":";
    if (start.empty() || start.rfind(kManifestLine, 0) == 0) return std::nullopt;
    if (o.force && !MayBeADocument(place, o.maxSize)) return std::nullopt;
    std::cerr << "mwmac: " << shown << ": refused, it is a file of the tree being converted and "
              << (o.force ? "may be a document" : "no earlier manifest (--force replaces it when it is no document)")
              << "\n";
    return kExitRunFailed;
}

// Standard output written to (a document's text, or the manifest) must
// not be a file the run reads: `mwmac d.mwd >> d.mwd` is refused, by the
// file's identity, as -o d.mwd is.
std::optional<int> CheckStandardOutput(const Options &o, const Plan &plan) {
    const bool written = o.manifest == "-" || std::any_of(plan.jobs.begin(), plan.jobs.end(), [](const Job &job) {
                             return job.output.empty() && job.skip.empty() && job.fail.empty();
                         });
    if (!written) return std::nullopt;
    struct stat st;
    if (::fstat(1, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    InputFiles read;
    for (const Job &job : plan.jobs) {
        read.Add(job.input);
        if (!job.companion.empty()) read.Add(job.companion);
    }
    if (const std::string *input = read.Find(FileIdOf(st))) {
        std::cerr << "mwmac: standard output: refused, it is the same file as the input "
                  << mwhost::ReadablePath(*input) << "\n";
        return kExitCannotWrite;
    }
    return std::nullopt;
}

// --skip-existing: an output there, a regular file, not older than its input.
bool OutputIsCurrent(const Job &job) {
    struct stat in {}, out {};
    if (job.output.empty() || ::lstat(job.output.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) return false;
    if (::stat(job.input.c_str(), &in) != 0) return false;
    return out.st_mtim.tv_sec > in.st_mtim.tv_sec ||
           (out.st_mtim.tv_sec == in.st_mtim.tv_sec && out.st_mtim.tv_nsec >= in.st_mtim.tv_nsec);
}

int RunJobs(const Options &o, Plan &plan, const mwhost::FilterLibrary &filter, Manifest &manifest,
            Temporaries &temporaries, SignalWatch &signals) {
    std::vector<Job> &list = plan.jobs; // grows by the files of the disk images found
    Settings settings;
    // --skip-existing keeps what is current and converts again what is older than its input.
    settings.force = o.force || o.skipExisting;
    settings.verbose = o.verbose && !o.quiet;
    settings.maxSize = o.maxSize;
    // A companion is read as much as its data file: no output may replace it.
    for (const Job &job : list) {
        if (job.id) settings.inputs.Add(*job.id, job.input);
        else settings.inputs.Add(job.input);
        if (!job.companion.empty()) settings.inputs.Add(job.companion);
    }
    settings.folders = plan.folders.get();
    settings.umaskOnly = o.permissions == "umask";
    settings.hasManifest = manifest.regular();
    settings.manifest = manifest.id();
    settings.digests = !o.manifest.empty();
    settings.temporaries = &temporaries;
    settings.writer.lang = o.lang;
    settings.picturesDir = o.pictures;
    settings.writer.now = o.now;
    settings.writer.utc = o.now >= 0;
    settings.writer.keepLines = o.keepLines;
    const bool batch = !o.outdir.empty();
    Progress progress;
    progress.total = list.size();
    progress.totalBytes = plan.bytes;
    progress.shown = batch && !o.quiet && list.size() > 1 && isatty(2);
    auto report = [&](int signal, size_t finished) {
        const char *name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
        const std::string line = std::string(progress.shown ? "\r\033[K" : "") + "mwmac: interrupted by " + name + ": " +
                                 std::to_string(finished) + " of " + std::to_string(list.size()) +
                                 " outputs finished; the unfinished ones removed\n";
        (void)!::write(2, line.data(), line.size());
    };
    signals.SetReport(report);
    int exitCode = kExitOk;
    Counts counts;
    counts.keeping = o.skipExisting;
    std::mutex lock;
    WorkerPool *running = nullptr; // the batch's workers, while they run
    // Many documents: each kind of warning is one line of the run's, unless -v.
    const bool tallied = !settings.verbose && list.size() > 1;
    WarningTally tally;
    auto sayWarnings = [&] {
        for (const std::string &line : tally.Lines()) std::cerr << "mwmac: " << line << "\n";
    };
    auto record = [&](const Job &job, JobResult &r, double ms) {
        std::lock_guard<std::mutex> g(lock);
        progress.Clear();
        // Names come from outside: nothing in them may reach the terminal raw
        // (and one that is not UTF-8 reads as the Mac Roman it likely is).
        const std::string name = mwhost::ReadablePath(JobName(job));
        for (const std::string &e : r.errors) std::cerr << "mwmac: " << name << ": " << mwhost::ReadablePath(e) << "\n";
        if (!o.quiet) {
            for (const std::string &n : r.notes) {
                if (tallied && n.rfind("warning: ", 0) == 0) continue; // said once a kind, at the end
                std::cerr << "mwmac: " << name << ": " << mwhost::ReadablePath(n) << "\n";
            }
            if (tallied && !r.warnings.empty()) {
                std::vector<std::string> shown;
                for (const std::string &w : r.warnings) shown.push_back(mwhost::ReadablePath(w));
                tally.Add(size_t(&job - list.data()), name, shown);
            }
        }
        manifest.Write(job, r, ms);
        // Nobody reads the manifest any more: the run ends as a closed
        // pipe ends it; a manifest that cannot be written (a full disk)
        // ends it too, with its last line whole, since the record of
        // what was done would be lost.
        if (manifest.closedPipe()) {
            if (running) running->Abort();
            EndByClosedPipe(temporaries);
        }
        if (manifest.failed() && running) running->Stop();
        exitCode = std::max(exitCode, r.code);
        counts.Add(r);
        ++progress.done;
        progress.doneBytes += r.read ? r.bytes : job.bytes;
        progress.Draw();
    };
    auto convert = [&](const Job &job) {
        JobResult r;
        try {
            r = Convert(job, *o.format, filter, settings);
        } catch (const std::exception &e) {
            r = JobResult{};
            r.code = kExitInternal;
            r.failed = true;
            r.why = "internal";
            r.reason = std::string("internal error: ") + e.what();
            r.errors.push_back(r.reason);
        }
        return r;
    };
    if (!batch) {
        for (const Job &job : list) {
            const Clock::time_point began = Clock::now();
            JobResult r = convert(job);
            record(job, r, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        }
        sayWarnings();
        return exitCode;
    }

    // What an earlier run cut short left behind: its temporaries, by our
    // own names for them only.
    std::vector<std::string> extensions;
    for (const WriterFormat &f : Writers()) extensions.insert(extensions.end(), f.extensions.begin(), f.extensions.end());
    if (const size_t stale = RemoveStaleTemporaries(plan.outdir, extensions); stale && settings.verbose)
        std::cerr << "mwmac: removed " << stale << " unfinished output" << (stale == 1 ? "" : "s")
                  << " an earlier run left\n";

    // Rounds: the jobs planned, then the files of the disk images the
    // conversions found among them.
    size_t moved = 0; // outputs the rounds before moved into place
    for (size_t first = 0; first < list.size() && !manifest.failed();) {
        const size_t last = list.size();
        // Decided while planning, or kept: settled here. The rest go to the
        // workers, in the order planned.
        std::vector<size_t> toConvert;
        toConvert.reserve(last - first);
        for (size_t i = first; i < last && !manifest.failed(); ++i) {
            const Job &job = list[i];
            if (!job.skip.empty() || !job.fail.empty()) {
                JobResult r = convert(job);
                record(job, r, 0);
            } else if (o.skipExisting && OutputIsCurrent(job)) {
                JobResult r;
                r.kept = true;
                if (settings.verbose) r.notes.push_back("kept: " + job.shown + " is not older than its input");
                record(job, r, 0);
            } else {
                toConvert.push_back(i);
            }
        }
        std::vector<size_t> images;
        {
            WorkerPool pool(o.jobs, o.timeout, list, [&](size_t i) { return convert(list[i]); });
            settings.committed = pool.committed();
            running = &pool;
            signals.SetReport([&, moved](int signal, size_t finished) {
                pool.Abort();
                report(signal, finished + moved + pool.finished());
            });
            pool.Run(
                toConvert,
                [&](size_t i, JobResult &r, double ms) {
                    if (r.image) images.push_back(i);
                    else record(list[i], r, ms);
                },
                [&] { EndByClosedPipe(temporaries); });
            // The pool goes: a signal from now on is reported without it.
            moved += pool.finished();
            running = nullptr;
            signals.SetReport([&, moved](int signal, size_t finished) { report(signal, finished + moved); });
        }
        first = last;
        // A disk image is no job of its own: its files are.
        std::sort(images.begin(), images.end());
        for (const size_t i : images) {
            std::vector<Job> files = plan.planner->ImageJobs(list[i]);
            progress.total = progress.total - 1 + files.size();
            for (Job &file : files) list.push_back(std::move(file));
        }
    }
    progress.Clear();
    sayWarnings();
    if (batch && !o.quiet) std::cerr << counts.Line() << "\n";
    return exitCode;
}

// Descriptors 0, 1 and 2 closed when the run starts are opened on the null
// device before anything else, so that no file the run opens (the
// manifest, an output, an input) becomes standard output or standard error
// and receives messages meant for them. The device is opened, never made:
// a /dev/null that is not the null character device ends the run.
bool OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR | O_NOCTTY | O_NOFOLLOW);
        struct stat st;
        if (opened != fd || ::fstat(opened, &st) != 0 || !S_ISCHR(st.st_mode)) {
            if (opened > 2) ::close(opened);
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (!OpenClosedStandardDescriptors()) {
        static constexpr char kLine[] = "mwmac: a standard descriptor is closed and /dev/null is no null device\n";
        (void)!::write(2, kLine, sizeof kLine - 1);
        return kExitInternal;
    }
    // First: every thread started later inherits the blocked signals.
    Temporaries temporaries;
    SignalWatch signals(temporaries);
    Options options;
    if (std::optional<int> end = ParseOptions(argc, argv, &options)) return *end;

    if (!options.manifest.empty() && options.manifest != "-") {
        InputFiles given;
        for (const std::string &in : options.inputs) given.Add(in);
        const Target where = ClassifyTarget(options.manifest);
        if (where.known)
            if (std::optional<int> end = RefuseManifestOverInput(mwhost::ReadablePath(options.manifest), where.id, given))
                return *end;
        // The record of an earlier run is never lost by accident.
        if (where.kind == TargetKind::Existing && !options.force && !options.appendManifest) {
            std::error_code ec;
            if (fs::file_size(where.place, ec) > 0 && !ec) {
                std::cerr << "mwmac: " << mwhost::ReadablePath(options.manifest)
                          << ": refused, the manifest exists (--append-manifest adds to it, --force replaces it)\n";
                return kExitRunFailed;
            }
        }
    }
    // Planned first: the manifest is checked against every file the run
    // reads, and may stand in the output folder that planning makes.
    Plan plan;
    if (std::optional<int> end = PlanJobs(options, &plan)) return *end;
    // The manifest is opened next and emptied only once it is known not
    // to be a file the run reads: its identity is that of the descriptor
    // written, whatever its name becomes meanwhile.
    Manifest manifest;
    if (!options.manifest.empty()) {
        std::string error;
        if (!manifest.Open(options.manifest, options.appendManifest, &error)) {
            std::cerr << "mwmac: " << mwhost::ReadablePath(options.manifest) << ": cannot write the manifest: "
                      << error << "\n";
            return kExitRunFailed;
        }
        if (manifest.regular() && !options.output.empty() && options.output != "-") {
            const Target out = ClassifyTarget(options.output);
            if (out.known && out.id == manifest.id()) {
                std::cerr << "mwmac: " << mwhost::ReadablePath(options.output)
                          << ": refused, it is the same file as the manifest\n";
                return kExitRunFailed;
            }
        }
    }
    if (std::optional<int> end = CheckManifestTarget(options, plan, manifest)) return *end;
    if (std::optional<int> end = CheckStandardOutput(options, plan)) return *end;
    if (manifest.open()) {
        std::string error;
        if (!manifest.Begin(&error)) {
            std::cerr << "mwmac: " << mwhost::ReadablePath(options.manifest) << ": cannot write the manifest: "
                      << error << "\n";
            return kExitRunFailed;
        }
    }

    std::string error;
    std::unique_ptr<mwhost::FilterLibrary> filter = LoadFilter(options, argv[0], &error);
    if (!filter) {
        std::cerr << "mwmac: " << mwhost::ReadablePath(error) << "\n";
        return kExitNoFilter;
    }
    if (options.verbose && !options.quiet) std::cerr << "mwmac: filter " << mwhost::ReadablePath(filter->path()) << "\n";

    int code = RunJobs(options, plan, *filter, manifest, temporaries, signals);
    if (!manifest.Close(&error)) {
        std::cerr << "mwmac: " << mwhost::ReadablePath(options.manifest) << ": " << error << "\n";
        code = std::max(code, static_cast<int>(kExitRunFailed));
    }
    return code;
}
