// What a document costs in memory: exactly two blocks (the FilterProc and
// the FilterStream), both made before reading begins and both given back;
// reading allocates nothing.
//
// This executable defines malloc, calloc, realloc and free itself, forwarding
// to the C library, so every allocation the filter's memory layer makes
// passes through here and is counted while a window is open. The host
// routines used here allocate nothing, so whatever is counted is the
// filter's. Under AddressSanitizer, which owns the allocator, the test is
// skipped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fixtures.h"
#include "memory_file.h"
#include "mwmac.h"

#if defined(__SANITIZE_ADDRESS__)
#define MWMAC_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define MWMAC_COUNT_ALLOCATIONS 0
#endif
#endif
#if !defined(MWMAC_COUNT_ALLOCATIONS) && defined(__GLIBC__)
#define MWMAC_COUNT_ALLOCATIONS 1
#endif
#if !defined(MWMAC_COUNT_ALLOCATIONS)
#define MWMAC_COUNT_ALLOCATIONS 0
#endif

namespace {

struct Counts {
    bool open = false;
    long allocations = 0;
    long frees = 0;
    void *blocks[8] = {};
};
Counts counts; // a test-only window; the filter itself keeps no state

} // namespace

#if MWMAC_COUNT_ALLOCATIONS
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size) {
    void *p = __libc_malloc(size);
    if (counts.open) {
        if (counts.allocations < 8)
            counts.blocks[counts.allocations] = p;
        ++counts.allocations;
    }
    return p;
}
void *calloc(size_t n, size_t size) {
    void *p = __libc_calloc(n, size);
    if (counts.open)
        ++counts.allocations;
    return p;
}
void *realloc(void *old, size_t size) {
    void *p = __libc_realloc(old, size);
    if (counts.open)
        ++counts.allocations;
    return p;
}
void free(void *p) {
    if (counts.open && p)
        ++counts.frees;
    __libc_free(p);
}
}
#endif

namespace {

// Host routines that count and allocate nothing.
long outputCalls = 0;
int32_t MWMAC_CALL Count1(uint32_t, uintptr_t, uintptr_t) { return ++outputCalls, 0; }
int32_t MWMAC_CALL CountTab(const TabStop *, uintptr_t, uintptr_t) { return ++outputCalls, 0; }
int32_t MWMAC_CALL CountBreak(uint32_t, uint32_t, uintptr_t, uintptr_t) {
    ++outputCalls;
    return 1; // stop at every paragraph end: many reads
}
int32_t MWMAC_CALL Count3(uint32_t, uint32_t, uint32_t, uintptr_t, uintptr_t) { return ++outputCalls, 0; }
int32_t MWMAC_CALL Count0(uintptr_t, uintptr_t) { return ++outputCalls, 0; }
int32_t MWMAC_CALL CountEntry(uint32_t, uint32_t, const char *, uintptr_t, uintptr_t) {
    return ++outputCalls, 0;
}
int32_t MWMAC_CALL Count4(uint32_t, int32_t, int32_t, int32_t, uintptr_t, uintptr_t) {
    return ++outputCalls, 0;
}

template <typename Fn> MwRoutine Routine(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }

void Register(FilterProc *proc) {
    for (uint32_t n : {MWMAC_OUT_CHAR, MWMAC_OUT_SPECIAL, MWMAC_OUT_HEIGHT, MWMAC_OUT_FAILURE,
                       MWMAC_OUT_FONT})
        VwSetSoRtn(n, Routine(&Count1), proc);
    VwSetSoRtn(MWMAC_OUT_TAB_STOP, Routine(&CountTab), proc);
    VwSetSoRtn(MWMAC_OUT_BREAK, Routine(&CountBreak), proc);
    VwSetSoRtn(MWMAC_OUT_SECTION_START, Routine(&Count3), proc);
    VwSetSoRtn(MWMAC_OUT_FONT_TABLE_BEGIN, Routine(&Count0), proc);
    VwSetSoRtn(MWMAC_OUT_FONT_TABLE_END, Routine(&Count0), proc);
    VwSetSoRtn(MWMAC_OUT_FONT_TABLE_ENTRY, Routine(&CountEntry), proc);
    VwSetSoRtn(MWMAC_OUT_SPACING, Routine(&Count4), proc);
    VwSetSoRtn(MWMAC_OUT_PROPERTY, Routine(&Count4), proc);
    VwSetUser(1, 2, proc);
}

void Open() { counts = Counts{}, counts.open = true; }
Counts Close() {
    counts.open = false;
    return counts;
}

TEST(Allocations, ADocumentCostsTwoBlocksAndReadingNone) {
    if (!MWMAC_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer's allocator";
    for (const mwfix::Fixture &fixture : mwfix::Documents())
        for (uint32_t maxRead : {0xFFFFFFFFu, 3u}) {
            SCOPED_TRACE(fixture.name + ", reads of at most " + std::to_string(maxRead));
            mwtest::MemoryFile file(fixture.bytes);
            file.logging = false;
            file.maxRead = maxRead;
            outputCalls = 0;

            Open();
            FilterProc *proc = VwAllocProc();
            FilterStream *stream = nullptr;
            VwLocalUp(file.file(), &stream, proc);
            Counts made = Close();
            ASSERT_NE(proc, nullptr);
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(made.allocations, 2);
            EXPECT_EQ(made.frees, 0);
            Register(proc);

            // Everything a host does with an open document.
            Open();
            FileInfo info{};
            VwStreamOpen(stream, 0, 0, &info, proc);
            VwStreamSection(stream, proc);
            uint8_t block[MWMAC_SAVE_BLOCK_SIZE];
            uint32_t position = 0;
            int reads = 0;
            while (reads < 1000 && (++reads, VwStreamRead(stream, proc)) != MWMAC_END) {
                if (reads == 2) {
                    VwStreamTell(stream, &position);
                    VwGetData(block, proc);
                }
            }
            VwStreamSeek(stream, &position);
            VwSetData(block, proc);
            while (reads < 2000 && (++reads, VwStreamRead(stream, proc)) != MWMAC_END) {
            }
            const Counts reading = Close();
            EXPECT_GT(outputCalls, 20) << "the document was not read";
            EXPECT_GT(reads, 2);
            EXPECT_EQ(reading.allocations, 0) << "reading allocated memory";
            EXPECT_EQ(reading.frees, 0);

            Open();
            HostFile *back = nullptr;
            VwLocalDown(stream, &back);
            VwFreeProc(proc);
            const Counts released = Close();
            EXPECT_EQ(back, file.file());
            EXPECT_EQ(released.allocations, 0);
            EXPECT_EQ(released.frees, 2) << "the two blocks were not both given back";
        }
}

// The count is real: a window around a known allocation sees it.
TEST(Allocations, TheCountSeesAnAllocation) {
    if (!MWMAC_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are not counted under a sanitizer's allocator";
    Open();
    void *volatile p = std::malloc(24);
    std::free(p);
    const Counts seen = Close();
    EXPECT_EQ(seen.allocations, 1);
    EXPECT_EQ(seen.frees, 1);
}

} // namespace
