#include "output.h"

#include "output_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mwcli {

namespace {

// renameat() that fails with EEXIST instead of replacing a name; -1 with
// ENOSYS where the system has no such call.
int NoReplaceRename(int fromDir, const char *from, int toDir, const char *to) {
#if defined(SYS_renameat2) && defined(RENAME_NOREPLACE)
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE));
#else
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

// One random source per thread, seeded once: temporary names need to be
// unlikely to meet, not secret.
uint32_t RandomWord() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return static_cast<uint32_t>(engine());
}

// Follows a chain of symbolic links by hand, each relative one from its
// link's directory, to the name that is not a link (it may not exist).
bool ResolveLinks(fs::path path, fs::path *resolved, std::string *error) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                *error = std::strerror(errno);
                return false;
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) break;
        // Not st_size: links under /proc give a size that is not their length.
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0 || size_t(n) >= sizeof buf) {
            *error = n < 0 ? std::strerror(errno) : std::strerror(ENAMETOOLONG);
            return false;
        }
        fs::path next(std::string(buf, size_t(n)));
        path = next.is_absolute() ? next : path.parent_path() / next;
        if (hops == 39) {
            *error = std::strerror(ELOOP);
            return false;
        }
    }
    // The link's directory resolved, so the temporary and the rename happen
    // where the file really is.
    std::error_code ec;
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    fs::path real = fs::canonical(dir, ec);
    if (ec) {
        *error = "the link leads to " + path.string() + ", whose directory cannot be used: " + ec.message();
        return false;
    }
    *resolved = real / path.filename();
    return true;
}

void Describe(const struct stat &st, Target *t) {
    t->known = true;
    t->id = FileIdOf(st);
    t->mode = unsigned(st.st_mode & 0777);
    t->uid = unsigned(st.st_uid);
    t->gid = unsigned(st.st_gid);
}

// Sets kind from a file's type (stat of the final file).
void KindFromType(const struct stat &st, Target *t) {
    if (S_ISREG(st.st_mode)) t->kind = TargetKind::Existing;
    else if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) t->kind = TargetKind::Stream;
    else if (S_ISDIR(st.st_mode)) {
        t->kind = TargetKind::Directory;
        t->problem = "is a directory (to write one output per input into a directory, use --outdir)";
    } else {
        // A block device would be a disk or a partition.
        t->kind = TargetKind::Refused;
        t->problem = S_ISBLK(st.st_mode) ? "refused: a block device" : "refused: not a file, device, pipe or socket";
    }
    Describe(st, t);
}

// The descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, and under /proc the descriptor folders of this process and of
// its threads (self, thread-self, our own PID, and each of those followed
// by task/TID/ with one of our threads' TIDs); -1 for any other name.
int DescriptorName(const fs::path &path) {
    const std::string s = path.lexically_normal().string();
    if (s == "/dev/stdin") return 0;
    if (s == "/dev/stdout") return 1;
    if (s == "/dev/stderr") return 2;
    auto number = [](const std::string &digits) {
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::atoi(digits.c_str());
    };
    if (s.compare(0, 8, "/dev/fd/") == 0) return number(s.substr(8));
    if (s.compare(0, 6, "/proc/") != 0) return -1;
    // /proc/WHO/fd/N or /proc/WHO/task/TID/fd/N.
    std::vector<std::string> parts;
    for (size_t at = 6; at <= s.size();) {
        size_t slash = s.find('/', at);
        if (slash == std::string::npos) slash = s.size();
        parts.push_back(s.substr(at, slash - at));
        at = slash + 1;
    }
    if (parts.size() != 3 && parts.size() != 5) return -1;
    const std::string pid = std::to_string(::getpid());
    const std::string &who = parts[0];
    // A thread's own folder stands at /proc/TID too, though /proc does not list it.
    auto ourThread = [](const std::string &tid) {
        struct stat st;
        return !tid.empty() && tid.find_first_not_of("0123456789") == std::string::npos &&
               ::stat(("/proc/self/task/" + tid).c_str(), &st) == 0;
    };
    if (parts.size() == 3) {
        if (who != "self" && who != "thread-self" && who != pid && !ourThread(who)) return -1;
    } else {
        if ((who != "self" && who != pid) || parts[1] != "task" || !ourThread(parts[2])) return -1;
    }
    if (parts[parts.size() - 2] != "fd") return -1;
    return number(parts.back());
}

