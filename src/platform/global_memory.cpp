// Our stand-in for the Windows global memory functions on systems without
// them. A fixed block's handle is its address, so locking is the identity.
#include "global_memory.h"

#if !defined(_WIN32)
#include <cstdlib>
#include <cstring>

namespace mwmac {

MemHandle GlobalAlloc(unsigned flags, std::size_t size) {
    void *block = std::malloc(size ? size : 1);
    if (block && (flags & kGlobalZeroInit))
        std::memset(block, 0, size);
    return block;
}

void *GlobalLock(MemHandle handle) { return handle; }

int GlobalUnlock(MemHandle) { return 0; }

MemHandle GlobalFree(MemHandle handle) {
    std::free(handle);
    return nullptr;
}

} // namespace mwmac
#endif
