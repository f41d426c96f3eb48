#include "output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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

FileId IdOf(const struct stat &st) { return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

// rename() that fails with EEXIST instead of replacing a name; -1 with
// ENOSYS where the system has no such call.
int NoReplaceRename(const fs::path &from, const fs::path &to) {
#if defined(SYS_renameat2) && defined(RENAME_NOREPLACE)
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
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
    t->id = IdOf(st);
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

// Moves temp, still the file that fd wrote, to target.
bool MoveIntoPlace(const fs::path &temp, int fd, const fs::path &target, bool replace, std::string *error) {
    // The name must still be the file we wrote: if something took its
    // place, that something is not moved over the target.
    struct stat ours, named;
    if (::fstat(fd, &ours) != 0 || ::lstat(temp.c_str(), &named) != 0 || IdOf(ours) != IdOf(named)) {
        *error = "the temporary file " + temp.string() + " was replaced or removed while it was written";
        return false;
    }
    if (!replace) {
        // Moved only where no name is: nothing is overwritten. One rename
        // where the file system has it, else link() (which refuses an
        // existing name too) and the temporary's name removed.
        int moved = NoReplaceRename(temp, target);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            moved = ::link(temp.c_str(), target.c_str());
            if (moved == 0) ::unlink(temp.c_str());
        }
        if (moved != 0) {
            *error = errno == EEXIST ? "exists (use --force to replace it)" : std::strerror(errno);
            return false;
        }
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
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
    files_.emplace(IdOf(st), input == "-" ? std::string("standard input") : input);
}

const std::string *InputFiles::Find(const FileId &id) const {
    auto it = files_.find(id);
    return it == files_.end() ? nullptr : &it->second;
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

int Temporaries::Create(const fs::path &target, unsigned mode, fs::path *temp, std::string *error) {
    std::random_device rd;
    std::unique_lock<std::mutex> held(lock_);
    Begin(held);
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".part%08x", static_cast<unsigned>(rd()));
        fs::path name = target;
        name += suffix;
        // Registered before it exists: an interruption from now on waits
        // for the open below and then removes the file.
        paths_.push_back(name.native());
        held.unlock();
        // O_EXCL|O_NOFOLLOW: a fresh file of our own, never something a
        // link at that name points to. All writing goes through this
        // descriptor; the name is used again only to move the file.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode));
        const int saved = errno;
        held.lock();
        if (fd < 0) {
            // Not ours: never removed as a temporary.
            paths_.erase(std::find(paths_.begin(), paths_.end(), name.native()));
            if (saved == EEXIST) continue;
            End(held);
            *error = std::strerror(saved);
            return -1;
        }
        End(held);
        *temp = name;
        return fd;
    }
    End(held);
    *error = "cannot find a free temporary name";
    return -1;
}

bool Temporaries::Commit(const fs::path &temp, int fd, const fs::path &target, bool replace, std::string *error) {
    std::unique_lock<std::mutex> held(lock_);
    if (std::find(paths_.begin(), paths_.end(), temp.native()) == paths_.end()) {
        *error = "the temporary file " + temp.string() + " was replaced or removed while it was written";
        return false;
    }
    Begin(held);
    held.unlock();
    const bool moved = MoveIntoPlace(temp, fd, target, replace, error);
    held.lock();
    if (moved) {
        paths_.erase(std::find(paths_.begin(), paths_.end(), temp.native()));
        ++finished_;
    }
    End(held);
    return moved;
}

void Temporaries::Discard(const fs::path &temp) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find(paths_.begin(), paths_.end(), temp.native());
    if (it == paths_.end()) return;
    ::unlink(temp.c_str());
    paths_.erase(it);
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
    for (const std::string &p : paths_) ::unlink(p.c_str());
    *finished = finished_;
    held.release(); // never unlocked: the process ends next
    return paths_.size();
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
    if (fd_ < 0) return 0;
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

bool OutputFile::Open(const Target &target, std::string *error) {
    place_ = target.place;
    replacing_ = target.kind == TargetKind::Existing;
    int fd = -1;
    if (target.kind == TargetKind::Stream) {
        straight_ = true;
        struct stat st;
        if (target.descriptor >= 0) fd = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 3);
        else if (::stat(place_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) fd = OpenSocket(place_);
        else fd = ::open(place_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            *error = std::strerror(errno);
            return false;
        }
    } else {
        straight_ = false;
        fd = temporaries_.Create(place_, replacing_ ? target.mode : 0666, &temp_, error);
        if (fd < 0) return false;
        if (replacing_) {
            // The replacement belongs to whoever owned the file (when we may
            // say so) and has its permission bits, not the umask's.
            if (::geteuid() == 0 && target.known) (void)!::fchown(fd, uid_t(target.uid), gid_t(target.gid));
            if (target.known) (void)!::fchmod(fd, mode_t(target.mode));
        }
        HoldTemporaryForTests();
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
    bool moved = temporaries_.Commit(temp_, buffer_.fd(), place_, replace, error);
    if (!moved) {
        Discard();
        return false;
    }
    temp_.clear();
    if (!buffer_.Close()) {
        *error = std::string("cannot write: ") + std::strerror(buffer_.error());
        return false;
    }
    return true;
}

void OutputFile::Discard() {
    buffer_.Close();
    if (!temp_.empty()) {
        temporaries_.Discard(temp_);
        temp_.clear();
    }
}

// ------------------------------------------------------------ the format

const WriterFormat *ChooseFormat(const std::string &to, const std::string &output, std::string *warning,
                                 std::string *error) {
    std::string names;
    for (const WriterFormat &f : Writers()) names += (names.empty() ? "" : ", ") + f.name;
    const WriterFormat *byName = nullptr;
    if (!to.empty()) {
        byName = FindWriter(to);
        if (!byName) {
            *error = "unknown output format '" + to + "' (known: " + names + ")";
            return nullptr;
        }
    }
    const WriterFormat *byExtension = nullptr;
    std::string extension;
    if (!output.empty() && output != "-") {
        extension = fs::path(output).extension().string();
        if (!extension.empty()) {
            byExtension = WriterForPath(output);
            if (!byExtension && !byName) {
                *error = "no output format for the extension '" + extension + "' of " + output +
                         "; choose one with -t (" + names + ")";
                return nullptr;
            }
        }
    }
    if (byName && byExtension && byName != byExtension)
        *warning = "writing " + byName->name + " as -t says, though the extension '" + extension + "' of " +
                   output + " is for " + byExtension->name;
    if (byName) return byName;
    if (byExtension) return byExtension;
    return FindWriter("text");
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

void HoldTemporaryForTests() {
    const char *hold = std::getenv("MWMAC_TEST_HOLD_TEMPORARY");
    if (hold == nullptr || *hold == '\0') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(hold)));
}

} // namespace mwcli
