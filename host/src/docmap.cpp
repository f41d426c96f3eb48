// The document map: one pass over the record chain, a block of the source
// at a time, with the filter's own rules for where each record ends.
#include "mwmac_host/docmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mwmac_host/charmap.h"
#include "setup.h"
#include "text.h"

namespace mwhost {

namespace {

using namespace mwformat;

std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Bytes of the source a 64 KB block at a time, so that walking the chain
// costs one read per block rather than one per record.
class BlockReader {
public:
    explicit BlockReader(ByteSource &source) : source_(source), buffer_(kBlock) {}

    // The `count` bytes at pos (count at most kSpan), or null when they
    // cannot all be read.
    const uint8_t *At(uint64_t pos, size_t count) {
        if (pos < start_ || pos - start_ + count > length_) {
            if (!Fill(pos, count)) return nullptr;
        }
        return buffer_.data() + (pos - start_);
    }

    // Up to `count` bytes at pos into out; how many there were.
    size_t Some(uint64_t pos, uint8_t *out, size_t count) {
        size_t done = 0;
        while (done < count) {
            int64_t got = source_.ReadAt(pos + done, out + done, count - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    // A record body at most: a text record's units are counted in one take.
    static constexpr size_t kSpan = 65536;

private:
    static constexpr size_t kBlock = 2 * kSpan;
    static_assert(kSpan <= kBlock, "bytes asked for at once fit in one block");

    bool Fill(uint64_t pos, size_t count) {
        // Bytes wanted across the end of the block keep the block's last
        // bytes, and the next read continues where the last one ended.
        size_t keep = 0;
        if (pos >= start_ && pos - start_ < length_) {
            keep = length_ - static_cast<size_t>(pos - start_);
            std::memmove(buffer_.data(), buffer_.data() + (pos - start_), keep);
        }
        start_ = pos;
        length_ = keep;
        while (length_ < count) {
            int64_t got = source_.ReadAt(pos + length_, buffer_.data() + length_, kBlock - length_);
            if (got <= 0) {
                length_ = 0;
                return false;
            }
            length_ += static_cast<size_t>(got);
        }
        return true;
    }

    ByteSource &source_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;
    size_t length_ = 0;
};

// Where the padding at the end of the data begins: the longest run of
// zero bytes, or of ^Z (0x1A), that ends the data, looked for in its last
// 64 KB at most (no padding is longer); size when there is none.
uint64_t PaddingStart(BlockReader &reader, uint64_t size) {
    constexpr uint64_t kLongest = 64 * 1024;
    constexpr size_t kStep = 512;
    if (size == 0) return size;
    const uint8_t *last = reader.At(size - 1, 1);
    if (last == nullptr || (*last != 0x00 && *last != 0x1A)) return size;
    const uint8_t pad = *last;
    uint64_t start = size;
    const uint64_t floor = size > kLongest ? size - kLongest : 0;
    while (start > floor) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kStep, start - floor));
        const uint8_t *p = reader.At(start - n, n);
        if (p == nullptr) break;
        size_t i = n;
        while (i > 0 && p[i - 1] == pad) --i;
        start -= n - i;
        if (i > 0) break;
    }
    return start;
}

// The bytes of a setup record that the filter reads: its measures and both
// texts, the footer text perhaps past the body's end.
MapSetup ReadSetup(BlockReader &reader, const MapRecord &record, uint64_t size) {
    MapSetup setup;
    setup.offset = record.offset;
    setup.length = record.length;
    uint8_t body[kSetupTextsEnd];
    const uint64_t start = record.BodyStart();
    const size_t want = start >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(kSetupTextsEnd, size - start));
    const uint32_t got = static_cast<uint32_t>(reader.Some(start, body, want));
    if (got >= kSetupMeasuresEnd) {
        setup.measuresWhole = true;
        const SetupMeasures m = DecodeSetupMeasures(body);
        setup.width = m.width;
        setup.height = m.height;
        setup.marginLeft = m.marginLeft;
        setup.marginTop = m.marginTop;
        setup.marginRight = m.marginRight;
        setup.marginBottom = m.marginBottom;
    }
    // A text whose length byte the data lacks is no text; one the data cuts
    // short is what the data holds of it.
    auto text = [&](uint32_t field, std::string *out, bool *present) {
        const SetupText t = LocateSetupText(body, got, field);
        *present = t.present;
        if (t.stored) out->assign(reinterpret_cast<const char *>(body + t.from), t.stored);
    };
    text(kSetupHeaderField, &setup.header, &setup.hasHeader);
    text(kSetupFooterField, &setup.footer, &setup.hasFooter);
    return setup;
}

// Where the first byte that is not 0 stands at or after pos (size when the
// zeros run to the end, or where the bytes can no longer be read).
uint64_t NextNonZero(BlockReader &reader, uint64_t pos, uint64_t size) {
    while (pos < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(BlockReader::kSpan, size - pos));
        const uint8_t *p = reader.At(pos, n);
        if (p == nullptr) return pos;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            if (word != 0) break;
        }
        for (; i < n; ++i)
            if (p[i] != 0) return pos + i;
        pos += n;
    }
    return size;
}

