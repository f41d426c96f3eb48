#include "walk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdint>

#  include <dirent.h>
#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>

#include "output_names.h"

namespace fs = std::filesystem;

namespace mwcli {

namespace {

constexpr const char *kCompanionFolder = "__MACOSX";
constexpr const char *kCompanionPrefix = "._";
// A netatalk volume keeps the companion of DIR/NAME as DIR/.AppleDouble/NAME,
// and the folder's own Finder info there as .Parent.
constexpr const char *kNetatalkFolder = ".AppleDouble";
constexpr const char *kNetatalkParent = ".Parent";
// Folders the Finder and Mac file servers keep for their indexes,
// databases and scratch files: not walked, their files listed as such.
// Trash folders (.Trashes, .Trash, Network Trash Folder) are walked like any
// other: people's documents are there.
constexpr std::array<const char *, 5> kServiceFolders = {".AppleDesktop", ".AppleDB", "Temporary Items",
                                                         ".Spotlight-V100", ".fseventsd"};

bool IsServiceFolder(const std::string &name) {
    return std::find_if(kServiceFolders.begin(), kServiceFolders.end(),
                        [&](const char *folder) { return name == folder; }) != kServiceFolders.end();
}

bool InNetatalkFolder(const fs::path &path) { return path.parent_path().filename() == kNetatalkFolder; }

std::string Key(const fs::path &path) { return path.lexically_normal().string(); }

// The data file a companion's path belongs to: "D/._N" gives "D/N", and
// "A/__MACOSX/D/._N" gives "A/D/N", "D/.AppleDouble/N" gives "D/N".
fs::path DataFileOf(const fs::path &companion) {
    if (InNetatalkFolder(companion)) return companion.parent_path().parent_path() / companion.filename();
    const std::string target = CompanionTarget(companion.filename().string());
    fs::path before, after;
    bool inFolder = false;
    for (const fs::path &part : companion.parent_path()) {
        if (!inFolder && part == kCompanionFolder) {
            inFolder = true;
            continue;
        }
        (inFolder ? after : before) /= part;
    }
    return inFolder ? before / after / target : companion.parent_path() / target;
}

bool IsRegularFile(const fs::path &path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// What one stat of a directory entry tells: its type, size and identity.
// A walk asks once per entry and uses the answer for everything.
struct Facts {
    fs::file_type type = fs::file_type::none;
    uint64_t size = 0;
    FileId id;
    int error = 0; // the stat failed with this errno (type none)
};

// The entry name in the folder open at folder (AT_FDCWD: a path as it
// stands), a symbolic link itself unless follow.
Facts LookAt(int folder, const char *name, bool follow = false) {
    Facts f;
    struct stat st {};
    if (::fstatat(folder, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        f.error = errno;
        return f;
    }
    f.type = S_ISREG(st.st_mode)    ? fs::file_type::regular
             : S_ISDIR(st.st_mode)  ? fs::file_type::directory
             : S_ISLNK(st.st_mode)  ? fs::file_type::symlink
             : S_ISCHR(st.st_mode)  ? fs::file_type::character
             : S_ISBLK(st.st_mode)  ? fs::file_type::block
             : S_ISFIFO(st.st_mode) ? fs::file_type::fifo
             : S_ISSOCK(st.st_mode) ? fs::file_type::socket
                                    : fs::file_type::unknown;
    f.size = static_cast<uint64_t>(st.st_size);
    f.id = FileIdOf(st);
    return f;
}

// The identity of the folder open at fd is id.
bool IsFolder(int fd, const FileId &id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && FileIdOf(st) == id;
}

} // namespace

std::string FindCompanion(const fs::path &file) {
    const std::string name = file.filename().string();
    fs::path beside = file.parent_path() / (kCompanionPrefix + name);
    if (IsRegularFile(beside)) return beside.string();
    fs::path netatalk = file.parent_path() / kNetatalkFolder / name;
    if (name != kNetatalkParent && IsRegularFile(netatalk)) return netatalk.string();
    fs::path below = fs::path(kCompanionPrefix + name);
    for (fs::path up = file.parent_path();; up = up.parent_path()) {
        fs::path candidate = up / kCompanionFolder / below;
        if (IsRegularFile(candidate)) return candidate.string();
        if (up.empty() || up == up.parent_path()) break;
        below = up.filename() / below;
    }
    return "";
}

std::string CompanionTarget(const std::string &fileName) {
    if (fileName.size() <= 2 || fileName.compare(0, 2, kCompanionPrefix) != 0) return "";
    return fileName.substr(2);
}

Planner::Planner(PlanSettings settings)
    : settings_(std::move(settings)), nameMax_(settings_.nameMax ? settings_.nameMax : NameMaxAt(settings_.outdir)) {
    for (const fs::path &p : settings_.notWalked) {
        const Facts facts = LookAt(AT_FDCWD, p.c_str(), true);
        if (facts.error == 0) (facts.type == fs::file_type::directory ? notWalked_ : notWalkedFiles_).insert(facts.id);
    }
}

Job &Planner::Decided(const char *why, const std::string &input, std::string skip, std::string fail, int code) {
    Job job;
    job.input = input;
    job.why = why;
    job.found = true;
    job.skip = std::move(skip);
    job.fail = std::move(fail);
    job.failCode = code;
    jobs_.push_back(std::move(job));
    return jobs_.back();
}

Job &Planner::Found(const std::string &input, const fs::path &relativeOutput, uint64_t bytes) {
    Job job;
    job.input = input;
    job.found = true;
    job.bytes = bytes;
    PlaceOutput(job, relativeOutput);
    return Planned(std::move(job));
}

Job &Planner::Planned(Job job) {
    totalBytes_ += job.bytes;
    jobs_.push_back(std::move(job));
    Claim(jobs_.back());
    return jobs_.back();
}

void Planner::PlaceOutput(Job &job, const fs::path &relativeOutput) {
    // The name with its extension, shortened where the output folder's file
    // system takes no name that long; its folders are named as the input's.
    const std::string full = relativeOutput.filename().string() + settings_.extension;
    const std::string name = FitName(full, nameMax_);
    job.shortened = name != full;
    const fs::path folder = relativeOutput.parent_path();
    job.output = (folder.empty() ? settings_.outdir : settings_.outdir / folder) / name;
    job.shown = ((folder.empty() ? settings_.shownOutdir : settings_.shownOutdir / folder) / name).string();
    job.outdir = settings_.outdir;
}

void Planner::Claim(Job &job) {
    // The real path of the output's folder, once per folder: a symbolic
    // link already in the output folder leads two names to one file.
    const std::string folder = job.output.parent_path().string();
    auto it = realFolders_.find(folder);
    if (it == realFolders_.end()) {
        std::error_code ec;
        fs::path real = fs::weakly_canonical(job.output.parent_path(), ec);
        it = realFolders_.emplace(folder, ec ? Key(job.output.parent_path()) : real.string()).first;
    }
    std::string key = (fs::path(it->second) / job.output.filename()).string();
    if (!claimed_.insert(std::move(key)).second) {
        job.fail = job.shown + ": another input of this run writes there";
        // Named files go by their name alone; a list mirrors their folders.
        if (!job.found)
            job.fail += " (files named one by one go under --outdir by their name alone; "
                        "--files-from mirrors their folders)";
        job.failCode = kExitCannotWrite;
        job.why = "output-taken";
    }
}

void Planner::AddNamed(const std::string &input) {
    Job job;
    job.input = input;
    fs::path inPath(input);
    fs::path name = inPath.filename();
    if (name.empty() || name == "." || name == "..") name = "document";
    PlaceOutput(job, name);
    std::error_code ec;
    job.bytes = fs::file_size(inPath, ec);
    if (ec) job.bytes = 0;
    // A disk image is walked like a folder: its files under OUTDIR/NAME/.
    if (PlanImage(input, name, job.bytes)) return;
    if (CompanionTarget(name.string()).empty()) job.companion = FindCompanion(inPath);
    Planned(std::move(job));
}

void Planner::AddTree(const fs::path &root) {
    // A tree named through a symbolic link is walked where the link leads.
    Walk(root, root);
    // Companions in __MACOSX folders whose data file the walk did not meet.
    std::vector<std::string> alone;
    alone.reserve(pending_.size());
    for (const auto &entry : pending_) alone.push_back(entry.second);
    std::sort(alone.begin(), alone.end());
    for (const std::string &c : alone) Decided("companion-without-data", c, "an AppleDouble companion without its data file");
    pending_.clear();
}

bool Planner::ListFolder(const fs::path &dir, std::vector<fs::directory_entry> *entries) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries->push_back(*it);
    if (ec) {
        // Reported by its own name; the rest of the tree goes on.
        Decided("unreadable", dir.string(), "", "cannot read the folder: " + ec.message(), kExitCannotRead);
        return false;
    }
    std::sort(entries->begin(), entries->end(),
              [](const fs::directory_entry &a, const fs::directory_entry &b) { return a.path() < b.path(); });
    return true;
}

namespace {

// The names in the folder open at fd, in name order ("." and ".." left
// out); false with errno when it cannot be read.
bool NamesIn(int fd, std::vector<std::string> *names) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR *d = ::fdopendir(copy);
    if (d == nullptr) {
        const int saved = errno;
        ::close(copy);
        errno = saved;
        return false;
    }
    ::rewinddir(d);
    errno = 0;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names->push_back(name);
        errno = 0;
    }
    const int saved = errno;
    ::closedir(d);
    if (saved != 0) {
        errno = saved;
        return false;
    }
    std::sort(names->begin(), names->end());
    return true;
}

// The file name in the folder open at fd begins as an AppleDouble file
// does (its magic number); one that cannot be read counts as one, so that
// it is never converted for what it may not be.
bool LooksLikeAppleDouble(int fd, const std::string &name) {
    const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return true;
    unsigned char magic[4] = {};
    const ssize_t got = ::pread(file, magic, sizeof magic, 0);
    ::close(file);
    if (got < 0) return true;
    return got == 4 && magic[0] == 0x00 && magic[1] == 0x05 && magic[2] == 0x16 && magic[3] == 0x07;
}

// A folder in the folder open at fd, opened with no link followed.
int OpenFolderIn(int fd, const std::string &name) {
    return ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folders a walk holds open at once; the ones further up are closed
// and opened again, by their names from the nearest one still open, when
// the walk comes back to them (each checked to be the folder it was).
constexpr size_t kHeldFolders = 256;

} // namespace

// One folder of a walk: where it is, what it holds, how far the walk got.
struct Planner::Frame {
    fs::path dir;
    std::string name; // in its parent
    FileId id;
    int fd = -1;
    std::vector<std::string> names;
    std::vector<Facts> facts;
    std::unordered_set<std::string> files, netatalk;
    std::unordered_set<std::string> plain; // "._NAME" files that are no AppleDouble companions
    std::string netatalkError;
    size_t next = 0;
    bool listed = false;
};

void Planner::Walk(const fs::path &root, const fs::path &start) {
    // Depth by an explicit stack, not by recursion: a tree of any depth is
    // walked in the same stack space, every folder relative to its
    // parent's descriptor, so no path grows past what the system takes.
    std::vector<Frame> stack;
    {
        Frame top;
        top.dir = start;
        top.fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top.fd < 0) {
            Decided("unreadable", start.string(), "", std::string("cannot read the folder: ") + std::strerror(errno),
                    kExitCannotRead);
            return;
        }
        struct stat st {};
        if (::fstat(top.fd, &st) == 0) top.id = FileIdOf(st);
        stack.push_back(std::move(top));
    }
    // The descriptor of frame k, opened again if it was let go.
    auto descriptor = [&](size_t k) -> int {
        if (stack[k].fd >= 0) return stack[k].fd;
        size_t j = k;
        while (j > 0 && stack[j].fd < 0) --j;
        int fd = stack[j].fd;
        for (size_t m = j + 1; m <= k; ++m) {
            const int next = OpenFolderIn(fd, stack[m].name);
            if (fd != stack[j].fd) ::close(fd);
            fd = next;
            if (fd < 0 || !IsFolder(fd, stack[m].id)) {
                if (fd >= 0) ::close(fd);
                return -1;
            }
        }
        stack[k].fd = fd;
        return fd;
    };
    auto pop = [&] {
        if (stack.back().fd >= 0) ::close(stack.back().fd);
        stack.pop_back();
    };
    while (!stack.empty()) {
        const size_t k = stack.size() - 1;
        if (!stack[k].listed) {
            Frame &f = stack[k];
            f.listed = true;
            if (!NamesIn(f.fd, &f.names)) {
                // Reported by its own name; the rest of the tree goes on.
                Decided("unreadable", f.dir.string(), "", std::string("cannot read the folder: ") + std::strerror(errno),
                        kExitCannotRead);
                pop();
                continue;
            }
            f.facts.reserve(f.names.size());
            for (const std::string &n : f.names) f.facts.push_back(LookAt(f.fd, n.c_str()));
            // The regular files here, by name, to pair "._NAME" with NAME.
            f.files.reserve(f.names.size());
            for (size_t i = 0; i < f.names.size(); ++i)
                if (f.facts[i].type == fs::file_type::regular) f.files.insert(f.names[i]);
            // A "._NAME" that does not begin as an AppleDouble file does is
            // no companion but a file of its own.
            for (size_t i = 0; i < f.names.size(); ++i)
                if (f.facts[i].type == fs::file_type::regular && !CompanionTarget(f.names[i]).empty() &&
                    !LooksLikeAppleDouble(f.fd, f.names[i]))
                    f.plain.insert(f.names[i]);
            // A __MACOSX folder first: its companions belong to files further
            // on. The names in a .AppleDouble folder, to pair .AppleDouble/NAME
            // with NAME.
            for (size_t i = 0; i < f.names.size(); ++i) {
                if (f.facts[i].type != fs::file_type::directory) continue;
                if (f.names[i] == kCompanionFolder) WalkCompanions(f.dir / f.names[i]);
                if (f.names[i] == kNetatalkFolder) {
                    std::vector<std::string> inside;
                    const int n = OpenFolderIn(f.fd, f.names[i]);
                    if (n < 0 || !NamesIn(n, &inside)) {
                        f.netatalkError = std::strerror(errno);
                    } else {
                        for (const std::string &name : inside)
                            if (name != kNetatalkParent && LookAt(n, name.c_str()).type == fs::file_type::regular)
                                f.netatalk.insert(name);
                    }
                    if (n >= 0) ::close(n);
                }
            }
        }
        Frame &f = stack[k];
        if (f.next >= f.names.size()) {
            pop();
            continue;
        }
        const size_t i = f.next++;
        const std::string &name = f.names[i];
        const fs::path path = f.dir / name;
        const Facts &facts = f.facts[i];
        const fs::file_type type = facts.type;
        const FileId &here = facts.id;
        if (type == fs::file_type::symlink) {
            Decided("symlink", path.string(), "a symbolic link, not followed");
        } else if (type == fs::file_type::directory) {
            if (name == kCompanionFolder) continue;
            if (notWalked_.count(here)) continue; // the output folder
            // A folder that is its own ancestor (a bind mount, say) is not
            // walked again.
            if (std::any_of(stack.begin(), stack.end(), [&](const Frame &a) { return a.id == here; })) continue;
            // Once for the folder, not for each file in it.
            if (name == kNetatalkFolder) {
                if (!f.netatalkError.empty()) {
                    Decided("unreadable", path.string(), "", "cannot read the folder: " + f.netatalkError, kExitCannotRead);
                    continue;
                }
                size_t alone = 0;
                for (const std::string &n : f.netatalk) alone += f.files.count(n) ? 0u : 1u;
                Decided("service-folder", path.string(), "a netatalk AppleDouble folder: its companions go with the files beside it" +
                                           (alone ? "; " + std::to_string(alone) + " without their data file"
                                                  : std::string()));
                continue;
            }
            if (IsServiceFolder(name)) {
                Decided("service-folder", path.string(),
                        "a folder the Finder or a Mac file server keeps for itself, not documents");
                ListSkippedFolder(path);
                continue;
            }
            const int parent = descriptor(k);
            const int fd = parent < 0 ? -1 : OpenFolderIn(parent, name);
            if (fd < 0 || !IsFolder(fd, here)) {
                const int saved = parent < 0 ? ESTALE : fd < 0 ? errno : ESTALE;
                if (fd >= 0) ::close(fd);
                Decided("unreadable", path.string(), "",
                        saved == ESTALE ? std::string("cannot read the folder: it changed while the tree was walked")
                                        : std::string("cannot read the folder: ") + std::strerror(saved),
                        kExitCannotRead);
                continue;
            }
            Frame child;
            child.dir = path;
            child.name = name;
            child.id = here;
            child.fd = fd;
            stack.push_back(std::move(child));
            // Only the deepest folders stay open.
            if (stack.size() > kHeldFolders) {
                Frame &old = stack[stack.size() - 1 - kHeldFolders];
                if (old.fd >= 0 && stack.size() - 1 - kHeldFolders > 0) {
                    ::close(old.fd);
                    old.fd = -1;
                }
            }
        } else if (type == fs::file_type::regular) {
            const std::string target = f.plain.count(name) ? std::string() : CompanionTarget(name);
            if (!target.empty()) {
                if (!f.files.count(target)) Decided("companion-without-data", path.string(), "an AppleDouble companion without its data file");
                continue; // else it goes with its data file
            }
            if (notWalkedFiles_.count(here)) { // the manifest
                leftOut_.push_back(path.string());
                continue;
            }
            Job &job = Found(path.string(), path.lexically_relative(root), facts.size);
            MayBeImage(job, path.lexically_relative(root));
            job.id = here;
            job.sourceRoot = root;
            if (f.files.count(kCompanionPrefix + name) && !f.plain.count(kCompanionPrefix + name)) {
                job.companion = (f.dir / (kCompanionPrefix + name)).string();
            } else if (f.netatalk.count(name)) {
                job.companion = (f.dir / kNetatalkFolder / name).string();
            } else if (!pending_.empty()) {
                auto p = pending_.find(Key(path));
                if (p != pending_.end()) {
                    job.companion = p->second;
                    pending_.erase(p);
                }
            }
        } else {
            if (facts.error != 0)
                // Not looked at, so not known to be no document: a failure.
                Decided("unreadable", path.string(), "", std::string("unreadable: cannot look at it: ") + std::strerror(facts.error),
                        kExitCannotRead);
            else
                Decided("not-a-file", path.string(), "not a regular file");
        }
    }
}

