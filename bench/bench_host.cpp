/*
 * Lets the filter and the floor loop read the same documents through one table of callbacks,
 * backed by memory or a file descriptor. The callbacks cast the HostFile pointer back to the
 * record around it, which works because `host` is its first member. RunFilter and RunFloor both
 * rewind the file first, so one host file can serve many timed rounds.
 */
#include "bench_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace mwbench {

namespace {

int32_t MemRead(HostFile *f, void *buffer, uint32_t count, uint32_t *delivered) {
    auto *m = reinterpret_cast<MemoryHostFile *>(f);
    const uint32_t left = m->position < m->size ? m->size - m->position : 0;
    // The end of the data shows as a short or empty delivery, not as an error: with size 5000 and
    // position 4096, a request for 2048 delivers 904, and the next one 0.
    const uint32_t n = count < left ? count : left;
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    *delivered = n;
    ++m->reads;
    return 0;
}

int32_t MemSeek(HostFile *f, uint32_t mode, int32_t offset) {
    auto *m = reinterpret_cast<MemoryHostFile *>(f);
    // Unsigned wraparound makes negative offsets work from the end: -100 with size 1000 gives 900.
    // Any mode but 2 counts from the start.
    m->position = static_cast<uint32_t>(offset) + (mode == 2 ? m->size : 0);
    return 0;
}

int32_t MemTell(HostFile *f, uint32_t *position) {
    *position = reinterpret_cast<MemoryHostFile *>(f)->position;
    return 0;
}

int32_t FdRead(HostFile *f, void *buffer, uint32_t count, uint32_t *delivered) {
    auto *h = reinterpret_cast<FdHostFile *>(f);
    ++h->reads;
    const ssize_t n = ::read(h->fd, buffer, count);
    // On failure the position and `delivered` stay untouched, but the call has already been
    // counted.
    if (n < 0)
        return 1;
    h->position += static_cast<uint32_t>(n);
    *delivered = static_cast<uint32_t>(n);
    return 0;
}

int32_t FdSeek(HostFile *f, uint32_t mode, int32_t offset) {
    auto *h = reinterpret_cast<FdHostFile *>(f);
    // From the end the offset stays signed. From the start it passes through uint32_t, so an
    // offset of 2 GiB or more, negative as int32_t, is not sign-extended.
    const off_t at = mode == 2 ? ::lseek(h->fd, offset, SEEK_END)
                               : ::lseek(h->fd, static_cast<off_t>(static_cast<uint32_t>(offset)), SEEK_SET);
    if (at < 0)
        return 1;
    h->position = static_cast<uint32_t>(at);
    return 0;
}

int32_t FdTell(HostFile *f, uint32_t *position) {
    *position = reinterpret_cast<FdHostFile *>(f)->position;
    return 0;
}

MwRoutine Null() { return reinterpret_cast<MwRoutine>(&MwBenchNullRoutine); }

} // namespace

// The bytes are borrowed and must outlive this record; their length must fit in 32 bits.
MemoryHostFile::MemoryHostFile(const void *bytes, size_t length)
    : host{nullptr, &MemRead, nullptr, &MemSeek, &MemTell},
      data(static_cast<const uint8_t *>(bytes)), size(static_cast<uint32_t>(length)) {}

FdHostFile::FdHostFile(const std::string &path)
    : host{nullptr, &FdRead, nullptr, &FdSeek, &FdTell}, fd(::open(path.c_str(), O_RDONLY)) {}

FdHostFile::~FdHostFile() {
    if (fd >= 0)
        ::close(fd);
}

long RunFilter(HostFile *file, MwRoutine charRoutine, uintptr_t user1, uintptr_t user2,
               MwRoutine everyRoutine) {
    if (file->seek(file, 0, 0) != 0)
        return -1;
    FilterProc *proc = VwAllocProc();
    if (!proc)
        return -1;
    FilterStream *stream = nullptr;
    VwLocalUp(file, &stream, proc);
    if (!stream) {
        VwFreeProc(proc);
        return -1;
    }
    for (uint32_t number = MWMAC_ROUTINE_MIN; number <= MWMAC_ROUTINE_MAX; ++number)
        VwSetSoRtn(number, everyRoutine ? everyRoutine : Null(), proc);
    // Must follow the loop above, which would otherwise overwrite this registration.
    if (charRoutine)
        VwSetSoRtn(MWMAC_OUT_CHAR, charRoutine, proc);
    VwSetUser(user1, user2, proc);
    FileInfo info{};
    VwStreamOpen(stream, 0, 0, &info, proc);
    VwStreamSection(stream, proc);
    // Starts at 1 to include the read that ends the loop: three MWMAC_OK results and a final other
    // one give 4.
    long calls = 1;
    while (VwStreamRead(stream, proc) == MWMAC_OK)
        ++calls;
    HostFile *back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
    return calls;
}

FilterProc *MakeNullProc(MwRoutine routine) {
    FilterProc *proc = VwAllocProc();
    if (!proc)
        return nullptr;
    // Fills the slots by reference, directly and without VwSetSoRtn.
    for (MwRoutine &slot : proc->routineTable)
        slot = routine ? routine : Null();
    proc->user1 = 0;
    proc->user2 = 0;
    return proc;
}

uint64_t RunFloor(HostFile *file, const FilterProc *proc) {
    alignas(64) static thread_local uint8_t block[2048];
    file->seek(file, 0, 0);
    uint64_t total = 0;
    uint32_t got = 0;
    while (file->read(file, block, sizeof block, &got) == 0 && got != 0) {
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t value = block[i];
            // One unsigned compare covers both bounds: 31 wraps to a huge value and 255 gives 223,
            // so both fail, while 32 gives 0 and 254 gives 222.
            if (value - 32 <= 254 - 32)
                reinterpret_cast<OutCharFn>(proc->routineTable[0])(value, proc->user1, proc->user2);
        }
        total += got;
    }
    return total;
}

// `user1` must hold the address of a live uint64_t, so pass it along with this routine to
// RunFilter.
extern "C" int32_t MwBenchCountChar(uint32_t, uintptr_t user1, uintptr_t) {
    ++*reinterpret_cast<uint64_t *>(user1);
    return 0;
}

} // namespace mwbench
