// One document read through the filter's entry points with the recording
// routines: the whole trace of a document, or a session the test steers.
#ifndef MWMAC_TEST_SESSION_H
#define MWMAC_TEST_SESSION_H

#include <string>
#include <vector>

#include "memory_file.h"
#include "mwmac.h"
#include "recorder.h"

namespace mwtest {

struct Session {
    MemoryFile file;
    FilterProc *proc = nullptr;
    FilterStream *stream = nullptr;
    Recorder recorder;
    FileInfo info{};

    explicit Session(std::string bytes, uint32_t maxRead = 0xFFFFFFFFu);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    MwStatus Open();
    MwStatus Section();
    MwStatus Read();
    // Reads until -1, at most `limit` calls; returns the number of calls.
    int ReadAll(int limit = 100000);
    const std::vector<std::string> &log() const { return recorder.log; }
};

// The trace of a whole document: open, every read until -1, and no section
// (the section's 20 calls are the same for every document).
std::vector<std::string> Trace(const std::string &bytes, uint32_t maxRead = 0xFFFFFFFFu);

// Prefixes for building expected traces.
std::vector<std::string> Lines(std::initializer_list<std::string> lines);
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b);
// The announcements of a read on the starting formats.
std::vector<std::string> StartAnnouncement();
// OutChar lines for each byte of text.
std::vector<std::string> Chars(const std::string &text);

} // namespace mwtest

#endif