void Planner::ListSkippedFolder(const fs::path &folder) {
    // Every file it holds, one line each, so that the record accounts for
    // every file of the tree; nothing is read, no link followed.
    std::vector<std::string> held;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_directory(typeEc) || it->is_symlink(typeEc)) held.push_back(it->path().string());
    }
    std::sort(held.begin(), held.end());
    const std::string reason = "in " + folder.filename().string() + ", a folder the Finder or a Mac file server keeps "
                                                                     "for itself, not walked";
    for (const std::string &file : held) Decided("in-skipped-folder", file, reason);
}

void Planner::WalkCompanions(const fs::path &top) {
    // Depth by an explicit stack here too: each level's entries, and where
    // the walk stands in them.
    struct Level {
        std::vector<fs::directory_entry> entries;
        size_t next = 0;
    };
    std::vector<Level> stack(1);
    if (!ListFolder(top, &stack.back().entries)) return;
    std::error_code ec;
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next >= level.entries.size()) {
            stack.pop_back();
            continue;
        }
        const fs::directory_entry e = level.entries[level.next++];
        const fs::file_type type = e.symlink_status(ec).type();
        if (type == fs::file_type::directory) {
            Level deeper;
            if (ListFolder(e.path(), &deeper.entries)) stack.push_back(std::move(deeper));
        } else if (type == fs::file_type::regular && !CompanionTarget(e.path().filename().string()).empty()) {
            pending_[Key(DataFileOf(e.path()))] = e.path().string();
        } else if (type == fs::file_type::symlink) {
            Decided("symlink", e.path().string(), "a symbolic link, not followed");
        } else {
            Decided("not-a-companion", e.path().string(), "in a __MACOSX folder but no AppleDouble companion");
        }
    }
}

