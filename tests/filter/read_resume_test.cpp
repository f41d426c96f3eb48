// Stop and resume: stopping at every paragraph break loses and repeats
// nothing, and a point saved inside any OutBreak (VwStreamTell, VwGetData)
// and restored later (VwStreamSeek, VwSetData) reads on exactly as the
// one-pass reading did from there.
#include <algorithm>

#include "read_helpers.h"

using namespace mwread;
using mwtest::Session;

namespace {

std::string FormatRun(uint16_t font, uint8_t size, uint8_t style) {
    return std::string{2, static_cast<char>(font >> 8), static_cast<char>(font & 0xFF),
                       static_cast<char>(size), static_cast<char>(style), 0};
}

std::string Para(char alignment, uint8_t spacing, int16_t right, int16_t left, int16_t first,
                 const std::string &tail) {
    mwdoc::ParaBody p;
    p.alignment = alignment;
    p.spacingCode = spacing;
    p.rightPosition = right;
    p.leftIndent = left;
    p.firstIndent = first;
    const mwdoc::Bytes b = p.Encode();
    return RecordOf(0x80, std::string(b.begin(), b.end()) + tail);
}

// Setup records keep the starting page (rightEdge 10800): rightEdge is not
// part of the saved state.
std::string SetupRec(const std::string &header, const std::string &footer, uint16_t length = 0) {
    mwdoc::SetupBody s;
    s.header = header;
    s.footer = footer;
    s.length = length;
    const mwdoc::Bytes b = s.Encode();
    return RecordOf(0x02, std::string(b.begin(), b.end()));
}

struct Document {
    std::string name;
    std::string bytes;
    std::string mustShow = {}; // a line the one-pass trace must hold
};

std::vector<Document> Documents() {
    const std::string item = "\x05" + std::string(67, 'Z');
    std::vector<Document> docs;
    docs.push_back({"text, runs, items, tabs and page breaks",
                    DocStart() + TextRecord(0x20, "One" + FormatRun(20, 14, 0x05) + "\ttwo") +
                        RecordOf(0x00, "", 0x02) + TextRecord(0x00, "three " + item) +
                        TextRecord(0x20, FormatRun(3, 9, 0x7F) + "four\xFF") + TextRecord(0x20, "") +
                        RecordOf(0x01, std::string(40, 'x')) + TextRecord(0x7C, "five") +
                        TextRecord(0x20, FormatRun(0, 12, 0) + "six")});
    docs.push_back({"paragraph records of every length",
                    DocStart() + Para('C', 3, 480, 36, 0, Hex("40 48 80 90")) + TextRecord(0x20, "a") +
                        Para('R', 2, 500, 10, -5, "\x20") + TextRecord(0x20, "b") +
                        Para('J', 1, 540, 0, 0, Hex("00 24 20")) + TextRecord(0x20, "c") +
                        RecordOf(0x80, Hex("46 02 00 00 00 00 00 00 00 00 01 00 00 10 00")) +
                        TextRecord(0x20, "d") + Para('L', 0, 540, -20, 20, "") +
                        TextRecord(0x20, "e")});
    std::string header114 = std::string(99, 'h') + "\x01" + "tail-of-header";
    docs.push_back({"setup records",
                    DocStart() + TextRecord(0x20, "A") + SetupRec("Hd&B", "&CFt") +
                        TextRecord(0x20, FormatRun(0, 12, 0x01) + "B") + SetupRec("only header", "") +
                        TextRecord(0x20, "C") + SetupRec("", "only footer") + SetupRec("&I" + header114, "", 260) +
                        TextRecord(0x20, "D") + SetupRec("x&", "y&", 32767) + SetupRec("", "") +
                        SetupRec("last", "one")});
    docs.push_back({"everything mixed",
                    DocStart() + SetupRec("Page &P", "Foot") + Para('C', 2, 480, 36, 0, Hex("C0 10")) +
                        TextRecord(0x20, FormatRun(21, 10, 0x12) + "Title") +
                        Para('L', 1, 540, 0, 0, "") + TextRecord(0x00, "body ") +
                        TextRecord(0x20, "text\t" + item + "end") + SetupRec("H2", "F2") +
                        TextRecord(0x20, FormatRun(0, 12, 0) + "last")});
    // A 1.0 document: its runs are the byte 1 and four bytes, one of them
    // at the end of a body and one cut by it.
    const std::string header1 = std::string(3, '\0') + '\x04' + std::string(28, '\0');
    auto run1 = [](uint16_t font, uint8_t size, uint8_t style) {
        return std::string{1, static_cast<char>(font >> 8), static_cast<char>(font & 0xFF),
                           static_cast<char>(size), static_cast<char>(style)};
    };
    std::string drawings;
    for (int i = 0; i < 20; ++i)
        drawings += RecordOf(0x01, std::string(static_cast<size_t>(5 + 9 * i), '\x01'));
    docs.push_back({"a 1.0 document",
                    header1 + drawings + SetupRec("&BNOM", "1.0") + Para('C', 2, 480, 36, 0, Hex("40 48")) +
                        TextRecord(0x20, run1(20, 12, 0x01) + "NOM, " + run1(20, 12, 0x01) + "Pr\x8Enom") +
                        TextRecord(0x00, "PRO" + item + run1(3, 9, 0x7F)) +
                        TextRecord(0x20, "BLEME" + FormatRun(21, 10, 0x12) + "\tI1." + run1(0, 0, 0x80)) +
                        RecordOf(0x01, std::string(3000, '\x01')) +
                        TextRecord(0x20, "A1" + run1(300, 255, 0x02).substr(0, 3)) +
                        TextRecord(0x20, "et A2.") + TextRecord(0x20, run1(0, 12, 0) + "fin"),
                    Font(300)});
    return docs;
}

size_t CountBreaks(const Log &log) {
    size_t n = 0;
    for (const std::string &line : log)
        n += line == kBreak;
    return n;
}

// The index just past the announcement that begins at `from`: through the
// first OutHeight.
size_t AnnouncementEnd(const Log &log, size_t from) {
    for (size_t i = from; i < log.size(); ++i)
        if (log[i].rfind("OutHeight", 0) == 0)
            return i + 1;
    return log.size();
}

} // namespace

