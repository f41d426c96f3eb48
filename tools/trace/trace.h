// The trace: one line per output call, exactly as the filter made it. The
// filter's tests and the converter's `-t trace` share this format:
//   OutChar 65            OutSpecial 1        OutHeight 24
//   OutTabStop 4 46 32 1440                   OutBreak 1 0
//   OutSectionStart 0 0 0 OutFailure 1        OutFont 20
//   OutSpacing 2 240 0 0  OutFontTableBegin   OutFontTableEnd
//   OutFontTableEntry 2 2 "New York"          OutProperty 13 720 1200 0
// Numbers are decimal; unsigned arguments print as unsigned 32-bit values,
// the spacing and the property values as signed ones.
#ifndef MWMAC_TRACE_H
#define MWMAC_TRACE_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mwmac.h"

namespace mwtrace {

std::string OutChar(uint32_t c);
std::string OutSpecial(uint32_t code);
std::string OutHeight(uint32_t height);
std::string OutTabStop(const TabStop &tab);
std::string OutBreak(uint32_t kind, uint32_t zero);
std::string OutSectionStart(uint32_t a, uint32_t b, uint32_t c);
std::string OutFailure(uint32_t code);
std::string OutFont(uint32_t font);
std::string OutSpacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2);
std::string OutFontTableBegin();
std::string OutFontTableEntry(uint32_t number, uint32_t family, const char *name);
std::string OutFontTableEnd();
std::string OutProperty(uint32_t kind, int32_t a, int32_t b, int32_t c);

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

} // namespace mwtrace

#endif
