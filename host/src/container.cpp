#include "mwmac_host/container.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "mwmac_host/charmap.h"

#if defined(__linux__)
#  include <sys/xattr.h>
#endif

namespace mwhost {

const char *ContainerName(Container container) {
    switch (container) {
    case Container::Plain: return "plain";
    case Container::MacBinary: return "MacBinary";
    case Container::BinHex: return "BinHex";
    case Container::AppleSingle: return "AppleSingle";
    case Container::AppleDouble: return "AppleDouble";
    }
    return "plain";
}

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

// The CRC register after 16 zero bits more, and the tables for four bytes
// a step: the register after k more zero bytes is linear in its value, so
// four bytes b0..b3 fold in as
//   crc' = k5[(crc >> 8) ^ b0] ^ k4[(crc & 0xFF) ^ b1] ^ k3[b2] ^ k2[b3]
// where kN[v] is the register v (a byte in its low half) after N zero
// bytes: k2 = kCrcTable, and each next table one zero byte further.
constexpr uint16_t ZeroByte(uint16_t crc) {
    return static_cast<uint16_t>((crc << 8) ^ kCrcTable[crc >> 8]);
}
struct CrcSlices {
    std::array<uint16_t, 256> k3{}, k4{}, k5{};
    constexpr CrcSlices() {
        for (unsigned v = 0; v < 256; ++v) {
            k3[v] = ZeroByte(kCrcTable[v]);
            k4[v] = ZeroByte(k3[v]);
            k5[v] = ZeroByte(k4[v]);
        }
    }
};
constexpr CrcSlices kCrcSlices;

} // namespace

