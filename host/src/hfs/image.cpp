// Finding a volume in a file (raw, DiskCopy 4.2, an Apple partition map,
// MacBinary), reading a fork through its runs, and the catalog's names and
// dates in the forms the converter shows.
#include "mwmac_host/hfs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "mwmac_host/charmap.h"
#include "mwmac_host/container.h"
#include "layout.h"

namespace mwhost::hfs {

// ------------------------------------------------------------ ForkSource

ForkSource::ForkSource(std::shared_ptr<ByteSource> image, std::vector<Run> runs)
    : image_(std::move(image)), runs_(std::move(runs)) {
    // Each entry of starts_ is the fork offset where the run of the same index begins, and size_
    // is the running total. Runs of 1024 and 512 bytes give starts 0 and 1024 and a size of 1536.
    starts_.reserve(runs_.size());
    for (const Run &r : runs_) {
        starts_.push_back(size_);
        size_ += r.length;
    }
}

// Returns how many bytes were copied, which may be fewer than count: 0 at or past the end of the
// fork, and -1 only when the read fails before any byte has arrived.
int64_t ForkSource::ReadAt(uint64_t offset, void *buffer, size_t count) {
    // Past this test there is at least one run and starts_[0] is 0, so the search below cannot
    // step back before the first entry.
    if (offset >= size_ || count == 0) return 0;
    auto *out = static_cast<uint8_t *>(buffer);
    // The run that holds offset: the last one starting at or before it.
    size_t i = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
    size_t done = 0;
    while (done < count && i < runs_.size()) {
        // Nonzero only on the first pass; later runs are entered at their start. With starts 0 and
        // 1024, 600 bytes from offset 800 are 224 from the first run and 376 from the second.
        const uint64_t within = offset + done - starts_[i];
        const uint64_t left = runs_[i].length - within;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, count - done));
        const int64_t got = image_->ReadAt(runs_[i].offset + within, out + done, want);
        if (got < 0) return done > 0 ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(got);
        if (static_cast<size_t>(got) < want) break; // the image ends early
        ++i;
    }
    return static_cast<int64_t>(done);
}

// ------------------------------------------------------------ finding a volume

namespace {

// Needs two readable bytes at p, and leaves kind and flavour alone when nothing matches. HFSX
// shares Kind::HfsPlus, so only the flavour text tells the two apart.
bool Signature(const uint8_t *p, Kind *kind, std::string *flavour) {
    const uint16_t sig = Be16(p);
    if (sig == kHfsSignature) {
        *kind = Kind::Hfs;
        *flavour = "HFS";
    } else if (sig == kHfsPlusSignature) {
        *kind = Kind::HfsPlus;
        *flavour = "HFS Plus";
    } else if (sig == kHfsxSignature) {
        *kind = Kind::HfsPlus;
        *flavour = "HFSX";
    } else if (sig == kMfsSignature) {
        *kind = Kind::Mfs;
        *flavour = "MFS";
    } else {
        return false;
    }
    return true;
}

// DiskCopy 4.2 images hold floppies (1.4 MB at most; 2.88 MB disks were
// rare): the checksum, which reads every byte, is checked up to 64 MB.
constexpr uint32_t kDcMostChecked = 64u << 20;

// The caller must have a whole kDcHeader of bytes at h. Two fields are weak evidence, so
// ProbeDiskCopy also tests the sizes and looks for a volume in the data.
bool LooksLikeDiskCopy(const uint8_t *h) {
    return h[kDcNameLength] <= kDcMaxName && Be16(h + kDcPrivate) == kDcPrivateValue;
}

// Names run from the outermost wrapper inwards: "MacBinary" joined with "DiskCopy 4.2" gives
// "MacBinary, DiskCopy 4.2".
void Join(std::string &wrappers, const std::string &inner) {
    if (inner.empty()) return;
    wrappers += wrappers.empty() ? inner : ", " + inner;
}

// The DiskCopy 4.2 checksum of n bytes from offset: each big-endian word
// added, then the sum rotated right by one bit. False when the bytes are not
// all there.
bool DiskCopyChecksum(ByteSource &source, uint64_t offset, uint64_t n, uint32_t *sum) {
    std::array<uint8_t, 65536> chunk;
    uint32_t s = 0;
    while (n > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n, chunk.size()));
        if (!source.ReadExact(offset, chunk.data(), want)) return false;
        // The chunk size is even, so no word straddles two chunks. An odd last byte would be left
        // out of the sum, but ProbeDiskCopy passes whole sectors only.
        for (size_t i = 0; i + 1 < want; i += 2) {
            s += Be16(&chunk[i]);
            // The low bit comes back at the top: a first word of 0x0001 leaves 0x80000000, and a
            // following 0x0002 makes that 0x80000002, then 0x40000001.
            s = (s >> 1) | (s << 31);
        }
        offset += want;
        n -= want;
    }
    *sum = s;
    return true;
}

