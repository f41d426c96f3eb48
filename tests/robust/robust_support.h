// Shared pieces of the robustness tests: where each record of a document
// lies, and a trace in which every line carries what the host's file had
// been asked until then.
#ifndef MWMAC_ROBUST_SUPPORT_H
#define MWMAC_ROBUST_SUPPORT_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mwrobust {

using Log = std::vector<std::string>;

enum class Kind { Text, Paragraph, Setup, Other };

struct Span {
    size_t begin, end; // [begin, end)
};

// One record as the document's own layout places it: every record takes
// its length after the header (for well-formed documents: runs and items
// inside their bodies, paragraph records of 16 bytes or more).
struct Record {
    size_t start;     // first byte of the header
    size_t bodyStart; // start + 6
    size_t end;       // first byte after the bytes the record takes
    size_t reach;     // first byte after the bytes reading it may touch
    Kind kind;
    uint8_t flags;
    bool works1;             // in a 1.0 document, where the byte 1 starts a run
    std::vector<Span> runs;  // character-format runs of a text body, the 2 (or 1) included
    std::vector<Span> items; // passed-over items of a text body, the 5 included
};

struct RecordMap {
    size_t firstRecord = 0; // 32, or 160 behind a prefix
    std::vector<Record> records;
    // The record whose bytes hold the offset, or null past the last one.
    const Record *At(size_t offset) const;
    // An earlier record whose reading runs past its end over the offset
    // (a setup text longer than its field), or null.
    const Record *Overreaching(size_t offset) const;
};

RecordMap MapRecords(const std::string &doc);

// The width of the unit that begins with `unit` in a text body: 6 for a
// run, 5 for a 1.0 run, 68 for an item, else 1.
size_t UnitWidth(uint8_t unit, bool works1);

// Characters (32 to 254) of a text body ahead of the offset, outside runs
// and items.
size_t CharsBefore(const std::string &doc, const Record &record, size_t offset);

// The trace of a whole document, by default read through a host that
// delivers one byte per read, so that every byte the filter takes is a read
// of its own. For each line: the end of the furthest byte read before it,
// and the number of reads, seeks and tells made before it.
struct AnnotatedTrace {
    Log lines;
    std::vector<size_t> readEnd;
    std::vector<std::array<long long, 3>> calls;
    // Lines made before the filter read any byte at or after the offset.
    size_t LinesBeforeReading(size_t offset) const;
    // Lines made before call number n (from 0) of the operation.
    size_t LinesBeforeCall(int op, long long n) const;
};

AnnotatedTrace Annotate(const std::string &doc, uint32_t maxRead = 1);

Log Head(const Log &log, size_t n);
Log operator+(Log a, const Log &b);

} // namespace mwrobust

#endif