namespace {

bool Climbs(const fs::path &relative) { return relative.empty() || *relative.begin() == ".." || relative == "."; }

} // namespace

fs::path Planner::BelowBase(const fs::path &path, const fs::path &base) {
    if (base.native() != baseGiven_) {
        // The base as given (made absolute) and where it really is: a list
        // may name its files either way.
        baseGiven_ = base.native();
        std::error_code ec;
        baseAbsolute_ = fs::absolute(base, ec).lexically_normal();
        baseReal_ = fs::weakly_canonical(base, ec);
        if (ec) baseReal_ = baseAbsolute_;
    }
    const fs::path normal = path.lexically_normal();
    fs::path relative = normal.lexically_relative(baseAbsolute_);
    if (!Climbs(relative)) return relative;
    relative = normal.lexically_relative(baseReal_);
    if (!Climbs(relative)) return relative;
    // Only then the entry's own folder resolved, through its links.
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(normal.parent_path(), ec);
    return ec ? relative : (folder / normal.filename()).lexically_relative(baseReal_);
}

void Planner::AddListed(const std::string &entry, const fs::path &base) {
    // A list names files: "-" there is a file of that name, not standard input.
    const std::string input = entry == "-" ? "./-" : entry;
    fs::path path(input);
    fs::path relative;
    if (path.is_absolute()) {
        if (base.empty()) {
            Decided("not-mirrorable", input, "", "an absolute path needs --base DIR to be mirrored under --outdir", kExitUsage);
            return;
        }
        relative = BelowBase(path, base);
    } else {
        relative = path.lexically_normal();
    }
    if (Climbs(relative)) {
        Decided("not-mirrorable", input, "",
                path.is_absolute() ? "lies outside --base " + base.string()
                                   : std::string("a relative path that climbs out with .. cannot be mirrored"),
                kExitUsage);
        return;
    }
    listed_.insert(Key(path));
    const std::string name = path.filename().string();
    if (InNetatalkFolder(path) && name == kNetatalkParent) {
        Decided("folder-info", input, "the Finder info of a netatalk folder, not a document");
        return;
    }
    if (!CompanionTarget(name).empty() || InNetatalkFolder(path)) {
        listedCompanions_.push_back(input);
        return;
    }
    const Facts facts = LookAt(AT_FDCWD, path.c_str());
    const fs::file_type type = facts.type;
    if (type == fs::file_type::symlink) {
        Decided("symlink", input, "a symbolic link, not followed");
        return;
    }
    if (type == fs::file_type::directory) {
        Decided("not-a-file", input, "a folder (a list names files)");
        return;
    }
    if (type != fs::file_type::regular && type != fs::file_type::not_found && type != fs::file_type::none) {
        Decided("not-a-file", input, "not a regular file");
        return;
    }
    const uint64_t bytes = type == fs::file_type::regular ? facts.size : 0;
    Job &job = Found(input, relative, bytes);
    MayBeImage(job, relative);
    job.companion = FindCompanion(path);
    if (type == fs::file_type::regular) job.id = facts.id;
    // Its output folders mirror the folders the path names.
    job.sourceRoot = path.is_absolute() ? base : fs::path(".");
}

