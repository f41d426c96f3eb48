/*
 * Generates pseudo-random benchmark documents and counts what a finished one holds.
 * GenerateDocument builds about a megabyte at a time in a fresh DocBuilder and hands each piece to
 * a sink; the in-memory and file versions differ only in the sink they pass. One Random is
 * threaded through the text and paragraph makers, so adding, dropping or reordering a draw changes
 * everything generated after it. CountDocument goes the other way and walks the records of
 * finished bytes.
 */
#include "bench_doc.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "docbuilder.h"
#include "records.h"
#include "text.h"

namespace mwbench {

namespace {

// xorshift32: small, fast and the same everywhere.
class Random {
public:
    // A zero state would stay zero through every shift and xor, so seed 0 is swapped for a fixed
    // nonzero constant.
    explicit Random(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A number from low to high, both included.
    uint32_t Between(uint32_t low, uint32_t high) { return low + Next() % (high - low + 1); }

private:
    uint32_t state_;
};

// The escapes are single Mac Roman bytes for accented letters and curly quotes. A hex escape
// swallows any hex digits after it, so a word where a to f follows one needs a split literal.
constexpr const char *kWords[] = {
    "the", "of", "and", "a", "to", "in", "is", "you", "that", "it", "he", "was", "for", "on",
    "are", "as", "with", "his", "they", "at", "be", "this", "have", "from", "or", "one", "had",
    "by", "word", "but", "not", "what", "all", "were", "we", "when", "your", "can", "said",
    "there", "use", "an", "each", "which", "she", "do", "how", "their", "if", "will", "up",
    "other", "about", "out", "many", "then", "them", "these", "so", "some", "her", "would",
    "make", "like", "him", "into", "time", "has", "look", "two", "more", "write", "go", "see",
    "number", "no", "way", "could", "people", "my", "than", "first", "water", "been", "call",
    "who", "oil", "its", "now", "find", "long", "down", "day", "did", "get", "come", "made",
    "may", "part", "Macintosh", "document", "caf\x8E", "r\x8Esum\x8E", "na\x95ve", "\xD2quoted\xD3",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);
constexpr const char *kPunctuation[] = {",", ".", ";", ":", "!", "?", " -"};

// Fonts of the fixed font table, and the sizes a writer would pick.
constexpr uint16_t kFonts[] = {0, 1, 2, 3, 4, 20, 21, 22};
// Repeating 12 makes it three picks in eight. This table and kFonts must keep eight entries, as
// MakeTextBody indexes them with % 8.
constexpr uint8_t kSizes[] = {9, 10, 12, 12, 12, 14, 18, 24};

// A text body of `chars` character bytes (tabs included) carrying `runs`
// character-format runs, the first at the start.
mwdoc::TextBody MakeTextBody(Random &random, uint32_t chars, uint32_t runs) {
    std::string text;
    while (text.size() < chars) {
        if (!text.empty())
            text += (random.Next() % 11 == 0) ? kPunctuation[random.Next() % 7] : "";
        if (!text.empty())
            text += (random.Next() % 29 == 0) ? "\t" : " ";
        text += kWords[random.Next() % kWordCount];
    }
    // The loop stops at or past chars, so this only ever cuts, perhaps in the middle of a word.
    text.resize(chars);
    mwdoc::TextBody body;
    // Runs split the text into `runs` pieces of random length; without runs
    // the text is one piece.
    size_t at = 0;
    for (uint32_t run = 0; run < std::max<uint32_t>(runs, 1); ++run) {
        const size_t left = chars - at;
        // The last piece takes all that is left, so the pieces always add up to chars. With 100
        // characters and 3 runs, draws of 40 (from 0 to 50) and 10 (from 0 to 30) leave 50 for the
        // last. A draw of 0 puts two runs side by side with no character between them.
        const size_t piece = run + 1 >= runs ? left : random.Between(0, static_cast<uint32_t>(left / 2));
        // Without runs these draws are skipped, so the same seed gives different text from the
        // second record on.
        if (runs) {
            uint8_t style = 0;
            // About one run in four gets a style, and then exactly one of bits 0 to 6.
            if (random.Next() % 4 == 0)
                style = static_cast<uint8_t>(1u << random.Between(0, 6));
            body.Run(kFonts[random.Next() % 8], kSizes[random.Next() % 8], style);
        }
        for (size_t i = at; i < at + piece; ++i) {
            if (text[i] == '\t')
                body.Tab();
            else
                body.Byte(static_cast<uint8_t>(text[i]));
        }
        at += piece;
    }
    return body;
}

mwdoc::ParaBody MakeParaBody(Random &random) {
    static constexpr char kAlign[] = {'L', 'L', 'L', 'F', 'C', 'R'};
    mwdoc::ParaBody para;
    para.alignment = kAlign[random.Next() % 6];
    para.spacingCode = static_cast<uint8_t>(random.Between(1, 3));
    para.rightPosition = 540;
    para.leftIndent = static_cast<int16_t>(random.Between(0, 4) * 18);
    para.firstIndent = static_cast<int16_t>(random.Between(0, 2) * 18);
    uint16_t position = 0;
    for (int i = 0; i < 4; ++i) {
        // Adding up gaps of 36 to 108 keeps the stops in rising order; the fourth lands at 432 at
        // most, inside the right position of 540.
        position = static_cast<uint16_t>(position + random.Between(36, 108));
        para.tabs.push_back({static_cast<mwdoc::TabKind>(random.Next() % 4), position});
    }
    return para;
}

constexpr uint64_t kChunkBytes = 1u << 20;

} // namespace

uint64_t GenerateDocument(uint64_t targetBytes, uint32_t seed, const ByteSink &sink,
                          DocShape shape) {
    Random random(seed);
    uint64_t written = 0;
    bool first = true;
    // The first pass runs even for a target of 0, so there is always a setup record and at least
    // one paragraph.
    while (first || written < targetBytes) {
        mwdoc::DocBuilder chunk;
        if (first) {
            mwdoc::SetupBody setup;
            setup.header = "&LQuarterly report&RPage &P";
            setup.footer = "&CPrinted &D at &T";
            chunk.Setup(setup);
        }
        // Whole paragraphs until the chunk (or the document) is full.
        const uint64_t chunkTarget = std::min<uint64_t>(kChunkBytes, targetBytes - std::min(targetBytes, written) + 32);
        do {
            if (shape.paragraphs)
                chunk.Paragraph(MakeParaBody(random));
            const uint32_t records = random.Between(1, 3);
            for (uint32_t r = 0; r < records; ++r) {
                const uint32_t chars = random.Between(20, 160);
                const uint32_t runs = random.Between(1, 8);
                // Only the last record of the group gets true, which ends the paragraph.
                chunk.Text(MakeTextBody(random, chars, shape.runs ? runs : 0), r + 1 == records);
            }
        } while (chunk.size() < chunkTarget);
        // Every chunk but the first leaves out the document header the
        // builder starts with.
        const size_t skip = first ? 0 : mwformat::kDocumentHeaderSize;
        // The bytes belong to this pass's builder, so a sink must copy or write them before it
        // returns.
        sink(chunk.bytes().data() + skip, chunk.size() - skip);
        written += chunk.size() - skip;
        first = false;
    }
    return written;
}

std::string GenerateDocumentBytes(uint64_t targetBytes, uint32_t seed, DocShape shape) {
    std::string out;
    // The extra chunk leaves room for the final paragraph running past the target.
    out.reserve(targetBytes + kChunkBytes);
    GenerateDocument(targetBytes, seed, [&](const uint8_t *data, size_t size) {
        out.append(reinterpret_cast<const char *>(data), size);
    }, shape);
    return out;
}

uint64_t WriteDocumentFile(const std::string &path, uint64_t targetBytes, uint32_t seed) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return 0;
    bool ok = true;
    const uint64_t size = GenerateDocument(targetBytes, seed, [&](const uint8_t *data, size_t n) {
        // After a failed write the remaining pieces are still generated but no longer written.
        ok = ok && std::fwrite(data, 1, n, file.get()) == n;
    });
    // Flushing here brings out errors in buffered data while they can still change the result; the
    // deleter's fclose result is dropped.
    if (std::fflush(file.get()) != 0)
        ok = false;
    return ok ? size : 0;
}

DocStats CountDocument(const uint8_t *data, size_t size) {
    DocStats stats;
    stats.bytes = size;
    using namespace mwformat;
    ForEachRecord(data, size, FirstRecordOffset(false), [&](const RecordHeader &header, uint64_t at) {
        if (header.kind == RecordKind::Paragraph) ++stats.paragraphRecords;
        if (header.kind != RecordKind::Text) return;
        ++stats.textRecords;
        const uint64_t body = at + kRecordHeaderSize;
        // Limits the body to the bytes present: a record stating 100 with 40 left gives 40, and
        // one whose body starts at or past the end gives 0.
        const uint32_t have = body >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(header.length, size - body));
        // The generated documents are 2.0 ones.
        ForEachTextUnit(have ? data + body : data, have, header.length, false, [&](TextUnitShape shape, uint32_t) {
            if (shape.unit == TextUnit::Char) ++stats.characters;
            else if (shape.unit == TextUnit::Run) ++stats.runs;
        });
    });
    return stats;
}

} // namespace mwbench
