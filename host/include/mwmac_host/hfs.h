// Macintosh disk images read as folders, read-only: HFS volumes (Inside
// Macintosh: Files, "Data Organization on Volumes") raw or behind a
// DiskCopy 4.2 header, an Apple partition map or MacBinary, found by their
// content. The catalog B*-tree gives the folders and files, the extents
// overflow B*-tree the extents past a fork's first three; a file's data fork
// is then read straight from the image through a ForkSource.
//
// Nothing is written, mounted or copied. Every offset, count and length
// read from the image is checked against the image before it is used; a
// loop in a B*-tree's chain, a node or extent outside the tree or the image
// ends that part of the walk, and what was reached is still listed, with
// the damage in words. HFS Plus and HFSX volumes are recognised (and said
// to be so) but not read.
#ifndef MWMAC_HOST_HFS_H
#define MWMAC_HOST_HFS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mwmac_host/source.h"

namespace mwhost::hfs {

// A stretch of bytes in the image file.
struct Run {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// A fork seen as a file of its own: its runs one after another. Reads past
// the image's end stop there (the runs were checked against its size when
// they were planned; an image cut since reads short).
class ForkSource final : public ByteSource {
public:
    ForkSource(std::shared_ptr<ByteSource> image, std::vector<Run> runs);
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override;
    bool SizeChanged() override { return image_->SizeChanged(); }

private:
    std::shared_ptr<ByteSource> image_;
    std::vector<Run> runs_;
    std::vector<uint64_t> starts_; // each run's first byte within the fork
    uint64_t size_ = 0;
};

// HFS is read; HFS Plus (and HFSX) and MFS, the flat file system of 400K
// floppies, are recognised only.
enum class Kind : uint8_t { None, Hfs, HfsPlus, Mfs };

// Where a volume lies in a file.
struct Image {
    Kind kind = Kind::None;
    uint64_t offset = 0;           // the volume's first byte (its boot blocks) in the file
    uint64_t length = 0;           // the bytes its wrapper gives it, cut to the end of the file
    std::string wrappers;          // "MacBinary, DiskCopy 4.2", "Apple partition map", "" when raw
    std::string flavour;           // "HFS", "HFS Plus", "HFSX", "HFS Plus inside an HFS wrapper", "MFS"
    std::vector<std::string> notes; // things worth saying that do not stop the read
};

// The smallest file that can hold a volume: boot blocks and the master
// directory block.
inline constexpr uint64_t kSmallestImage = 1536;
// How much of a file's start FindVolume's first look needs (MayHoldVolume).
inline constexpr size_t kHeadBytes = 4096;

// A quick look at a file's first bytes (head, up to kHeadBytes of them): false
// when they cannot begin a volume in any wrapper FindVolume knows, so that
// ordinary files cost one read.
bool MayHoldVolume(const uint8_t *head, size_t size);

// Looks for a volume at the start of source: raw, behind a DiskCopy 4.2
// header (its name length, data and tag sizes checked; its checksum
// reported in notes, not required), in an Apple partition map's
// Apple_HFS partition, or in a MacBinary file's data fork (and those nested
// two deep). False when there is none.
bool FindVolume(ByteSource &source, Image *out);

// A fork as the catalog states it and the runs its extents give.
struct Fork {
    uint64_t length = 0;     // logical length in bytes
    std::vector<Run> runs;   // in order, summing to length when damage is empty
    std::string damage;      // why its bytes cannot all be read
};

struct Entry {
    uint32_t id = 0, parent = 0;
    std::string name;                 // as stored (Mac Roman)
    // The names of its folders below the volume's root, then its own
    // (Mac Roman). A file whose folder was not reached has "<folder N>" first.
    std::vector<std::string> path;
    std::string type, creator;        // four bytes each
    uint32_t created = 0, modified = 0; // seconds since 1904-01-01, the Mac's local time
    Fork data, resource;
    std::string damage;               // why the file cannot be read: its path or its data fork
};

struct Listing {
    std::string volumeName;           // Mac Roman
    std::vector<Entry> files;         // every file reached, ordered by path
    std::vector<std::string> damage;  // what the walk could not reach, in words
};

// Reads the catalog of the HFS volume image describes. False with *error
// when nothing can be listed (no readable master directory block or
// catalog); otherwise true, with what was reached and what was not.
bool ListVolume(ByteSource &source, const Image &image, Listing *out, std::string *error);

// A Mac Roman name as UTF-8 (control characters as U+FFFD would hide them:
// they are kept as the code points of the same value).
std::string NameToUtf8(const std::string &macRoman);

// A catalog date as "1994-03-05T10:20:00" (the Mac's local time, so no
// zone); "" for 0, which means none.
std::string DateText(uint32_t seconds1904);

} // namespace mwhost::hfs

#endif