bool AllZero(const uint8_t *header) {
    for (uint32_t i = 0; i < kRecordHeaderSize; ++i)
        if (header[i] != 0) return false;
    return true;
}

// What the lines so far add up to.
struct LineCounts {
    bool works1 = false;
    uint64_t size = 0;
    uint32_t paragraph = 0;
    uint32_t format = kNoParagraphRecord;
    uint64_t columnY = 0;
    uint64_t pieces = 0;
};

uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

MapLine ReadLine(BlockReader &reader, const MapRecord &record, const RecordHeader &header, uint32_t index,
                 LineCounts &counts) {
    MapLine line;
    line.offset = record.offset;
    line.record = index;
    line.length = record.length;
    line.height = header.LineHeight();
    line.pageStart = header.LinePageStart();
    line.endsParagraph = header.EndsParagraph();
    line.paragraph = counts.paragraph;
    line.format = counts.format;
    line.columnY = Clamp32(counts.columnY);
    line.firstPiece = Clamp32(counts.pieces);
    // The body's bytes that stand in the data; missing ones yield nothing.
    const uint64_t start = record.BodyStart();
    const size_t have = start >= counts.size ? 0
                                             : static_cast<size_t>(std::min<uint64_t>(record.length, counts.size - start));
    if (have != 0) {
        if (const uint8_t *body = reader.At(start, have))
            line.pieces = static_cast<uint16_t>(TextPieces(body, static_cast<uint32_t>(have), record.length, counts.works1));
    }
    counts.columnY += line.height;
    counts.pieces += line.pieces;
    if (line.endsParagraph) ++counts.paragraph;
    return line;
}

MapParagraph ReadParagraph(BlockReader &reader, const MapRecord &record, uint32_t index, uint64_t size,
                           std::vector<TabEntry> *entries) {
    MapParagraph para;
    para.offset = record.offset;
    para.record = index;
    para.length = record.length;
    para.tabCount = ParaTabCount(record.length);
    para.tabFirst = static_cast<uint32_t>(entries->size());
    const uint64_t start = record.BodyStart();
    const uint64_t want = static_cast<uint64_t>(ParaBytesRead(record.length));
    const size_t have = start >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(want, size - start));
    const uint8_t *body = have ? reader.At(start, have) : nullptr;
    if (body == nullptr || have < kParaFixedBody) return para;
    para.whole = true;
    para.fields = DecodeParaFields(body);
    for (size_t at = kParaFixedBody; at + kTabEntrySize <= have; at += kTabEntrySize) {
        entries->push_back(DecodeTabEntry(body[at], body[at + 1]));
        ++para.tabsStored;
    }
    return para;
}

} // namespace

