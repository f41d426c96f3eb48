/*
 * Builds an HFS volume image in memory from a list of folders and files, and can wrap a raw image
 * as a DiskCopy 4.2 file or a partitioned disk. Folder and File merely collect; Build does the
 * work in a fixed order: assign IDs, count catalog nodes, hand out allocation blocks, then write
 * the trees, forks, bitmap and volume header. The catalog is generated twice, because its size
 * decides where the forks begin and the forks' places are stored in it. Strings serve as byte
 * buffers, and numbers are stored high byte first.
 */
#include "hfsbuilder.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <tuple>

namespace mwhfs {

namespace {

// HFS uses B*-tree nodes of 512 bytes, the size of a sector. This value is also written into the
// tree header.
constexpr size_t kNode = 512;
// The root folder's catalog ID is 2 in HFS; its own record is filed under parent ID 1.
constexpr uint32_t kRoot = 2;

void Be16(std::string &s, uint16_t v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v);
}
void Be32(std::string &s, uint32_t v) {
    Be16(s, static_cast<uint16_t>(v >> 16));
    Be16(s, static_cast<uint16_t>(v));
}

// The result has at least one part: an empty path gives one empty string, so taking back() is
// valid. "A:B" gives "A" and "B".
std::vector<std::string> Split(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t stop = path.find(':', start);
        parts.push_back(path.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    return parts;
}

// Folds ASCII letters only; other bytes keep their value. Used for ordering, not for the names
// stored.
std::string Upper(const std::string &s) {
    std::string u = s;
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

// A catalog key: in a leaf as long as its name needs (padded to an even
// length), in an index node always the longest, 37 bytes after the length.
std::string CatalogKey(uint32_t parent, const std::string &name, bool index) {
    std::string k;
    // The length byte does not count itself: 6 is one reserved byte, four for the parent ID and
    // one for the name's length. For the name "ab" it is 8, the key takes 9 bytes, and a pad byte
    // brings it to 10 so that the data after it starts at an even offset. The pad is not counted
    // either. Index keys state 37, which leaves room for a name of 31 bytes.
    k += static_cast<char>(index ? 37 : 6 + name.size());
    k += '\0';
    Be32(k, parent);
    k += static_cast<char>(name.size());
    k += name;
    if (index) k.resize(38, '\0');
    else if (k.size() % 2) k += '\0';
    return k;
}

// Eight bytes in all: a length of 7, the fork, the file's ID and the first block of the fork that
// the record describes. The length is fixed, so leaf and index nodes use the same form.
std::string ExtentKey(uint8_t fork, uint32_t file, uint16_t start) {
    std::string k;
    k += '\x07';
    k += static_cast<char>(fork);
    Be32(k, file);
    Be16(k, start);
    return k;
}

// A node: its descriptor, the records, the offsets at its end.
std::string MakeNode(uint8_t type, uint8_t height, uint32_t forward, uint32_t backward,
                     const std::vector<std::string> &records) {
    std::string n;
    Be32(n, forward);
    Be32(n, backward);
    n += static_cast<char>(type);
    n += static_cast<char>(height);
    Be16(n, static_cast<uint16_t>(records.size()));
    Be16(n, 0);
    // One offset more than there are records: the last marks where free space begins, which also
    // gives the end of the last record.
    std::vector<uint16_t> offsets;
    for (const std::string &r : records) {
        offsets.push_back(static_cast<uint16_t>(n.size()));
        n += r;
    }
    offsets.push_back(static_cast<uint16_t>(n.size()));
    if (n.size() + 2 * offsets.size() > kNode) throw std::runtime_error("hfsbuilder: records overflow a node");
    n.resize(kNode - 2 * offsets.size(), '\0');
    // Offsets run backwards from the node's end, so the free-space offset is written first and
    // record 0's offset lands in the last two bytes.
    for (size_t i = offsets.size(); i-- > 0;) Be16(n, offsets[i]);
    return n;
}

bool Fits(const std::vector<std::string> &records, const std::string &next) {
    // Counts the 14-byte descriptor and two bytes for each offset: those of the records present,
    // the new one's and the free-space offset. An empty node therefore takes a record of up to 512
    // - 14 - 4 = 494 bytes.
    size_t used = 14 + next.size() + 2 * (records.size() + 2);
    for (const std::string &r : records) used += r.size();
    return used <= kNode;
}

// Records packed into as few nodes as they fit in, in order.
std::vector<std::vector<std::string>> Pack(const std::vector<std::string> &records) {
    std::vector<std::vector<std::string>> nodes;
    for (const std::string &r : records) {
        // A record too big for an empty node still gets a node of its own here; MakeNode is what
        // throws for it.
        if (nodes.empty() || !Fits(nodes.back(), r)) nodes.emplace_back();
        nodes.back().push_back(r);
    }
    return nodes;
}

// Leaves and index nodes are listed by node number, which is also their position in nodes. A root
// and depth of 0 mean a tree without records.
struct Tree {
    std::vector<std::string> nodes; // node 0 the header
    std::vector<uint32_t> leaves, index;
    uint32_t root = 0;
    unsigned depth = 0;
};

// A B*-tree from leaf records (each a key then its data) and, for every
// record, the key an index record carries for it.
Tree MakeTree(const std::vector<std::string> &records, const std::vector<std::string> &indexKeys, uint16_t keyLength) {
    // The records must arrive in key order, with indexKeys parallel to them. Nothing is sorted
    // here, and a search in the tree depends on that order.
    Tree t;
    // Reserving slot 0 first makes the leaves start at node 1; the header's contents depend on the
    // finished tree.
    t.nodes.emplace_back(); // the header, written last
    std::vector<std::vector<std::string>> leafRecords;
    std::vector<std::string> firstKeys;
    {
        std::vector<std::string> current;
        for (size_t i = 0; i < records.size(); ++i) {
            // Fills leaves greedily, as Pack does, but also keeps the index key of each leaf's
            // first record, which the level above needs to point to it.
            if (current.empty() || !Fits(current, records[i])) {
                if (!current.empty()) leafRecords.push_back(current);
                current.clear();
                firstKeys.push_back(indexKeys[i]);
            }
            current.push_back(records[i]);
        }
        if (!current.empty()) leafRecords.push_back(current);
    }
    const uint32_t firstLeaf = leafRecords.empty() ? 0 : 1;
    for (size_t i = 0; i < leafRecords.size(); ++i) {
        const uint32_t self = static_cast<uint32_t>(1 + i);
        // Leaves are numbered consecutively, so the neighbours are one up and one down; 0 ends the
        // chain at either side.
        const uint32_t next = i + 1 < leafRecords.size() ? self + 1 : 0;
        const uint32_t prev = i > 0 ? self - 1 : 0;
        t.nodes.push_back(MakeNode(0xFF, 1, next, prev, leafRecords[i]));
        t.leaves.push_back(self);
    }
    // Index levels until one node holds them all.
    std::vector<uint32_t> level = t.leaves;
    std::vector<std::string> keys = firstKeys;
    unsigned height = 1;
    // Each pass packs one pointer record per node below into new nodes, one level higher. Three
    // leaves whose pointers fit in one node give a single node of height 2, which becomes the
    // root. With one leaf the loop does not run and the leaf itself is the root.
    while (level.size() > 1) {
        ++height;
        std::vector<std::string> pointers;
        for (size_t i = 0; i < level.size(); ++i) {
            std::string r = keys[i];
            Be32(r, level[i]);
            pointers.push_back(r);
        }
        std::vector<std::vector<std::string>> packed = Pack(pointers);
        std::vector<uint32_t> up;
        std::vector<std::string> upKeys;
        size_t consumed = 0;
        for (size_t i = 0; i < packed.size(); ++i) {
            const uint32_t self = static_cast<uint32_t>(t.nodes.size());
            const uint32_t next = i + 1 < packed.size() ? self + 1 : 0;
            t.nodes.push_back(MakeNode(0x00, static_cast<uint8_t>(height), next, 0, packed[i]));
            up.push_back(self);
            // consumed is the position of this node's first child in the level below, and that
            // child's key stands for the whole node one level up.
            upKeys.push_back(keys[consumed]);
            consumed += packed[i].size();
            // Inserting at the front puts the root first in the list.
            t.index.insert(t.index.begin(), self);
        }
        level = up;
        keys = upKeys;
    }
    t.root = level.empty() ? 0 : level[0];
    t.depth = level.empty() ? 0 : height;
    // The header node: the header record, the user's 128 bytes, the map.
    std::string h;
    Be16(h, static_cast<uint16_t>(t.depth));
    Be32(h, t.root);
    Be32(h, static_cast<uint32_t>(records.size()));
    Be32(h, firstLeaf);
    Be32(h, t.leaves.empty() ? 0 : t.leaves.back());
    Be16(h, kNode);
    Be16(h, keyLength);
    Be32(h, static_cast<uint32_t>(t.nodes.size()));
    // No free nodes, as the tree is made exactly as large as it needs to be.
    Be32(h, 0);
    h.resize(106, '\0');
    // 256 bytes map 2048 nodes. With the descriptor, the 106 and 128 byte records and four offsets
    // the node is exactly full: 14 + 106 + 128 + 256 + 8 = 512.
    std::string map(256, '\0');
    // The highest bit stands for the lowest node number: node 9 sets 0x40 in byte 1.
    for (size_t i = 0; i < t.nodes.size(); ++i) map[i / 8] = static_cast<char>(map[i / 8] | (0x80 >> (i % 8)));
    t.nodes[0] = MakeNode(0x01, 0, 0, 0, {h, std::string(128, '\0'), map});
    return t;
}

// A run of allocation blocks, first block and number; a count of 0 means that there is none.
struct Piece {
    uint16_t start = 0, count = 0;
};

} // namespace

// An offset into the image in memory (which a 32-bit build may not hold).
size_t InMemory(uint64_t offset) {
    if (offset > std::numeric_limits<size_t>::max()) throw std::runtime_error("hfsbuilder: the image does not fit in memory");
    return static_cast<size_t>(offset);
}

// Overwrites two bytes of a finished image, which must already reach at + 2.
void Put16(std::string &image, uint64_t at, uint16_t value) {
    image[InMemory(at)] = static_cast<char>(value >> 8);
    image[InMemory(at + 1)] = static_cast<char>(value);
}

void Put32(std::string &image, uint64_t at, uint32_t value) {
    Put16(image, at, static_cast<uint16_t>(value >> 16));
    Put16(image, at + 2, static_cast<uint16_t>(value));
}

// Paths are kept as given; they are split and given IDs in Build, which leaves the builder
// unchanged and can be called again.
void HfsBuilder::Folder(const std::string &path) { folders_.push_back(path); }

void HfsBuilder::File(VolumeFile file) { files_.push_back(std::move(file)); }

std::string HfsBuilder::Build(Layout *layout) const {
    if (blockSize_ < 512 || blockSize_ % 512 != 0) throw std::runtime_error("hfsbuilder: bad block size");
    // Folder IDs: every folder named, and every folder above a file.
    std::map<std::string, uint32_t> ids{{"", kRoot}};
    // HFS keeps the IDs below 16 for its own use.
    uint32_t next = 16;
    auto folderId = [&](const std::vector<std::string> &parts, size_t count) {
        std::string path;
        uint32_t id = kRoot;
        // Walks down from the root and creates whatever level is missing, so "A:B" enters "A"
        // before "A:B" and a parent is found in ids whenever its child is. A count of 0, as for a
        // file without a folder, returns the root.
        for (size_t i = 0; i < count; ++i) {
            path += (i ? ":" : "") + parts[i];
            auto it = ids.find(path);
            if (it == ids.end()) it = ids.emplace(path, next++).first;
            id = it->second;
        }
        return id;
    };
    for (const std::string &f : folders_) {
        const auto parts = Split(f);
        folderId(parts, parts.size());
    }
    // The block places stay empty until allocation. The file pointer refers into files_, which
    // does not change during Build.
    struct Placed {
        const VolumeFile *file;
        uint32_t id, parent;
        std::string name;
        std::vector<Piece> data;
        Piece resource;
    };
    std::vector<Placed> files;
    for (const VolumeFile &f : files_) {
        const auto parts = Split(f.path);
        files.push_back({&f, 0, folderId(parts, parts.size() - 1), parts.back(), {}, {}});
    }
    // Files are numbered after the loop, since placing them may still create folders. After this,
    // next is the first unused ID, which the volume header records.
    for (Placed &p : files) p.id = next++;

    // The blocks: the extents overflow file, the catalog, then the forks.
    // Sizes first (the node counts do not depend on where forks lie).
    const uint64_t b = blockSize_;
    // Rounds up, and gives 0 for an empty fork: with 512-byte blocks, 513 bytes take 2.
    auto blocksFor = [&](uint64_t bytes) { return static_cast<uint32_t>((bytes + b - 1) / b); };
    size_t overflowRecords = 0;
    for (const Placed &p : files) {
        const unsigned pieces = std::max(1u, p.file->extents);
        // The catalog holds three pieces and an overflow record three more, rounded up: 4 pieces
        // need (1 + 2) / 3 = 1 record, 7 need (4 + 2) / 3 = 2.
        if (pieces > 3) overflowRecords += (pieces - 3 + 2) / 3;
    }
    // The catalog's records, built twice: once to count nodes, once with
    // the forks' places.
    auto catalogRecords = [&](std::vector<std::string> *records, std::vector<std::string> *indexKeys) {
        struct Keyed {
            uint32_t parent;
            std::string name, data;
            int order;
        };
        std::vector<Keyed> keyed;
        auto folderRecord = [&](uint32_t id) {
            std::string d;
            d += '\x01';
            d += '\0';
            Be16(d, 0);
            Be16(d, 0);
            Be32(d, id);
            Be32(d, 0xA0000000u);
            Be32(d, 0xA0000000u);
            Be32(d, 0);
            d.resize(70, '\0');
            return d;
        };
        // A thread record is filed under a folder's own ID with an empty name and holds the
        // folder's parent and name, which makes it possible to climb from an ID to its path.
        auto thread = [&](uint32_t parent, const std::string &name) {
            std::string d;
            d += '\x03';
            d += '\0';
            d.append(8, '\0');
            Be32(d, parent);
            d += static_cast<char>(name.size());
            d += name;
            d.resize(46, '\0');
            return d;
        };
        keyed.push_back({1, volumeName_, folderRecord(kRoot), 0});
        keyed.push_back({kRoot, "", thread(1, volumeName_), 0});
        for (const auto &[path, id] : ids) {
            if (path.empty()) continue;
            const auto parts = Split(path);
            const uint32_t parent = parts.size() == 1 ? kRoot : ids.at(path.substr(0, path.rfind(':')));
            keyed.push_back({parent, parts.back(), folderRecord(id), 0});
            keyed.push_back({id, "", thread(parent, parts.back()), 0});
        }
        for (const Placed &p : files) {
            std::string d;
            d += '\x02';
            d += '\0';
            d += '\0';
            d += '\0';
            d += p.file->type.substr(0, 4);
            d += p.file->creator.substr(0, 4);
            d.resize(20, '\0');
            Be32(d, p.id);
            // Before allocation there are no pieces and zeros are written. The fields have fixed
            // widths, so the record is 102 bytes in both passes and the node count from the first
            // pass holds.
            Be16(d, p.data.empty() ? 0 : p.data[0].start);
            Be32(d, static_cast<uint32_t>(p.file->data.size()));
            uint32_t dataBlocks = 0;
            for (const Piece &piece : p.data) dataBlocks += piece.count;
            Be32(d, static_cast<uint32_t>(dataBlocks * b));
            Be16(d, p.resource.start);
            Be32(d, static_cast<uint32_t>(p.file->resource.size()));
            Be32(d, static_cast<uint32_t>(p.resource.count * b));
            Be32(d, p.file->created);
            Be32(d, p.file->modified);
            Be32(d, 0);
            d.resize(74, '\0');
            for (size_t i = 0; i < 3; ++i) {
                Be16(d, i < p.data.size() ? p.data[i].start : 0);
                Be16(d, i < p.data.size() ? p.data[i].count : 0);
            }
            Be16(d, p.resource.start);
            Be16(d, p.resource.count);
            d.resize(102, '\0');
            keyed.push_back({p.parent, p.name, d, 0});
        }
        // Catalog keys are ordered by parent ID, then by name without regard to case. The empty
        // name puts a folder's thread record ahead of its contents.
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
            return std::make_tuple(x.parent, Upper(x.name)) < std::make_tuple(y.parent, Upper(y.name));
        });
        for (const Keyed &k : keyed) {
            records->push_back(CatalogKey(k.parent, k.name, false) + k.data);
            indexKeys->push_back(CatalogKey(k.parent, k.name, true));
        }
    };
    std::vector<std::string> records, indexKeys;
    catalogRecords(&records, &indexKeys);
    const size_t catalogNodes = MakeTree(records, indexKeys, 37).nodes.size();
    const size_t extentsNodes = overflowRecords > 0 ? 2 : 1;

