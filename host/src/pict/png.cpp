// PNG files of a picture's bitmaps: a one-bit image as a two-colour
// palette image, or RGBA. The image data is a zlib stream made by zlib when
// the build has it, else of stored blocks (what any PNG reader takes).
#include <algorithm>
#include <array>
#include <string>

#include "mwmac_host/pict.h"

#ifdef MWMAC_HAVE_ZLIB
#include <zlib.h>
#endif

namespace mwhost::pict {

namespace {

// Builds the CRC-32 table at compile time for the low-bit-first polynomial, one entry per byte
// value. Entry 128 shows the steps: seven shifts bring the bit down to 1, and the eighth drops it
// and leaves 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrc = MakeCrcTable();

// Big-endian, as PNG wants its numbers and zlib its closing checksum.
void PutU32(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The length counts the body alone, while the CRC covers type and body; hence start is taken after
// the length is written. An empty body still makes a chunk of 12 bytes.
void Chunk(std::string &out, const char type[4], std::string_view body) {
    PutU32(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.append(type, 4);
    out.append(body);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i)
        crc = kCrc[(crc ^ static_cast<uint8_t>(out[i])) & 0xFF] ^ (crc >> 8);
    PutU32(out, crc ^ 0xFFFFFFFFu);
}

std::string Deflate(const std::string &raw) {
#ifdef MWMAC_HAVE_ZLIB
    // length goes in as the room in the buffer, the worst case, and comes back as the packed size.
    // A result other than Z_OK falls through to stored blocks, so the caller gets a stream either
    // way.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(length, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &length,
                  reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()),
                  6) == Z_OK) {
        packed.resize(length);
        return packed;
    }
#endif
    // A zlib header, stored blocks of at most 65535 bytes, the Adler-32.
    std::string out;
    // Five bytes of block header for each full block; the 16 covers one more block header, the
    // two-byte stream header and the four-byte checksum.
    out.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    out.push_back(static_cast<char>(0x78));
    out.push_back(static_cast<char>(0x01));
    size_t at = 0;
    // The test comes last so that empty input still writes one final block, which the stream
    // needs. 70000 bytes give a block of 65535 and a last one of 4465.
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n == raw.size();
        out.push_back(static_cast<char>(last ? 1 : 0));
        out.push_back(static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(n >> 8));
        // The length is repeated with its bits inverted, low byte first: 4465 is 0x1171, written
        // 71 11 8E EE.
        out.push_back(static_cast<char>(~n & 0xFF));
        out.push_back(static_cast<char>((~n >> 8) & 0xFF));
        out.append(raw, at, n);
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        // Reducing at each byte keeps both sums within 16 bits, so they pack into one word below.
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(out, (b << 16) | a);
    return out;
}

// raw holds each row behind its filter byte. The palette must come before the transparency, and
// both before the image data.
std::string Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                std::string_view palette, std::string_view alphas, const std::string &raw) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32(header, width);
    PutU32(header, height);
    header.push_back(static_cast<char>(depth));
    header.push_back(static_cast<char>(colorType));
    header.append(3, '\0'); // deflate, adaptive filtering, no interlace
    Chunk(out, "IHDR", header);
    if (!palette.empty())
        Chunk(out, "PLTE", palette);
    if (!alphas.empty())
        Chunk(out, "tRNS", alphas);
    Chunk(out, "IDAT", Deflate(raw));
    Chunk(out, "IEND", {});
    return out;
}

} // namespace

std::string EncodePngMono(std::span<const uint8_t> rows, uint32_t width, uint32_t height,
                          size_t stride, Color ink, Color paper) {
    const size_t across = (static_cast<size_t>(width) + 7) / 8;
    // The last row need not be padded to the stride: width 10, height 3 and stride 4 need 4 * 2 +
    // 2 = 10 bytes.
    if (width == 0 || height == 0 || stride < across ||
        rows.size() < stride * (static_cast<size_t>(height) - 1) + across)
        return {};
    std::string raw;
    raw.reserve((across + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        raw.append(reinterpret_cast<const char *>(rows.data() + y * stride), across);
    }
    // A clear bit picks entry 0, the paper, and a set bit entry 1, the ink; the alphas follow the
    // same order.
    const char palette[6] = {static_cast<char>(paper.r), static_cast<char>(paper.g),
                             static_cast<char>(paper.b), static_cast<char>(ink.r),
                             static_cast<char>(ink.g), static_cast<char>(ink.b)};
    const char alphas[2] = {static_cast<char>(paper.a), static_cast<char>(ink.a)};
    const bool opaque = paper.a == 255 && ink.a == 255;
    return Png(width, height, 1, 3, std::string_view(palette, 6),
               opaque ? std::string_view() : std::string_view(alphas, 2), raw);
}

// Rows lie end to end, four bytes a pixel, with no stride. Empty or short input gives an empty
// string, as for the one-bit form.
std::string EncodePngRgba(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
    const size_t across = static_cast<size_t>(width) * 4;
    if (width == 0 || height == 0 || rgba.size() < across * height)
        return {};
    std::string raw;
    raw.reserve((across + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char *>(rgba.data() + y * across), across);
    }
    return Png(width, height, 8, 6, {}, {}, raw);
}

} // namespace mwhost::pict