DocumentMap MapDocument(ByteSource &source, MapOptions options) {
    DocumentMap map;
    map.size = source.Size();
    BlockReader reader(source);
    uint8_t first[kPrefixTestBytes] = {};
    const size_t got = reader.Some(0, first, kPrefixTestBytes);
    map.prefix = got < kPrefixTestBytes || first[0] || first[1] || first[2];
    map.firstRecord = FirstRecordOffset(map.prefix);
    const uint64_t headerStart = map.prefix ? kPrefixSize : 0;
    uint8_t version[2];
    if (reader.Some(headerStart + kVersionOffset, version, 2) == 2) {
        map.versionKnown = true;
        map.versionWord = static_cast<uint16_t>((version[0] << 8) | version[1]);
    }
    if (map.size < map.firstRecord) {
        map.end = ChainEnd::NoRecords;
        map.endOffset = map.firstRecord;
        return map;
    }
    const uint64_t padFrom = options.padding ? PaddingStart(reader, map.size) : map.size;
    uint64_t pos = map.firstRecord;
    LineCounts counts;
    counts.works1 = map.versionKnown && map.versionWord == kVersionWorks1;
    counts.size = map.size;
    for (;;) {
        if (pos >= map.size) {
            map.end = pos == map.size ? ChainEnd::Clean : ChainEnd::PastEnd;
            break;
        }
        // After a record, padding to the end is no record of its own.
        if (options.padding && map.recordCount > 0 && pos >= padFrom) {
            map.end = ChainEnd::Clean;
            map.padding = map.size - pos;
            break;
        }
        const uint8_t *h = pos + kRecordHeaderSize > map.size ? nullptr : reader.At(pos, kRecordHeaderSize);
        if (h == nullptr) {
            map.end = ChainEnd::CutHeader;
            break;
        }
        // A header of six zero bytes is an empty text record: no pieces, no
        // height, no paragraph end. Past the first kKeptZeroLines of them
        // (no document has any: a laid-out line has a height) the rest are
        // counted, not kept, so that a header followed by gigabytes of
        // zeros maps into a few kilobytes; they are passed over a block at
        // a time.
        if (map.zeroLines >= DocumentMap::kKeptZeroLines && AllZero(h)) {
            const uint64_t zerosEnd = NextNonZero(reader, pos, map.size);
            uint64_t n = (zerosEnd - pos) / kRecordHeaderSize;
            // With padding looked for, records begin only before it.
            if (options.padding) n = std::min<uint64_t>(n, (padFrom - pos + kRecordHeaderSize - 1) / kRecordHeaderSize);
            if (n == 0) n = 1; // this header was read whole as zeros
            MapRecord record;
            record.offset = pos + (n - 1) * kRecordHeaderSize;
            if (options.keepRecords) {
                for (uint64_t k = 0; k < n; ++k) {
                    MapRecord each;
                    each.offset = pos + k * kRecordHeaderSize;
                    map.records.push_back(each);
                }
            }
            map.last = record;
            map.recordCount += n;
            map.textRecords += n;
            map.zeroLinesUnkept += n;
            pos += n * kRecordHeaderSize;
            continue;
        }
        const RecordHeader header = DecodeRecordHeader(h);
        MapRecord record;
        record.offset = pos;
        record.flags = header.flags;
        record.length = header.length;
        record.kind = header.kind;
        if (header.Refused()) {
            map.end = ChainEnd::RefusedLength;
            break;
        }
        if (!map.haveFirst) {
            map.haveFirst = true;
            map.first = record;
        }
        map.last = record;
        ++map.recordCount;
        const uint32_t index = static_cast<uint32_t>(map.recordCount - 1);
        switch (record.kind) {
        case RecordKind::Text:
            ++map.textRecords;
            if (AllZero(h)) ++map.zeroLines;
            map.lines.push_back(ReadLine(reader, record, header, index, counts));
            break;
        case RecordKind::Paragraph:
            if (ParaTabCount(record.length) == 0)
                map.plainParagraphEnds.push_back(record.BodyStart() + static_cast<uint64_t>(ParaBytesRead(record.length)));
            counts.format = static_cast<uint32_t>(map.paragraphs.size());
            map.paragraphs.push_back(ReadParagraph(reader, record, index, map.size, &map.tabEntries));
            break;
        case RecordKind::Setup:
            if (map.setupRecord == kNoRecord) map.setupRecord = index;
            if (SetupIsRead(record.length)) map.setups.push_back(ReadSetup(reader, record, map.size));
            break;
        case RecordKind::Drawing:
            ++map.drawings;
            map.drawingRecords.push_back(record);
            break;
        }
        if (options.keepRecords) map.records.push_back(record);
        pos = NextRecordOffset(pos, record.length);
    }
    map.endOffset = pos;
    MapPictures(source, &map);
    return map;
}