    uint32_t at = 0;
    const Piece extentsFile{static_cast<uint16_t>(at), static_cast<uint16_t>(blocksFor(extentsNodes * kNode))};
    at += extentsFile.count;
    const Piece catalogFile{static_cast<uint16_t>(at), static_cast<uint16_t>(blocksFor(catalogNodes * kNode))};
    at += catalogFile.count;
    std::vector<std::string> overflow, overflowKeys;
    for (Placed &p : files) {
        const unsigned pieces = std::max(1u, p.file->extents);
        // A file with data gets at least one block for each piece asked for, even if its bytes
        // need fewer; an empty file gets no blocks.
        const uint32_t total = std::max<uint32_t>(blocksFor(p.file->data.size()), p.file->data.empty() ? 0 : pieces);
        uint32_t done = 0;
        for (unsigned i = 0; i < pieces && done < total; ++i) {
            // Equal shares, with the remainder in the last piece: 10 blocks in 4 pieces become 2,
            // 2, 2 and 4.
            const uint32_t count = i + 1 == pieces ? total - done : std::max<uint32_t>(1, total / pieces);
            p.data.push_back({static_cast<uint16_t>(at), static_cast<uint16_t>(count)});
            at += count + (pieces > 1 ? 1 : 0); // a block between pieces keeps them apart
            done += count;
        }
        uint32_t fileBlock = 0;
        for (size_t i = 0; i < p.data.size(); ++i) {
            // Every third piece from the fourth on starts a new overflow record. Its key holds the
            // count of blocks before it in the fork: with pieces of 2, 2, 2 and 4 the first such
            // key says 6. File IDs and these counts both rise as the loops run, so the records
            // come out already in key order.
            if (i >= 3 && (i - 3) % 3 == 0) {
                std::string r = ExtentKey(0, p.id, static_cast<uint16_t>(fileBlock));
                for (size_t j = i; j < i + 3; ++j) {
                    Be16(r, j < p.data.size() ? p.data[j].start : 0);
                    Be16(r, j < p.data.size() ? p.data[j].count : 0);
                }
                overflow.push_back(r);
                overflowKeys.push_back(r.substr(0, 8));
            }
            fileBlock += p.data[i].count;
        }
        const uint32_t rsrc = blocksFor(p.file->resource.size());
        // A resource fork is one contiguous piece; an empty one keeps start and count at 0.
        if (rsrc > 0) p.resource = {static_cast<uint16_t>(at), static_cast<uint16_t>(rsrc)};
        at += rsrc;
    }
    records.clear();
    indexKeys.clear();
    catalogRecords(&records, &indexKeys);
    const Tree catalog = MakeTree(records, indexKeys, 37);
    const Tree extents = MakeTree(overflow, overflowKeys, 7);

