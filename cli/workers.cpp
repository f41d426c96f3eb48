/*
 * Forks worker processes, hands each one job index at a time through a pipe, and turns the bytes
 * that come back into results, failures or timeouts. A result crosses the pipe as a length and
 * then its fields in a fixed order, so encoding and decoding must change together. Run is the
 * single loop that starts workers, gives out jobs, waits for replies and enforces deadlines. Abort
 * may come from another thread, so starting and retiring a worker happen under the same lock that
 * Abort takes. Temporary outputs are recognised by name and removed only after the worker that
 * could still write them has been waited for.
 */
#include "workers.h"

#include <fcntl.h>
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

namespace fs = std::filesystem;

namespace mwcli {

namespace {

// ------------------------------------------------------------ results as bytes

class Encoder {
public:
    // Least significant byte first, always eight bytes: 258 becomes 2, 1 and six zeros.
    void Number(uint64_t v) {
        for (unsigned i = 0; i < 8; ++i) out_.push_back(static_cast<char>(v >> (8 * i)));
    }
    // The length goes first, so the text may hold any byte, a NUL or newline included; "abc" takes
    // 11 bytes.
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

// Takes values in the order Encoder wrote them; a false means the bytes left cannot hold the
// value. at_ never passes the end of the input, so the subtraction in_.size() - at_ cannot wrap.
// The input is held by reference and must outlive the decoder.
class Decoder {
public:
    explicit Decoder(const std::string &in) : in_(in) {}
    bool Number(uint64_t *v) {
        if (in_.size() - at_ < 8) return false;
        *v = 0;
        // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set
        // all the bits above it.
        for (unsigned i = 0; i < 8; ++i) *v |= uint64_t(static_cast<unsigned char>(in_[at_ + i])) << (8 * i);
        at_ += 8;
        return true;
    }
    bool Text(std::string *s) {
        uint64_t n = 0;
        // The length is compared with what is left, not added to at_, because a huge value would
        // overflow the sum and pass.
        if (!Number(&n) || n > in_.size() - at_) return false;
        s->assign(in_, at_, n);
        at_ += n;
        return true;
    }
    bool Texts(std::vector<std::string> *list) {
        uint64_t n = 0;
        // Each text needs at least eight bytes for its length, so a count above the bytes left is
        // surely wrong. Checked before the resize, it cannot ask for memory out of proportion to
        // the message.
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
    const std::string &in_;
    size_t at_ = 0;
};

// The steady clock, so a change of the system's time neither shortens nor extends a deadline.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A pipe may accept only part of the data, so this goes on from where the last write stopped; a
// call interrupted by a signal is repeated.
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

// Reads exactly size bytes; false at the end or on an error.
bool ReadAll(int fd, char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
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

// The order of these calls is the whole format: no field is tagged, so a field added here must be
// read at the same place in DecodeResult.
std::string EncodeResult(const JobResult &r, double milliseconds) {
    Encoder e;
    // Widened with its sign, so a negative code survives: -1 travels as eight bytes of 0xFF and is
    // narrowed back to -1.
    e.Number(static_cast<uint64_t>(static_cast<int64_t>(r.code)));
    e.Number(r.failed);
    e.Number(r.skipped);
    e.Number(r.kept);
    e.Number(r.damaged);
    e.Number(r.read);
    e.Number(r.bytes);
    uint64_t ms = 0;
    // The double's bits are carried as they are, so the time arrives exactly, without rounding
    // through text.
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
    return std::move(e.bytes());
}

// On false, r may already be partly filled, so the caller must discard it, as Run does by
// assigning a new result.
bool DecodeResult(const std::string &bytes, JobResult *r, double *milliseconds) {
    Decoder d(bytes);
    uint64_t code = 0, ms = 0;
    if (!d.Number(&code) || !d.Flag(&r->failed) || !d.Flag(&r->skipped) || !d.Flag(&r->kept) ||
        !d.Flag(&r->damaged) || !d.Flag(&r->read) || !d.Number(&r->bytes) || !d.Number(&ms) || !d.Text(&r->why) ||
        !d.Text(&r->reason) || !d.Texts(&r->errors) || !d.Texts(&r->notes) || !d.Texts(&r->warnings) ||
        !d.Text(&r->container) || !d.Text(&r->version) || !d.Text(&r->fileType) || !d.Text(&r->creator) ||
        !d.Text(&r->sha256) || !d.Text(&r->modified) || !d.Texts(&r->remarks))
        return false;
    r->code = static_cast<int>(static_cast<int64_t>(code));
    std::memcpy(milliseconds, &ms, sizeof ms);
    // Bytes left over also make the result invalid: they mean the two sides disagree about the
    // fields.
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
    const std::string own = output.filename().string();
    size_t removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(output.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Both the length and the text of the stem must match, so for "a.txt" the temporaries of
        // "ba.txt" or "a.txt.txt" stay.
        if (TemporaryStem(name) != own.size() || name.compare(0, own.size(), own) != 0) continue;
        std::error_code typeEc;
        // symlink_status looks at the entry itself, so a link that bears such a name is left
        // alone.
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

WorkerPool::WorkerPool(unsigned workers, unsigned timeout, const std::vector<Job> &jobs, Work work)
    : count_(std::max(1u, workers)), timeout_(timeout), jobs_(jobs), work_(std::move(work)) {
    // Mapped before any fork, so that parent and workers see the same counter; anonymous memory
    // starts at zero. If the mapping fails, finished_ stays null and finished() reports 0.
    void *shared = ::mmap(nullptr, sizeof(size_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED) finished_ = static_cast<size_t *>(shared);
}

WorkerPool::~WorkerPool() {
    // Closing a request pipe is the order to leave: the worker's next read meets the end and it
    // exits. All are closed before the first wait, so the workers end side by side. After Abort
    // each pid is -1 and nothing is left to do here.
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
    if (finished_) ::munmap(finished_, sizeof(size_t));
}

bool WorkerPool::Aborted() const {
    std::lock_guard<std::mutex> g(lock_);
    return aborted_;
}

size_t *WorkerPool::committed() { return finished_; }

size_t WorkerPool::finished() const {
    // Other processes change this memory, so it is read atomically.
    return finished_ ? std::atomic_ref<size_t>(*finished_).load() : 0;
}

// Gives the slot two pipes, one for requests and one for replies, and a new process. On failure
// every descriptor opened so far is closed and the slot stays empty.
bool WorkerPool::Spawn(Worker &w, std::string *error) {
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
        // The death signal covers only what happens after prctl. A parent that died between fork
        // and prctl is noticed here, because the child then has a different parent.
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
        // Does not return, so the child never reaches the parent's half below.
        Serve(request[0], reply[1]);
    }
    ::close(request[0]);
    ::close(reply[1]);
    w.pid = pid;
    w.request = request[1];
    w.reply = reply[0];
    w.job = -1;
    return true;
}

void WorkerPool::Serve(int request, int reply) {
    for (;;) {
        uint64_t index = 0;
        // The end of the requests is the normal way out. _exit skips exit handlers and the
        // flushing of stdio buffers copied from the parent, which would otherwise be written
        // twice.
        if (!ReadAll(request, reinterpret_cast<char *>(&index), sizeof index)) ::_exit(0);
        const auto began = std::chrono::steady_clock::now();
        JobResult r;
        try {
            r = work_(static_cast<size_t>(index));
        } catch (const std::exception &e) {
            // An exception becomes an ordinary failed result, so the worker survives it and can
            // take the next job.
            r = Lost("internal", std::string("internal error: ") + e.what());
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        // Eight bytes are reserved for the length and filled in once it is known, so that length
        // and result go out together. The length does not count itself.
        std::string message(sizeof(uint64_t), '\0');
        message += EncodeResult(r, ms);
        const uint64_t size = message.size() - sizeof(uint64_t);
        std::memcpy(message.data(), &size, sizeof size);
        if (!WriteAll(reply, message.data(), message.size())) ::_exit(0);
    }
}

// Leaves the slot empty; a pid of -1 is what makes Run start a new worker in it. The process must
// have been waited for already, as its pid is forgotten here.
void WorkerPool::Retire(Worker &w) {
    ::close(w.request);
    ::close(w.reply);
    w.pid = -1;
    w.request = w.reply = -1;
    w.job = -1;
}

void WorkerPool::Abort() {
    std::lock_guard<std::mutex> g(lock_);
    // Stays set for good: Run starts no worker once it sees it.
    aborted_ = true;
    // All are killed before any is waited for, so none goes on working while another is being
    // collected.
    for (Worker &w : workers_)
        if (w.pid > 0) ::kill(w.pid, SIGKILL);
    for (Worker &w : workers_) {
        if (w.pid <= 0) continue;
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Only after the wait: a worker still alive could create its temporary again behind the
        // scan.
        if (w.job >= 0) RemoveTemporariesOf(jobs_[size_t(w.job)].output);
        w.pid = -1; // its descriptors go with the process
    }
}

void WorkerPool::Run(const std::vector<size_t> &indices, const Done &done, const std::function<void()> &closedPipe) {
    // A position in indices, not a job number.
    size_t next = 0;
    std::vector<char> buffer(64 * 1024);
    std::vector<pollfd> polled;
    std::vector<size_t> polledWorker;
    {
        std::lock_guard<std::mutex> g(lock_);
        // No more slots than jobs: three jobs with eight workers allowed make three.
        workers_.resize(std::min<size_t>(count_, indices.size()));
    }
    // A worker gone with its job: the job recorded, the worker replaced
    // when there is more to do.
    auto lose = [&](Worker &w, JobResult result) {
        // Read first, because Retire resets it to -1.
        const size_t job = size_t(w.job);
        {
            std::lock_guard<std::mutex> g(lock_);
            RemoveTemporariesOf(jobs_[job].output);
            Retire(w);
        }
        // Called after the lock is released, so a slow callback does not hold up an Abort from
        // another thread.
        done(job, result, 0);
    };
    auto ended = [&](Worker &w) {
        // Killed because the run is ending: nothing more is recorded.
        if (Aborted()) for (;;) ::pause();
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit code 141 (128 and SIGPIPE's 13) is how a worker reports that the output's reader
        // went away. It is a normal exit, not a death by signal, hence the test with WIFEXITED.
        // The other workers are stopped before closedPipe ends the run.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) {
            Abort();
            closedPipe();
        }
        const std::string how = WIFSIGNALED(status)
                                    ? "killed by " + SignalName(WTERMSIG(status))
                                    : "ended with exit code " + std::to_string(WEXITSTATUS(status));
        lose(w, Lost("crashed", "the conversion crashed (its worker was " + how + "); the other documents go on"));
    };
    for (;;) {
        // Idle workers take the next jobs; a missing one is started.
        for (Worker &w : workers_) {
            // Stopping only ends the handing out; the rest of the loop still collects the jobs
            // under way.
            if (next >= indices.size() || stopped_) break;
            if (w.job >= 0) continue;
            if (w.pid <= 0) {
                std::string error;
                // Held across the fork until the pid is recorded, so Abort cannot run in between
                // and miss the new process.
                std::lock_guard<std::mutex> g(lock_);
                if (aborted_) return;
                if (!Spawn(w, &error)) {
                    // Without a process, the job runs here.
                    JobResult r = Lost("internal", "cannot start a worker: " + error);
                    done(indices[next++], r, 0);
                    continue;
                }
            }
            const uint64_t index = indices[next];
            w.job = static_cast<long>(index);
            // Counted from the handing over: a limit of 30 gives now plus 30000 ms. 0 means no
            // limit.
            w.deadline = timeout_ ? NowMs() + int64_t(timeout_) * 1000 : 0;
            ++next;
            if (!WriteAll(w.request, reinterpret_cast<const char *>(&index), sizeof index)) ended(w);
        }
        polled.clear();
        polledWorker.clear();
        int64_t soonest = 0;
        for (size_t i = 0; i < workers_.size(); ++i) {
            const Worker &w = workers_[i];
            if (w.job < 0) continue;
            polled.push_back(pollfd{w.reply, POLLIN, 0});
            polledWorker.push_back(i);
            if (w.deadline && (soonest == 0 || w.deadline < soonest)) soonest = w.deadline;
        }
        if (polled.empty()) return;
        int wait = -1;
        // Never negative, since poll takes that as "wait for ever": a deadline of 5000 seen at
        // 5200 gives 0, and the check below runs at once.
        if (soonest) wait = int(std::max<int64_t>(0, soonest - NowMs()));
        // One worker and no time limit: its reply is simply waited for.
        int ready = 0;
        if (polled.size() == 1 && wait < 0) {
            // Marked ready by hand, which saves a poll for each document; the read below then
            // blocks until the reply or the end of the pipe.
            polled[0].revents = POLLIN;
            ready = 1;
        } else {
            ready = ::poll(polled.data(), polled.size(), wait);
            // An interrupted or failed poll leaves ready at or below 0, so no reply is read this
            // round, but the deadlines are still checked.
            if (ready < 0 && errno != EINTR) ready = 0;
        }
        for (size_t p = 0; ready > 0 && p < polled.size(); ++p) {
            // Not only POLLIN counts: a dead worker's pipe reports a hang-up, and the read then
            // finds the end.
            if (polled[p].revents == 0) continue;
            Worker &w = workers_[polledWorker[p]];
            // The reply: its length, then the result, mostly in one read.
            ssize_t got;
            // A worker has one job at a time and so at most one reply in its pipe; a large read
            // cannot swallow part of the next one.
            do got = ::read(w.reply, buffer.data(), buffer.size());
            while (got < 0 && errno == EINTR);
            if (got < ssize_t(sizeof(uint64_t))) {
                // Fewer than eight bytes came: the rest of the length is fetched, and the message
                // then starts empty. An end of the pipe here means that the worker is gone.
                if (got > 0 && !ReadAll(w.reply, buffer.data() + got, sizeof(uint64_t) - size_t(got))) got = 0;
                if (got <= 0) {
                    ended(w);
                    continue;
                }
                got = sizeof(uint64_t);
            }
            uint64_t size = 0;
            std::memcpy(&size, buffer.data(), sizeof size);
            std::string message(buffer.data() + sizeof size, size_t(got) - sizeof size);
            // A long result needs more reads: with a size of 100000 and a first read of 65536, the
            // message has 65528 bytes and 34472 are still to come.
            if (message.size() < size) {
                const size_t have = message.size();
                message.resize(size);
                if (!ReadAll(w.reply, message.data() + have, size - have)) {
                    ended(w);
                    continue;
                }
            }
            JobResult r;
            double ms = 0;
            const size_t job = size_t(w.job);
            // Cleared before done is called, so the worker counts as idle in the next round and
            // the deadline check below passes over it.
            w.job = -1;
            // A reply that cannot be decoded costs only this document; the worker is kept.
            if (!DecodeResult(message, &r, &ms)) r = Lost("internal", "a worker's reply was cut short");
            done(job, r, ms);
        }
        // Documents over their time: the worker killed, the job recorded.
        const int64_t now = NowMs();
        // Abort sets a slot's pid to -1 but leaves its job and deadline, and kill with -1 signals
        // every process the user may signal, so the loop below must not be entered after it.
        if (Aborted()) for (;;) ::pause();
        for (Worker &w : workers_) {
            // Replies were taken first, so a result read in this round counts even if its deadline
            // has just passed.
            if (w.job < 0 || !w.deadline || w.deadline > now) continue;
            ::kill(w.pid, SIGKILL);
            // Waiting reaps the process and makes sure it writes nothing more before lose removes
            // its temporary.
            int status = 0;
            while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            JobResult r = Lost("timeout", "no result after " + std::to_string(timeout_) +
                                              " s (--timeout): the conversion was stopped");
            r.code = kExitCannotRead;
            lose(w, r);
        }
    }
}

} // namespace mwcli
