// Shared pieces of the reading tests: whole-trace comparison over hosts
// with short reads, steered reading with the results of every call in the
// log, and small builders for expected traces and raw bytes.
#ifndef MWMAC_READ_HELPERS_H
#define MWMAC_READ_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "mwmac.h"
#include "session.h"

namespace mwread {

using Log = std::vector<std::string>;
using mwtest::Chars;
using mwtest::Lines;
using mwtest::operator+;

// Every table runs on a host that delivers the whole file at once and on
// hosts whose read delivers only 1, 7 or 100 bytes.
inline constexpr uint32_t kMaxReads[] = {0xFFFFFFFFu, 1, 7, 100};

inline std::string ReadName(uint32_t maxRead) {
    return maxRead == 0xFFFFFFFFu ? "whole reads" : "reads of " + std::to_string(maxRead);
}

struct Case {
    std::string name;
    std::string bytes;
    Log expected;
};

inline void ExpectTraces(const std::vector<Case> &cases) {
    for (const Case &c : cases)
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(c.name + ", " + ReadName(maxRead));
            EXPECT_EQ(mwtest::Trace(c.bytes, maxRead), c.expected);
        }
}

// Bytes from hex pairs: "20 00 00 00 00 01 41".
inline std::string Hex(const std::string &pairs) {
    std::istringstream in(pairs);
    std::string out, pair;
    while (in >> pair)
        out.push_back(static_cast<char>(std::stoul(pair, nullptr, 16)));
    return out;
}

inline mwdoc::Bytes ToBytes(const std::string &s) { return mwdoc::Bytes(s.begin(), s.end()); }

// A record header of any kind and its body as they stand.
inline std::string RecordOf(uint8_t flags, const std::string &body, uint8_t byte2 = 0) {
    std::string out{static_cast<char>(flags), 0, static_cast<char>(byte2), 0,
                    static_cast<char>(body.size() >> 8), static_cast<char>(body.size() & 0xFF)};
    return out + body;
}
inline std::string TextRecord(uint8_t flags, const std::string &body) { return RecordOf(flags, body); }

// The 32-byte document header without a prefix.
inline std::string DocStart() { return std::string(32, '\0'); }

// Expected lines.
inline std::string Prop(int kind, int a, int b, int c) {
    return "OutProperty " + std::to_string(kind) + " " + std::to_string(a) + " " +
           std::to_string(b) + " " + std::to_string(c);
}
inline std::string Attr(int code, int on) { return Prop(8, code, on, 0); }
inline std::string Align(int code) { return Prop(12, code, 0, 0); }
inline std::string Indents(int left, int right, int first) { return Prop(13, left, right, first); }
inline std::string Spacing(int twips) { return "OutSpacing 2 " + std::to_string(twips) + " 0 0"; }
inline std::string Font(unsigned n) { return "OutFont " + std::to_string(n); }
inline std::string Height(unsigned h) { return "OutHeight " + std::to_string(h); }
inline std::string Tab(int type, int ch, int position) {
    return "OutTabStop " + std::to_string(type) + " " + std::to_string(ch) + " 32 " +
           std::to_string(position);
}
inline const std::string kBreak = "OutBreak 1 0";
inline const std::string kEnd = "OutBreak 2 0";
inline const std::string kFailure = "OutFailure 1";
inline const std::string kTabsBegin = "OutProperty 21 0 0 0";
inline const std::string kTabsEnd = "OutProperty 23 0 0 0";
inline const std::string kSetupIndents = "OutProperty 13 0 0 0";

// The announcement of a read: indents and spacing, then the set attributes
// (already in their order), the font and the height.
inline Log Announce(int left = 0, int right = 0, int first = 0, int spacing = 240,
                    const Log &attrs = {}, unsigned font = 0, unsigned height = 24) {
    Log out{Indents(left, right, first), Spacing(spacing)};
    out.insert(out.end(), attrs.begin(), attrs.end());
    out.push_back(Font(font));
    out.push_back(Height(height));
    return out;
}

// The lines that end a read in a steered log.
inline std::string Returned(int status) { return "-> " + std::to_string(status); }

using BreakScript = std::function<int32_t(mwtest::Session &, uint32_t kind, size_t index)>;

// Opens the document and reads it to the end (at most `limit` calls), with
// OutBreak answered by the script; after each read the log gets a line
// "-> status".
inline Log Steer(const std::string &bytes, uint32_t maxRead, BreakScript script, int limit = 1000) {
    mwtest::Session s(bytes, maxRead);
    s.recorder.onBreak = [&](uint32_t kind, size_t index) { return script(s, kind, index); };
    s.Open();
    for (int i = 0; i < limit; ++i) {
        const MwStatus status = s.Read();
        s.recorder.log.push_back(Returned(status));
        if (status == MWMAC_END)
            break;
    }
    return s.recorder.log;
}

inline BreakScript StopAt(std::vector<size_t> indices) {
    return [indices](mwtest::Session &, uint32_t, size_t index) -> int32_t {
        for (size_t i : indices)
            if (i == index)
                return 1;
        return 0;
    };
}

inline BreakScript StopAtEveryParagraph() {
    return [](mwtest::Session &, uint32_t kind, size_t) -> int32_t { return kind == 1 ? 1 : 0; };
}

// A point saved inside OutBreak: the stream position and the SaveBlock.
struct SavedPoint {
    uint32_t position = 0;
    uint8_t block[MWMAC_SAVE_BLOCK_SIZE] = {};
};

inline SavedPoint SavePoint(mwtest::Session &s) {
    SavedPoint p;
    EXPECT_EQ(VwStreamTell(s.stream, &p.position), MWMAC_OK);
    VwGetData(p.block, s.proc);
    return p;
}

inline void RestorePoint(mwtest::Session &s, const SavedPoint &p) {
    EXPECT_EQ(VwStreamSeek(s.stream, &p.position), MWMAC_OK);
    VwSetData(p.block, s.proc);
}

inline SaveBlock BlockOf(mwtest::Session &s) {
    SaveBlock b;
    VwGetData(&b, s.proc);
    return b;
}

// The lines of `log` from `from` on.
inline Log Tail(const Log &log, size_t from) { return Log(log.begin() + static_cast<long>(from), log.end()); }

} // namespace mwread

#endif
