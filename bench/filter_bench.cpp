// mwmac_bench: Google Benchmark runs of the filter and of the floor loop it
// is measured against, on generated documents of 1 and 16 MB (the argument
// is the size in MB). BM_FilterVsFloor times both in every iteration, in
// alternating order, and reports their ratio as a counter; that is the
// figure to read, the others are for profiling one side alone.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench_doc.h"
#include "bench_host.h"
#include "recorder.h"

namespace {

using namespace mwbench;

const std::string &Document(int64_t megabytes) {
    static std::map<int64_t, std::string> cache;
    auto it = cache.find(megabytes);
    if (it == cache.end())
        it = cache.emplace(megabytes, GenerateDocumentBytes(static_cast<uint64_t>(megabytes) << 20))
                 .first;
    return it->second;
}

void SetBytes(benchmark::State &state, size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_Floor(benchmark::State &state) {
    const std::string &doc = Document(state.range(0));
    MemoryHostFile file(doc.data(), doc.size());
    std::unique_ptr<FilterProc, void (*)(FilterProc *)> proc(MakeNullProc(), VwFreeProc);
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFloor(file.file(), proc.get()));
    SetBytes(state, doc.size());
}

void BM_FilterNullHost(benchmark::State &state) {
    const std::string &doc = Document(state.range(0));
    MemoryHostFile file(doc.data(), doc.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(RunFilter(file.file()));
    SetBytes(state, doc.size());
}

void BM_FilterVsFloor(benchmark::State &state) {
    const std::string &doc = Document(state.range(0));
    MemoryHostFile file(doc.data(), doc.size());
    std::unique_ptr<FilterProc, void (*)(FilterProc *)> proc(MakeNullProc(), VwFreeProc);
    double floorTotal = 0, filterTotal = 0;
    bool floorFirst = true;
    for (auto _ : state) {
        double floorTime = 0, filterTime = 0;
        auto timeFloor = [&] {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(RunFloor(file.file(), proc.get()));
            floorTime = Seconds(t0);
        };
        auto timeFilter = [&] {
            auto t0 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(RunFilter(file.file()));
            filterTime = Seconds(t0);
        };
        if (floorFirst) { timeFloor(); timeFilter(); }
        else { timeFilter(); timeFloor(); }
        floorFirst = !floorFirst;
        floorTotal += floorTime;
        filterTotal += filterTime;
        state.SetIterationTime(filterTime);
    }
    SetBytes(state, doc.size());
    const double mb = static_cast<double>(doc.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["ratio"] = floorTotal / filterTotal;
    state.counters["floor_MBps"] = mb / floorTotal;
    state.counters["filter_MBps"] = mb / filterTotal;
}

// The filter with the tests' recording host, its lines thrown away: the
// price of turning every call into a line of text.
void BM_FilterRecorder(benchmark::State &state) {
    const std::string &doc = Document(state.range(0));
    MemoryHostFile file(doc.data(), doc.size());
    size_t lines = 0;
    for (auto _ : state) {
        file.position = 0;
        FilterProc *proc = VwAllocProc();
        FilterStream *stream = nullptr;
        VwLocalUp(file.file(), &stream, proc);
        mwtest::Recorder recorder;
        recorder.sink = [&](std::string &&line) { lines += line.size() != 0; };
        recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
        FileInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        VwStreamSection(stream, proc);
        while (VwStreamRead(stream, proc) == MWMAC_OK) {
        }
        HostFile *back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    benchmark::DoNotOptimize(lines);
    SetBytes(state, doc.size());
}

BENCHMARK(BM_FilterVsFloor)->Arg(1)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterNullHost)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterRecorder)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
