// BinHex decoding as hostile and damaged inputs meet it: forks stating
// more than the bound, run-length bombs, first blocks that are no
// document, streams cut anywhere, and every way of wrapping the digits
// decoding to the very bytes (and events) of the plain document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "containers.h"
#include "docbuilder.h"
#include "harness.h"
#include "mwmac_host/container.h"

using namespace mwdoc;

namespace {

constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr char kTag[] = "(This file must be converted with BinHex 4.0)";

// Counts the bytes Unwrap reads from the encoded file.
class CountingSource final : public mwhost::ByteSource {
public:
    explicit CountingSource(std::string bytes) : bytes_(std::move(bytes)), inner_(bytes_.data(), bytes_.size()) {}
    uint64_t Size() const override { return inner_.Size(); }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        const int64_t got = inner_.ReadAt(offset, buffer, count);
        if (got > 0) read += static_cast<uint64_t>(got);
        return got;
    }
    uint64_t read = 0;

private:
    std::string bytes_;
    mwhost::MemorySource inner_;
};

// The header of a fork pair as it stands before run-length coding: name,
// version, type and creator, flags, the two stated lengths and its CRC.
std::string Header(uint32_t dataLength, uint32_t rsrcLength) {
    std::string h = std::string(1, '\6') + "Letter" + '\0' + "AWWPAWRK" + std::string(2, '\0') + std::string(8, '\0');
    mwfix::PutBe(h, h.size() - 8, dataLength, 4);
    mwfix::PutBe(h, h.size() - 4, rsrcLength, 4);
    std::string crc(2, '\0');
    mwfix::PutBe(crc, 0, mwfix::Crc16(h), 2);
    return h + crc;
}

// Bytes as the run-length stage writes them when it codes no run: the
// marker byte 0x90 stands as 0x90 0x00.
std::string Escaped(const std::string &plain) {
    std::string out;
    for (char c : plain) {
        out += c;
        if (static_cast<unsigned char>(c) == 0x90) out += '\0';
    }
    return out;
}

// The six-bit digits of coded bytes, unbroken.
std::string Digits(const std::string &coded) {
    std::string digits;
    uint32_t acc = 0;
    int bits = 0;
    for (const char byte : coded) {
        acc = (acc << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            digits += kAlphabet[(acc >> bits) & 0x3F];
        }
    }
    if (bits > 0) digits += kAlphabet[(acc << (6 - bits)) & 0x3F];
    return digits;
}

// The digits of a BinHex text (between the colons after the tag line),
// line ends and blanks left out.
std::string DigitsOf(const std::string &text) {
    const size_t open = text.find(':', text.find(kTag));
    const size_t close = text.find(':', open + 1);
    std::string digits;
    for (size_t i = open + 1; i < close; ++i)
        if (text[i] != '\r' && text[i] != '\n' && text[i] != ' ' && text[i] != '\t') digits += text[i];
    return digits;
}

// A BinHex text of digits, a line break (or any separator) after every
// `line` digits (0: one line).
std::string Text(const std::string &digits, size_t line = 64, const std::string &separator = "\n") {
    std::string text = std::string(kTag) + "\n:";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (line > 0 && i > 0 && i % line == 0) text += separator;
        text += digits[i];
    }
    return text + ":\n";
}

Bytes BytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

Bytes ReadAll(mwhost::ByteSource &s) {
    Bytes out(static_cast<size_t>(s.Size()));
    EXPECT_TRUE(s.ReadExact(0, out.data(), out.size()));
    return out;
}

struct Result {
    bool ok = false;
    mwhost::Unwrapped unwrapped;
    std::string error;
    uint64_t read = 0;     // encoded bytes Unwrap read
    uint64_t fileSize = 0; // of the encoded file
};

Result Decode(const std::string &text, const mwhost::UnwrapLimits &limits = {}) {
    auto source = std::make_shared<CountingSource>(text);
    Result r;
    r.fileSize = source->Size();
    r.ok = mwhost::Unwrap(source, &r.unwrapped, &r.error, limits);
    r.read = source->read;
    return r;
}

// What Unwrap reads before the fork at most: the first 128 bytes for the
// other containers, 4 KB to find the tag, and one 64 KB block of text.
constexpr uint64_t kLookAhead = 128 + 4096 + 65536;

// ------------------------------------------------------------ the bound

