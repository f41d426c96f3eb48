// The hosts the benchmarks drive the filter with: host files over memory
// and over a file descriptor, the null host (every routine registered and
// returning 0), the floor loop that the filter is measured against, and a
// clock.
#ifndef MWMAC_BENCH_HOST_H
#define MWMAC_BENCH_HOST_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "mwmac.h"

extern "C" {
int32_t MwBenchNullRoutine(void);
// Counts its calls in mwBenchCalls.
int32_t MwBenchCountingRoutine(void);
extern uint64_t mwBenchCalls;
}

namespace mwbench {

// A HostFile over bytes in memory; read copies from the current position.
struct MemoryHostFile {
    HostFile host; // first, so the HostFile pointer is this record
    const uint8_t *data = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;
    uint64_t reads = 0;

    MemoryHostFile(const void *bytes, size_t length);
    HostFile *file() { return &host; }
};

// A HostFile over an open file descriptor: every read is a read(2). It
// keeps its own position, so a tell costs no system call.
struct FdHostFile {
    HostFile host;
    int fd = -1;
    uint32_t position = 0;
    uint64_t reads = 0;

    explicit FdHostFile(const std::string &path);
    ~FdHostFile();
    FdHostFile(const FdHostFile &) = delete;
    FdHostFile &operator=(const FdHostFile &) = delete;
    bool ok() const { return fd >= 0; }
    HostFile *file() { return &host; }
};

// One document through the exports with every routine number 1 to 114
// registered to MwBenchNullRoutine (or to `charRoutine` for OutChar when
// given). Returns the number of VwStreamRead calls, or -1 when the filter
// could not be set up.
long RunFilter(HostFile *file, MwRoutine charRoutine = nullptr, uintptr_t user1 = 0,
               uintptr_t user2 = 0, MwRoutine everyRoutine = nullptr);

// The floor: what any reader of this design must at least do. The host
// file is read from its start in 2048-byte blocks, and every byte gets one
// range test and, for 32 to 254, one indirect call through the routine
// table of `proc` with its user words, as the filter calls OutChar.
// Returns the bytes read.
uint64_t RunFloor(HostFile *file, const FilterProc *proc);

// A FilterProc whose routine table holds the null routine (or the given
// one) in every slot, for the floor loop. Free with VwFreeProc.
FilterProc *MakeNullProc(MwRoutine routine = nullptr);

// An OutChar routine that counts its calls in *(uint64_t *)user1.
extern "C" int32_t MwBenchCountChar(uint32_t character, uintptr_t user1, uintptr_t user2);

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace mwbench

#endif
