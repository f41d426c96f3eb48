#include "workers.h"

#include "output_names.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace mwcli {

namespace {

// ------------------------------------------------------------ results as bytes

// Numbers travel as eight bytes, least significant first.
void AppendNumber(std::string &out, uint64_t v) {
    char bytes[sizeof v];
    for (unsigned i = 0; i < sizeof v; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
    out.append(bytes, sizeof bytes);
}

uint64_t ReadNumber(const char *bytes) {
    uint64_t v = 0;
    for (unsigned i = 0; i < sizeof v; ++i) v |= uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return v;
}

class Encoder {
public:
    void Number(uint64_t v) { AppendNumber(out_, v); }
    void Text(const std::string &s) {
        Number(s.size());
        out_ += s;
    }
    void Texts(const std::vector<std::string> &list) {
        Number(list.size());
        for (const std::string &s : list) Text(s);
    }
    std::string &bytes() { return out_; }

private:
    std::string out_;
};

class Decoder {
public:
    explicit Decoder(std::string_view in) : in_(in) {}
    bool Number(uint64_t *v) {
        if (in_.size() - at_ < 8) return false;
        *v = ReadNumber(in_.data() + at_);
        at_ += 8;
        return true;
    }
    bool Text(std::string *s) {
        uint64_t n = 0;
        if (!Number(&n) || n > in_.size() - at_) return false;
        s->assign(in_.substr(at_, n));
        at_ += n;
        return true;
    }
    bool Texts(std::vector<std::string> *list) {
        uint64_t n = 0;
        if (!Number(&n) || n > in_.size() - at_) return false;
        list->resize(n);
        for (std::string &s : *list)
            if (!Text(&s)) return false;
        return true;
    }
    bool Flag(bool *b) {
        uint64_t v = 0;
        if (!Number(&v)) return false;
        *b = v != 0;
        return true;
    }
    bool done() const { return at_ == in_.size(); }

private:
    std::string_view in_;
    size_t at_ = 0;
};

// The steady clock, so a change of the system's time neither shortens nor extends a deadline.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The pipes' two ends, each call retried across signals. A whole message
// in one write (a pipe takes what fits and the rest follows).
bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// What one read gives, added to buffer (messages are cut up into whole
// ones by their reader); false at the end or on an error.
bool ReadSome(int fd, std::string &buffer) {
    char chunk[16 * 1024];
    ssize_t n;
    do n = ::read(fd, chunk, sizeof chunk);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    buffer.append(chunk, size_t(n));
    return true;
}

// Lower case only: a name with "ABCD" among its digits is not taken for a temporary.
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// ".part" and eight hexadecimal digits at the end of name: the length of the
// output's name before them, or 0.
size_t TemporaryStem(const std::string &name) {
    // Five characters for ".part" and eight for the digits: "a.txt.part0012abcd" has 18, which
    // leaves a stem of 5, "a.txt".
    constexpr size_t kSuffix = 5 + 8;
    // A name that is nothing but the suffix has no output's name before it, which leaves 0 free to
    // mean "no temporary".
    if (name.size() <= kSuffix) return 0;
    const size_t stem = name.size() - kSuffix;
    if (name.compare(stem, 5, ".part") != 0) return 0;
    for (size_t i = stem + 5; i < name.size(); ++i)
        if (!IsHex(name[i])) return 0;
    return stem;
}

// sigabbrev_np gives the name without its prefix ("SEGV"), or null for a number it does not know;
// then the number itself is shown.
std::string SignalName(int signal) {
    const char *abbrev = sigabbrev_np(signal);
    return abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(signal);
}

// A failed result made by the pool, not by a conversion. The code is kExitInternal unless the
// caller changes it, as the timeout does.
JobResult Lost(std::string why, std::string reason) {
    JobResult r;
    r.code = kExitInternal;
    r.failed = true;
    r.why = std::move(why);
    r.reason = std::move(reason);
    r.errors.push_back(r.reason);
    return r;
}

} // namespace

std::string EncodeResult(const JobResult &r, double milliseconds) {
    Encoder e;
    e.Number(static_cast<uint64_t>(static_cast<int64_t>(r.code)));
    e.Number(r.failed);
    e.Number(r.skipped);
    e.Number(r.kept);
    e.Number(r.damaged);
    e.Number(r.read);
    e.Number(r.bytes);
    uint64_t ms = 0;
    std::memcpy(&ms, &milliseconds, sizeof ms);
    e.Number(ms);
    e.Text(r.why);
    e.Text(r.reason);
    e.Texts(r.errors);
    e.Texts(r.notes);
    e.Texts(r.warnings);
    e.Text(r.container);
    e.Text(r.version);
    e.Text(r.fileType);
    e.Text(r.creator);
    e.Text(r.sha256);
    e.Text(r.modified);
    e.Texts(r.remarks);
    e.Number(r.image);
    return std::move(e.bytes());
}

bool DecodeResult(std::string_view bytes, JobResult *r, double *milliseconds) {
    Decoder d(bytes);
    uint64_t code = 0, ms = 0;
    if (!d.Number(&code) || !d.Flag(&r->failed) || !d.Flag(&r->skipped) || !d.Flag(&r->kept) ||
        !d.Flag(&r->damaged) || !d.Flag(&r->read) || !d.Number(&r->bytes) || !d.Number(&ms) || !d.Text(&r->why) ||
        !d.Text(&r->reason) || !d.Texts(&r->errors) || !d.Texts(&r->notes) || !d.Texts(&r->warnings) ||
        !d.Text(&r->container) || !d.Text(&r->version) || !d.Text(&r->fileType) || !d.Text(&r->creator) ||
        !d.Text(&r->sha256) || !d.Text(&r->modified) || !d.Texts(&r->remarks) || !d.Flag(&r->image))
        return false;
    r->code = static_cast<int>(static_cast<int64_t>(code));
    std::memcpy(milliseconds, &ms, sizeof ms);
    return d.done();
}

// ------------------------------------------------------------ temporaries

bool IsTemporaryName(const std::string &name, const std::vector<std::string> &extensions) {
    const size_t stem = TemporaryStem(name);
    if (stem == 0) return false;
    // The stem must be longer than the extension: for ".txt", "a.txt.part0012abcd" matches, but
    // ".txt.part0012abcd" does not, having no name before the extension.
    for (const std::string &ext : extensions)
        if (stem > ext.size() && name.compare(stem - ext.size(), ext.size(), ext) == 0) return true;
    return false;
}

size_t RemoveTemporariesOf(const fs::path &output) {
    // A long output name's temporaries go by its shortened form.
    const std::string own = TemporaryBase(output.filename().string(), NameMaxAt(output.parent_path()));
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(output.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (TemporaryStem(name) != own.size() || name.compare(0, own.size(), own) != 0) continue;
        std::error_code typeEc;
        if (it->symlink_status(typeEc).type() == fs::file_type::regular && fs::remove(it->path(), typeEc)) ++removed;
    }
    return removed;
}

// Must not run while a conversion is writing under root, since its live temporary would match by
// name too. Folders that refuse access are passed over; another error ends the search with the
// count so far.
size_t RemoveStaleTemporaries(const fs::path &root, const std::vector<std::string> &extensions) {
    size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->symlink_status(typeEc).type() != fs::file_type::regular) continue;
        if (!IsTemporaryName(it->path().filename().string(), extensions)) continue;
        if (fs::remove(it->path(), typeEc)) ++removed;
    }
    return removed;
}