// A fork stating more than the bound is refused from the header alone:
// nothing after the block holding the header is read, however long the
// stream that follows.
TEST(BinHexBound, AForkStatingMoreThanTheBoundIsRefusedBeforeDecoding) {
    std::string body;
    uint32_t seed = 7;
    for (int i = 0; i < 3000000; ++i) {
        seed = seed * 1103515245u + 12345u;
        body += static_cast<char>(seed >> 24);
    }
    const std::string tail = Escaped(body);
    const struct {
        const char *what;
        uint32_t data, rsrc;
        uint64_t bound;
        std::string error;
    } cases[] = {
        {"the largest data fork", 0xFFFFFFFFu, 0, 1u << 20,
         "BinHex: the data fork of 4294967295 bytes is larger than the test bound of 1048576 bytes"},
        {"a data fork one byte over", (1u << 20) + 1, 0, 1u << 20,
         "BinHex: the data fork of 1048577 bytes is larger than the test bound of 1048576 bytes"},
        {"a resource fork over", 1000, 0x7FFFFFFFu, 1u << 20,
         "BinHex: the resource fork of 2147483647 bytes is larger than the test bound of 1048576 bytes"},
        {"a bound of zero", 1, 0, 0, "BinHex: the data fork of 1 bytes is larger than the test bound of 0 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mwhost::UnwrapLimits limits;
        limits.maxDecoded = c.bound;
        limits.boundName = "the test bound";
        bool asked = false;
        limits.firstBlock = [&](const mwhost::Unwrapped &, std::span<const uint8_t>, uint64_t) {
            asked = true;
            return std::string();
        };
        const Result r = Decode(Text(Digits(Escaped(Header(c.data, c.rsrc)) + tail)), limits);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.unwrapped.overBound);
        EXPECT_FALSE(asked) << "no block of the fork is decoded";
        EXPECT_LE(r.read, kLookAhead);
        EXPECT_GT(r.fileSize, 40 * kLookAhead);
    }
    // A fork within the bound is no refusal (it fails on its CRC instead).
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = 1u << 20;
    const Result r = Decode(Text(Digits(Escaped(Header(1000, 0)) + tail)), limits);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.unwrapped.overBound);
    EXPECT_EQ(r.error, "BinHex: the data fork CRC does not match");
}

// ------------------------------------------------------------ bombs

