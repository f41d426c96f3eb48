// The environment that makes the converter's temporary outputs visible to
// a test: the preloaded library of hold_temporaries.c (built by the tests,
// never part of the converter) holds each new temporary a while, and can
// make every temporary a named one.
#ifndef MWMAC_TEST_HELD_TEMPORARIES_H
#define MWMAC_TEST_HELD_TEMPORARIES_H

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#  define MWMAC_HELD_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define MWMAC_HELD_ASAN 1
#  endif
#endif
#if defined(MWMAC_HELD_ASAN)
#  include <dlfcn.h>
extern "C" void __asan_init();
#endif

namespace mwtest {

// "NAME=VALUE" entries for the converter's environment: each temporary
// held holdMs milliseconds once made (0: not held); with named, the file
// system seems to make no unnamed files.
inline std::vector<std::string> HeldTemporaries(unsigned holdMs, bool named) {
    std::string preload = MWMAC_HOLD_TEMPORARIES_PATH;
#if defined(MWMAC_HELD_ASAN)
    // The sanitizer's runtime must come first among the libraries loaded.
    Dl_info runtime{};
    if (::dladdr(reinterpret_cast<void *>(&__asan_init), &runtime) != 0 && runtime.dli_fname != nullptr &&
        std::string(runtime.dli_fname).find("asan") != std::string::npos)
        preload = std::string(runtime.dli_fname) + ":" + preload;
#endif
    std::vector<std::string> env = {"LD_PRELOAD=" + preload};
    if (holdMs > 0) env.push_back("MWMAC_HOLD_TEMPORARY_MS=" + std::to_string(holdMs));
    if (named) env.push_back("MWMAC_NO_UNNAMED_TEMPORARIES=1");
    return env;
}

} // namespace mwtest

#endif