// ------------------------------------------------------------ the pool

namespace {

// The most jobs one message hands a worker: enough that the pipes cost a
// few calls in a hundred documents, few enough that the workers of a run
// end close together.
constexpr size_t kMostJobsAtOnce = 128;

// Among the job indices the parent sends: the worker's Results are taken,
// it may write them from their start again.
constexpr uint64_t kReset = ~uint64_t(0);
// What a worker's pipe says, one byte each: its Results hold what it did
// and it waits for jobs; they are full and it waits for kReset; they hold
// what it did so far and it goes on. kBig comes before a result too big
// for the Results, which follows in the pipe.
constexpr char kOutOfJobs = 'E', kFull = 'F', kSoFar = 'P', kBig = 'B';
// How often a worker with jobs left says what it did: the progress, and how
// late the parent can be to stop the run (Stop) after a result.
constexpr int64_t kSoFarMs = 100;

// A result is a frame: the payload's length and the job's index, then the
// payload (an encoded result). An empty payload says the job was not begun.
void AppendFrame(std::string &out, uint64_t job, std::string_view payload) {
    AppendNumber(out, payload.size());
    AppendNumber(out, job);
    out += payload;
}

template <typename T> T Load(T &shared) { return std::atomic_ref<T>(shared).load(); }
template <typename T> void Store(T &shared, T value) { std::atomic_ref<T>(shared).store(value); }

} // namespace

