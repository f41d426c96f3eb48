// The filter's side of the output routines: the number-to-slot map and one
// typed inline caller per routine the filter uses. A slot is never null
// after VwLocalUp, so a call is one table look-up and no test.
#ifndef MWMAC_ROUTINES_H
#define MWMAC_ROUTINES_H

#include <cstdint>

#include "mwmac.h"

namespace mwmac {

// The slot of routine number 1 to 114. The slots do not follow the numbers
// in one run; within each run number and slot rise together.
constexpr int RoutineSlot(int number) {
    if (number <= 30) return number - 1;
    if (number <= 35) return number + 4;   // 31-35 -> 35-39
    if (number <= 75) return number + 5;   // 36-75 -> 41-80
    if (number <= 103) return number + 6;  // 76-103 -> 82-109
    if (number == 104) return 40;
    if (number <= 108) return number + 5;  // 105-108 -> 110-113
    if (number <= 112) return number - 78; // 109-112 -> 31-34
    if (number == 113) return 30;
    return 81;                             // 114
}

template <typename Fn> inline Fn Routine(const FilterProc *proc, int number) {
    return reinterpret_cast<Fn>(proc->routineTable[RoutineSlot(number)]);
}

inline void OutChar(const FilterProc *p, uint32_t c) {
    Routine<OutCharFn>(p, MWMAC_OUT_CHAR)(c, p->user1, p->user2);
}
inline void OutSpecial(const FilterProc *p, uint32_t code) {
    Routine<OutSpecialFn>(p, MWMAC_OUT_SPECIAL)(code, p->user1, p->user2);
}
inline void OutHeight(const FilterProc *p, uint32_t height) {
    Routine<OutHeightFn>(p, MWMAC_OUT_HEIGHT)(height, p->user1, p->user2);
}
inline void OutTabStop(const FilterProc *p, const TabStop *tab) {
    Routine<OutTabStopFn>(p, MWMAC_OUT_TAB_STOP)(tab, p->user1, p->user2);
}
// The one routine result the filter examines: 1 in the low 16 bits stops.
inline bool OutBreakStops(const FilterProc *p, uint32_t kind) {
    int32_t r = Routine<OutBreakFn>(p, MWMAC_OUT_BREAK)(kind, 0, p->user1, p->user2);
    return (r & 0xFFFF) == MWMAC_BREAK_STOP;
}
inline void OutSectionStart(const FilterProc *p) {
    Routine<OutSectionStartFn>(p, MWMAC_OUT_SECTION_START)(0, 0, 0, p->user1, p->user2);
}
inline void OutFailure(const FilterProc *p) {
    Routine<OutFailureFn>(p, MWMAC_OUT_FAILURE)(1, p->user1, p->user2);
}
inline void OutFont(const FilterProc *p, uint32_t font) {
    Routine<OutFontFn>(p, MWMAC_OUT_FONT)(font, p->user1, p->user2);
}
inline void OutSpacing(const FilterProc *p, int32_t spacing) {
    Routine<OutSpacingFn>(p, MWMAC_OUT_SPACING)(2, spacing, 0, 0, p->user1, p->user2);
}
inline void OutFontTableBegin(const FilterProc *p) {
    Routine<OutFontTableBeginFn>(p, MWMAC_OUT_FONT_TABLE_BEGIN)(p->user1, p->user2);
}
inline void OutFontTableEntry(const FilterProc *p, uint32_t number, uint32_t family,
                              const char *name) {
    Routine<OutFontTableEntryFn>(p, MWMAC_OUT_FONT_TABLE_ENTRY)(number, family, name, p->user1,
                                                               p->user2);
}
inline void OutFontTableEnd(const FilterProc *p) {
    Routine<OutFontTableEndFn>(p, MWMAC_OUT_FONT_TABLE_END)(p->user1, p->user2);
}
inline void OutProperty(const FilterProc *p, uint32_t kind, int32_t a, int32_t b, int32_t c) {
    Routine<OutPropertyFn>(p, MWMAC_OUT_PROPERTY)(kind, a, b, c, p->user1, p->user2);
}

} // namespace mwmac

#endif