TEST(ReadResume, EveryBreakSavedAndRestored) {
    for (const Document &doc : Documents())
        for (uint32_t maxRead : kMaxReads) {
            SCOPED_TRACE(doc.name + ", " + ReadName(maxRead));
            const Log onePass = mwtest::Trace(doc.bytes, maxRead);
            if (!doc.mustShow.empty()) {
                EXPECT_NE(std::find(onePass.begin(), onePass.end(), doc.mustShow), onePass.end());
            }
            std::vector<size_t> breakLines; // index of each paragraph break in onePass
            for (size_t i = 0; i < onePass.size(); ++i)
                if (onePass[i] == kBreak)
                    breakLines.push_back(i);
            ASSERT_GE(breakLines.size(), 4u);

            // Stop at every paragraph break, saving the point inside OutBreak.
            Session s(doc.bytes, maxRead);
            std::vector<SavedPoint> points;
            s.recorder.onBreak = [&](uint32_t kind, size_t) -> int32_t {
                if (kind != 1)
                    return 0;
                points.push_back(SavePoint(s));
                return 1;
            };
            s.Open();
            std::vector<Log> announcements; // of each read
            Log withoutAnnouncements;       // the stopped reads joined
            for (int calls = 0; calls < 1000; ++calls) {
                const size_t start = s.log().size();
                const MwStatus status = s.Read();
                const size_t end = AnnouncementEnd(s.log(), start);
                announcements.emplace_back(s.log().begin() + static_cast<long>(start),
                                           s.log().begin() + static_cast<long>(end));
                if (calls == 0)
                    withoutAnnouncements.insert(withoutAnnouncements.end(), s.log().begin() + static_cast<long>(start),
                                                s.log().begin() + static_cast<long>(end));
                withoutAnnouncements.insert(withoutAnnouncements.end(), s.log().begin() + static_cast<long>(end),
                                            s.log().end());
                EXPECT_EQ(status, s.log().back() == kEnd ? MWMAC_END : MWMAC_OK);
                if (status == MWMAC_END)
                    break;
            }
            // Nothing lost, nothing repeated.
            EXPECT_EQ(withoutAnnouncements, onePass);
            ASSERT_EQ(points.size(), breakLines.size());
            ASSERT_EQ(announcements.size(), points.size() + 1);

            // Restore every point, last first, and read on without stops.
            s.recorder.onBreak = nullptr;
            for (size_t k = points.size(); k-- > 0;) {
                SCOPED_TRACE("point " + std::to_string(k));
                s.recorder.log.clear();
                RestorePoint(s, points[k]);
                EXPECT_EQ(s.ReadAll(), 1);
                const size_t end = AnnouncementEnd(s.log(), 0);
                EXPECT_EQ(Log(s.log().begin(), s.log().begin() + static_cast<long>(end)), announcements[k + 1]);
                EXPECT_EQ(Tail(s.log(), end), Tail(onePass, breakLines[k] + 1));
            }
            // And first to last, one stopped read each: the same reads as
            // the stopped pass made.
            s.recorder.onBreak = [](uint32_t kind, size_t) -> int32_t { return kind == 1 ? 1 : 0; };
            for (size_t k = 0; k < points.size(); ++k) {
                SCOPED_TRACE("point " + std::to_string(k) + ", one read");
                s.recorder.log.clear();
                RestorePoint(s, points[k]);
                s.Read();
                const size_t end = AnnouncementEnd(s.log(), 0);
                EXPECT_EQ(Log(s.log().begin(), s.log().begin() + static_cast<long>(end)), announcements[k + 1]);
                const size_t from = breakLines[k] + 1;
                const size_t to = k + 1 < breakLines.size() ? breakLines[k + 1] + 1 : onePass.size();
                EXPECT_EQ(Tail(s.log(), end), Log(onePass.begin() + static_cast<long>(from),
                                                  onePass.begin() + static_cast<long>(to)));
            }
            EXPECT_EQ(CountBreaks(onePass), points.size());
        }
}

