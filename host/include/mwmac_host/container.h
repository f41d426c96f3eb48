// The containers old Macintosh files travel in. The host unwraps them by
// content (never by file name) before the filter sees the bytes:
//   MacBinary I, II and III: the filter skips the 128-byte prefix itself;
//     the host limits the visible file to the prefix plus the data fork, so
//     padding and the resource fork are never read as records;
//   BinHex 4.0: the data fork decoded (all three CRCs checked) into memory
//     sized by the length its header states, which the bound has checked
//     first; its first block can turn it down before the rest is decoded;
//     the resource fork is decoded only as far as its CRC needs and never
//     stored;
//   AppleSingle and AppleDouble: the data fork entry, seen as a file.
// Anything else passes through unchanged.
#ifndef MWMAC_HOST_CONTAINER_H
#define MWMAC_HOST_CONTAINER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "mwmac_host/source.h"

namespace mwhost {

enum class Container : uint8_t { Plain, MacBinary, BinHex, AppleSingle, AppleDouble };

const char *ContainerName(Container container);

struct Unwrapped {
    Container container = Container::Plain;
    std::shared_ptr<ByteSource> source; // what the filter reads
    std::string fileName;               // the name a container records (as UTF-8), if any
    std::string fileType;               // its four-letter type, if any
    std::string creator;                // and its creator, if any
    // Set when the container is certain but its data runs past the end of
    // the file: what is there is read, as a damaged document.
    std::string damage;
    // Set when UnwrapLimits::firstBlock turned the data fork down (its
    // answer): the rest was never decoded, and source holds the first
    // block alone.
    std::string declined;
    // Set, with Unwrap's false, when a fork states more than
    // UnwrapLimits::maxDecoded: refused before any of it was decoded.
    bool overBound = false;
};

// How much of a decoded data fork stands in memory when
// UnwrapLimits::firstBlock is asked (all of a smaller fork).
inline constexpr size_t kFirstBlock = 65536;

struct UnwrapLimits {
    // The most a container may decode into each of its forks. A fork that
    // states more is refused before anything is written.
    uint64_t maxDecoded = uint64_t(1) << 30;
    // How the refusal names the bound ("the --max-size bound", say).
    std::string boundName = "the size bound";
    // When set, asked once the first kFirstBlock bytes of a data fork that
    // must be decoded (BinHex) stand in memory, before the rest is decoded;
    // header holds the name, type and creator the container states, size
    // is the fork's stated length. A non-empty answer turns the fork down
    // (see Unwrapped::declined).
    std::function<std::string(const Unwrapped &header, std::span<const uint8_t> first, uint64_t size)> firstBlock;
};

// Looks at raw and returns what the filter should read. A container that
// is recognised but broken (a CRC mismatch, a fork outside the file, an
// AppleDouble file without a data fork) or that decodes past the bound
// gives false and a message.
bool Unwrap(std::shared_ptr<ByteSource> raw, Unwrapped *out, std::string *error,
            const UnwrapLimits &limits = {});

// True when raw is a MacBinary file (as Unwrap decides it), with the length
// its header states for the data fork, which follows the 128-byte header.
bool MacBinaryDataFork(ByteSource &raw, uint64_t *dataLength);

// What an AppleDouble companion (the "._NAME" file a Macintosh volume or a
// zip's __MACOSX folder keeps beside NAME) tells about its data file: the
// Finder info and where the resource fork lies in the companion.
struct Companion {
    std::string fileType;          // four letters from the Finder info, if any
    std::string creator;
    std::string fileName;          // the real name, if recorded
    uint64_t resourceOffset = 0;   // the resource fork inside the companion
    uint64_t resourceLength = 0;
};

// Reads an AppleDouble (or AppleSingle) header's entry list; false with a
// message when raw is no such file or an entry lies outside it.
bool ReadCompanion(ByteSource &raw, Companion *out, std::string *error);

// The Finder info Linux keeps in a file's extended attributes when it was
// copied from a Macintosh: user.com.apple.FinderInfo (32 bytes, the type
// first, then the creator), else netatalk's user.org.netatalk.Metadata (an
// AppleDouble header). False when the file has neither, or on systems
// without extended attributes.
bool ReadFinderAttributes(const std::string &path, Companion *out);
// The same through an open descriptor of the file: one call when it has
// no extended attributes at all.
bool ReadFinderAttributes(int fd, Companion *out);

// CRC-16 with the polynomial 0x1021, starting from crc (MacBinary II and
// BinHex both use it, starting from 0).
uint16_t Crc16(const uint8_t *data, size_t size, uint16_t crc = 0);

// The BinHex tag line's words; the wording after them varies between
// encoders ("with BinHex 4.0", "; you knew that already").
inline constexpr const char kBinHexTag[] = "(This file must be converted";

} // namespace mwhost

#endif
