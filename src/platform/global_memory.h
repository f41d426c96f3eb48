// The four Windows memory functions the filter uses. On Windows they are
// KERNEL32's own; elsewhere a small layer of ours provides the same
// behaviour for the one way the filter calls them: fixed, zero-filled blocks
// (flags 0x40), locked for their whole life.
#ifndef MWMAC_GLOBAL_MEMORY_H
#define MWMAC_GLOBAL_MEMORY_H

#include <cstddef>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
namespace mwmac {
using MemHandle = HGLOBAL;
inline MemHandle MemAlloc(std::size_t size) { return ::GlobalAlloc(0x40, size); }
inline void *MemLock(MemHandle h) { return ::GlobalLock(h); }
inline void MemUnlock(MemHandle h) { ::GlobalUnlock(h); }
inline void MemFree(MemHandle h) { ::GlobalFree(h); }
} // namespace mwmac
#else
namespace mwmac {
using MemHandle = void *;
// GMEM_ZEROINIT alone: a fixed block filled with zeros.
constexpr unsigned kGlobalZeroInit = 0x40;
MemHandle GlobalAlloc(unsigned flags, std::size_t size);
void *GlobalLock(MemHandle handle);
int GlobalUnlock(MemHandle handle);
MemHandle GlobalFree(MemHandle handle);

inline MemHandle MemAlloc(std::size_t size) { return GlobalAlloc(kGlobalZeroInit, size); }
inline void *MemLock(MemHandle h) { return GlobalLock(h); }
inline void MemUnlock(MemHandle h) { GlobalUnlock(h); }
inline void MemFree(MemHandle h) { GlobalFree(h); }
} // namespace mwmac
#endif

#endif
