// Helpers of the stream tests: documents laid out so that the reads and
// seeks a test needs happen at known file offsets, and a session whose
// memory file logs every read, seek and tell.
#ifndef MWMAC_TEST_STREAM_HELPERS_H
#define MWMAC_TEST_STREAM_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "mwmac.h"
#include "session.h"

namespace streamtest {

using Log = std::vector<std::string>;

// n printable bytes (33 to 122) in a pattern that does not repeat within a
// block, so a byte handed out from the wrong place shows.
inline std::string Printable(size_t n, size_t seed = 0) {
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(33 + ((i + seed) * 7 + (i + seed) / 90) % 90);
    return s;
}

// A session over `bytes` whose file logs from the start.
struct Logged : mwtest::Session {
    explicit Logged(std::string bytes, uint32_t start = 0) : mwtest::Session(std::move(bytes)) {
        file.position = start;
        file.logging = true;
        file.log.clear();
    }
    uint32_t Tell() {
        uint32_t position = 0xDEADBEEF;
        EXPECT_EQ(VwStreamTell(stream, &position), 0);
        return position;
    }
    MwStatus Seek(uint32_t position) { return VwStreamSeek(stream, &position); }
    // Stop at every paragraph end.
    void StopAtParagraphs() {
        recorder.onBreak = [](uint32_t kind, size_t) { return kind == 1 ? 1 : 0; };
    }
    // The log since the last Take.
    Log Take() {
        Log out = file.log;
        file.log.clear();
        return out;
    }
    // The characters of the recorder's OutChar lines since the last call.
    std::string TakeChars() {
        std::string out;
        for (size_t i = charsFrom; i < recorder.log.size(); ++i)
            if (recorder.log[i].rfind("OutChar ", 0) == 0)
                out += static_cast<char>(std::stoi(recorder.log[i].substr(8)));
        charsFrom = recorder.log.size();
        return out;
    }
    // The recorder's lines since the last TakeLines.
    Log TakeLines() {
        Log out;
        for (size_t i = linesFrom; i < recorder.log.size(); ++i)
            out.push_back(recorder.log[i]);
        linesFrom = recorder.log.size();
        return out;
    }
    size_t charsFrom = 0, linesFrom = 0;
};

// The two characters that name record k of a Ladder.
inline std::string LadderId(int k) {
    return {static_cast<char>(33 + k / 90), static_cast<char>(33 + k % 90)};
}

// A document of n eight-byte records after the 32-byte header: record k is a
// paragraph-ending text record whose body is LadderId(k), at offset 32 + 8k.
// Offset 2048 is the start of record 252.
inline std::string Ladder(int n) {
    mwdoc::DocBuilder doc;
    for (int k = 0; k < n; ++k)
        doc.Text(LadderId(k));
    return doc.str();
}
constexpr uint32_t LadderAt(int k) { return 32u + 8u * static_cast<uint32_t>(k); }

inline std::string Hex(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "0x%X", v);
    return s;
}

} // namespace streamtest

#endif