// Runs of 255 that would expand to far more than the fork states: the
// expansion stops at the stated length (what a run has left over is read
// as the CRCs), so the work and the text read follow the stated length,
// never the runs'.
TEST(BinHexBound, ARunLengthBombExpandsNoFurtherThanTheStatedFork) {
    constexpr uint32_t kStated = 5u << 20;
    constexpr size_t kRuns = 800000; // 204 MB if every run were expanded
    // The text that codes the stated fork and its CRCs (four digits a run,
    // a line end every 64 digits) and the header.
    const uint64_t needed = ((uint64_t(kStated) + 4) / 255 + 2) * 4 * 65 / 64 + 128;
    const struct {
        const char *what;
        char fill;
        bool ok;
        std::string error;
    } cases[] = {
        // Zero bytes have the CRC 0, so the runs left over are the CRCs.
        {"zero bytes", '\0', true, ""},
        {"other bytes", 'A', false, "BinHex: the data fork CRC does not match"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string coded = Escaped(Header(kStated, 0));
        for (size_t i = 0; i < kRuns; ++i) coded += std::string{c.fill, '\x90', '\xFF'};
        const Result r = Decode(Text(Digits(coded)));
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(r.error, c.error);
        EXPECT_LE(r.read, needed + kLookAhead);
        EXPECT_GT(r.fileSize, 4 * (needed + kLookAhead));
        if (r.ok) {
            ASSERT_EQ(r.unwrapped.source->Size(), kStated);
            EXPECT_EQ(ReadAll(*r.unwrapped.source), Bytes(kStated, 0));
        }
    }
}

// A first block that the caller turns down ends the decoding there: the
// rest of a fork stating 200 MB is neither expanded nor read.
TEST(BinHexBound, AFirstBlockTurnedDownEndsTheDecoding) {
    constexpr uint32_t kStated = 200u << 20;
    std::string zeros = Escaped(Header(kStated, 0));
    for (uint32_t left = kStated; left > 0; left -= std::min(left, 255u))
        zeros += std::string{'\0', '\x90', static_cast<char>(std::min(left, 255u))};
    zeros += std::string(4, '\0'); // the CRCs
    DocBuilder doc;
    for (int i = 0; i < 4000; ++i) doc.Text("A paragraph long enough to fill the first block " + std::to_string(i));
    const std::string document(doc.bytes().begin(), doc.bytes().end());
    ASSERT_GT(document.size(), 2 * mwhost::kFirstBlock);
    mwfix::MacFile file;
    file.data = document;
    const struct {
        const char *what;
        std::string text;
        bool declined;
        uint64_t size;     // the fork's stated length
        uint64_t maxRead;  // of the encoded text
    } cases[] = {
        {"zero bytes", Text(Digits(zeros)), true, kStated, mwhost::kFirstBlock / 255 * 4 + 64 + kLookAhead},
        {"a document", mwfix::BinHexOf(file), false, document.size(), UINT64_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        mwhost::UnwrapLimits limits;
        limits.maxDecoded = uint64_t(1) << 30;
        int asked = 0;
        limits.firstBlock = [&](const mwhost::Unwrapped &header, std::span<const uint8_t> first, uint64_t size) {
            ++asked;
            EXPECT_EQ(header.fileType, "AWWP");
            EXPECT_EQ(first.size(), mwhost::kFirstBlock);
            EXPECT_EQ(size, c.size);
            for (uint8_t b : first)
                if (b != 0) return std::string();
            return std::string("all zero bytes");
        };
        const Result r = Decode(c.text, limits);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r.unwrapped.declined, c.declined ? "all zero bytes" : "");
        EXPECT_LE(r.read, c.maxRead);
        if (c.declined) {
            EXPECT_GT(r.fileSize, 20 * c.maxRead);
            EXPECT_EQ(r.unwrapped.source->Size(), mwhost::kFirstBlock);
        } else {
            EXPECT_LE(r.read, r.fileSize + 128 + 4096);
            EXPECT_EQ(ReadAll(*r.unwrapped.source), doc.bytes());
        }
    }
}

// ------------------------------------------------------------ cut streams

// A stream cut anywhere before its last digit fails, naming the part it
// was cut in; it never gives a fork of other bytes.
TEST(BinHexCut, AStreamCutAnywhereFailsNamingWhere) {
    DocBuilder doc;
    doc.Paragraph(ParaBody{}).Text("Cut short somewhere");
    const std::string data(doc.bytes().begin(), doc.bytes().end());
    const std::string rsrc(300, 'r');
    const std::string header = Header(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(rsrc.size()));
    std::string crc(2, '\0'), plain = header;
    mwfix::PutBe(crc, 0, mwfix::Crc16(data), 2);
    plain += data + crc + rsrc;
    mwfix::PutBe(crc, 0, mwfix::Crc16(rsrc), 2);
    plain += crc;
    // Coded without runs or escapes, byte j of the plain bytes is byte j
    // of the coded ones.
    ASSERT_EQ(Escaped(plain), plain) << "pick bytes without the marker";
    const std::string digits = Digits(plain);

    const size_t dataAt = header.size(), rsrcAt = dataAt + data.size() + 2, end = plain.size();
    const std::string cutShort = "BinHex: the data ends before the closing ':' ";
    const struct {
        const char *what;
        size_t bytes; // whole bytes left before the cut
        std::string error;
    } cases[] = {
        {"nothing", 0, cutShort + "(no header)"},
        {"in the name", 4, cutShort + "(the header is cut short)"},
        {"in the header's CRC", dataAt - 1, cutShort + "(the header is cut short)"},
        {"in the data fork", dataAt + data.size() / 2, cutShort + "(the data fork is cut short)"},
        {"in the data fork's CRC", rsrcAt - 1, cutShort + "(the data fork CRC is missing)"},
        {"in the resource fork", rsrcAt + 150, cutShort + "(the resource fork is cut short)"},
        {"in the resource fork's CRC", end - 1, cutShort + "(the resource fork CRC is missing)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The fewest digits that hold c.bytes whole bytes: no bit of the
        // next byte.
        const std::string text = std::string(kTag) + "\n:" + digits.substr(0, (c.bytes * 8 + 5) / 6);
        const Result r = Decode(text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // Every cut, with and without line ends: a plain file before the
    // opening ':', then a failure, and once every digit is there the very
    // data fork.
    for (const size_t line : {size_t(0), size_t(64)}) {
        const std::string whole = Text(digits, line);
        const size_t lastDigit = whole.rfind(':') - 1;
        const size_t open = whole.find(':');
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const Result r = Decode(whole.substr(0, cut));
            if (cut <= open) {
                // No opening ':': a plain file (of text), not BinHex.
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.unwrapped.container, mwhost::Container::Plain);
            } else if (cut <= lastDigit) {
                EXPECT_FALSE(r.ok) << "cut at " << cut << " of " << whole.size();
            } else {
                ASSERT_TRUE(r.ok) << "cut at " << cut << ": " << r.error;
                EXPECT_EQ(ReadAll(*r.unwrapped.source), BytesOf(data));
            }
        }
    }
}

// A character outside the alphabet is a fault only once every byte before
// it is taken: what stands before it decides first, however many bytes each
// read of the file hands out.
TEST(BinHexCut, AStrayCharacterCountsWhereItStandsWhateverTheReadSizes) {
    const std::string data(3000, 'd');
    std::string header = Header(static_cast<uint32_t>(data.size()), 0);
    std::string badHeader = header;
    badHeader.back() = static_cast<char>(badHeader.back() ^ 1);
    // Digits of bytes that end on a whole digit (a multiple of three bytes).
    auto digitsOf = [](std::string bytes) {
        while (bytes.size() % 3 != 0) bytes += 'p';
        return Digits(bytes);
    };
    const std::string stray = "\xFF";
    const struct {
        const char *what;
        std::string text;
        std::string error;
    } cases[] = {
        {"after a header whose CRC fails", Text(digitsOf(badHeader) + stray + digitsOf(data), 0),
         "BinHex: the header CRC does not match"},
        {"inside the data fork", Text(digitsOf(header + data.substr(0, 1500)) + stray + digitsOf(data), 0),
         "BinHex: a character outside the BinHex alphabet (the data fork is cut short)"},
        {"on a line of its own", Text(digitsOf(header + data.substr(0, 1500)) + "\n" + stray + "\n", 0),
         "BinHex: a character outside the BinHex alphabet (the data fork is cut short)"},
    };
    class Pieces final : public mwhost::ByteSource {
    public:
        Pieces(const std::string &bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
        uint64_t Size() const override { return bytes_.size(); }
        int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
            if (offset >= bytes_.size()) return 0;
            const size_t n = std::min({count, piece_, bytes_.size() - static_cast<size_t>(offset)});
            std::memcpy(buffer, bytes_.data() + offset, n);
            return static_cast<int64_t>(n);
        }

    private:
        const std::string &bytes_;
        size_t piece_;
    };
    for (const auto &c : cases) {
        for (const size_t piece : {size_t(1), size_t(3), size_t(61), size_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(piece));
            mwhost::Unwrapped result;
            std::string error;
            EXPECT_FALSE(mwhost::Unwrap(std::make_shared<Pieces>(c.text, piece), &result, &error));
            EXPECT_EQ(error, c.error);
        }
    }
}

// ------------------------------------------------------------ the same document

// However the digits are wrapped and the bytes coded, the decoded fork is
// the plain document's bytes and the filter reads the same events from
// it: documents of a few bytes to several of the decoder's blocks, with
// the marker byte, runs of every length and a resource fork.
TEST(BinHexSame, DecodedForksReadAsThePlainDocument) {
    DocBuilder small;
    small.Paragraph(ParaBody{}).Text("A short letter");
    DocBuilder marked;
    marked.Paragraph(ParaBody{}).Text(std::string("Runs \x90\x90\x90 and ") + std::string(300, 'z') + " end");
    for (int n = 1; n <= 260; n += 37) marked.Text(std::string(static_cast<size_t>(n), '\x90') + std::string(static_cast<size_t>(n), ' '));
    DocBuilder large;
    for (int i = 0; i < 12000; ++i)
        large.Text("Paragraph " + std::to_string(i) + (i % 7 == 0 ? std::string(40, ' ') : " of a long letter"));
    ASSERT_GT(large.bytes().size(), 4 * 65536u);
    const struct {
        const char *what;
        const DocBuilder &doc;
    } documents[] = {{"a short letter", small}, {"markers and runs", marked}, {"several blocks", large}};
    const struct {
        const char *what;
        bool runLength;
        size_t line;
        std::string separator;
    } codings[] = {
        {"runs, 64 a line, CR LF", true, 0, ""}, // as the encoder writes it
        {"no runs, 64 a line, CR LF", false, 0, ""},
        {"one line", true, 1u << 30, ""},
        {"a digit a line", true, 1, "\n"},
        {"7 a line, CR", true, 7, "\r"},
        {"63 a line, blanks and tabs", false, 63, " \t\r\n"},
        {"4 a line, LF LF", true, 4, "\n\n"},
    };
    for (const auto &d : documents) {
        const std::vector<std::string> expected = hosttest::Events(d.doc);
        for (const std::string &rsrc : {std::string(), std::string(5000, '\0') + "resource"}) {
            for (const auto &c : codings) {
                SCOPED_TRACE(std::string(d.what) + ", " + c.what + (rsrc.empty() ? "" : ", a resource fork"));
                mwfix::MacFile file;
                file.data.assign(d.doc.bytes().begin(), d.doc.bytes().end());
                file.rsrc = rsrc;
                std::string text = mwfix::BinHexOf(file, c.runLength);
                if (c.line > 0) text = Text(DigitsOf(text), c.line, c.separator);
                const Result r = Decode(text);
                ASSERT_TRUE(r.ok) << r.error;
                EXPECT_EQ(r.unwrapped.container, mwhost::Container::BinHex);
                // Each byte of the text read once, after the looks for
                // the other containers and the tag.
                EXPECT_LE(r.read, r.fileSize + 128 + 4096);
                const Bytes bytes = ReadAll(*r.unwrapped.source);
                ASSERT_EQ(bytes, d.doc.bytes());
                EXPECT_EQ(hosttest::Events(bytes), expected);
            }
        }
    }
}

} // namespace
