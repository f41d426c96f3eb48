// The batch's worker processes, driven in-process: every job's result
// reaches the parent once and whole, whatever the results weigh (many
// small ones, more than the memory a worker shares at once, one bigger
// than all of it), and a worker that dies or runs past the time limit
// costs the job it was on alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"
#include "workers.h"

namespace {

enum class Does { Answer, Die, Hang };

struct Plan {
    Does does = Does::Answer;
    size_t warningBytes = 0; // the weight of its result's warnings
};

// The warnings job i's result carries: lines that name the job and their
// place, so that a result handed to the wrong job or cut short shows.
std::vector<std::string> WarningsOf(size_t job, size_t bytes) {
    std::vector<std::string> out;
    size_t made = 0;
    for (size_t k = 0; made < bytes; ++k) {
        std::string line = "job " + std::to_string(job) + " line " + std::to_string(k) + " ";
        line.resize(std::max<size_t>(line.size(), 1000), char('a' + k % 26));
        made += line.size();
        out.push_back(std::move(line));
    }
    return out;
}

TEST(WorkerPool, EveryResultOnceAndWhole) {
    const struct Case {
        const char *what;
        unsigned workers, timeout;
        size_t jobs;
        std::map<size_t, Plan> special; // the rest answer with no warnings
        size_t eachBytes;               // the warnings of every other job
    } cases[] = {
        {"many small results, one worker", 1, 0, 300, {}, 0},
        {"many small results, three workers", 3, 5, 300, {}, 0},
        {"results that fill the shared memory many times", 1, 0, 200, {}, 4000},
        {"one result bigger than the shared memory", 2, 0, 10, {{3, {Does::Answer, 600 * 1000}}}, 100},
        {"a worker dies in the middle of its jobs", 1, 0, 40, {{17, {Does::Die, 0}}}, 50},
        {"two die, three workers", 3, 0, 100, {{5, {Does::Die, 0}}, {50, {Does::Die, 0}}}, 0},
        {"a job over the time limit", 2, 1, 6, {{2, {Does::Hang, 0}}}, 0},
        {"over the time limit with one worker", 1, 1, 5, {{1, {Does::Hang, 0}}}, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path dir = mwtest::Scratch("mwmac_workers");
        std::vector<mwcli::Job> jobs(c.jobs);
        std::vector<size_t> indices;
        for (size_t i = 0; i < c.jobs; ++i) {
            jobs[i].input = "in" + std::to_string(i);
            jobs[i].output = dir / ("out" + std::to_string(i) + ".txt");
            indices.push_back(i);
        }
        auto planOf = [&](size_t i) {
            const auto it = c.special.find(i);
            return it != c.special.end() ? it->second : Plan{Does::Answer, c.eachBytes};
        };
        mwcli::WorkerPool pool(c.workers, c.timeout, jobs, [&](size_t i) {
            const Plan plan = planOf(i);
            if (plan.does == Does::Die) ::raise(SIGKILL);
            if (plan.does == Does::Hang) ::sleep(60);
            mwcli::JobResult r;
            r.reason = "done " + std::to_string(i);
            r.bytes = i * 3;
            r.warnings = WarningsOf(i, plan.warningBytes);
            return r;
        });
        std::map<size_t, size_t> seen;
        size_t wrong = 0;
        pool.Run(
            indices,
            [&](size_t i, mwcli::JobResult &r, double) {
                ++seen[i];
                const Plan plan = planOf(i);
                if (plan.does == Does::Answer) {
                    if (r.reason != "done " + std::to_string(i) || r.bytes != i * 3 ||
                        r.warnings != WarningsOf(i, plan.warningBytes))
                        ++wrong;
                } else {
                    const char *why = plan.does == Does::Die ? "crashed" : "timeout";
                    if (!r.failed || r.why != why) ++wrong;
                }
            },
            [] { FAIL() << "no output pipe here"; });
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(seen.size(), c.jobs);
        for (const auto &[job, times] : seen) EXPECT_EQ(times, 1u) << "job " << job;
    }
}

// After Stop no job is begun: the ones under way end, the rest get no
// result. A worker tells what it did at the latest every 100 ms, so Stop
// comes a few 20 ms jobs after the first result, far from the 100 jobs.
TEST(WorkerPool, NothingBegunAfterStop) {
    const std::filesystem::path dir = mwtest::Scratch("mwmac_workers");
    const size_t count = 100;
    std::vector<mwcli::Job> jobs(count);
    std::vector<size_t> indices;
    for (size_t i = 0; i < count; ++i) {
        jobs[i].output = dir / ("out" + std::to_string(i) + ".txt");
        indices.push_back(i);
    }
    mwcli::WorkerPool pool(2, 0, jobs, [&](size_t i) {
        ::usleep(20 * 1000);
        mwcli::JobResult r;
        r.reason = std::to_string(i);
        return r;
    });
    std::set<size_t> seen;
    pool.Run(
        indices,
        [&](size_t i, mwcli::JobResult &r, double) {
            EXPECT_EQ(r.reason, std::to_string(i));
            seen.insert(i);
            pool.Stop();
        },
        [] {});
    EXPECT_GE(seen.size(), 1u);
    EXPECT_LT(seen.size(), 30u);
}

} // namespace
