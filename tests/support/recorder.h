// The tests' recording host: routines for the thirteen numbers the filter
// calls, each turning its call into a trace line (mwmac_host/trace_line.h).
#ifndef MWMAC_TEST_RECORDER_H
#define MWMAC_TEST_RECORDER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mwmac.h"

namespace mwtest {

// Registers recording routines for the thirteen routine numbers the filter
// calls and collects one line per call. user1 carries the recorder, user2 a
// check word; a call with other user words is counted in userMismatches.
class Recorder {
public:
    static constexpr uintptr_t kUser2 = 0x5EC0DE42u;

    // Registers through the filter's VwSetSoRtn and VwSetUser (direct or
    // fetched from a loaded library).
    void Attach(FilterProc *proc, VwSetSoRtnFn setSoRtn, VwSetUserFn setUser);

    // Called for every line; by default appends it to log.
    std::function<void(std::string &&line)> sink;
    // The result of OutBreak; by default 0 (go on). The index counts the
    // breaks seen so far, from 0.
    std::function<int32_t(uint32_t kind, size_t index)> onBreak;

    std::vector<std::string> log;
    size_t breaks = 0;
    size_t userMismatches = 0;

    void Emit(std::string &&line, uintptr_t user1, uintptr_t user2);
};

} // namespace mwtest

#endif
