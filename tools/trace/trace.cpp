/*
 * Turns output calls into text lines and captures them as they arrive. The Out functions are pure
 * formatters that need no recorder, so other code can build the same lines for comparison. Attach
 * registers one callback per routine number and hands over the recorder's address as a user word;
 * each callback turns that word back into the recorder, formats its arguments and passes the line
 * to Emit. Emit then delivers it to the sink or the log, so lines keep the order of the calls.
 */
#include "trace.h"

#include <charconv>

namespace mwtrace {

namespace {
std::string Join(const char *name, std::initializer_list<long long> args) {
    std::string line = name;
    char number[24];
    for (long long a : args) {
        number[0] = ' ';
        // Writing starts after the space already in number[0], leaving 23 characters. The longest
        // long long takes 20 with its sign, so the conversion cannot run out of room.
        const auto end = std::to_chars(number + 1, number + sizeof number, a).ptr;
        line.append(number, end);
    }
    return line;
}
// Widening from the unsigned type keeps large values positive: 0xFFFFFFFF prints as 4294967295,
// where S would print the same bits as -1.
long long U(uint32_t v) { return static_cast<long long>(v); }
long long S(int32_t v) { return static_cast<long long>(v); }
} // namespace

std::string OutChar(uint32_t c) { return Join("OutChar", {U(c)}); }
std::string OutSpecial(uint32_t code) { return Join("OutSpecial", {U(code)}); }
std::string OutHeight(uint32_t height) { return Join("OutHeight", {U(height)}); }
std::string OutTabStop(const TabStop &t) {
    return Join("OutTabStop", {S(t.tabType), S(t.tabChar), S(t.tabFill), S(t.tabPosition)});
}
std::string OutBreak(uint32_t kind, uint32_t zero) { return Join("OutBreak", {U(kind), U(zero)}); }
std::string OutSectionStart(uint32_t a, uint32_t b, uint32_t c) {
    return Join("OutSectionStart", {U(a), U(b), U(c)});
}
std::string OutFailure(uint32_t code) { return Join("OutFailure", {U(code)}); }
std::string OutFont(uint32_t font) { return Join("OutFont", {U(font)}); }
// Only spacing goes through S, so -240 gives "OutSpacing 2 -240 0 0" and not 4294967056.
std::string OutSpacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2) {
    return Join("OutSpacing", {U(two), S(spacing), U(z1), U(z2)});
}
std::string OutFontTableBegin() { return "OutFontTableBegin"; }
// A null name prints as an empty pair of quotes, the same as an empty one, so the line always has
// its quoted last field.
std::string OutFontTableEntry(uint32_t number, uint32_t family, const char *name) {
    std::string line = Join("OutFontTableEntry", {U(number), U(family)});
    line += " \"";
    line += name ? name : "";
    line += '"';
    return line;
}
std::string OutFontTableEnd() { return "OutFontTableEnd"; }
std::string OutProperty(uint32_t kind, int32_t a, int32_t b, int32_t c) {
    return Join("OutProperty", {U(kind), S(a), S(b), S(c)});
}

// A mismatch is only counted; the line is still delivered. Once a sink is set, log receives
// nothing more.
void Recorder::Emit(std::string &&line, uintptr_t user1, uintptr_t user2) {
    if (user1 != reinterpret_cast<uintptr_t>(this) || user2 != kUser2)
        ++userMismatches;
    if (sink)
        sink(std::move(line));
    else
        log.push_back(std::move(line));
}

namespace {
// Valid only for the word Attach registered, since the result is dereferenced with no check.
Recorder *Of(uintptr_t user1) { return reinterpret_cast<Recorder *>(user1); }

int32_t MWMAC_CALL RecChar(uint32_t c, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutChar(c), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecSpecial(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutSpecial(code), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecHeight(uint32_t h, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutHeight(h), u1, u2);
    return 0;
}
// The tab stop is formatted during the call and the pointer is not kept; it must not be null.
int32_t MWMAC_CALL RecTabStop(const TabStop *t, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutTabStop(*t), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecBreak(uint32_t kind, uint32_t zero, uintptr_t u1, uintptr_t u2) {
    Recorder *r = Of(u1);
    r->Emit(OutBreak(kind, zero), u1, u2);
    // The count goes up before onBreak runs, so the first break passes index 0 while breaks
    // already reads 1.
    size_t index = r->breaks++;
    // This is the one callback whose result can be other than 0: whatever onBreak returns goes
    // back to the caller.
    return r->onBreak ? r->onBreak(kind, index) : 0;
}
int32_t MWMAC_CALL RecSectionStart(uint32_t a, uint32_t b, uint32_t c, uintptr_t u1,
                                   uintptr_t u2) {
    Of(u1)->Emit(OutSectionStart(a, b, c), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFailure(uint32_t code, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutFailure(code), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFont(uint32_t font, uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutFont(font), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecSpacing(uint32_t two, int32_t s, uint32_t z1, uint32_t z2, uintptr_t u1,
                              uintptr_t u2) {
    Of(u1)->Emit(OutSpacing(two, s, z1, z2), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableBegin(uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutFontTableBegin(), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableEntry(uint32_t n, uint32_t f, const char *name, uintptr_t u1,
                                     uintptr_t u2) {
    Of(u1)->Emit(OutFontTableEntry(n, f, name), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecFontTableEnd(uintptr_t u1, uintptr_t u2) {
    Of(u1)->Emit(OutFontTableEnd(), u1, u2);
    return 0;
}
int32_t MWMAC_CALL RecProperty(uint32_t kind, int32_t a, int32_t b, int32_t c, uintptr_t u1,
                               uintptr_t u2) {
    Of(u1)->Emit(OutProperty(kind, a, b, c), u1, u2);
    return 0;
}

// The cast drops the signature, so the compiler no longer checks that a callback fits its routine
// number. Each pairing in Attach has to be right by hand.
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
    // The filter gets the bare address of this recorder, so the object must stay alive and in
    // place for as long as the callbacks can be called.
    setUser(reinterpret_cast<uintptr_t>(this), kUser2, proc);
}

} // namespace mwtrace