    const uint32_t bitmapSectors = std::max<uint32_t>(1, (at + 4095) / 4096 + 1);
    // Two boot sectors and the volume header come before the bitmap, so it starts at sector 3.
    // With 100 blocks in use, two bitmap sectors are reserved and the first allocation block lies
    // at 5 * 512 = 2560.
    const uint64_t firstBlock = (3 + uint64_t(bitmapSectors)) * 512;
    // Without a requested size the volume gets 8 spare blocks, and 1024 bytes at the end for the
    // second volume header and the last sector.
    uint64_t size = size_ ? size_ : firstBlock + uint64_t(at + 8) * b + 1024;
    size = (size + 511) / 512 * 512;
    const uint64_t blocks = (size - firstBlock - 1024) / b;
    // Block numbers are 16 bits wide in HFS. A requested size too small even for the fixed areas
    // makes the unsigned subtraction above wrap to a huge number, which the first test catches.
    // The second makes sure that the allocated blocks fit.
    if (blocks > 0xFFFF || blocks < at) throw std::runtime_error("hfsbuilder: the volume's size does not fit");

    const uint64_t used = firstBlock + uint64_t(at) * b;
    // A trimmed image stops after the last used block, while the volume header still states the
    // full number of blocks.
    std::string image(InMemory(trimmed_ ? used : size), '\0');
    auto place = [&](uint64_t offset, const std::string &bytes) { image.replace(InMemory(offset), bytes.size(), bytes); };
    for (size_t i = 0; i < extents.nodes.size(); ++i) place(firstBlock + extentsFile.start * b + i * kNode, extents.nodes[i]);
    for (size_t i = 0; i < catalog.nodes.size(); ++i) place(firstBlock + catalogFile.start * b + i * kNode, catalog.nodes[i]);
    for (const Placed &p : files) {
        uint64_t done = 0;
        for (const Piece &piece : p.data) {
            // Pieces can hold more blocks than the data fills, so the rest may be 0. A 600-byte
            // file in four pieces of one 512-byte block writes 512, 88, 0 and 0 bytes.
            const uint64_t n = std::min<uint64_t>(p.file->data.size() - done, piece.count * b);
            place(firstBlock + piece.start * b, p.file->data.substr(InMemory(done), InMemory(n)));
            done += n;
        }
        if (p.resource.count) place(firstBlock + p.resource.start * b, p.file->resource);
    }
    // The volume bitmap: a bit a block, the used ones set.
    for (uint32_t i = 0; i < at; ++i) image[3 * 512 + i / 8] = static_cast<char>(image[3 * 512 + i / 8] | (0x80 >> (i % 8)));