TEST(ReadResume, RightEdgeIsNotPartOfTheSavedState) {
    // A point saved before a setup record that narrows the page: after the
    // restore the announcement measures the right indent from the new edge.
    mwdoc::SetupBody narrow;
    narrow.rightMargin = 240; // rightEdge 9360
    const mwdoc::Bytes b = narrow.Encode();
    const std::string doc = DocStart() + TextRecord(0x20, "A") +
                            RecordOf(0x02, std::string(b.begin(), b.end())) + TextRecord(0x20, "B");
    Session s(doc);
    SavedPoint first;
    s.recorder.onBreak = [&](uint32_t, size_t index) -> int32_t {
        if (index == 0)
            first = SavePoint(s);
        return 0;
    };
    s.Open();
    s.ReadAll();
    s.recorder.log.clear();
    s.recorder.onBreak = nullptr;
    RestorePoint(s, first);
    s.ReadAll();
    EXPECT_EQ(s.log(), Announce(0, -1440, 0) + Lines({kSetupIndents}) + Chars("B") +
                           Lines({kBreak, kEnd}));
}

TEST(ReadResume, ReservedWordTravelsWithTheBlock) {
    // A host's value in the SaveBlock's first word comes back unchanged
    // through reading that stops at text breaks, paragraph records and
    // setup records without a header text (three paragraph breaks, the end
    // of the document, and after the last read).
    const std::string doc = DocStart() + TextRecord(0x20, FormatRun(20, 12, 1) + "A") +
                            Para('C', 2, 480, 36, 0, Hex("40 48")) + SetupRec("", "Foot") +
                            TextRecord(0x20, "B");
    for (uint32_t maxRead : kMaxReads) {
        SCOPED_TRACE(ReadName(maxRead));
        Session s(doc, maxRead);
        s.Open();
        SaveBlock block = BlockOf(s);
        block.reserved = 0xA5C3E10Fu;
        VwSetData(&block, s.proc);
        std::vector<uint32_t> seen;
        s.recorder.onBreak = [&](uint32_t, size_t) -> int32_t {
            seen.push_back(BlockOf(s).reserved);
            return 1;
        };
        s.ReadAll();
        seen.push_back(BlockOf(s).reserved);
        EXPECT_EQ(seen, std::vector<uint32_t>(5, 0xA5C3E10Fu));
    }
}
