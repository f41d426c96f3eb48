// Planning a run: the inputs named on the command line, the directory trees
// walked and the lists of files read, turned into jobs with their outputs.
//
// A walk meets every entry of a tree once, in name order, and follows no
// symbolic link. Each file becomes a job that converts it only if it is a
// document (decided when the job runs, from its content); everything else
// it meets becomes a job already decided: a symbolic link or a device is
// skipped, an unreadable folder fails by its own name and the walk goes on.
// The output folder (and the manifest) are never walked, wherever they lie.
//
// AppleDouble companions go with their data file: "._NAME" beside NAME, and
// "__MACOSX/DIR/._NAME" for DIR/NAME (what unpacking a zip made on a
// Macintosh leaves), and "DIR/.AppleDouble/NAME" for DIR/NAME (a netatalk
// volume's layout). A companion is never a job of its own, except when its
// data file is missing: then it is skipped, saying so. A .AppleDouble folder
// and the folders the Finder and Mac file servers keep for their indexes and
// scratch files (.Spotlight-V100, Temporary Items, ...) are not walked: one
// skipped entry each, and one for every file they hold. Trash folders are
// walked like any other.
//
// Two inputs that would write one output are caught here, by the output's
// real path (through any symbolic link already in the output folder): the
// folders' real paths are looked up once per folder, the outputs kept in a
// hash set, so each file costs the same whatever the size of the tree.
#ifndef MWMAC_CLI_WALK_H
#define MWMAC_CLI_WALK_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "convert.h"

namespace mwcli {

struct PlanSettings {
    std::filesystem::path outdir;    // the output folder's real path; empty: one input, no folder
    std::filesystem::path shownOutdir; // the output folder as given, for messages and the manifest
    std::string extension;           // appended to each output's name (".txt")
    // The longest output name the output folder takes (0: asked of its file
    // system); a longer one is shortened (output_names.h).
    size_t nameMax = 0;
    // Never walked: the output folder and the manifest, by their identity.
    std::vector<std::filesystem::path> notWalked;
};

class Planner {
public:
    explicit Planner(PlanSettings settings);

    // A file named on the command line: converted whatever it looks like,
    // written under the output folder by its name alone.
    void AddNamed(const std::string &input);
    // A directory: walked; its files mirrored under the output folder.
    void AddTree(const std::filesystem::path &root);
    // An entry of a list of files: a relative path is mirrored as it
    // stands, an absolute one relative to base (which it needs).
    void AddListed(const std::string &path, const std::filesystem::path &base);
    // Ends the lists: companions listed without their data file are
    // decided. Call once, after the last AddListed.
    void FinishLists();

    std::vector<Job> &jobs() { return jobs_; }
    // The jobs of the disk image a conversion found job to be
    // (JobResult::image): its files, or a line for the image when it can
    // no longer be read as one.
    std::vector<Job> ImageJobs(const Job &job);
    uint64_t totalBytes() const { return totalBytes_; }
    // The files a walk left out as the manifest (by its identity): the
    // manifest is then a file of a walked tree, by whatever name.
    const std::vector<std::string> &leftOut() const { return leftOut_; }

private:
    // The folder's entries in name order; false, with the folder reported
    // as failed by its own name, when it cannot be read.
    bool ListFolder(const std::filesystem::path &dir, std::vector<std::filesystem::directory_entry> *entries);
    struct Frame;
    void Walk(const std::filesystem::path &root, const std::filesystem::path &start);
    void WalkCompanions(const std::filesystem::path &dir);
    // The files under a folder that is not walked, each a skipped job.
    void ListSkippedFolder(const std::filesystem::path &folder);
    // A disk image (found by content): each file in its volume becomes a
    // job, written under relativeOutput (the image's own name) in the
    // volume's folders. False when input holds no volume (image_plan.cpp).
    bool PlanImage(const std::string &input, const std::filesystem::path &relativeOutput, uint64_t bytes);
    // A file met by a walk or a list that may be a disk image, looked at
    // when it is converted (Job::mayBeImage).
    void MayBeImage(Job &job, const std::filesystem::path &relativeOutput);
    // A job decided here: why is its code from why.h.
    Job &Decided(const char *why, const std::string &input, std::string skip, std::string fail = "", int code = 0);
    // A document job for input, written to output (under the folder).
    Job &Found(const std::string &input, const std::filesystem::path &relativeOutput, uint64_t bytes);
    // A job to convert, its output placed: counted, added and its output claimed.
    Job &Planned(Job job);
    // Where a job's output goes: relativeOutput (the input's path below its
    // tree) under the output folder, with the extension, its name fitted.
    void PlaceOutput(Job &job, const std::filesystem::path &relativeOutput);
    void Claim(Job &job);
    // A listed absolute path relative to base: lexically against the base
    // as given and as resolved, else with the path's folder resolved too.
    std::filesystem::path BelowBase(const std::filesystem::path &path, const std::filesystem::path &base);

    PlanSettings settings_;
    size_t nameMax_;
    std::vector<Job> jobs_;
    std::vector<std::string> leftOut_;
    uint64_t totalBytes_ = 0;
    std::unordered_set<FileId, FileIdHash> notWalked_, notWalkedFiles_;
    // Companions from __MACOSX folders, by the path of their data file.
    std::unordered_map<std::string, std::string> pending_;
    // The real path of each output folder met, and the outputs claimed.
    std::unordered_map<std::string, std::string> realFolders_;
    std::unordered_set<std::string> claimed_;
    // Lists: the entries met, and the companions among them.
    std::unordered_set<std::string> listed_;
    std::vector<std::string> listedCompanions_;
    std::string baseGiven_;
    std::filesystem::path baseAbsolute_, baseReal_;
};

// True when the file at path holds a Macintosh volume (HFS, or HFS Plus,
// which is not read), raw or in one of the wrappers disk images come in.
bool IsDiskImage(const std::string &path);


// A Mac name (Mac Roman) as one component of an output path, in UTF-8: a
// '/' never separates (it and '%' are written %2F and %25), control
// characters are written %XX, "." and ".." cannot climb, and on Windows the
// characters its file names refuse are escaped too.
std::string ImageOutputName(const std::string &macName);

// The data file an AppleDouble companion's name belongs to ("._NAME" gives
// "NAME"); empty when the name is no companion's.
std::string CompanionTarget(const std::string &fileName);

// The companion of a file named on its own or in a list: "._NAME" beside
// it, else .AppleDouble/NAME beside it, else one in a __MACOSX folder of a
// folder above it; "" when none.
std::string FindCompanion(const std::filesystem::path &file);

// The bounds of a --files-from list: an entry is at most one path the
// system takes (PATH_MAX less its NUL), and a list holds at most 2^22
// entries, empty ones included (about 1.2 GB of planned jobs; a bigger
// archive is split into shards).
constexpr size_t kMaxListEntryBytes = 4095;
constexpr uint64_t kMaxListEntries = uint64_t(1) << 22;

// Reads a list of paths from a file or standard input ("-") as a stream,
// one per line (a carriage return before the newline dropped) or
// NUL-separated, and hands each entry to each as it ends; empty entries are
// ignored. An entry is a path as it stands: "-" there is a file of that
// name. False with a message when the list cannot be read or passes a bound.
bool ReadFileList(const std::string &from, bool nul, const std::function<void(const std::string &)> &each,
                  std::string *error);

} // namespace mwcli

#endif
