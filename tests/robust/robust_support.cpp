/*
 * Walks a document's bytes into a list of records with their extents, and runs a document through
 * a session to note, for each output line, how far the host file had been used by then. MapRecords
 * works from the byte layout alone, so it does not depend on what the filter reports; it shares
 * UnitWidth with CharsBefore, so both step over runs and items alike. Annotate fills three
 * parallel vectors with one entry per line, and the two LinesBefore methods turn an offset or a
 * call number into a prefix length that suits Head.
 */
#include "robust_support.h"

#include <algorithm>
#include <cstdio>

#include "session.h"

namespace mwrobust {

namespace {
uint8_t At(const std::string &doc, size_t i) { return static_cast<uint8_t>(doc[i]); }
} // namespace

const Record *RecordMap::At(size_t offset) const {
    for (const Record &r : records)
        if (offset >= r.start && offset < r.end)
            return &r;
    return nullptr;
}

const Record *RecordMap::Overreaching(size_t offset) const {
    for (const Record &r : records)
        if (offset >= r.end && offset < r.reach)
            return &r;
    return nullptr;
}

size_t UnitWidth(uint8_t unit, bool works1) {
    if (unit == 2)
        return 6;
    if (unit == 1 && works1)
        return 5;
    return unit == 5 ? 68 : 1;
}

RecordMap MapRecords(const std::string &doc) {
    RecordMap map;
    const bool prefix = doc.size() < 3 || At(doc, 0) || At(doc, 1) || At(doc, 2);
    map.firstRecord = (prefix ? 128 : 0) + 32;
    // The version word, high byte first, lies at offset 2, or at 130 behind a prefix (160 - 30).
    const size_t version = map.firstRecord - 30;
    const bool works1 = doc.size() > version + 1 && At(doc, version) == 0 && At(doc, version + 1) == 4;
    size_t pos = map.firstRecord;
    while (pos < doc.size()) {
        Record r{};
        r.start = pos;
        r.bodyStart = pos + 6;
        r.flags = At(doc, pos);
        r.works1 = works1;
        // A header cut by the end of the data counts as length 0: the record then ends past the
        // data and the walk stops. Each pass moves pos on by at least 6, so the loop ends.
        const size_t length =
            pos + 6 <= doc.size() ? (size_t{At(doc, pos + 4)} << 8) | At(doc, pos + 5) : 0;
        const uint8_t kind = r.flags & 0x83;
        if (kind == 0x00) {
            r.kind = Kind::Text;
            r.end = r.bodyStart + length;
            for (size_t i = r.bodyStart; i < r.end && i < doc.size();) {
                const uint8_t unit = At(doc, i);
                const size_t width = UnitWidth(unit, works1);
                if (unit == 2 || (unit == 1 && works1))
                    r.runs.push_back({i, i + width});
                if (unit == 5)
                    r.items.push_back({i, i + width});
                // Taking the whole unit keeps a 2 or 5 among a run's own bytes from starting
                // another one.
                i += width;
            }
        } else if (kind & 0x80) {
            // The record chain stays in step: the next header lies `length`
            // bytes after the body began, whatever the tab entries take.
            r.kind = Kind::Paragraph;
            r.end = r.bodyStart + length;
        } else {
            r.kind = kind == 0x02 ? Kind::Setup : Kind::Other;
            r.end = r.bodyStart + length;
        }
        r.reach = r.end;
        if (r.kind == Kind::Setup && length >= 240 && length < 32768) {
            // The header text is passed whole even when it is longer than its
            // field, and the footer text even when it runs past the body.
            const size_t header = r.bodyStart + 130 < doc.size() ? At(doc, r.bodyStart + 130) : 0;
            const size_t footer = r.bodyStart + 230 < doc.size() ? At(doc, r.bodyStart + 230) : 0;
            // With a body of 240 bytes and a header count of 200, reach is bodyStart + 331, 91
            // bytes past end.
            r.reach = std::max({r.end, r.bodyStart + 131 + header, r.bodyStart + 231 + footer});
        }
        map.records.push_back(r);
        pos = r.end;
    }
    return map;
}

size_t CharsBefore(const std::string &doc, const Record &record, size_t offset) {
    size_t chars = 0;
    for (size_t i = record.bodyStart; i < offset && i < record.end;) {
        const uint8_t unit = At(doc, i);
        if (const size_t width = UnitWidth(unit, record.works1); width > 1) {
            i += width;
            continue;
        }
        if (unit >= 32 && unit <= 254)
            ++chars;
        ++i;
    }
    return chars;
}

size_t AnnotatedTrace::LinesBeforeReading(size_t offset) const {
    size_t n = 0;
    // readEnd never falls, so the first larger entry ends the prefix. It is an exclusive end: a
    // value equal to offset means that byte is still unread.
    while (n < lines.size() && readEnd[n] <= offset)
        ++n;
    return n;
}

size_t AnnotatedTrace::LinesBeforeCall(int op, long long n) const {
    size_t before = 0;
    // A line that carries the count n came after calls 0 to n - 1, so call n was still to come.
    while (before < calls.size() && calls[before][static_cast<size_t>(op)] <= n)
        ++before;
    return before;
}

AnnotatedTrace Annotate(const std::string &doc, uint32_t maxRead) {
    AnnotatedTrace out;
    mwtest::Session s(doc, maxRead);
    s.file.logging = true;
    std::vector<size_t> logSizes;
    s.recorder.sink = [&](std::string &&line) {
        out.lines.push_back(std::move(line));
        logSizes.push_back(s.file.log.size());
        out.calls.push_back({s.file.calls[0], s.file.calls[1], s.file.calls[2]});
    };
    s.Open();
    s.ReadAll();
    // Reads look like "read 40 2048 -> 1"; a failed one ends in "fail".
    size_t furthest = 0, seen = 0;
    for (size_t size : logSizes) {
        for (; seen < size; ++seen) {
            const std::string &entry = s.file.log[seen];
            unsigned long position = 0, count = 0, delivered = 0;
            // Seek and tell entries match nothing here, and a failed read has no delivered count,
            // so only reads that brought data move furthest.
            if (std::sscanf(entry.c_str(), "read %lu %lu -> %lu", &position, &count, &delivered) == 3 &&
                delivered > 0)
                furthest = std::max<size_t>(furthest, position + delivered);
        }
        out.readEnd.push_back(furthest);
    }
    return out;
}

Log Head(const Log &log, size_t n) { return Log(log.begin(), log.begin() + static_cast<long>(std::min(n, log.size()))); }

Log operator+(Log a, const Log &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace mwrobust