    uint32_t rootFiles = 0;
    for (const Placed &p : files) rootFiles += p.parent == kRoot ? 1 : 0;
    std::string m;
    // The volume header's fields follow in on-disk order, so a line added, dropped or moved shifts
    // those after it up to the next resize, which pads to a fixed offset.
    Be16(m, 0x4244);
    Be32(m, 0xA0000000u);
    Be32(m, 0xA0000000u);
    Be16(m, 0x0100);
    Be16(m, static_cast<uint16_t>(rootFiles));
    Be16(m, 3);
    Be16(m, static_cast<uint16_t>(at));
    Be16(m, static_cast<uint16_t>(blocks));
    Be32(m, static_cast<uint32_t>(b));
    Be32(m, static_cast<uint32_t>(b * 4));
    Be16(m, static_cast<uint16_t>(firstBlock / 512));
    Be32(m, next);
    Be16(m, static_cast<uint16_t>(blocks - at));
    m += static_cast<char>(volumeName_.size());
    m += volumeName_;
    m.resize(64, '\0');
    m.resize(82, '\0');
    Be16(m, 0);
    Be32(m, static_cast<uint32_t>(files.size()));
    // ids also holds the root, which is not counted among the volume's folders.
    Be32(m, static_cast<uint32_t>(ids.size() - 1));
    m.resize(130, '\0');
    Be32(m, static_cast<uint32_t>(extentsFile.count * b));
    Be16(m, extentsFile.start);
    Be16(m, extentsFile.count);
    // Room for the second and third extents; this file is contiguous and uses just the first.
    m.append(8, '\0');
    Be32(m, static_cast<uint32_t>(catalogFile.count * b));
    Be16(m, catalogFile.start);
    Be16(m, catalogFile.count);
    m.append(8, '\0');
    place(1024, m);
    if (!trimmed_) place(size - 1024, m); // the spare copy, in the next-to-last sector