// A volume at base, with nothing before it.
bool ProbeRaw(ByteSource &source, uint64_t base, uint64_t limit, Image *out) {
    std::array<uint8_t, kEmbedSignature + 2> mdb;
    // The limit is tested apart from the read, because a partition or a data fork can end well
    // before the source does.
    if (base + kMdbOffset + mdb.size() > limit || !source.ReadExact(base + kMdbOffset, mdb.data(), mdb.size()))
        return false;
    Kind kind = Kind::None;
    std::string flavour;
    if (!Signature(mdb.data(), &kind, &flavour)) return false;
    // A wrapper carries the plain HFS signature itself, and only this second field reveals the HFS
    // Plus volume within. The offset set below is still the wrapper's start.
    if (kind == Kind::Hfs && Be16(&mdb[kEmbedSignature]) == kHfsPlusSignature) {
        kind = Kind::HfsPlus;
        flavour = "HFS Plus inside an HFS wrapper";
    }
    out->kind = kind;
    out->flavour = flavour;
    out->offset = base;
    // This runs to the limit given, not to any size the volume states for itself.
    out->length = limit - base;
    return true;
}

bool ProbeDiskCopy(ByteSource &source, uint64_t base, uint64_t limit, Image *out) {
    std::array<uint8_t, kDcHeader> h;
    if (base + h.size() > limit || !source.ReadExact(base, h.data(), h.size()) || !LooksLikeDiskCopy(h.data()))
        return false;
    const uint32_t dataSize = Be32(&h[kDcDataSize]), tagSize = Be32(&h[kDcTagSize]);
    // The data is whole 512-byte sectors; the tags, when there are any,
    // 12 bytes for each of them.
    if (dataSize == 0 || dataSize % 512 != 0) return false;
    // An 819200-byte disk has 1600 sectors, so its tags must take 19200 bytes or be absent.
    if (tagSize != 0 && tagSize != dataSize / 512 * 12) return false;
    const uint64_t start = base + kDcHeader;
    // A truncated image is still accepted as long as its volume signature can be read; the
    // shortfall becomes a note.
    const uint64_t end = std::min(limit, start + dataSize);
    Image inner;
    if (!ProbeRaw(source, start, end, &inner)) return false;
    *out = inner;
    out->wrappers = "DiskCopy 4.2";
    if (start + dataSize > limit) {
        out->notes.push_back("the DiskCopy 4.2 image is cut short: " + std::to_string(limit - start) + " of its " +
                             std::to_string(dataSize) + " data bytes are there");
    } else if (dataSize > kDcMostChecked) {
        out->notes.push_back("the DiskCopy 4.2 data checksum is not checked: " + std::to_string(dataSize) +
                             " bytes is more than any floppy holds");
    } else {
        uint32_t sum = 0;
        // A mismatch is only noted and the volume is still offered. When the bytes cannot be read,
        // no sum exists to compare and no note is made.
        if (DiskCopyChecksum(source, start, dataSize, &sum) && sum != Be32(&h[kDcDataChecksum])) {
            char text[96];
            std::snprintf(text, sizeof text, "the DiskCopy 4.2 data checksum is 0x%08X, not the 0x%08X its header states",
                          static_cast<unsigned>(sum), static_cast<unsigned>(Be32(&h[kDcDataChecksum])));
            out->notes.push_back(text);
        }
    }
    return true;
}

bool ProbePartitionMap(ByteSource &source, uint64_t base, uint64_t limit, Image *out) {
    std::array<uint8_t, 8> ddr;
    if (base + 1024 > limit || !source.ReadExact(base, ddr.data(), ddr.size())) return false;
    // The map's entries stand one a block: the block size the driver
    // descriptor states, and 512 when that finds none.
    std::vector<uint32_t> sizes;
    // The descriptor is optional here: without its signature the map is still sought at 512 bytes.
    if (Be16(&ddr[0]) == kDdrSignature) {
        const uint16_t size = Be16(&ddr[2]);
        // 512 itself is left out because it is added below in any case, and would otherwise be
        // tried twice.
        if (size >= 512 && size <= 4096 && size % 512 == 0 && size != 512) sizes.push_back(size);
    }
    sizes.push_back(512);
    for (const uint32_t blockSize : sizes) {
        std::array<uint8_t, kPmEntrySize> e;
        if (!source.ReadExact(base + blockSize, e.data(), e.size()) || Be16(&e[0]) != kPmSignature) continue;
        // The first entry states how many there are; the cap keeps a damaged count from driving a
        // very long loop.
        const uint32_t entries = std::min<uint32_t>(Be32(&e[kPmMapBlocks]), kPmMostEntries);
        for (uint32_t i = 1; i <= entries; ++i) {
            const uint64_t at = base + uint64_t(i) * blockSize;
            if (at + e.size() > limit || !source.ReadExact(at, e.data(), e.size()) || Be16(&e[0]) != kPmSignature) break;
            // The type field has a fixed length and may fill it with no terminating zero, so the
            // scan stops at the field's end.
            const std::string type(reinterpret_cast<const char *>(&e[kPmType]),
                                   strnlen(reinterpret_cast<const char *>(&e[kPmType]), kPmTypeLength));
            if (type != "Apple_HFS" && type != "Apple_HFSX") continue;
            // Widened before multiplying: block 8388608 of 512 bytes starts at 4294967296, which
            // 32 bits cannot hold.
            const uint64_t start = base + uint64_t(Be32(&e[kPmStart])) * blockSize;
            const uint64_t end = std::min(limit, start + uint64_t(Be32(&e[kPmBlocks])) * blockSize);
            if (start >= end) continue;
            Image inner;
            // An entry of the right type without a recognisable volume is passed over, so the
            // first partition that probes well wins.
            if (!ProbeRaw(source, start, end, &inner)) continue;
            *out = inner;
            out->wrappers = "Apple partition map";
            return true;
        }
    }
    return false;
}

