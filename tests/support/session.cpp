/*
 * Sets up a filter session over a document in memory, drives it and hands back the recorded lines.
 * The constructor only prepares; Open comes before the reads, as in Trace. The free functions
 * below it build expected traces.
 */
#include "session.h"

namespace mwtest {

Session::Session(std::string bytes, uint32_t maxRead) : file(std::move(bytes)) {
    file.maxRead = maxRead;
    file.logging = false;
    proc = VwAllocProc();
    VwLocalUp(file.file(), &stream, proc);
    recorder.Attach(proc, &VwSetSoRtn, &VwSetUser);
}

Session::~Session() {
    HostFile *back = nullptr;
    // Undoes the constructor in reverse, the stream before its proc; back is ignored because file
    // is a member.
    if (stream)
        VwLocalDown(stream, &back);
    if (proc)
        VwFreeProc(proc);
}

MwStatus Session::Open() { return VwStreamOpen(stream, 0, 0, &info, proc); }
MwStatus Session::Section() { return VwStreamSection(stream, proc); }
MwStatus Session::Read() { return VwStreamRead(stream, proc); }

// The read that returns MWMAC_END counts too: an end on the third read gives 3.
int Session::ReadAll(int limit) {
    int calls = 0;
    while (calls < limit) {
        ++calls;
        if (Read() == MWMAC_END)
            break;
    }
    return calls;
}

std::vector<std::string> Trace(const std::string &bytes, uint32_t maxRead) {
    Session s(bytes, maxRead);
    s.Open();
    s.ReadAll();
    return s.recorder.log;
}

std::vector<std::string> Lines(std::initializer_list<std::string> lines) { return lines; }

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> StartAnnouncement() {
    return {"OutProperty 13 0 0 0", "OutSpacing 2 240 0 0", "OutFont 0", "OutHeight 24"};
}

std::vector<std::string> Chars(const std::string &text) {
    std::vector<std::string> out;
    // Through unsigned char, byte 0xE9 gives 233 even where char is signed.
    for (const char c : text)
        out.push_back("OutChar " + std::to_string(static_cast<unsigned char>(c)));
    return out;
}

} // namespace mwtest