std::string DocumentMap::Version() const {
    if (!versionKnown) return "";
    if (versionWord == kVersionWorks1) return "1.0";
    if (versionWord == kVersionWorks2) return "2.0";
    return "";
}

std::string DocumentMap::Damage() const {
    switch (end) {
    case ChainEnd::Clean:
    case ChainEnd::NoRecords: return "";
    case ChainEnd::PastEnd:
        return "the record at offset " + Hex(last.offset) + " runs " + std::to_string(endOffset - size) +
               " bytes past the end of the file";
    case ChainEnd::CutHeader:
        return "the record header at offset " + Hex(endOffset) + " is cut short by the end of the file";
    case ChainEnd::RefusedLength:
        return "the record at offset " + Hex(endOffset) + " has the invalid length 0xFFFF";
    }
    return "";
}

const MapSetup *DocumentMap::SetupTellingIndentsAt(uint64_t position) const {
    constexpr uint64_t kFrom = kSetupMarginRight + 2, kTo = kSetupHeaderField;
    // The first setup whose window does not end before the position.
    auto it = std::lower_bound(setups.begin(), setups.end(), position,
                               [](const MapSetup &s, uint64_t p) { return s.BodyStart() + kTo < p; });
    if (it == setups.end() || position < it->BodyStart() + kFrom) return nullptr;
    return &*it;
}

const MapLine *DocumentMap::ParagraphEndAt(uint64_t position) const {
    auto it = std::lower_bound(lines.begin(), lines.end(), position,
                               [](const MapLine &l, uint64_t p) { return l.BodyEnd() < p; });
    // Lines of empty bodies never share an end: each header takes six bytes.
    if (it == lines.end() || it->BodyEnd() != position || !it->endsParagraph) return nullptr;
    return &*it;
}

const MapLine *DocumentMap::ParagraphEndAt(uint64_t position, size_t near) const {
    // Body ends grow from line to line, so the first line from `near` on
    // ending at or past the position is the one the search would find,
    // when the line before `near` ends before it.
    constexpr size_t kLook = 8;
    if (near < lines.size() && (near == 0 || lines[near - 1].BodyEnd() < position)) {
        for (size_t i = near; i < lines.size() && i < near + kLook; ++i) {
            const MapLine &line = lines[i];
            if (line.BodyEnd() < position) continue;
            return line.BodyEnd() == position && line.endsParagraph ? &line : nullptr;
        }
    }
    return ParagraphEndAt(position);
}

bool DocumentMap::PlainParagraphEndsAt(uint64_t position) const {
    return std::binary_search(plainParagraphEnds.begin(), plainParagraphEnds.end(), position);
}

namespace {
std::string Inches(int32_t twips) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", twips / 1440.0);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}
} // namespace