WorkerPool::WorkerPool(unsigned workers, unsigned timeout, const std::vector<Job> &jobs, Work work)
    : count_(std::max(1u, workers)), timeout_(timeout), jobs_(jobs), work_(std::move(work)) {
    // Pages untouched cost nothing: the Results of a worker that reports
    // little stay mostly unbacked.
    sharedBytes_ = sizeof(Shared) + sizeof(Slot) * count_ + sizeof(Results) * count_;
    void *shared = ::mmap(nullptr, sharedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE,
                          -1, 0);
    if (shared != MAP_FAILED) {
        shared_ = static_cast<Shared *>(shared);
        slots_ = reinterpret_cast<Slot *>(static_cast<char *>(shared) + sizeof(Shared));
        results_ = reinterpret_cast<Results *>(static_cast<char *>(shared) + sizeof(Shared) + sizeof(Slot) * count_);
    }
}

WorkerPool::~WorkerPool() {
    std::lock_guard<std::mutex> g(lock_);
    for (Worker &w : workers_) {
        if (w.pid <= 0) continue;
        ::close(w.request);
        w.request = -1;
    }
    for (Worker &w : workers_) {
        if (w.pid <= 0) continue;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(w.reply);
        w.pid = -1;
    }
    if (shared_) ::munmap(shared_, sharedBytes_);
}

bool WorkerPool::Aborted() const {
    std::lock_guard<std::mutex> g(lock_);
    return aborted_;
}

size_t *WorkerPool::committed() { return shared_ ? &shared_->finished : nullptr; }

size_t WorkerPool::finished() const { return shared_ ? Load(shared_->finished) : 0; }

void WorkerPool::Stop() {
    stopped_ = true;
    // The workers see it before each job they would begin.
    if (shared_) Store<uint32_t>(shared_->stopped, 1);
}

