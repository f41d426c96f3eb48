/* The null host's routine: reads no argument and returns 0. It lives in a
 * C file of its own so that no caller can see through the call. */
#include <stdint.h>

int32_t MwBenchNullRoutine(void) { return 0; }

/* The counting host's routine, for the reports only: counts every call. */
uint64_t mwBenchCalls;

int32_t MwBenchCountingRoutine(void) {
    ++mwBenchCalls;
    return 0;
}