// Tries the bare volume first, then each wrapper. MacBinary is unwrapped only at the very start of
// the source, so the recursion goes one level deep at most.
bool Probe(ByteSource &source, uint64_t base, uint64_t limit, int depth, Image *out) {
    if (ProbeRaw(source, base, limit, out)) return true;
    if (ProbeDiskCopy(source, base, limit, out)) return true;
    if (ProbePartitionMap(source, base, limit, out)) return true;
    if (depth == 0 && base == 0) {
        // MacBinary: the image is its data fork, after the 128-byte header.
        uint64_t forkLength = 0;
        if (MacBinaryDataFork(source, &forkLength)) {
            // Ending at the data fork keeps whatever follows it in the file out of the volume's
            // length.
            const uint64_t end = std::min(limit, kMacBinaryPrefix + forkLength);
            Image inner;
            if (Probe(source, kMacBinaryPrefix, end, depth + 1, &inner)) {
                std::string wrappers = "MacBinary";
                Join(wrappers, inner.wrappers);
                *out = inner;
                // Set after the copy, which would otherwise replace the joined list with the inner
                // one.
                out->wrappers = wrappers;
                return true;
            }
        }
    }
    return false;
}

bool HeadSignature(const uint8_t *head, size_t size, size_t at) {
    if (at + kMdbOffset + 2 > size) return false;
    Kind kind;
    std::string flavour;
    return Signature(head + at + kMdbOffset, &kind, &flavour);
}

} // namespace

// A cheap test on the first bytes of a file: true means only that FindVolume is worth calling. A
// head too short to reach a signature cannot match by it.
bool MayHoldVolume(const uint8_t *head, size_t size) {
    for (const size_t at : {size_t(0), size_t(kMacBinaryPrefix)}) {
        if (at + 2 > size) break;
        const uint8_t *h = head + at;
        const size_t n = size - at;
        if (HeadSignature(head, size, at)) return true;
        if (n >= kDcHeader && LooksLikeDiskCopy(h)) return true;
        if (n >= 2 && Be16(h) == kDdrSignature) return true;
        // Catches a partition map whose first block has no driver descriptor; 514 bytes are the
        // 512 before the entry and its two-byte signature.
        if (n >= 514 && Be16(h + 512) == kPmSignature) return true;
    }
    return false;
}

// On failure out is left as an empty Image, so nothing from an earlier call survives.
bool FindVolume(ByteSource &source, Image *out) {
    *out = Image{};
    if (source.Size() < kSmallestImage) return false;
    if (!Probe(source, 0, source.Size(), 0, out)) {
        *out = Image{};
        return false;
    }
    return true;
}

// ------------------------------------------------------------ names and dates

std::string NameToUtf8(const std::string &macRoman) {
    std::string out;
    for (const char byte : macRoman) {
        // Where char is signed, a byte such as 0x8E would be negative and pass for a control
        // character; as unsigned it goes through the table.
        const auto b = static_cast<uint8_t>(byte);
        const char32_t c = b < 0x20 || b == 0x7F ? char32_t(b) : ToUnicode(b, Encoding::MacRoman);
        AppendUtf8(out, c);
    }
    return out;
}

// Zero stands for no date and gives an empty string. The text has no time zone, and the largest
// value gives 2040-02-06T06:28:15.
std::string DateText(uint32_t seconds1904) {
    if (seconds1904 == 0) return "";
    const int64_t days = seconds1904 / 86400;
    const uint32_t rest = seconds1904 % 86400;
    // Days since 1904-01-01 to a civil date (counted in eras of 400 years
    // from 0000-03-01, so that a leap day ends each year).
    const int64_t fromEpoch = days - 24107; // 1904-01-01 to 1970-01-01: 66 years, 17 leap days
    // Moves the origin to 0000-03-01. For 1970-01-01 fromEpoch is 0 and zz is 719468, giving era
    // 4, doe 135080, yoe 369 and doy 306.
    const int64_t zz = fromEpoch + 719468;
    const int64_t era = (zz >= 0 ? zz : zz - 146096) / 146097;
    const int64_t doe = zz - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and each five from there take 153 days. Day 306 gives mp 10,
    // so day 1 of month 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close a year that began in March, so 1969 in the example becomes 1970.
    if (month <= 2) ++year;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02u:%02u:%02u", static_cast<int>(year), static_cast<int>(month),
                  static_cast<int>(day), rest / 3600, rest / 60 % 60, rest % 60);
    return text;
}

} // namespace mwhost::hfs