    // Gives a caller the places it needs to find or patch structures: node n of the catalog lies
    // at catalogStart + n * 512. An extentsLeaf of 0 means that no overflow records exist.
    if (layout) {
        *layout = Layout{};
        layout->catalogStart = firstBlock + catalogFile.start * b;
        layout->extentsStart = firstBlock + extentsFile.start * b;
        layout->catalogLeaves = catalog.leaves;
        layout->catalogIndex = catalog.index;
        layout->extentsLeaf = extents.leaves.empty() ? 0 : extents.leaves[0];
        layout->blockSize = b;
        layout->firstBlock = firstBlock;
        layout->volumeBytes = size;
    }
    return image;
}

std::string DiskCopy42(const std::string &raw, const std::string &name, bool tags) {
    if (raw.size() % 512 != 0) throw std::runtime_error("hfsbuilder: DiskCopy data must be whole sectors");
    // Adds the data as 16-bit words, high byte first, and rotates the 32-bit sum right by one bit
    // after each. The words 0x0001 and 0x0002 give 0x80000000, then 0x40000001.
    auto checksum = [](const std::string &bytes, size_t from) {
        uint32_t sum = 0;
        for (size_t i = from; i + 1 < bytes.size(); i += 2) {
            sum += static_cast<uint32_t>((static_cast<uint8_t>(bytes[i]) << 8) | static_cast<uint8_t>(bytes[i + 1]));
            sum = (sum >> 1) | (sum << 31);
        }
        return sum;
    };
    // Twelve tag bytes for each 512-byte sector, filled with zeros.
    const std::string tagBytes = tags ? std::string(raw.size() / 512 * 12, '\0') : std::string();
    std::string h;
    h += static_cast<char>(name.size());
    h += name;
    h.resize(64, '\0');
    Be32(h, static_cast<uint32_t>(raw.size()));
    Be32(h, static_cast<uint32_t>(tagBytes.size()));
    Be32(h, checksum(raw, 0));
    // DiskCopy leaves the first sector's 12 tag bytes out of the tag checksum, hence the start at
    // 12.
    Be32(h, tags ? checksum(tagBytes, 12) : 0);
    h += static_cast<char>(raw.size() == 1474560 ? 3 : raw.size() == 819200 ? 1 : 0);
    h += '\x22';
    Be16(h, 0x0100);
    return h + raw + tagBytes;
}

