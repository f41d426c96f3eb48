/*
 * Serves a byte string to the filter through the host's file callbacks. The constructor installs
 * Read, Seek and Tell in host; each gets back to its MemoryFile through Of(), asks Fails() whether
 * to fail, logs if asked and then works on the shared position. They return 0 for success and 1
 * for failure.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mwtest {

namespace {
// Holds only while the HostFile passed in is the host member at the very start of a MemoryFile; a
// field placed ahead of it would break every callback.
MemoryFile *Of(HostFile *f) { return reinterpret_cast<MemoryFile *>(f); }

int32_t MWMAC_CALL Read(HostFile *f, void *buffer, uint32_t count, uint32_t *delivered) {
    MemoryFile *m = Of(f);
    // Ask once per callback, since Fails() also counts the call.
    bool fail = m->Fails(Op::Read);
    if (m->logging)
        m->log.push_back("read " + std::to_string(m->position) + " " + std::to_string(count) +
                         (fail ? " fail" : ""));
    if (fail) {
        *delivered = 12345; // the filter must discard a failed read's count
        return 1;
    }
    // Seek() allows a position past the end; without this test the subtraction would wrap. Such a
    // read succeeds with 0 bytes.
    uint32_t available = m->position < m->data.size()
                             ? static_cast<uint32_t>(m->data.size() - m->position)
                             : 0;
    uint32_t n = std::min({count, available, m->maxRead});
    if (n)
        std::memcpy(buffer, m->data.data() + m->position, n);
    m->position += n;
    *delivered = n;
    if (m->logging)
        m->log.back() += " -> " + std::to_string(n);
    return 0;
}

int32_t MWMAC_CALL Seek(HostFile *f, uint32_t mode, int32_t offset) {
    MemoryFile *m = Of(f);
    bool fail = m->Fails(Op::Seek);
    if (m->logging)
        m->log.push_back("seek " + std::to_string(mode) + " " + std::to_string(offset) +
                         (fail ? " fail" : ""));
    if (fail)
        return 1;
    // Worked out in 64 bits so that a negative target shows. With 100 bytes, mode 2 and -30 give
    // 70; from position 20, mode 1 and -30 give -10, which is refused and leaves the position at
    // 20.
    long long target = mode == 2 ? static_cast<long long>(m->data.size()) + offset : offset;
    if (mode == 1)
        target = static_cast<long long>(m->position) + offset;
    if (target < 0)
        return 1;
    m->position = static_cast<uint32_t>(target);
    return 0;
}

int32_t MWMAC_CALL Tell(HostFile *f, uint32_t *position) {
    MemoryFile *m = Of(f);
    bool fail = m->Fails(Op::Tell);
    if (m->logging)
        m->log.push_back("tell" + std::string(fail ? " fail" : " " + std::to_string(m->position)));
    if (fail)
        return 1;
    *position = m->position;
    return 0;
}
// When MWMAC_RECORD_DOCUMENTS names a directory, every byte string a test
// hands the filter is written there once, named by its FNV-1a hash, so the
// trace check can read all of them again (tests/trace_digest).
void RecordDocument(const std::string &bytes) {
    const char *dir = std::getenv("MWMAC_RECORD_DOCUMENTS");
    if (!dir || !*dir)
        return;
    uint64_t hash = 0xcbf29ce484222325ull;
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper hash bits.
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    char name[32];
    std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
    const std::string path = dir + std::string(name);
    if (FILE *out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
}
} // namespace

MemoryFile::MemoryFile(std::string bytes, uint32_t start) : data(std::move(bytes)), position(start) {
    host.hostWord0 = nullptr;
    host.read = &Read;
    host.hostWord2 = nullptr;
    host.seek = &Seek;
    host.tell = &Tell;
    // Takes data because bytes has been moved from.
    RecordDocument(data);
}

// Counts from zero, with or without a fault set. With nth = 2 the third call of that operation
// fails; sticky makes the later ones fail too.
bool MemoryFile::Fails(Op op) {
    long long n = calls[static_cast<int>(op)]++;
    if (fault.nth < 0 || fault.op != op)
        return false;
    return fault.sticky ? n >= fault.nth : n == fault.nth;
}

} // namespace mwtest
