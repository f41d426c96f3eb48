// A batch's conversions run in worker processes, so that one document that
// crashes the converter or never ends costs that document alone.
//
// A pool of workers, forked once the filter is loaded, each converting one
// document after another, and the parent, which keeps the manifest, the
// summary and the progress. The parent hands a worker several jobs at once
// down a pipe; the worker puts each result, as it ends, in memory the two
// share (where it stays if the worker dies next), and rings the parent
// with one byte when it has run out of jobs, its memory is full, or a
// while has passed; so the pipes cost a few calls for many documents. The
// shared memory also tells which document a worker is on and since when:
// a watchdog thread of the parent kills a worker whose document has run
// past the time limit, so that the parent waits without a timeout of its
// own. A worker that dies is replaced; the document it was on is recorded
// as failed with the signal that ended it (or for the time), the documents
// it had not begun go to the other workers. Either way the parent removes
// the temporary output the worker left, and the run goes on.
#ifndef MWMAC_CLI_WORKERS_H
#define MWMAC_CLI_WORKERS_H

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "convert.h"

namespace mwcli {

// A result as bytes, for the pipe from a worker, and back; false when the
// bytes are no whole result.
std::string EncodeResult(const JobResult &result, double milliseconds);
bool DecodeResult(std::string_view bytes, JobResult *result, double *milliseconds);

// The temporary outputs a conversion makes: the output's name, ".part" and
// eight hexadecimal digits. True when name is one for an output ending in
// one of extensions.
bool IsTemporaryName(const std::string &name, const std::vector<std::string> &extensions);
// Removes the temporaries beside output that belong to it; the number removed.
size_t RemoveTemporariesOf(const std::filesystem::path &output);
// Removes every temporary an earlier run left under root (by the name alone:
// an output's name, with one of extensions, ".part" and eight hexadecimal
// digits), following no link; the number removed.
size_t RemoveStaleTemporaries(const std::filesystem::path &root, const std::vector<std::string> &extensions);

class WorkerPool {
public:
    // What a worker does for job i, in its own process.
    using Work = std::function<JobResult(size_t)>;
    // What the parent does with job i's result.
    using Done = std::function<void(size_t, JobResult &, double milliseconds)>;

    // workers processes at most; timeout in seconds per document, 0 for
    // none. jobs gives each job's output, to remove what a killed worker
    // left of it.
    WorkerPool(unsigned workers, unsigned timeout, const std::vector<Job> &jobs, Work work);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // Runs the jobs of indices and hands each result to done as it comes,
    // in the order they end. A worker that ended because the reader of an
    // output written straight through went away ends the run: closedPipe
    // is called (and does not return).
    void Run(const std::vector<size_t> &indices, const Done &done, const std::function<void()> &closedPipe);
    // The run is ending (a signal): every worker killed and waited for,
    // their unfinished outputs removed. Safe from another thread.
    void Abort();
    // No job is begun after this one; those under way finish.
    void Stop();
    // Outputs the workers moved into place so far, and the count they add
    // to (Settings::committed).
    size_t finished() const;
    size_t *committed();

private:
    // What a worker and the parent share: the worker's job under way (-1
    // between jobs) and when it began (ms on the steady clock).
    struct Slot {
        int64_t job;
        int64_t began;
    };
    struct Shared {
        size_t finished;
        uint32_t stopped;
    };
    // A worker's results, one after another, for the parent to take: the
    // worker adds and then moves committed on; the bytes go back to the
    // worker's use only when the parent says so (Reset).
    static constexpr size_t kResultBytes = 256 * 1024;
    struct Results {
        uint64_t committed;
        char bytes[kResultBytes];
    };
    struct Worker {
        pid_t pid = -1;
        int request = -1, reply = -1;
        std::deque<size_t> queued; // handed to it, no result yet, in its order
        std::string received;      // bytes of its pipe not yet taken
        size_t taken = 0;          // of its Results
        bool idle = true;          // waiting for jobs: its Results may start again
        bool timedOut = false;     // killed by the watchdog
    };
    bool Spawn(size_t slot, std::string *error);
    bool Aborted() const;
    void Retire(Worker &w); // closes its pipes, after it ended or was killed
    [[noreturn]] void Serve(int request, int reply, Slot &slot, Results &results);
    Slot &SlotOf(size_t worker) { return slots_[worker]; }
    Results &ResultsOf(size_t worker) { return results_[worker]; }
    void Watch(); // the watchdog thread, while Run runs with a time limit

    unsigned count_;
    unsigned timeout_;
    const std::vector<Job> &jobs_;
    Work work_;
    std::vector<Worker> workers_;
    mutable std::mutex lock_; // workers_ against Abort
    bool aborted_ = false;
    bool stopped_ = false;
    Shared *shared_ = nullptr; // with the workers, followed by their slots
    Slot *slots_ = nullptr;
    Results *results_ = nullptr;
    size_t sharedBytes_ = 0;
    std::mutex watchLock_;     // with watchWake_: the watchdog's sleep
    std::condition_variable watchWake_;
    bool watching_ = false;
    bool watchParked_ = false; // the watchdog has begun and sleeps: workers may be forked
};

} // namespace mwcli

#endif
