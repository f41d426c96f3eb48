// A HostFile over bytes in memory for the tests: it logs every read, seek
// and tell with its arguments, can deliver short reads, start at a chosen
// position, and fail a chosen operation.
#ifndef MWMAC_TEST_MEMORY_FILE_H
#define MWMAC_TEST_MEMORY_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "mwmac.h"

namespace mwtest {

enum class Op { Read, Seek, Tell };

// Fail the Nth call (from 0) of an operation: once, or from then on.
struct Fault {
    Op op = Op::Read;
    long long nth = -1; // -1: no fault
    bool sticky = false;
};

struct MemoryFile {
    HostFile host; // first, so the HostFile pointer is the MemoryFile
    std::string data;
    uint32_t position = 0;
    uint32_t maxRead = 0xFFFFFFFFu; // deliver at most this much per read
    bool logging = true;
    std::vector<std::string> log;
    Fault fault;
    long long calls[3] = {0, 0, 0};

    explicit MemoryFile(std::string bytes = {}, uint32_t start = 0);
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    HostFile *file() { return &host; }
    bool Fails(Op op);
};

} // namespace mwtest

#endif