PageSetup PageOf(const DocumentMap &map, std::string *unreasonable) {
    PageSetup page;
    const MapSetup *setup = nullptr;
    for (const MapSetup &s : map.setups) {
        if (s.measuresWhole) {
            setup = &s;
            break;
        }
    }
    if (setup == nullptr) return page;
    PageSetup doc;
    doc.width = setup->width * kTwipsPerMeasure;
    doc.height = setup->height * kTwipsPerMeasure;
    doc.marginLeft = setup->marginLeft * kTwipsPerMeasure;
    doc.marginTop = setup->marginTop * kTwipsPerMeasure;
    doc.marginRight = setup->marginRight * kTwipsPerMeasure;
    doc.marginBottom = setup->marginBottom * kTwipsPerMeasure;
    doc.fromDocument = true;
    // A page from 1 to 100 inches each way, margins that are not negative
    // and leave a column and a text height.
    constexpr int32_t kMin = 1440, kMax = 144000;
    std::string why;
    if (doc.width < kMin || doc.width > kMax || doc.height < kMin || doc.height > kMax)
        why = "a page of " + Inches(doc.width) + " x " + Inches(doc.height) + " in";
    else if (doc.marginLeft < 0 || doc.marginRight < 0 || doc.marginTop < 0 || doc.marginBottom < 0 ||
             doc.ColumnWidth() <= 0 || doc.height - doc.marginTop - doc.marginBottom <= 0)
        why = "margins of " + Inches(doc.marginLeft) + ", " + Inches(doc.marginTop) + ", " +
              Inches(doc.marginRight) + " and " + Inches(doc.marginBottom) + " in (left, top, right, bottom) on a page of " +
              Inches(doc.width) + " x " + Inches(doc.height) + " in";
    if (why.empty()) return doc;
    if (unreasonable)
        *unreasonable = "the page setup is out of reason (" + why + "); Letter with 1 in margins is used instead";
    return page;
}

void SplitHeaderFooter(std::string_view raw, std::string_view fileName, HeaderFooter *out) {
    out->raw.assign(raw);
    out->left.clear();
    out->centre.clear();
    out->right.clear();
    // Text before any part code is the centre part's.
    std::vector<HeaderFooterPiece> *part = &out->centre;
    bool bold = false, italic = false;
    std::string text;
    auto flush = [&] {
        if (text.empty()) return;
        if (!part->empty() && part->back().kind == HeaderFooterPiece::Kind::Text && part->back().bold == bold &&
            part->back().italic == italic)
            part->back().text += text;
        else
            part->push_back({HeaderFooterPiece::Kind::Text, text, bold, italic});
        text.clear();
    };
    auto piece = [&](HeaderFooterPiece::Kind kind, std::string_view value) {
        flush();
        part->push_back({kind, std::string(value), bold, italic});
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t byte = static_cast<uint8_t>(raw[i]);
        if (byte != kCodeMark) {
            if (char32_t c = ToUnicode(byte, Encoding::MacRoman)) AppendUtf8(text, c);
            continue;
        }
        if (i + 1 == raw.size()) break; // a '&' that ends the text has no code
        switch (CodeOf(static_cast<uint8_t>(raw[++i])).meaning) {
        case CodeMeaning::Ampersand: text += '&'; break;
        case CodeMeaning::Bold: flush(); bold = true; break;
        case CodeMeaning::Italic: flush(); italic = true; break;
        case CodeMeaning::PartLeft: flush(); part = &out->left; break;
        case CodeMeaning::PartCentre: flush(); part = &out->centre; break;
        case CodeMeaning::PartRight: flush(); part = &out->right; break;
        case CodeMeaning::PageNumber: piece(HeaderFooterPiece::Kind::PageNumber, ""); break;
        case CodeMeaning::Date: piece(HeaderFooterPiece::Kind::Date, ""); break;
        case CodeMeaning::Time: piece(HeaderFooterPiece::Kind::Time, ""); break;
        case CodeMeaning::FileName: piece(HeaderFooterPiece::Kind::FileName, fileName); break;
        case CodeMeaning::Nothing: break; // dropped with its letter
        }
    }
    flush();
}

} // namespace mwhost