bool WorkerPool::Spawn(size_t slot, std::string *error) {
    if (!shared_) {
        *error = "no memory to share with it";
        return false;
    }
    Worker &w = workers_[slot];
    int request[2], reply[2];
    if (::pipe2(request, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (::pipe2(reply, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        ::close(request[0]);
        ::close(request[1]);
        return false;
    }
    Store<int64_t>(SlotOf(slot).job, -1);
    Store<uint64_t>(ResultsOf(slot).committed, 0);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        for (int fd : {request[0], request[1], reply[0], reply[1]}) ::close(fd);
        return false;
    }
    if (pid == 0) {
        // The worker ends with the run, whatever ends it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
        // The other workers' pipes are theirs: held here, they would keep
        // a worker from seeing the end of its requests.
        for (const Worker &other : workers_) {
            if (&other == &w || other.pid <= 0) continue;
            ::close(other.request);
            ::close(other.reply);
        }
        ::close(request[1]);
        ::close(reply[0]);
        Serve(request[0], reply[1], SlotOf(slot), ResultsOf(slot));
    }
    ::close(request[0]);
    ::close(reply[1]);
    w.pid = pid;
    w.request = request[1];
    w.reply = reply[0];
    w.queued.clear();
    w.received.clear();
    w.taken = 0;
    w.idle = true;
    w.timedOut = false;
    return true;
}

void WorkerPool::Serve(int request, int reply, Slot &slot, Results &results) {
    // The heap a document grew is kept for the next one, rather than given
    // back and asked for again around every document.
    ::mallopt(M_TRIM_THRESHOLD, 32 << 20);
    std::string in, frame;
    std::deque<uint64_t> queue;
    size_t used = 0;    // of results
    bool worked = false; // jobs done since the parent last heard it was out of them
    bool full = false;
    int64_t said = NowMs();
    auto say = [&](char what) {
        if (!WriteAll(reply, &what, 1)) ::_exit(0);
        said = NowMs();
    };
    // One read of the parent's requests: jobs, and leave to start again.
    auto listen = [&] {
        if (!ReadSome(request, in)) ::_exit(0);
        const size_t whole = in.size() / sizeof(uint64_t) * sizeof(uint64_t);
        for (size_t at = 0; at < whole; at += sizeof(uint64_t)) {
            const uint64_t value = ReadNumber(in.data() + at);
            if (value != kReset) {
                queue.push_back(value);
                continue;
            }
            used = 0;
            Store<uint64_t>(results.committed, 0);
            full = false;
        }
        in.erase(0, whole);
    };
    auto put = [&](uint64_t job, std::string_view payload) {
        frame.clear();
        AppendFrame(frame, job, payload);
        if (used > 0 && used + frame.size() > kResultBytes) {
            say(kFull);
            full = true;
            while (full) listen();
        }
        if (frame.size() > kResultBytes) {
            frame.insert(frame.begin(), kBig);
            if (!WriteAll(reply, frame.data(), frame.size())) ::_exit(0);
            return;
        }
        std::memcpy(results.bytes + used, frame.data(), frame.size());
        used += frame.size();
        // The bytes first, then their count: the parent reads no further.
        Store<uint64_t>(results.committed, used);
    };
    for (;;) {
        if (queue.empty()) {
            if (worked) say(kOutOfJobs);
            worked = false;
            while (queue.empty()) listen();
        }
        worked = true;
        if (Load(shared_->stopped) != 0) {
            for (const uint64_t job : queue) put(job, {});
            queue.clear();
            continue;
        }
        const uint64_t index = queue.front();
        queue.pop_front();
        const auto began = std::chrono::steady_clock::now();
        Store<int64_t>(slot.began, NowMs());
        Store<int64_t>(slot.job, static_cast<int64_t>(index));
        JobResult r;
        try {
            r = work_(static_cast<size_t>(index));
        } catch (const std::exception &e) {
            r = Lost("internal", std::string("internal error: ") + e.what());
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        // Done with the document: waiting for the parent to take its
        // result is no time of the document's.
        Store<int64_t>(slot.job, -1);
        put(index, EncodeResult(r, ms));
        if (!queue.empty() && NowMs() - said >= kSoFarMs) say(kSoFar);
    }
}

void WorkerPool::Retire(Worker &w) {
    ::close(w.request);
    ::close(w.reply);
    w.pid = -1;
    w.request = w.reply = -1;
    w.queued.clear();
    w.received.clear();
    w.taken = 0;
    w.idle = true;
    w.timedOut = false;
}

void WorkerPool::Abort() {
    std::lock_guard<std::mutex> g(lock_);
    aborted_ = true;
    for (Worker &w : workers_)
        if (w.pid > 0) ::kill(w.pid, SIGKILL);
    for (size_t i = 0; i < workers_.size(); ++i) {
        Worker &w = workers_[i];
        if (w.pid <= 0) continue;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (const int64_t job = Load(SlotOf(i).job); job >= 0) RemoveTemporariesOf(jobs_[size_t(job)].output);
        w.pid = -1; // its descriptors go with the process
    }
}

void WorkerPool::Watch() {
    const int64_t limit = int64_t(timeout_) * 1000;
    std::unique_lock<std::mutex> sleep(watchLock_);
    while (watching_) {
        const int64_t now = NowMs();
        // A job begun after this look ends no sooner than a whole limit on.
        int64_t wake = now + limit;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (size_t i = 0; i < workers_.size(); ++i) {
                Worker &w = workers_[i];
                if (w.pid <= 0 || w.timedOut || Load(SlotOf(i).job) < 0) continue;
                const int64_t due = Load(SlotOf(i).began) + limit;
                if (due > now) {
                    wake = std::min(wake, due);
                    continue;
                }
                // Its reply pipe ends, and the parent records the document.
                w.timedOut = true;
                ::kill(w.pid, SIGKILL);
            }
        }
        if (!watchParked_) {
            watchParked_ = true;
            watchWake_.notify_all();
        }
        watchWake_.wait_for(sleep, std::chrono::milliseconds(wake - now));
    }
}

void WorkerPool::Run(const std::vector<size_t> &indices, const Done &done, const std::function<void()> &closedPipe) {
    std::deque<size_t> waiting(indices.begin(), indices.end());
    std::vector<pollfd> polled;
    std::vector<size_t> polledWorker;
    std::string message;
    {
        std::lock_guard<std::mutex> g(lock_);
        workers_.resize(std::min<size_t>(count_, indices.size()));
    }
    if (workers_.empty()) return;
    std::thread watchdog;
    if (timeout_) {
        watching_ = true;
        watchParked_ = false;
        watchdog = std::thread([this] { Watch(); });
        // No worker is forked while the new thread is still starting: a
        // fork then could copy a lock it holds (the sanitizers' allocator
        // has no fork handlers), and the worker would wait on it forever.
        // Parked, the watchdog touches nothing but lock_, which every fork
        // holds.
        std::unique_lock<std::mutex> started(watchLock_);
        watchWake_.wait(started, [this] { return watchParked_; });
    }
    struct EndWatch {
        WorkerPool &pool;
        std::thread &thread;
        ~EndWatch() {
            if (!thread.joinable()) return;
            {
                std::lock_guard<std::mutex> g(pool.watchLock_);
                pool.watching_ = false;
            }
            pool.watchWake_.notify_all();
            thread.join();
        }
    } endWatch{*this, watchdog};

    // One result, handed to done; false for a job not begun (after Stop).
    auto answer = [&](Worker &w, uint64_t job, std::string_view payload) {
        const auto mine = std::find(w.queued.begin(), w.queued.end(), size_t(job));
        if (mine == w.queued.end()) return;
        w.queued.erase(mine);
        if (payload.empty()) return;
        JobResult r;
        double ms = 0;
        if (!DecodeResult(payload, &r, &ms)) r = Lost("internal", "a worker's reply was cut short");
        done(size_t(job), r, ms);
    };
    // The results worker i has put in its Results since last time.
    auto take = [&](size_t i) {
        Worker &w = workers_[i];
        const Results &results = ResultsOf(i);
        const size_t committed = size_t(std::min<uint64_t>(Load(ResultsOf(i).committed), kResultBytes));
        constexpr size_t kHead = 2 * sizeof(uint64_t);
        while (committed >= w.taken + kHead) {
            const uint64_t size = ReadNumber(results.bytes + w.taken);
            if (committed - w.taken - kHead < size) break; // not the worker's to write: no frame
            const uint64_t job = ReadNumber(results.bytes + w.taken + sizeof(uint64_t));
            const std::string_view payload(results.bytes + w.taken + kHead, size_t(size));
            w.taken += kHead + size_t(size);
            answer(w, job, payload);
        }
    };
    // What worker i's pipe said; alive, what it asks for is done too.
    // False when the worker cannot be written to.
    auto heard = [&](size_t i, bool alive) {
        Worker &w = workers_[i];
        constexpr size_t kHead = 1 + 2 * sizeof(uint64_t);
        size_t at = 0;
        bool writable = true;
        while (at < w.received.size()) {
            const char what = w.received[at];
            if (what == kBig) {
                if (w.received.size() - at < kHead) break;
                const uint64_t size = ReadNumber(w.received.data() + at + 1);
                if (w.received.size() - at - kHead < size) break;
                const uint64_t job = ReadNumber(w.received.data() + at + 1 + sizeof(uint64_t));
                take(i); // what came before it
                answer(w, job, std::string_view(w.received.data() + at + kHead, size_t(size)));
                at += kHead + size_t(size);
                continue;
            }
            ++at;
            take(i);
            if (what == kOutOfJobs) w.idle = true;
            if (what == kFull && alive) {
                const std::string reset = [] {
                    std::string r;
                    AppendNumber(r, kReset);
                    return r;
                }();
                w.taken = 0;
                if (!WriteAll(w.request, reset.data(), reset.size())) writable = false;
            }
        }
        w.received.erase(0, at);
        return writable;
    };
    // A worker gone: what it put in its Results taken, the job it was on
    // recorded (the first without a result), the ones it had not begun
    // handed to the others, the worker replaced when there is more to do.
    // begun is false when it died before it read its last jobs.
    size_t unread = 0; // workers in a row that died so
    auto ended = [&](size_t i, bool begun) {
        Worker &w = workers_[i];
        // Killed because the run is ending: nothing more is recorded.
        if (Aborted()) for (;;) ::pause();
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) {
            Abort();
            closedPipe();
        }
        heard(i, false);
        take(i);
        // A worker that keeps dying before it reads costs the job in front.
        unread = begun ? 0 : unread + 1;
        const bool lost = !w.queued.empty() && (begun || unread > 2);
        JobResult result;
        if (w.timedOut) {
            result = Lost("timeout", "no result after " + std::to_string(timeout_) +
                                         " s (--timeout): the conversion was stopped");
            result.code = kExitCannotRead;
        } else {
            const std::string how = WIFSIGNALED(status)
                                        ? "killed by " + SignalName(WTERMSIG(status))
                                        : "ended with exit code " + std::to_string(WEXITSTATUS(status));
            result = Lost("crashed", "the conversion crashed (its worker was " + how + "); the other documents go on");
        }
        const size_t job = lost ? w.queued.front() : 0;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (lost) RemoveTemporariesOf(jobs_[job].output);
            waiting.insert(waiting.begin(), w.queued.begin() + (lost ? 1 : 0), w.queued.end());
            Retire(w);
        }
        if (lost) done(job, result, 0);
    };
    for (;;) {
        // Workers out of jobs get the next ones, a few at once; a missing
        // worker is started.
        for (size_t i = 0; i < workers_.size(); ++i) {
            Worker &w = workers_[i];
            if (waiting.empty() || stopped_) break;
            if (w.pid > 0 && !w.idle) continue;
            if (w.pid <= 0) {
                std::string error;
                std::lock_guard<std::mutex> g(lock_);
                if (aborted_) return;
                if (!Spawn(i, &error)) {
                    // Without a process, the job is recorded as lost here.
                    JobResult r = Lost("internal", "cannot start a worker: " + error);
                    const size_t job = waiting.front();
                    waiting.pop_front();
                    done(job, r, 0);
                    continue;
                }
            }
            // A share of what is left, so that the workers end close together.
            const size_t share = waiting.size() / workers_.size();
            const size_t count = std::clamp<size_t>(share, 1, kMostJobsAtOnce);
            message.clear();
            // Everything it put in its Results was taken when it said it
            // was out of jobs.
            AppendNumber(message, kReset);
            w.taken = 0;
            for (size_t k = 0; k < count; ++k) {
                w.queued.push_back(waiting.front());
                AppendNumber(message, waiting.front());
                waiting.pop_front();
            }
            w.idle = false;
            if (!WriteAll(w.request, message.data(), message.size())) ended(i, false);
        }
        polled.clear();
        polledWorker.clear();
        for (size_t i = 0; i < workers_.size(); ++i) {
            if (workers_[i].queued.empty()) continue;
            polled.push_back(pollfd{workers_[i].reply, POLLIN, 0});
            polledWorker.push_back(i);
        }
        if (polled.empty()) return;
        // One worker busy: what it says is simply waited for (the watchdog
        // ends the wait of a document over its time).
        if (polled.size() == 1) {
            polled[0].revents = POLLIN;
        } else if (::poll(polled.data(), polled.size(), -1) < 0) {
            continue; // a signal: looked at again
        }
        for (size_t p = 0; p < polled.size(); ++p) {
            if (polled[p].revents == 0) continue;
            const size_t i = polledWorker[p];
            if (!ReadSome(workers_[i].reply, workers_[i].received) || !heard(i, true)) ended(i, true);
        }
    }
}

} // namespace mwcli
