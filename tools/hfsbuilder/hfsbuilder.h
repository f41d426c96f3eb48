// Writes small HFS volume images byte by byte, for the tests, the fuzz
// seeds and the benchmarks: folders and files with their Finder type and
// creator, data forks split into as many extents as asked (past three they
// go to the extents overflow file), and the wrappers volumes travel in
// (DiskCopy 4.2, an Apple partition map). Where each B*-tree node lands is
// told, so that a test can damage one on purpose.
#ifndef MWMAC_HFSBUILDER_H
#define MWMAC_HFSBUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace mwhfs {

struct VolumeFile {
    std::string path;            // Mac names joined by ':' ("Letters:To Ann"), below the root
    std::string data;            // the data fork
    std::string resource;        // the resource fork
    std::string type = "TEXT", creator = "ttxt";
    uint32_t created = 0xA0000000u, modified = 0xA0000E10u; // seconds since 1904
    unsigned extents = 1;        // pieces the data fork is split into (each at least a block)
};

// Where the builder put things, as byte offsets in the image it returned.
struct Layout {
    uint64_t catalogStart = 0;            // node 0 of the catalog file
    uint64_t extentsStart = 0;            // node 0 of the extents overflow file
    std::vector<uint32_t> catalogLeaves;  // in chain order
    std::vector<uint32_t> catalogIndex;   // index nodes, root first
    uint32_t extentsLeaf = 0;             // 0: none
    uint64_t blockSize = 0, firstBlock = 0;
    uint64_t volumeBytes = 0;
};

class HfsBuilder {
public:
    explicit HfsBuilder(std::string volumeName = "Test Disk", uint32_t blockSize = 512)
        : volumeName_(std::move(volumeName)), blockSize_(blockSize) {}

    void Folder(const std::string &path);
    void File(VolumeFile file);
    // The volume's size in bytes (0: just big enough), a multiple of 512.
    void Size(uint64_t bytes) { size_ = bytes; }
    // Build returns the image only up to its last used block (no spare
    // master directory block): the caller makes it Layout::volumeBytes
    // long, a hole in a sparse file, say.
    void Trimmed(bool trimmed) { trimmed_ = trimmed; }

    // The raw image: boot blocks, master directory block, bitmap, the
    // extents overflow and catalog files, the forks.
    std::string Build(Layout *layout = nullptr) const;

private:
    std::string volumeName_;
    uint32_t blockSize_;
    uint64_t size_ = 0;
    bool trimmed_ = false;
    std::vector<std::string> folders_;
    std::vector<VolumeFile> files_;
};

// A DiskCopy 4.2 image of raw (whose size is whole sectors): the 84-byte
// header with the name, sizes and checksums, the sectors, and 12 tag bytes a
// sector when tags is set.
std::string DiskCopy42(const std::string &raw, const std::string &name = "Test Disk", bool tags = false);

// An Apple partition map: the driver descriptor, the map's own entry and
// an Apple_HFS entry holding raw, which starts at block 64.
std::string PartitionMap(const std::string &raw, uint32_t blockSize = 512);

// Big-endian stores into an image, for damaging one.
void Put16(std::string &image, uint64_t at, uint16_t value);
void Put32(std::string &image, uint64_t at, uint32_t value);

} // namespace mwhfs

#endif