// The same along a chain of symbolic links: the first name on it that
// stands for a descriptor.
int DescriptorOf(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        if (int fd = DescriptorName(path); fd >= 0) return fd;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
        char buf[4096];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n <= 0 || size_t(n) >= sizeof buf) return -1;
        fs::path next(std::string(buf, size_t(n)));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return -1;
}

int OpenSocket(const fs::path &path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string &name = path.native();
    if (name.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    for (int type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
        int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0) return fd;
        int saved = errno;
        ::close(fd);
        errno = saved;
        if (saved != EPROTOTYPE) return -1;
    }
    return -1;
}

// The name for the unnamed file fd, for linkat().
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Puts temp, still the file that fd wrote, at name in folder.
bool MoveIntoPlace(const Temporary &temp, int fd, const FolderRef &folder, const std::string &name, bool replace,
                   std::string *error) {
    const int dir = folder->fd();
    if (temp.name.empty()) {
        // An unnamed file gets its name by one link, which refuses an
        // existing name; to replace one it is linked under a name of our
        // own first and renamed over it.
        if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != EEXIST || !replace) {
            *error = errno == EEXIST ? "exists (use --force to replace it)" : std::strerror(errno);
            return false;
        }
        const std::string base = TemporaryBase(name, NameMaxOf(dir));
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".part%08x", static_cast<unsigned>(RandomWord()));
            const std::string side = base + suffix;
            if (::linkat(AT_FDCWD, DescriptorPath(fd).c_str(), dir, side.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                *error = std::strerror(errno);
                return false;
            }
            if (::renameat(dir, side.c_str(), dir, name.c_str()) == 0) return true;
            *error = std::strerror(errno);
            ::unlinkat(dir, side.c_str(), 0);
            return false;
        }
        *error = "cannot find a free temporary name";
        return false;
    }
    // The name must still be the file we wrote: if something took its
    // place, that something is not moved over the target.
    struct stat ours, named;
    const int tdir = temp.folder->fd();
    if (::fstat(fd, &ours) != 0 || ::fstatat(tdir, temp.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        FileIdOf(ours) != FileIdOf(named)) {
        *error = "the temporary file " + temp.name + " was replaced or removed while it was written";
        return false;
    }
    if (!replace) {
        // Moved only where no name is: nothing is overwritten. One rename
        // where the file system has it, else link (which refuses an
        // existing name too) and the temporary's name removed.
        int moved = NoReplaceRename(tdir, temp.name.c_str(), dir, name.c_str());
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            moved = ::linkat(tdir, temp.name.c_str(), dir, name.c_str(), 0);
            if (moved == 0) ::unlinkat(tdir, temp.name.c_str(), 0);
        }
        if (moved != 0) {
            *error = errno == EEXIST ? "exists (use --force to replace it)" : std::strerror(errno);
            return false;
        }
    } else if (::renameat(tdir, temp.name.c_str(), dir, name.c_str()) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------ inputs

void InputFiles::Add(const std::string &input) {
    struct stat st;
    if (input == "-") {
        if (::fstat(0, &st) != 0 || !S_ISREG(st.st_mode)) return;
    } else if (::stat(input.c_str(), &st) != 0) {
        return;
    }
    files_.emplace(FileIdOf(st), input == "-" ? std::string("standard input") : input);
}

const std::string *InputFiles::Find(const FileId &id) const {
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
}

// ------------------------------------------------------------ folders

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

FolderRef OpenFolder(const fs::path &path, std::string *error) {
    const fs::path dir = path.empty() ? fs::path(".") : path;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return std::make_shared<const Folder>(fd);
}

bool OutputFolders::Open(const fs::path &root, std::string *error) {
    root_ = OpenFolder(root, error);
    return root_ != nullptr;
}

FolderRef OutputFolders::Get(const fs::path &relative, const std::function<unsigned(const fs::path &)> &modeOf,
                             std::string *error) {
    const std::string key = relative.lexically_normal().string();
    if (key.empty() || key == ".") return root_;
    std::lock_guard<std::mutex> g(lock_);
    if (auto it = open_.find(key); it != open_.end()) return it->second;
    // From the nearest folder already open, one level at a time.
    const fs::path normal(key);
    std::vector<fs::path> parts(normal.begin(), normal.end());
    FolderRef at = root_;
    size_t from = 0;
    fs::path prefix;
    // The nearest of the few folders just above that is open already.
    size_t end = key.size();
    for (size_t n = parts.size(), tries = 0; n-- > 1 && tries < 64; ++tries) {
        end = key.rfind('/', end - 1);
        if (end == std::string::npos || end == 0) break;
        if (auto it = open_.find(key.substr(0, end)); it != open_.end()) {
            at = it->second;
            from = n;
            prefix = key.substr(0, end);
            break;
        }
    }
    if (open_.size() >= 512) {
        for (auto it = open_.begin(); it != open_.end();) it = it->second.use_count() == 1 ? open_.erase(it) : ++it;
    }
    for (size_t i = from; i < parts.size(); ++i) {
        const std::string part = parts[i].string();
        prefix /= parts[i];
        if (part == ".." || part == "." || part.empty()) {
            *error = "refused, its directory lies outside the output directory";
            return nullptr;
        }
        int fd = ::openat(at->fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && modeOf) {
            if (::mkdirat(at->fd(), part.c_str(), mode_t(modeOf(prefix) & 07777)) != 0 && errno != EEXIST) {
                *error = "cannot create " + prefix.string() + ": " + std::strerror(errno);
                return nullptr;
            }
            fd = ::openat(at->fd(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            // A link (ELOOP, or ENOTDIR for O_DIRECTORY on one) is not followed.
            *error = errno == ELOOP || errno == ENOTDIR
                         ? std::string("refused, its directory lies outside the output directory "
                                       "(a symbolic link or a file on its way is not followed)")
                         : std::string(std::strerror(errno));
            return nullptr;
        }
        at = std::make_shared<const Folder>(fd);
        // Kept: the folder asked for (its outputs follow one another), not
        // every folder on the way, so a deep tree holds few descriptors.
        if (i + 1 == parts.size()) open_[prefix.string()] = at;
    }
    return at;
}

// ------------------------------------------------------------ targets

Target ClassifyTarget(const fs::path &path) {
    Target t;
    t.place = path;
    struct stat st;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Only a name for a descriptor or a link can stand for one: a plain
    // file or a missing name needs no walk along links.
    const int named = ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
    const bool mayBeDescriptor = DescriptorName(absolute) >= 0 || (named == 0 && S_ISLNK(st.st_mode));
    if (int fd = ec || !mayBeDescriptor ? -1 : DescriptorOf(absolute); fd >= 0) {
        t.descriptor = fd;
        if (::fstat(fd, &st) != 0) {
            t.kind = TargetKind::Refused;
            t.problem = "names descriptor " + std::to_string(fd) + ", which is not open";
            return t;
        }
        KindFromType(st, &t);
        if (t.kind == TargetKind::Existing) t.kind = TargetKind::Stream;
        t.throughLink = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        return t;
    }
    if (named != 0) {
        if (named == ENOENT) return t; // New
        t.kind = TargetKind::Refused;
        t.problem = std::strerror(named);
        return t;
    }
    if (!S_ISLNK(st.st_mode)) {
        KindFromType(st, &t);
        return t;
    }
    t.throughLink = true;
    struct stat final;
    if (::stat(path.c_str(), &final) == 0 && !S_ISREG(final.st_mode)) {
        // A device, pipe or socket is opened by the path itself, which also
        // serves names like /dev/stdout whose target is no real path.
        KindFromType(final, &t);
        return t;
    }
    fs::path resolved;
    if (!ResolveLinks(path, &resolved, &t.problem)) {
        t.kind = TargetKind::Refused;
        return t;
    }
    t.place = resolved;
    if (::lstat(resolved.c_str(), &st) != 0) {
        if (errno == ENOENT) return t; // a dangling link: a new file where it points
        t.kind = TargetKind::Refused;
        t.problem = std::strerror(errno);
        return t;
    }
    KindFromType(st, &t);
    return t;
}

Target StandardOutput() {
    Target t;
    t.kind = TargetKind::Stream;
    t.place = "standard output";
    t.descriptor = 1;
    return t;
}

Target ClassifyIn(OutputFolders &folders, const FolderRef &folder, const fs::path &rel, const std::string &name) {
    Target t;
    t.place = rel / name;
    t.folder = folder;
    t.name = name;
    FolderRef at = folder;
    fs::path where = rel;
    std::string here = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::fstatat(at->fd(), here.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                t.kind = TargetKind::New;
                if (hops > 0) {
                    t.folder = at;
                    t.name = here;
                }
                return t;
            }
            t.kind = TargetKind::Refused;
            t.problem = std::strerror(errno);
            return t;
        }
        if (!S_ISLNK(st.st_mode)) {
            KindFromType(st, &t);
            if (S_ISDIR(st.st_mode)) t.problem = "is a directory";
            t.folder = at;
            t.name = here;
            return t;
        }
        t.throughLink = true;
        // A link is followed only while it stays inside the output folder:
        // its target read by descriptor, resolved from the link's folder.
        char buf[4096];
        const ssize_t n = ::readlinkat(at->fd(), here.c_str(), buf, sizeof buf);
        fs::path next = n > 0 && size_t(n) < sizeof buf ? fs::path(std::string(buf, size_t(n))) : fs::path();
        const fs::path joined = (where / next).lexically_normal();
        std::string ignored;
        FolderRef nextFolder;
        if (!next.empty() && !next.is_absolute() && !joined.empty() && *joined.begin() != ".." &&
            joined.has_filename())
            nextFolder = folders.Get(joined.parent_path(), nullptr, &ignored);
        if (!nextFolder) {
            // Leads out (or nowhere we may go): the output replaces the link.
            t.kind = TargetKind::New;
            t.folder = folder;
            t.name = name;
            t.replacesLink = true;
            return t;
        }
        at = nextFolder;
        where = joined.parent_path();
        here = joined.filename().string();
    }
    t.kind = TargetKind::Refused;
    t.problem = std::strerror(ELOOP);
    return t;
}

std::string RefusedOutput(const fs::path &path, const InputFiles &inputs, bool batch) {
    return RefusedOutput(path, ClassifyTarget(path), inputs, batch);
}

std::string RefusedOutput(const fs::path &path, const Target &where, const InputFiles &inputs, bool batch) {
    if (where.kind == TargetKind::Directory && batch) return path.string() + ": is a directory";
    if (where.kind == TargetKind::Directory || where.kind == TargetKind::Refused)
        return path.string() + ": " + where.problem;
    if (where.known)
        if (const std::string *input = inputs.Find(where.id))
            return path.string() + ": refused, it is the same file as the input " + *input;
    return "";
}

// ------------------------------------------------------------ temporaries

void Temporaries::Begin(std::unique_lock<std::mutex> &held) {
    // The run is ending: this step waits here for the process's end.
    if (ending_) idle_.wait(held, [] { return false; });
    ++underWay_;
}

void Temporaries::End(std::unique_lock<std::mutex> &) {
    if (--underWay_ == 0 && ending_) idle_.notify_all();
}

bool Temporaries::Registered(const Temporary &temp) const {
    return std::any_of(named_.begin(), named_.end(),
                       [&](const Temporary &t) { return t.folder == temp.folder && t.name == temp.name; });
}

void Temporaries::Unregister(const Temporary &temp) {
    auto it = std::find_if(named_.begin(), named_.end(),
                           [&](const Temporary &t) { return t.folder == temp.folder && t.name == temp.name; });
    if (it != named_.end()) named_.erase(it);
}

int Temporaries::Create(const FolderRef &folder, const std::string &name, unsigned mode, Temporary *temp,
                        std::string *error) {
    std::unique_lock<std::mutex> held(lock_);
    Begin(held);
    held.unlock();
#if defined(O_TMPFILE)
    // An unnamed file in the output's folder: nothing to remove should the
    // run die, and one link gives it its name.
    const int unnamed = ::openat(folder->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(mode));
    if (unnamed >= 0) {
        held.lock();
        End(held);
        *temp = Temporary{folder, ""};
        return unnamed;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
        const int saved = errno;
        held.lock();
        End(held);
        *error = std::strerror(saved);
        return -1;
    }
#endif
    // A name near the file system's limit leaves no room for the suffix:
    // its temporaries go by a shortened form of it.
    const std::string base = TemporaryBase(name, NameMaxOf(folder->fd()));
    held.lock();
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part%08x", static_cast<unsigned>(RandomWord()));
        const Temporary named{folder, base + suffix};
        // Registered before it exists: an interruption from now on waits
        // for the open below and then removes the file.
        named_.push_back(named);
        held.unlock();
        // O_EXCL|O_NOFOLLOW: a fresh file of our own, never something a
        // link at that name points to. All writing goes through this
        // descriptor; the name is used again only to move the file.
        const int fd = ::openat(folder->fd(), named.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                mode_t(mode));
        const int saved = errno;
        held.lock();
        if (fd < 0) {
            // Not ours: never removed as a temporary.
            Unregister(named);
            if (saved == EEXIST) continue;
            End(held);
            *error = std::strerror(saved);
            return -1;
        }
        End(held);
        *temp = named;
        return fd;
    }
    End(held);
    *error = "cannot find a free temporary name";
    return -1;
}