uint16_t Crc16(const uint8_t *data, size_t size, uint16_t crc) {
    size_t i = 0;
    for (; i + 4 <= size; i += 4)
        crc = static_cast<uint16_t>(kCrcSlices.k5[(crc >> 8) ^ data[i]] ^ kCrcSlices.k4[(crc & 0xFF) ^ data[i + 1]] ^
                                    kCrcSlices.k3[data[i + 2]] ^ kCrcTable[data[i + 3]]);
    for (; i < size; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

namespace {

uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A four-letter code: printable ASCII kept, anything else '?'.
std::string FourLetters(const uint8_t *p) {
    std::string s;
    for (size_t i = 0; i < 4; ++i) s.push_back((p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?');
    return s;
}

// A Macintosh file name (Mac Roman) as UTF-8.
std::string MacName(const uint8_t *p, size_t n) {
    return MacRomanToUtf8(std::string_view(reinterpret_cast<const char *>(p), n));
}

std::string OverBound(const char *what, uint64_t size, const UnwrapLimits &limits) {
    return std::string(what) + " of " + std::to_string(size) + " bytes is larger than " + limits.boundName +
           " of " + std::to_string(limits.maxDecoded) + " bytes";
}

// Reads up to count bytes from offset 0, however few the source hands out
// at a time; -1 on a read error.
int64_t ReadHead(ByteSource &src, uint8_t *buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        int64_t got = src.ReadAt(done, buffer + done, count - done);
        if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

// ------------------------------------------------------------ MacBinary

// The 128-byte header; the name field is 64 bytes, its length byte first,
// so a name holds 1 to 63 bytes.
constexpr size_t kMacBinaryHeader = 128;
constexpr size_t kMacBinaryNameLength = 1;
constexpr size_t kMacBinaryName = 2;
constexpr size_t kMacBinaryMaxName = 63;
constexpr size_t kMacBinaryType = 65;
constexpr size_t kMacBinaryDataLength = 83;
constexpr size_t kMacBinaryRsrcLength = 87;
constexpr size_t kMacBinaryCrcCovers = 124;
constexpr size_t kMacBinaryCrc = 124;
static_assert(kMacBinaryName + kMacBinaryMaxName <= kMacBinaryType);
static_assert(kMacBinaryCrc + 2 <= kMacBinaryHeader);

// A header is MacBinary when its fixed fields hold and, for MacBinary II
// and III, its CRC matches. *cutShort is set when such a header's forks run
// past the end of the file (a download cut off, say): the CRC makes the
// header certain, so the file is still read, as a damaged one. MacBinary I
// has no CRC, so there the forks must fit for the header to count.
bool LooksLikeMacBinary(const std::array<uint8_t, kMacBinaryHeader> &h, uint64_t fileSize, bool *cutShort) {
    *cutShort = false;
    const uint8_t nameLength = h[kMacBinaryNameLength];
    if (h[0] != 0 || h[74] != 0 || nameLength < 1 || nameLength > kMacBinaryMaxName) return false;
    uint32_t data = Be32(&h[kMacBinaryDataLength]), rsrc = Be32(&h[kMacBinaryRsrcLength]);
    if (data > 0x7FFFFFFFu || rsrc > 0x7FFFFFFFu) return false;
    // The resource fork follows the data fork padded to 128 bytes; the
    // last fork's padding may be missing.
    uint64_t dataPadded = (uint64_t(data) + 127) / 128 * 128;
    bool fits = kMacBinaryHeader + uint64_t(data) <= fileSize &&
                (rsrc == 0 || kMacBinaryHeader + dataPadded + rsrc <= fileSize);
    // MacBinary II and III carry a CRC of the first 124 bytes.
    if (Crc16(h.data(), kMacBinaryCrcCovers) == Be16(&h[kMacBinaryCrc])) {
        *cutShort = kMacBinaryHeader + uint64_t(data) > fileSize;
        return true;
    }
    if (!fits) return false;
    // MacBinary I has none; its unused bytes are zero.
    if (h[82] != 0) return false;
    for (size_t i = 99; i < 126; ++i)
        if (h[i] != 0) return false;
    return true;
}

// ------------------------------------------------------------ BinHex

constexpr std::string_view kBinHexAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(kBinHexAlphabet.size() == 64);
// How far into a file the tag line may stand (after a text preamble such
// as mail headers).
constexpr size_t kBinHexSearch = 4096;

// The header: name length (1 to 63), the name, a version byte, type,
// creator, Finder flags, the two fork lengths and the header's CRC.
constexpr size_t kBinHexMaxName = 63;
constexpr size_t kBinHexAfterName = 1 + 4 + 4 + 2 + 4 + 4;
constexpr size_t kBinHexMaxHeader = 1 + kBinHexMaxName + kBinHexAfterName + 2;

// Character classes of the encoded text beyond the 64 digits.
constexpr uint8_t kSkip = 0xFD;    // line ends and blanks between digits
constexpr uint8_t kClose = 0xFE;   // the closing ':'
constexpr uint8_t kInvalid = 0xFF; // anything else
constexpr uint8_t kRunMarker = 0x90;

constexpr std::array<uint8_t, 256> MakeDigitTable() {
    std::array<uint8_t, 256> table{};
    for (auto &v : table) v = kInvalid;
    for (size_t i = 0; i < kBinHexAlphabet.size(); ++i) table[static_cast<uint8_t>(kBinHexAlphabet[i])] = uint8_t(i);
    table['\r'] = table['\n'] = table[' '] = table['\t'] = kSkip;
    table[':'] = kClose;
    return table;
}
constexpr std::array<uint8_t, 256> kDigits = MakeDigitTable();

// Reads the six-bit digits after the opening ':' and undoes the run length
// coding, in two stages a block at a time: the digits become bytes (four
// digits to three bytes while no line end, ':' or stray character stands
// among them), then the runs are undone, the bytes between two markers
// copied whole.
class BinHexReader {
public:
    BinHexReader(ByteSource &src, uint64_t pos) : src_(src), pos_(pos) {}

    // Decodes up to room bytes into out; fewer only at the closing ':' or
    // on a damaged stream (see error()).
    size_t Read(uint8_t *out, size_t room) {
        size_t got = 0;
        while (got < room) {
            if (repeat_ > 0) {
                const size_t n = std::min<size_t>(repeat_, room - got);
                std::memset(out + got, last_, n);
                got += n;
                repeat_ -= static_cast<unsigned>(n);
                continue;
            }
            if (codedPos_ == codedLen_ && !Decode()) break;
            if (marker_) {
                marker_ = false;
                const uint8_t b = coded_[codedPos_++];
                if (b == 0) { // the marker byte itself
                    last_ = kRunMarker;
                    haveLast_ = true;
                    out[got++] = last_;
                } else if (!haveLast_) {
                    Stop("a repeat code before any byte");
                    break;
                } else {
                    // b counts the byte already written, so b - 1 more follow.
                    repeat_ = b - 1u;
                }
                continue;
            }
            const uint8_t *from = coded_.data() + codedPos_;
            const size_t avail = std::min(codedLen_ - codedPos_, room - got);
            const auto *marker = static_cast<const uint8_t *>(std::memchr(from, kRunMarker, avail));
            const size_t n = marker != nullptr ? static_cast<size_t>(marker - from) : avail;
            if (n > 0) {
                std::memcpy(out + got, from, n);
                got += n;
                codedPos_ += n;
                last_ = from[n - 1];
                haveLast_ = true;
            }
            if (marker != nullptr) {
                ++codedPos_;
                marker_ = true;
            }
        }
        return got;
    }
    // Decodes exactly count bytes, or gives false.
    bool ReadExact(uint8_t *out, size_t count) { return Read(out, count) == count; }
    const std::string &error() const { return error_; }

private:
    bool Fail(const char *message) {
        if (error_.empty()) error_ = message;
        return false;
    }
    // A fault in the runs: nothing after it is decoded.
    void Stop(const char *message) {
        Fail(message);
        codedPos_ = codedLen_ = 0;
    }
    bool Refill() {
        if (ended_ || !error_.empty()) return false;
        int64_t got = src_.ReadAt(pos_, raw_.data(), raw_.size());
        if (got < 0) return Fail("the file cannot be read");
        if (got == 0) return Fail("the data ends before the closing ':'");
        pos_ += static_cast<uint64_t>(got);
        rawLen_ = static_cast<size_t>(got);
        rawPos_ = 0;
        return true;
    }
    // Turns digits into the next block of bytes (before runs are undone);
    // false when none are left: after the closing ':' or at a fault. The
    // bytes decoded before a fault still count.
    bool Decode() {
        codedPos_ = codedLen_ = 0;
        while (codedLen_ == 0) {
            if (ended_ || !error_.empty()) return false;
            // A stray character met ahead counts once every byte before it
            // is taken, so the verdict never depends on the reads' sizes.
            if (strayAhead_) return Fail("a character outside the BinHex alphabet");
            if (rawPos_ == rawLen_ && !Refill()) return false;
            const uint8_t *r = raw_.data();
            uint8_t *c = coded_.data();
            size_t i = rawPos_, k = 0;
            const size_t n = rawLen_;
            while (i < n && k + 3 <= coded_.size()) {
                // Four digits at a time, the bits left over (0, 2, 4 or 6)
                // below them.
                while (i + 4 <= n && k + 3 <= coded_.size()) {
                    const uint32_t d0 = kDigits[r[i]], d1 = kDigits[r[i + 1]], d2 = kDigits[r[i + 2]],
                                   d3 = kDigits[r[i + 3]];
                    if ((d0 | d1 | d2 | d3) >= 64) break;
                    acc_ = (acc_ << 24) | (d0 << 18) | (d1 << 12) | (d2 << 6) | d3;
                    c[k] = static_cast<uint8_t>(acc_ >> (bits_ + 16));
                    c[k + 1] = static_cast<uint8_t>(acc_ >> (bits_ + 8));
                    c[k + 2] = static_cast<uint8_t>(acc_ >> bits_);
                    k += 3;
                    i += 4;
                }
                if (i == n || k + 3 > coded_.size()) break;
                // One character: a digit next to something else, a line
                // end, the closing ':' or a fault.
                const uint8_t v = kDigits[r[i++]];
                if (v >= 64) {
                    if (v == kSkip) continue;
                    if (v == kClose) ended_ = true;
                    else strayAhead_ = true;
                    break;
                }
                acc_ = (acc_ << 6) | v;
                bits_ += 6;
                if (bits_ >= 8) {
                    bits_ -= 8;
                    c[k++] = static_cast<uint8_t>(acc_ >> bits_);
                }
            }
            rawPos_ = i;
            codedLen_ = k;
        }
        return true;
    }

    ByteSource &src_;
    uint64_t pos_;
    std::array<uint8_t, 65536> raw_;
    size_t rawLen_ = 0, rawPos_ = 0;
    std::array<uint8_t, 49152> coded_; // bytes with their runs still coded
    size_t codedLen_ = 0, codedPos_ = 0;
    uint64_t acc_ = 0; // only its low bits_ + 24 bits matter
    unsigned bits_ = 0;
    bool ended_ = false;
    bool strayAhead_ = false; // a stray character ends the digits decoded so far
    bool marker_ = false;
    uint8_t last_ = 0;
    bool haveLast_ = false;
    unsigned repeat_ = 0;
    std::string error_;
};

// A decoded data fork: memory of the length its header states, written
// once while it is decoded and only read after.
class DecodedFork final : public ByteSource {
public:
    explicit DecodedFork(uint64_t size)
        : bytes_(new (std::nothrow) uint8_t[static_cast<size_t>(size)]), size_(size) {}
    bool ok() const { return bytes_ != nullptr; }
    uint8_t *data() { return bytes_.get(); }
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        if (offset >= size_) return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
        std::memcpy(buffer, bytes_.get() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    std::unique_ptr<uint8_t[]> bytes_; // not zeroed first: every byte is decoded into it
    uint64_t size_;
};

bool IsPreambleText(uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; }

// Finds the BinHex tag and the ':' that opens the data after it; returns
// the offset after the ':'. The tag starts the file or a line, and only
// lines of text (mail headers, a note) may stand before it: a document's
// binary header never passes, whatever its records hold.
bool FindBinHex(ByteSource &src, uint64_t *dataStart) {
    std::array<uint8_t, kBinHexSearch> head;
    int64_t got = ReadHead(src, head.data(), head.size());
    if (got <= 0) return false;
    std::string_view text(reinterpret_cast<const char *>(head.data()), static_cast<size_t>(got));
    size_t at = 0;
    for (;;) {
        if (text.substr(at).starts_with(kBinHexTag)) break;
        size_t eol = text.find_first_of("\r\n", at);
        if (eol == std::string_view::npos) return false;
        for (size_t i = at; i < eol; ++i)
            if (!IsPreambleText(static_cast<uint8_t>(text[i]))) return false;
        at = eol + 1;
    }
    size_t eol = text.find_first_of("\r\n", at);
    if (eol == std::string_view::npos) return false;
    // The data starts with ':' at the start of a line after blank lines.
    size_t p = eol;
    while (p < text.size() && kDigits[static_cast<uint8_t>(text[p])] == kSkip) ++p;
    if (p >= text.size() || text[p] != ':') return false;
    *dataStart = p + 1;
    return true;
}

bool DecodeBinHex(ByteSource &src, uint64_t dataStart, const UnwrapLimits &limits, Unwrapped *out,
                  std::string *error) {
    auto reader = std::make_unique<BinHexReader>(src, dataStart); // its buffers are too big for a stack
    auto fail = [&](const std::string &what) {
        *error = "BinHex: " + (reader->error().empty() ? what : reader->error() + " (" + what + ")");
        return false;
    };
    std::array<uint8_t, kBinHexMaxHeader> header;
    if (!reader->ReadExact(&header[0], 1)) return fail("no header");
    const size_t nameLength = header[0];
    if (nameLength < 1 || nameLength > kBinHexMaxName) return fail("a file name length outside 1 to 63");
    const size_t headerSize = 1 + nameLength + kBinHexAfterName;
    static_assert(1 + kBinHexMaxName + kBinHexAfterName + 2 == kBinHexMaxHeader);
    if (!reader->ReadExact(&header[1], headerSize + 2 - 1)) return fail("the header is cut short");
    if (Crc16(header.data(), headerSize) != Be16(&header[headerSize])) return fail("the header CRC does not match");
    const uint8_t *p = &header[1 + nameLength + 1];
    out->fileName = MacName(&header[1], nameLength);
    out->fileType = FourLetters(p);
    out->creator = FourLetters(p + 4);
    const uint32_t dataLength = Be32(p + 10);
    const uint32_t rsrcLength = Be32(p + 14);
    if (dataLength > limits.maxDecoded) {
        out->overBound = true;
        *error = "BinHex: " + OverBound("the data fork", dataLength, limits);
        return false;
    }
    if (rsrcLength > limits.maxDecoded) {
        out->overBound = true;
        *error = "BinHex: " + OverBound("the resource fork", rsrcLength, limits);
        return false;
    }

    // The first block alone, so that a fork turned down by it costs no
    // more memory than that.
    const size_t firstLength = static_cast<size_t>(std::min<uint64_t>(dataLength, kFirstBlock));
    std::vector<uint8_t> first(firstLength);
    if (!reader->ReadExact(first.data(), firstLength)) return fail("the data fork is cut short");
    uint16_t crc = Crc16(first.data(), firstLength);
    if (limits.firstBlock) {
        std::string declined = limits.firstBlock(*out, first, dataLength);
        if (!declined.empty()) {
            out->container = Container::BinHex;
            out->declined = std::move(declined);
            out->source = std::make_shared<MemorySource>(std::move(first));
            return true;
        }
    }
    std::shared_ptr<ByteSource> fork;
    if (dataLength == firstLength) {
        fork = std::make_shared<MemorySource>(std::move(first));
    } else {
        // The rest straight after it, each piece's CRC taken while it is
        // fresh in the cache. The runs never write past the stated length:
        // what a run has left over is the next bytes of the stream.
        auto decoded = std::make_shared<DecodedFork>(dataLength);
        if (!decoded->ok()) {
            *error = "BinHex: not enough memory for the data fork of " + std::to_string(dataLength) + " bytes";
            return false;
        }
        uint8_t *to = decoded->data();
        std::memcpy(to, first.data(), firstLength);
        std::vector<uint8_t>().swap(first);
        for (uint64_t at = firstLength; at < dataLength;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(dataLength - at, kFirstBlock));
            if (!reader->ReadExact(to + at, want)) return fail("the data fork is cut short");
            crc = Crc16(to + at, want, crc);
            at += want;
        }
        fork = std::move(decoded);
    }
    uint8_t stored[2];
    if (!reader->ReadExact(stored, 2)) return fail("the data fork CRC is missing");
    if (crc != Be16(stored)) return fail("the data fork CRC does not match");
    // The resource fork is never read as a document: its bytes are decoded
    // for their CRC and dropped.
    std::array<uint8_t, 16384> chunk;
    crc = 0;
    for (uint64_t left = rsrcLength; left > 0;) {
        size_t want = left < chunk.size() ? static_cast<size_t>(left) : chunk.size();
        if (!reader->ReadExact(chunk.data(), want)) return fail("the resource fork is cut short");
        crc = Crc16(chunk.data(), want, crc);
        left -= want;
    }
    if (!reader->ReadExact(stored, 2)) return fail("the resource fork CRC is missing");
    if (crc != Be16(stored)) return fail("the resource fork CRC does not match");
    out->container = Container::BinHex;
    out->source = std::move(fork);
    return true;
}

// ------------------------------------------------------------ AppleSingle

// The header: magic, version, 16 filler bytes, the entry count; then
// entries of id, offset and length.
constexpr size_t kAppleHeader = 26;
constexpr size_t kAppleEntry = 12;
constexpr uint32_t kAppleSingleMagic = 0x00051600u;
constexpr uint32_t kAppleDoubleMagic = 0x00051607u;
constexpr uint32_t kAppleDataFork = 1, kAppleResourceFork = 2, kAppleRealName = 3, kAppleFinderInfo = 9;
constexpr uint32_t kAppleMaxName = 255;

bool UnwrapApple(const std::shared_ptr<ByteSource> &raw, const std::array<uint8_t, kMacBinaryHeader> &h,
                 size_t got, Unwrapped *out, std::string *error) {
    const uint32_t magic = Be32(&h[0]);
    const Container kind = magic == kAppleSingleMagic ? Container::AppleSingle : Container::AppleDouble;
    const char *name = ContainerName(kind);
    const uint16_t count = Be16(&h[24]);
    const uint64_t size = raw->Size();
    if (kAppleHeader + uint64_t(count) * kAppleEntry > size) {
        *error = std::string(name) + ": the entry list runs past the end of the file";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::array<uint8_t, kAppleEntry> e;
        const uint64_t at = kAppleHeader + uint64_t(i) * kAppleEntry;
        if (at + kAppleEntry <= got) {
            std::memcpy(e.data(), &h[static_cast<size_t>(at)], kAppleEntry);
        } else if (!raw->ReadExact(at, e.data(), kAppleEntry)) {
            *error = std::string(name) + ": the entry list runs past the end of the file";
            return false;
        }
        const uint32_t id = Be32(&e[0]), offset = Be32(&e[4]), length = Be32(&e[8]);
        const bool inside = uint64_t(offset) + length <= size;
        if (id == kAppleRealName && inside && length <= kAppleMaxName) {
            std::array<uint8_t, kAppleMaxName> text;
            if (raw->ReadExact(offset, text.data(), length)) out->fileName = MacName(text.data(), length);
        }
        if (id == kAppleFinderInfo && inside && length >= 8) { // type and creator
            std::array<uint8_t, 8> finder;
            if (raw->ReadExact(offset, finder.data(), finder.size())) {
                out->fileType = FourLetters(&finder[0]);
                out->creator = FourLetters(&finder[4]);
            }
        }
        if (id != kAppleDataFork) continue;
        if (!inside) {
            *error = std::string(name) + ": the data fork entry lies outside the file";
            return false;
        }
        out->container = kind;
        out->source = std::make_shared<SliceSource>(raw, offset, length);
    }
    if (out->container != kind) {
        *error = std::string(name) + " file without a data fork entry" +
                 (kind == Container::AppleDouble ? " (the data fork is the companion file)" : "");
        return false;
    }
    return true;
}

} // namespace

bool Unwrap(std::shared_ptr<ByteSource> raw, Unwrapped *out, std::string *error, const UnwrapLimits &limits) {
    *out = Unwrapped{};
    std::array<uint8_t, kMacBinaryHeader> h{};
    const int64_t got = ReadHead(*raw, h.data(), h.size());
    if (got < 0) {
        *error = "cannot read the file";
        return false;
    }
    if (got >= static_cast<int64_t>(kAppleHeader)) {
        uint32_t magic = Be32(&h[0]), version = Be32(&h[4]);
        if ((magic == kAppleSingleMagic || magic == kAppleDoubleMagic) &&
            (version == 0x00010000u || version == 0x00020000u))
            return UnwrapApple(raw, h, static_cast<size_t>(got), out, error);
    }
    bool cutShort = false;
    if (got == static_cast<int64_t>(kMacBinaryHeader) && LooksLikeMacBinary(h, raw->Size(), &cutShort)) {
        out->container = Container::MacBinary;
        out->fileName = MacName(&h[kMacBinaryName], h[kMacBinaryNameLength]);
        out->fileType = FourLetters(&h[kMacBinaryType]);
        out->creator = FourLetters(&h[kMacBinaryType + 4]);
        uint64_t end = kMacBinaryHeader + uint64_t(Be32(&h[kMacBinaryDataLength]));
        if (cutShort) {
            out->damage = "the MacBinary data fork is cut short: " + std::to_string(raw->Size() - kMacBinaryHeader) +
                          " of " + std::to_string(end - kMacBinaryHeader) + " bytes are there";
            end = raw->Size();
        }
        out->source = std::make_shared<SliceSource>(raw, 0, end);
        return true;
    }
    uint64_t dataStart = 0;
    if (FindBinHex(*raw, &dataStart)) return DecodeBinHex(*raw, dataStart, limits, out, error);
    out->container = Container::Plain;
    out->source = std::move(raw);
    return true;
}

bool MacBinaryDataFork(ByteSource &raw, uint64_t *dataLength) {
    std::array<uint8_t, kMacBinaryHeader> h{};
    bool cutShort = false;
    if (ReadHead(raw, h.data(), h.size()) != static_cast<int64_t>(h.size()) || !LooksLikeMacBinary(h, raw.Size(), &cutShort))
        return false;
    *dataLength = Be32(&h[kMacBinaryDataLength]);
    return true;
}

bool ReadCompanion(ByteSource &raw, Companion *out, std::string *error) {
    *out = Companion{};
    std::array<uint8_t, kAppleHeader> h;
    if (!raw.ReadExact(0, h.data(), h.size())) {
        *error = "too short for an AppleDouble header";
        return false;
    }
    uint32_t magic = Be32(&h[0]), version = Be32(&h[4]);
    if ((magic != kAppleSingleMagic && magic != kAppleDoubleMagic) ||
        (version != 0x00010000u && version != 0x00020000u)) {
        *error = "not an AppleDouble file";
        return false;
    }
    const uint64_t size = raw.Size();
    const uint16_t count = Be16(&h[24]);
    for (uint32_t i = 0; i < count; ++i) {
        std::array<uint8_t, kAppleEntry> e;
        if (!raw.ReadExact(kAppleHeader + uint64_t(i) * kAppleEntry, e.data(), e.size())) {
            *error = "AppleDouble: the entry list runs past the end of the file";
            return false;
        }
        const uint32_t id = Be32(&e[0]), offset = Be32(&e[4]), length = Be32(&e[8]);
        if (uint64_t(offset) + length > size) {
            *error = "AppleDouble: entry " + std::to_string(id) + " lies outside the file";
            return false;
        }
        if (id == kAppleResourceFork) {
            out->resourceOffset = offset;
            out->resourceLength = length;
        } else if (id == kAppleRealName && length <= kAppleMaxName) {
            std::array<uint8_t, kAppleMaxName> name;
            if (raw.ReadExact(offset, name.data(), length)) out->fileName = MacName(name.data(), length);
        } else if (id == kAppleFinderInfo && length >= 8) { // type and creator
            std::array<uint8_t, 8> finder;
            if (raw.ReadExact(offset, finder.data(), finder.size())) {
                out->fileType = FourLetters(&finder[0]);
                out->creator = FourLetters(&finder[4]);
            }
        }
    }
    return true;
}

bool ReadFinderAttributes(const std::string &path, Companion *out) {
    *out = Companion{};
#if defined(__linux__)
    constexpr size_t kFinderInfo = 32;
    std::array<uint8_t, kFinderInfo> finder{};
    // Not followed: a walk never follows a link, nor do its attributes.
    if (::lgetxattr(path.c_str(), "user.com.apple.FinderInfo", finder.data(), finder.size()) ==
        static_cast<ssize_t>(kFinderInfo)) {
        out->fileType = FourLetters(&finder[0]);
        out->creator = FourLetters(&finder[4]);
        return true;
    }
    // netatalk's header holds a few entries and no forks: 4 KB is plenty.
    std::vector<uint8_t> header(4096);
    const ssize_t n = ::lgetxattr(path.c_str(), "user.org.netatalk.Metadata", header.data(), header.size());
    if (n <= 0) return false;
    header.resize(static_cast<size_t>(n));
    MemorySource source(std::move(header));
    std::string ignored;
    return ReadCompanion(source, out, &ignored) && !out->fileType.empty();
#else
    (void)path;
    return false;
#endif
}

bool ReadFinderAttributes(int fd, Companion *out) {
    *out = Companion{};
#if defined(__linux__)
    // One call tells whether there is anything to look at: most files have
    // no extended attributes at all.
    std::array<char, 4096> names{};
    const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
    if (listed == 0) return false;
    auto has = [&](std::string_view name) {
        if (listed < 0) return true; // too many to list: asked for directly
        for (size_t at = 0; at < size_t(listed);) {
            const std::string_view here(names.data() + at);
            if (here == name) return true;
            at += here.size() + 1;
        }
        return false;
    };
    constexpr size_t kFinderInfo = 32;
    std::array<uint8_t, kFinderInfo> finder{};
    if (has("user.com.apple.FinderInfo") &&
        ::fgetxattr(fd, "user.com.apple.FinderInfo", finder.data(), finder.size()) ==
            static_cast<ssize_t>(kFinderInfo)) {
        out->fileType = FourLetters(&finder[0]);
        out->creator = FourLetters(&finder[4]);
        return true;
    }
    if (!has("user.org.netatalk.Metadata")) return false;
    std::vector<uint8_t> header(4096);
    const ssize_t n = ::fgetxattr(fd, "user.org.netatalk.Metadata", header.data(), header.size());
    if (n <= 0) return false;
    header.resize(static_cast<size_t>(n));
    MemorySource source(std::move(header));
    std::string ignored;
    return ReadCompanion(source, out, &ignored) && !out->fileType.empty();
#else
    (void)fd;
    return false;
#endif
}

} // namespace mwhost