std::string PartitionMap(const std::string &raw, uint32_t blockSize) {
    // The disk's first 64 blocks hold the driver descriptor in block 0 and the map from block 1
    // on; the volume starts right after them.
    const uint32_t start = 64;
    // Rounds up so that a last partial block is kept. A raw image of 1000 bytes with 512-byte
    // blocks takes 2, which makes the disk 66 blocks long.
    const uint32_t count = static_cast<uint32_t>((raw.size() + blockSize - 1) / blockSize);
    std::string image(uint64_t(start + count) * blockSize, '\0');
    std::string ddr;
    Be16(ddr, 0x4552);
    Be16(ddr, static_cast<uint16_t>(blockSize));
    Be32(ddr, start + count);
    image.replace(0, ddr.size(), ddr);
    auto entry = [&](uint32_t index, uint32_t first, uint32_t blocks, const std::string &partName,
                     const std::string &type) {
        std::string e;
        Be16(e, 0x504D);
        Be16(e, 0);
        // The number of entries in the map, repeated in both; it has to change if an entry is
        // added.
        Be32(e, 2);
        Be32(e, first);
        Be32(e, blocks);
        std::string n = partName;
        n.resize(32, '\0');
        e += n;
        std::string t = type;
        t.resize(32, '\0');
        e += t;
        image.replace(uint64_t(index) * blockSize, e.size(), e);
    };
    // The map lists itself first: 63 blocks from block 1, so that it ends where the volume begins.
    entry(1, 1, start - 1, "Apple", "Apple_partition_map");
    entry(2, start, count, "Test Disk", "Apple_HFS");
    image.replace(uint64_t(start) * blockSize, raw.size(), raw);
    return image;
}

} // namespace mwhfs
