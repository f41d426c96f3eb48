#include "mwmac_host/container.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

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

uint16_t Crc16(const uint8_t *data, size_t size, uint16_t crc) {
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

namespace {

uint32_t Be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t *p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

std::string Printable(const uint8_t *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back((p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?');
    return s;
}

// ------------------------------------------------------------ MacBinary

// A header is MacBinary when its fixed fields hold and, for MacBinary II
// and III, its CRC matches. *cutShort is set when such a header's forks run
// past the end of the file (a download cut off, say): the CRC makes the
// header certain, so the file is still read, as a damaged one. MacBinary I
// has no CRC, so there the forks must fit for the header to count.
bool LooksLikeMacBinary(const uint8_t *h, uint64_t fileSize, bool *cutShort) {
    *cutShort = false;
    if (h[0] != 0 || h[74] != 0 || h[1] < 1 || h[1] > 63) return false;
    uint32_t data = Be32(h + 83), rsrc = Be32(h + 87);
    if (data > 0x7FFFFFFFu || rsrc > 0x7FFFFFFFu) return false;
    // The resource fork follows the data fork padded to 128 bytes; the
    // last fork's padding may be missing.
    uint64_t dataPadded = (uint64_t(data) + 127) / 128 * 128;
    bool fits = 128 + uint64_t(data) <= fileSize &&
                (rsrc == 0 || 128 + dataPadded + rsrc <= fileSize);
    // MacBinary II and III carry a CRC of the first 124 bytes.
    if (Crc16(h, 124) == Be16(h + 124)) {
        *cutShort = 128 + uint64_t(data) > fileSize;
        return true;
    }
    if (!fits) return false;
    // MacBinary I has none; its unused bytes are zero.
    if (h[82] != 0) return false;
    for (int i = 99; i < 126; ++i)
        if (h[i] != 0) return false;
    return true;
}

// ------------------------------------------------------------ BinHex

// The tag line; its wording after these words varies between encoders
// ("with BinHex 4.0", "; you knew that already").
constexpr std::string_view kBinHexTag = "(This file must be converted";
constexpr std::string_view kBinHexAlphabet =
    "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Reads the six-bit characters after the opening ':' and undoes the run
// length coding, one byte at a time.
class BinHexReader {
public:
    BinHexReader(ByteSource &src, uint64_t pos) : src_(src), pos_(pos) {
        table_.fill(0xFF);
        for (size_t i = 0; i < kBinHexAlphabet.size(); ++i)
            table_[static_cast<uint8_t>(kBinHexAlphabet[i])] = static_cast<uint8_t>(i);
    }
    // false at the closing ':' or on a damaged stream; see error().
    bool Next(uint8_t *out) {
        if (repeat_ > 0) {
            --repeat_;
            *out = last_;
            return true;
        }
        int b = Decoded();
        if (b < 0) return false;
        if (b == 0x90) {
            int n = Decoded();
            if (n < 0) return false;
            if (n == 0) {
                last_ = 0x90;
            } else {
                if (!haveLast_) return Fail("a repeat code before any byte");
                if (n == 1) return Next(out); // a count of one repeats nothing more
                repeat_ = n - 2;
                *out = last_;
                return true;
            }
        } else {
            last_ = static_cast<uint8_t>(b);
        }
        haveLast_ = true;
        *out = last_;
        return true;
    }
    const std::string &error() const { return error_; }

private:
    bool Fail(const char *message) {
        if (error_.empty()) error_ = message;
        return false;
    }
    int Raw() { // the next character of the file, -1 at its end
        if (bufPos_ == bufLen_) {
            int64_t got = src_.ReadAt(pos_, buf_, sizeof buf_);
            if (got <= 0) return -1;
            pos_ += static_cast<uint64_t>(got);
            bufLen_ = static_cast<size_t>(got);
            bufPos_ = 0;
        }
        return buf_[bufPos_++];
    }
    int Decoded() { // the next 8-bit byte before run length decoding
        while (bits_ < 8) {
            if (ended_) return -1;
            int c = Raw();
            if (c < 0) {
                Fail("the data ends before the closing ':'");
                return -1;
            }
            if (c == ':') {
                ended_ = true;
                return -1;
            }
            if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
            uint8_t v = table_[static_cast<uint8_t>(c)];
            if (v == 0xFF) {
                Fail("a character outside the BinHex alphabet");
                return -1;
            }
            acc_ = (acc_ << 6) | v;
            bits_ += 6;
        }
        bits_ -= 8;
        return static_cast<int>((acc_ >> bits_) & 0xFF);
    }

    ByteSource &src_;
    uint64_t pos_;
    uint8_t buf_[4096];
    size_t bufLen_ = 0, bufPos_ = 0;
    std::array<uint8_t, 256> table_;
    uint32_t acc_ = 0;
    int bits_ = 0;
    bool ended_ = false;
    uint8_t last_ = 0;
    bool haveLast_ = false;
    int repeat_ = 0;
    std::string error_;
};

// Finds the BinHex tag at the start of a line in the first 4 KiB and the
// ':' that opens the data after it; returns the offset after the ':'.
bool FindBinHex(ByteSource &src, uint64_t *dataStart) {
    uint8_t head[4096];
    int64_t got = src.ReadAt(0, head, sizeof head);
    if (got <= 0) return false;
    std::string_view text(reinterpret_cast<const char *>(head), static_cast<size_t>(got));
    size_t at = 0;
    for (;;) {
        at = text.find(kBinHexTag, at);
        if (at == std::string_view::npos) return false;
        if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') break;
        ++at;
    }
    size_t eol = text.find_first_of("\r\n", at);
    if (eol == std::string_view::npos) return false;
    // The data starts with ':' at the start of a line after blank lines.
    size_t p = eol;
    while (p < text.size() && (text[p] == '\r' || text[p] == '\n' || text[p] == ' ' || text[p] == '\t')) ++p;
    if (p >= text.size() || text[p] != ':') return false;
    *dataStart = p + 1;
    return true;
}

bool DecodeBinHex(ByteSource &src, uint64_t dataStart, Unwrapped *out, std::string *error) {
    BinHexReader reader(src, dataStart);
    auto fail = [&](const std::string &what) {
        *error = "BinHex: " + (reader.error().empty() ? what : reader.error() + " (" + what + ")");
        return false;
    };
    uint8_t b;
    uint8_t header[64 + 20];
    if (!reader.Next(&b)) return fail("no header");
    header[0] = b;
    uint8_t nameLength = b;
    if (nameLength < 1 || nameLength > 63) return fail("a file name length outside 1 to 63");
    size_t headerSize = 1 + size_t(nameLength) + 1 + 4 + 4 + 2 + 4 + 4;
    for (size_t i = 1; i < headerSize + 2; ++i) {
        if (!reader.Next(&b)) return fail("the header is cut short");
        header[i] = b;
    }
    if (Crc16(header, headerSize) != Be16(header + headerSize)) return fail("the header CRC does not match");
    const uint8_t *p = header + 1 + nameLength + 1;
    out->fileName.assign(reinterpret_cast<const char *>(header + 1), nameLength);
    out->fileType = Printable(p, 4);
    uint32_t dataLength = Be32(p + 10);
    uint32_t rsrcLength = Be32(p + 14);
    if (dataLength > 0xFFFFFFFEu) return fail("a data fork of 4 GiB or more");

    std::FILE *tmp = std::tmpfile();
    if (tmp == nullptr) {
        *error = std::string("BinHex: cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> hold(tmp, &std::fclose);
    uint16_t crc = 0;
    uint8_t chunk[4096];
    size_t fill = 0;
    for (uint32_t i = 0; i < dataLength; ++i) {
        if (!reader.Next(&b)) return fail("the data fork is cut short");
        chunk[fill++] = b;
        if (fill == sizeof chunk || i + 1 == dataLength) {
            crc = Crc16(chunk, fill, crc);
            if (std::fwrite(chunk, 1, fill, tmp) != fill) {
                *error = "BinHex: cannot write the temporary file";
                return false;
            }
            fill = 0;
        }
    }
    uint8_t stored[2];
    if (!reader.Next(&stored[0]) || !reader.Next(&stored[1])) return fail("the data fork CRC is missing");
    if (crc != Be16(stored)) return fail("the data fork CRC does not match");
    crc = 0;
    for (uint32_t i = 0; i < rsrcLength; ++i) {
        if (!reader.Next(&b)) return fail("the resource fork is cut short");
        crc = Crc16(&b, 1, crc);
    }
    if (!reader.Next(&stored[0]) || !reader.Next(&stored[1])) return fail("the resource fork CRC is missing");
    if (crc != Be16(stored)) return fail("the resource fork CRC does not match");
    if (std::fflush(tmp) != 0) {
        *error = "BinHex: cannot write the temporary file";
        return false;
    }
    out->container = Container::BinHex;
    out->source = std::make_shared<FileSource>(hold.release()); // measures and owns it
    return true;
}

// ------------------------------------------------------------ AppleSingle

bool UnwrapApple(const std::shared_ptr<ByteSource> &raw, const uint8_t *h, size_t got, Unwrapped *out,
                 std::string *error) {
    uint32_t magic = Be32(h);
    Container kind = magic == 0x00051600u ? Container::AppleSingle : Container::AppleDouble;
    const char *name = ContainerName(kind);
    uint16_t count = Be16(h + 24);
    uint64_t size = raw->Size();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[12];
        uint64_t at = 26 + uint64_t(i) * 12;
        bool have = at + 12 <= got ? (std::memcpy(e, h + at, 12), true) : raw->ReadExact(at, e, 12);
        if (!have) {
            *error = std::string(name) + ": the entry list runs past the end of the file";
            return false;
        }
        uint32_t id = Be32(e), offset = Be32(e + 4), length = Be32(e + 8);
        if (id == 3 && length <= 255) { // the real name
            std::string fileName(length, '\0');
            if (raw->ReadExact(offset, fileName.data(), length)) out->fileName = fileName;
        }
        if (id == 9 && length >= 8) { // Finder info: type and creator
            uint8_t type[4];
            if (raw->ReadExact(offset, type, 4)) out->fileType = Printable(type, 4);
        }
        if (id != 1) continue;
        if (uint64_t(offset) + length > size) {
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

bool Unwrap(std::shared_ptr<ByteSource> raw, Unwrapped *out, std::string *error) {
    *out = Unwrapped{};
    uint8_t h[128];
    int64_t got = raw->ReadAt(0, h, sizeof h);
    if (got < 0) {
        *error = "cannot read the file";
        return false;
    }
    if (got >= 26) {
        uint32_t magic = Be32(h), version = Be32(h + 4);
        if ((magic == 0x00051600u || magic == 0x00051607u) && (version == 0x00010000u || version == 0x00020000u))
            return UnwrapApple(raw, h, static_cast<size_t>(got), out, error);
    }
    bool cutShort = false;
    if (got == 128 && LooksLikeMacBinary(h, raw->Size(), &cutShort)) {
        out->container = Container::MacBinary;
        out->fileName = Printable(h + 2, h[1]);
        out->fileType = Printable(h + 65, 4);
        uint64_t end = 128 + uint64_t(Be32(h + 83));
        if (cutShort) {
            out->damage = "the MacBinary data fork is cut short: " + std::to_string(raw->Size() - 128) +
                          " of " + std::to_string(end - 128) + " bytes are there";
            end = raw->Size();
        }
        out->source = std::make_shared<SliceSource>(raw, 0, end);
        return true;
    }
    uint64_t dataStart = 0;
    if (FindBinHex(*raw, &dataStart)) return DecodeBinHex(*raw, dataStart, out, error);
    out->container = Container::Plain;
    out->source = std::move(raw);
    return true;
}

bool ReadCompanion(ByteSource &raw, Companion *out, std::string *error) {
    *out = Companion{};
    uint8_t h[26];
    if (!raw.ReadExact(0, h, sizeof h)) {
        *error = "too short for an AppleDouble header";
        return false;
    }
    uint32_t magic = Be32(h), version = Be32(h + 4);
    if ((magic != 0x00051600u && magic != 0x00051607u) || (version != 0x00010000u && version != 0x00020000u)) {
        *error = "not an AppleDouble file";
        return false;
    }
    const uint64_t size = raw.Size();
    const uint16_t count = Be16(h + 24);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[12];
        if (!raw.ReadExact(26 + uint64_t(i) * 12, e, 12)) {
            *error = "AppleDouble: the entry list runs past the end of the file";
            return false;
        }
        const uint32_t id = Be32(e), offset = Be32(e + 4), length = Be32(e + 8);
        if (uint64_t(offset) + length > size) {
            *error = "AppleDouble: entry " + std::to_string(id) + " lies outside the file";
            return false;
        }
        if (id == 2) { // the resource fork
            out->resourceOffset = offset;
            out->resourceLength = length;
        } else if (id == 3 && length <= 255) { // the real name
            std::string name(length, '\0');
            if (raw.ReadExact(offset, name.data(), length)) out->fileName = name;
        } else if (id == 9 && length >= 8) { // Finder info: type and creator
            uint8_t finder[8];
            if (raw.ReadExact(offset, finder, 8)) {
                out->fileType = Printable(finder, 4);
                out->creator = Printable(finder + 4, 4);
            }
        }
    }
    return true;
}

} // namespace mwhost