void Planner::FinishLists() {
    for (const std::string &c : listedCompanions_) {
        const fs::path data = DataFileOf(c);
        if (listed_.count(Key(data))) continue; // it goes with its data file
        if (IsRegularFile(data))
            Decided("companion-not-listed", c, "the AppleDouble companion of " + data.string() + ", which is not in this list");
        else
            Decided("companion-without-data", c, "an AppleDouble companion without its data file");
    }
    listedCompanions_.clear();
}

bool ReadFileList(const std::string &from, bool nul, const std::function<void(const std::string &)> &each,
                  std::string *error) {
    std::error_code ec;
    if (from != "-" && fs::is_directory(from, ec)) {
        *error = std::strerror(EISDIR);
        return false;
    }
    std::FILE *in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
    if (in == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    const char separator = nul ? '\0' : '\n';
    std::string entry;
    entry.reserve(256);
    uint64_t entries = 0;
    bool ok = true;
    // One entry ends: handed on unless empty; the count includes empty ones,
    // so that a stream of separators alone ends too.
    auto finish = [&] {
        if (!nul && !entry.empty() && entry.back() == '\r') entry.pop_back();
        if (++entries > kMaxListEntries) {
            *error = "more than " + std::to_string(kMaxListEntries) + " entries (empty ones included); "
                     "split the list";
            return false;
        }
        if (!entry.empty()) each(entry);
        entry.clear();
        return true;
    };
    char buffer[65536];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        for (size_t i = 0; ok && i < got; ++i) {
            if (buffer[i] == separator) {
                ok = finish();
            } else if (entry.size() >= kMaxListEntryBytes) {
                *error = "entry " + std::to_string(entries + 1) + " is longer than " +
                         std::to_string(kMaxListEntryBytes) + " bytes, the longest path the system takes" +
                         (nul ? "" : " (is it separated by NUL bytes? then add --null)");
                ok = false;
            } else {
                entry.push_back(buffer[i]);
            }
        }
        if (!ok) break;
        if (got < sizeof buffer) {
            if (std::ferror(in)) {
                *error = from == "-" ? "cannot read standard input" : "cannot read";
                ok = false;
            } else if (!entry.empty()) {
                ok = finish();
            }
            break;
        }
    }
    if (in != stdin) std::fclose(in);
    return ok;
}

} // namespace mwcli