bool Temporaries::Commit(const Temporary &temp, int fd, const FolderRef &folder, const std::string &name,
                         bool replace, std::string *error) {
    std::unique_lock<std::mutex> held(lock_);
    if (!temp.name.empty() && !Registered(temp)) {
        *error = "the temporary file " + temp.name + " was replaced or removed while it was written";
        return false;
    }
    Begin(held);
    held.unlock();
    const bool moved = MoveIntoPlace(temp, fd, folder, name, replace, error);
    held.lock();
    if (moved) {
        Unregister(temp);
        ++finished_;
    }
    End(held);
    return moved;
}

void Temporaries::Discard(const Temporary &temp) {
    if (temp.name.empty()) return; // an unnamed file goes with its descriptor
    std::lock_guard<std::mutex> g(lock_);
    if (!Registered(temp)) return;
    ::unlinkat(temp.folder->fd(), temp.name.c_str(), 0);
    Unregister(temp);
}

void Temporaries::NoteFinished() {
    std::lock_guard<std::mutex> g(lock_);
    ++finished_;
}

size_t Temporaries::finished() const {
    std::lock_guard<std::mutex> g(lock_);
    return finished_;
}

size_t Temporaries::RemoveAllAndHold(size_t *finished) {
    std::unique_lock<std::mutex> held(lock_);
    ending_ = true;
    // The steps under way finish first: a file being made is then there to
    // be removed, one being moved is in place and counted.
    idle_.wait(held, [this] { return underWay_ == 0; });
    for (const Temporary &t : named_) ::unlinkat(t.folder->fd(), t.name.c_str(), 0);
    *finished = finished_;
    held.release(); // never unlocked: the process ends next
    return named_.size();
}

