/*
 * Turns each call from the filter into one line of text and delivers it to a Recorder. Attach
 * registers a free function for each routine number and stores the recorder's address as the first
 * user word. When the filter calls back with the user words, the function casts that word to find
 * its recorder, formats its arguments through TraceLine and passes the text to Emit. The Recorder
 * must therefore stay alive at the same address for as long as the filter may call.
 */
#include "recorder.h"

#include "mwmac_host/trace_line.h"

namespace mwtest {

using mwhost::TraceLine;

void Recorder::Emit(std::string &&line, uintptr_t user1, uintptr_t user2) {
    if (user1 != reinterpret_cast<uintptr_t>(this) || user2 != kUser2)
        ++userMismatches;
    // A line goes to the sink or to the log, never both, so log gains nothing while a sink is set.
    if (sink)
        sink(std::move(line));
    else
        log.push_back(std::move(line));
}

namespace {
Recorder *Of(uintptr_t user1) { return reinterpret_cast<Recorder *>(user1); }
// Copies the characters, so the text outlives the temporary TraceLine it came from.
std::string Text(const TraceLine &line) { return std::string(line.view()); }

int32_t MWMAC_CALL RecChar(uint32_t c, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutChar(c)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecSpecial(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutSpecial(code)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecHeight(uint32_t h, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutHeight(h)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecTabStop(const TabStop *t, uintptr_t u1, uintptr_t u2) {
    // Dereferences t unchecked, so it must not be null; the pointer is not kept.
    Of(u1)->Emit(Text(TraceLine::OutTabStop(*t)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecBreak(uint32_t kind, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    Recorder *r = Of(u1);
    r->Emit(Text(TraceLine::OutBreak(kind, zero)), u1, u2);
    // The line is already out, so a break that stops the read still shows in the trace. Breaks of
    // every kind share this count: the first passes index 0 and leaves breaks at 1 before onBreak
    // runs.
    size_t index = r->breaks++;
    return r->onBreak ? r->onBreak(kind, index) : 0;
}
int32_t MWMAC_CALL RecSectionStart(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1,
                                   uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutSectionStart(a, b, c)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFailure(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutFailure(code)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFont(uint32_t font, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutFont(font)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecSpacing(uint32_t two, int32_t s, uint32_t z1, uint32_t z2, uintptr_t u1,
                              uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutSpacing(two, s, z1, z2)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableBegin(uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutFontTableBegin()), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableEntry(uint32_t n, uint32_t f, const char *name, uintptr_t u1,
                                     uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutFontTableEntry(n, f, name)), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableEnd(uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutFontTableEnd()), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecProperty(uint32_t kind, int32_t a, int32_t b, int32_t c, uintptr_t u1,
                               uintptr_t u2) {
    Of(u1)->Emit(Text(TraceLine::OutProperty(kind, a, b, c)), u1, u2);
    return 0;
}

// The cast hides the signature from the compiler, so each routine's parameters must match what the
// filter passes for the number it is registered under.
template <typename Fn> MwRoutine Generic(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }
} // namespace

void Recorder::Attach(FilterProc *proc, VwSetSoRtnFn setSoRtn, VwSetUserFn setUser) {
    setSoRtn(MWMAC_OUT_CHAR, Generic(&RecChar), proc);
    setSoRtn(MWMAC_OUT_SPECIAL, Generic(&RecSpecial), proc);
    setSoRtn(MWMAC_OUT_HEIGHT, Generic(&RecHeight), proc);
    setSoRtn(MWMAC_OUT_TAB_STOP, Generic(&RecTabStop), proc);
    setSoRtn(MWMAC_OUT_BREAK, Generic(&RecBreak), proc);
    setSoRtn(MWMAC_OUT_SECTION_START, Generic(&RecSectionStart), proc);
    setSoRtn(MWMAC_OUT_FAILURE, Generic(&RecFailure), proc);
    setSoRtn(MWMAC_OUT_FONT, Generic(&RecFont), proc);
    setSoRtn(MWMAC_OUT_SPACING, Generic(&RecSpacing), proc);
    setSoRtn(MWMAC_OUT_FONT_TABLE_BEGIN, Generic(&RecFontTableBegin), proc);
    setSoRtn(MWMAC_OUT_FONT_TABLE_ENTRY, Generic(&RecFontTableEntry), proc);
    setSoRtn(MWMAC_OUT_FONT_TABLE_END, Generic(&RecFontTableEnd), proc);
    setSoRtn(MWMAC_OUT_PROPERTY, Generic(&RecProperty), proc);
    setUser(reinterpret_cast<uintptr_t>(this), kUser2, proc);
}

} // namespace mwtest