// ------------------------------------------------------------ descriptor stream

FdBuffer::~FdBuffer() {
    if (fd_ >= 0) ::close(fd_);
}

void FdBuffer::Attach(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    error_ = 0;
    buffer_.resize(65536);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FdBuffer::WriteAll(const char *data, size_t size) {
    if (error_ != 0) return false;
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool FdBuffer::Flush() {
    if (fd_ < 0) return false;
    bool ok = WriteAll(pbase(), size_t(pptr() - pbase()));
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return ok;
}

bool FdBuffer::Close() {
    if (fd_ < 0) return error_ == 0;
    bool ok = Flush();
    if (::close(fd_) != 0 && ok) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    return ok;
}

FdBuffer::int_type FdBuffer::overflow(int_type c) {
    if (fd_ < 0 || !Flush()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize FdBuffer::xsputn(const char *s, std::streamsize n) {
    if (fd_ < 0 || n <= 0) return 0; // an empty piece may come with no bytes at all
    const size_t room = size_t(epptr() - pptr());
    if (size_t(n) <= room) {
        std::memcpy(pptr(), s, size_t(n));
        pbump(int(n));
        return n;
    }
    // A large piece goes out directly, behind what is buffered.
    if (!Flush() || !WriteAll(s, size_t(n))) return 0;
    return n;
}

int FdBuffer::sync() { return Flush() ? 0 : -1; }

// ------------------------------------------------------------ one output

bool OutputFile::Open(const Target &target, unsigned mode, std::string *error) {
    place_ = target.place;
    replacing_ = target.kind == TargetKind::Existing;
    int fd = -1;
    if (target.kind == TargetKind::Stream) {
        straight_ = true;
        struct stat st;
        if (target.descriptor >= 0) {
            fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
        } else if (target.folder) {
            // Under the output folder: by its folder's descriptor, no link followed.
            const int dir = target.folder->fd();
            if (::fstatat(dir, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
                fd = OpenSocket(fs::path(DescriptorPath(dir)) / target.name);
            else
                fd = ::openat(dir, target.name.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
        } else if (::stat(place_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
            fd = OpenSocket(place_);
        } else {
            fd = ::open(place_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            *error = std::strerror(errno);
            return false;
        }
    } else {
        straight_ = false;
        folder_ = target.folder;
        name_ = target.name;
        if (!folder_) {
            // -o: the folder the user named, opened once; the file by its name in it.
            folder_ = OpenFolder(place_.parent_path(), error);
            if (!folder_) return false;
            name_ = place_.filename().string();
        }
        fd = temporaries_.Create(folder_, name_, replacing_ ? target.mode : mode, &temp_, error);
        if (fd < 0) return false;
        if (replacing_) {
            // The replacement belongs to whoever owned the file (when we may
            // say so) and has its permission bits, not the umask's.
            if (::geteuid() == 0 && target.known) (void)!::fchown(fd, uid_t(target.uid), gid_t(target.gid));
            if (target.known) (void)!::fchmod(fd, mode_t(target.mode));
        }
    }
    buffer_.Attach(fd);
    stream_.clear();
    return true;
}

bool OutputFile::Commit(bool replace, std::string *error) {
    stream_.flush();
    if (!buffer_.Flush() || !stream_.good()) {
        *error = std::string("cannot write: ") + std::strerror(buffer_.error() ? buffer_.error() : EIO);
        Discard();
        return false;
    }
    if (straight_) {
        if (!buffer_.Close()) {
            *error = std::string("cannot write: ") + std::strerror(buffer_.error());
            return false;
        }
        temporaries_.NoteFinished();
        return true;
    }
    // Replacing a file: its new content on disk before the name moves, so
    // a crash leaves the old file or the new one, never an empty one.
    if (replacing_ && ::fsync(buffer_.fd()) != 0) {
        *error = std::string("cannot write: ") + std::strerror(errno);
        Discard();
        return false;
    }
    bool moved = temporaries_.Commit(temp_, buffer_.fd(), folder_, name_, replace, error);
    if (!moved) {
        Discard();
        return false;
    }
    temp_ = Temporary{};
    if (!buffer_.Close()) {
        *error = std::string("cannot write: ") + std::strerror(buffer_.error());
        return false;
    }
    return true;
}

void OutputFile::Discard() {
    buffer_.Close();
    if (temp_) {
        temporaries_.Discard(temp_);
        temp_ = Temporary{};
    }
}

// ------------------------------------------------------------ signals

namespace {

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

struct SignalWatch::State {
    std::mutex lock;
    bool over = false; // the run has ended: a late signal just ends the process
    Temporaries *temporaries;
    std::function<void(int, size_t)> report;
};

SignalWatch::SignalWatch(Temporaries &temporaries) : state_(std::make_shared<State>()) {
    state_->temporaries = &temporaries;
    ::signal(SIGPIPE, SIG_IGN);
    // A file size limit (or a full quota) comes back as EFBIG from the
    // write, which fails that output, instead of a death mid-line.
    ::signal(SIGXFSZ, SIG_IGN);
    sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Detached, with its state shared: the watch may end while the thread
    // still waits, and the process's end takes the thread with it.
    std::thread([state = state_, set] {
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        std::unique_lock<std::mutex> g(state->lock);
        if (!state->over) {
            size_t finished = 0;
            state->temporaries->RemoveAllAndHold(&finished);
            if (state->report) {
                state->report(signal, finished);
            } else {
                const std::string line = "mwmac: interrupted by signal " + std::to_string(signal) + "\n";
                (void)!::write(2, line.data(), line.size());
            }
        }
        std::fflush(stderr);
        _exit(128 + signal);
    }).detach();
}

void SignalWatch::SetReport(std::function<void(int signal, size_t finished)> report) {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->report = std::move(report);
}

SignalWatch::~SignalWatch() {
    std::lock_guard<std::mutex> g(state_->lock);
    state_->over = true;
}

void EndByClosedPipe(Temporaries &temporaries) {
    // Under the registry's lock for good, as for a signal: no temporary
    // appears or moves into place after this one is gone.
    size_t finished = 0;
    temporaries.RemoveAllAndHold(&finished);
    _exit(128 + SIGPIPE);
}

} // namespace mwcli
