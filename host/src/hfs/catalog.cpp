// An HFS volume's catalog listed: the master directory block, the extents
// overflow and catalog B*-trees walked node by node, the folder and file
// records turned into paths and forks.
#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <unordered_map>

#include "layout.h"
#include "mwmac_host/hfs.h"

namespace mwhost::hfs {

namespace {

// A stretch of count allocation blocks from block start. A count of 0 marks an unused slot.
struct Extent {
    uint32_t start = 0, count = 0;
};

// Where the allocation blocks lie in the file.
struct Geometry {
    uint64_t firstBlock = 0; // the file offset of allocation block 0
    uint64_t blockSize = 0;
    uint32_t blocks = 0;
    uint64_t end = 0;        // the volume's end in the file, cut to the file's size
};

// The extents past a fork's first three, by (file, fork, first block).
using Overflow = std::map<std::tuple<uint32_t, uint8_t, uint32_t>, std::array<Extent, kExtentsPerRecord>>;
// At most this many overflow records are kept (well over any real volume's).
constexpr size_t kMostOverflowRecords = 65536;

// Appends the big-endian start and count pairs at p and stops at the first zero count, so the
// extents handed on all have at least one block.
void ReadExtents(const uint8_t *p, std::vector<Extent> *out) {
    for (size_t i = 0; i < kExtentsPerRecord; ++i) {
        const Extent e{Be16(p + 4 * i), Be16(p + 4 * i + 2)};
        if (e.count == 0) break;
        out->push_back(e);
    }
}

// The range is inclusive: first 10 and count 3 give "10 to 12". The count must be at least 1,
// which holds because zero-count extents are dropped before they get here.
std::string Blocks(uint64_t first, uint64_t count) {
    return "allocation blocks " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

// A fork's runs from its catalog extents and the overflow file, each extent
// checked against the volume and the file.
Fork MakeFork(const Geometry &g, uint64_t length, uint32_t fileId, uint8_t forkType, const uint8_t *first,
              const Overflow &overflow) {
    // Whatever goes wrong, the fork keeps its stated length but comes back with damage set and no
    // runs. An empty fork has neither runs nor damage, so callers must look at damage, not at
    // runs, to tell the two apart.
    Fork fork;
    fork.length = length;
    if (length == 0) return fork;
    // Rounds up to whole blocks: 1025 bytes in 512-byte blocks need (1025 + 511) / 512 = 3.
    // ListVolume has already refused a block size of zero.
    const uint64_t needed = (length + g.blockSize - 1) / g.blockSize;
    if (needed > g.blocks) {
        fork.damage = "its catalog record states " + std::to_string(length) + " bytes, more than the volume holds";
        return fork;
    }
    std::vector<Extent> extents;
    ReadExtents(first, &extents);
    uint64_t total = 0;
    for (const Extent &e : extents) total += e.count;
    // Each overflow record continues at the block where the extents so far
    // end, so every step covers more of the fork: this ends.
    while (total < needed) {
        // The blocks covered so far are the key of the next record: extents of 4, 2 and 6 blocks
        // lead to a lookup at 12.
        auto it = overflow.find({fileId, forkType, static_cast<uint32_t>(total)});
        if (it == overflow.end() || total > 0xFFFF) {
            fork.damage = "its extents past allocation block " + std::to_string(total) +
                          " of the file are not in the extents overflow file";
            break;
        }
        // If the record adds no extent, total stays the same and the next turn would find the same
        // record again, so the size is compared to stop the loop.
        const size_t before = extents.size();
        for (const Extent &e : it->second) {
            if (e.count == 0) break;
            extents.push_back(e);
            total += e.count;
        }
        if (extents.size() == before) {
            fork.damage = "an empty record in the extents overflow file";
            break;
        }
    }
    uint64_t left = length;
    for (const Extent &e : extents) {
        // Extents beyond the fork's length are left unchecked, as no data of the fork lies in
        // them.
        if (left == 0) break;
        if (uint64_t(e.start) + e.count > g.blocks) {
            fork.damage = "an extent lies outside the volume (" + Blocks(e.start, e.count) + " of " +
                          std::to_string(g.blocks) + ")";
            break;
        }
        const uint64_t at = g.firstBlock + uint64_t(e.start) * g.blockSize;
        // The last extent is cut to the bytes in use: 1300 bytes in one extent of three 512-byte
        // blocks give a run of 1300, not 1536. The test against the image's end therefore ignores
        // the unused tail.
        const uint64_t n = std::min<uint64_t>(left, uint64_t(e.count) * g.blockSize);
        if (at + n > g.end) {
            fork.damage = "its data lies past the end of the image (" + Blocks(e.start, e.count) +
                          "; the image ends at byte " + std::to_string(g.end) + ")";
            break;
        }
        // Extents that touch in the file become one run. Only the final extent can be cut short,
        // so joining them puts no unused bytes in the middle.
        if (!fork.runs.empty() && fork.runs.back().offset + fork.runs.back().length == at)
            fork.runs.back().length += n;
        else
            fork.runs.push_back({at, n});
        left -= n;
    }
    if (fork.damage.empty() && left > 0) fork.damage = "its extents cover less than its length";
    // Part of a fork is not handed out: one bad extent drops the runs gathered before it.
    if (!fork.damage.empty()) fork.runs.clear();
    return fork;
}

// One node, its descriptor and record offsets checked.
struct Node {
    std::array<uint8_t, kNodeSize> bytes{};
    uint8_t type = 0;
    uint32_t forward = 0;
    // Read admits only records of at least one byte that lie inside bytes, so a record's first
    // byte can be read without a further test.
    std::vector<std::pair<uint16_t, uint16_t>> records; // offset, length
};

// Reads a B*-tree file node by node. Open must succeed before Walk, since it sets the node count
// and the header fields that Walk starts from. The tree keeps a reference to the file, which must
// outlive it.
class Tree {
public:
    Tree(ByteSource &file, std::string name) : file_(file), name_(std::move(name)) {}

    bool Open(std::string *error) {
        // Set before the first Read, which refuses node numbers from nodes_ up. A partial node at
        // the file's end is not counted.
        nodes_ = file_.Size() / kNodeSize;
        Node header;
        std::string why;
        if (!Read(0, &header, &why) || header.type != kHeaderNode) {
            *error = "the " + name_ + " file's header node cannot be read" + (why.empty() ? "" : ": " + why);
            return false;
        }
        const uint8_t *h = header.bytes.data();
        // Node's buffer and the record offset arithmetic are fixed to kNodeSize, so a tree with
        // another node size cannot be read.
        if (Be16(h + kHeaderNodeSize) != kNodeSize) {
            *error = "the " + name_ + " file's nodes are not 512 bytes";
            return false;
        }
        root_ = Be32(h + kHeaderRoot);
        firstLeaf_ = Be32(h + kHeaderFirstLeaf);
        records_ = Be32(h + kHeaderRecords);
        return true;
    }

    // Calls leaf(record, length) for every record of every leaf reached: the
    // leaf chain first, then, when it breaks, the leaves the index reaches
    // that the chain did not. What could not be reached goes to damage.
    template <typename Leaf>
    void Walk(Leaf leaf, std::vector<std::string> *damage) {
        // Marks the leaves already handed to the callback. Both passes share it, so a leaf reached
        // by the chain and again by the index is emitted once.
        std::vector<bool> seen(static_cast<size_t>(nodes_), false);
        bool broken = false;
        Node node;
        std::string why;
        // No first leaf and a record count of 0 is simply an empty tree, and the walk ends without
        // damage.
        if (firstLeaf_ == 0 && records_ > 0) {
            damage->push_back("the " + name_ + " file names no first leaf node");
            broken = true;
        }
        // Node 0 is the header, so a forward link of 0 can serve as the end of the chain.
        for (uint32_t n = firstLeaf_; n != 0 && !broken;) {
            if (n >= nodes_) {
                damage->push_back("the " + name_ + " file's leaf chain points outside the file (node " +
                                  std::to_string(n) + " of " + std::to_string(nodes_) + ")");
                broken = true;
            } else if (seen[n]) {
                damage->push_back("the " + name_ + " file's leaf chain loops back to node " + std::to_string(n));
                broken = true;
            } else if (!Read(n, &node, &why) || node.type != kLeafNode) {
                damage->push_back("the " + name_ + " file's leaf chain meets node " + std::to_string(n) +
                                  ", which is no leaf" + (why.empty() ? "" : ": " + why));
                broken = true;
            } else {
                seen[n] = true;
                Emit(node, leaf);
                n = node.forward;
            }
        }
        if (!broken) return;
        // The index, breadth first: each node once, whatever points at it.
        std::vector<bool> indexSeen(static_cast<size_t>(nodes_), false);
        std::vector<uint32_t> queue;
        if (root_ != 0 && root_ < nodes_) queue.push_back(root_);
        size_t outside = 0;
        // The queue grows during the loop, so it is walked by position; push_back could invalidate
        // iterators. A child may be queued twice before its first visit, and the indexSeen test
        // drops the second.
        for (size_t q = 0; q < queue.size(); ++q) {
            const uint32_t n = queue[q];
            if (indexSeen[n]) continue;
            indexSeen[n] = true;
            if (!Read(n, &node, &why)) continue;
            if (node.type == kLeafNode) {
                if (!seen[n]) {
                    seen[n] = true;
                    Emit(node, leaf);
                }
                continue;
            }
            if (node.type != kIndexNode) continue;
            for (const auto &[offset, length] : node.records) {
                const uint8_t *r = node.bytes.data() + offset;
                // The first byte is the key's length without itself, and the data starts at the
                // next even offset: length 6 gives 8, length 37 gives 38.
                const size_t data = (size_t(r[0]) + 2) & ~size_t(1);
                if (data + 4 > length) continue;
                const uint32_t child = Be32(r + data);
                // The bound also keeps the lookups in seen and indexSeen inside their vectors.
                if (child >= nodes_) ++outside;
                else if (!indexSeen[child]) queue.push_back(child);
            }
        }
        if (outside > 0)
            damage->push_back("the " + name_ + " file's index points outside the file " + std::to_string(outside) +
                              (outside == 1 ? " time" : " times"));
    }

private:
    template <typename Leaf>
    void Emit(const Node &node, Leaf &leaf) {
        // The pointer leads into the node's buffer, which the next Read overwrites, so the
        // callback must copy whatever it wants to keep.
        for (const auto &[offset, length] : node.records) leaf(node.bytes.data() + offset, size_t(length));
    }

    bool Read(uint32_t n, Node *node, std::string *why) {
        // Callers take an empty reason to mean that the node was read but had the wrong type, so
        // text from an earlier call must not linger.
        why->clear();
        if (n >= nodes_ || !file_.ReadExact(uint64_t(n) * kNodeSize, node->bytes.data(), kNodeSize)) {
            *why = "it lies past the end of the image";
            return false;
        }
        const uint8_t *b = node->bytes.data();
        node->type = b[kNodeType];
        node->forward = Be32(b + kNodeForward);
        const uint16_t count = Be16(b + kNodeRecords);
        node->records.clear();
        // The record offsets stand at the node's end, last to first, with
        // the free space's offset after them; each record lies between its
        // offset and the next.
        if (kNodeDescriptor + 2 * (size_t(count) + 1) > kNodeSize) {
            *why = "it states " + std::to_string(count) + " records";
            return false;
        }
        // Where the offset table begins, the limit for record data. With 512-byte nodes, three
        // records need four offsets, 8 bytes, so the table starts at 504.
        const size_t table = kNodeSize - 2 * (size_t(count) + 1);
        for (size_t i = 0; i < count; ++i) {
            // Record 0 has its start at byte 510 and its stop at 508 of a 512-byte node. For the
            // last record, stop is the free space's offset.
            const uint16_t start = Be16(b + kNodeSize - 2 * (i + 1));
            const uint16_t stop = Be16(b + kNodeSize - 2 * (i + 2));
            if (start < kNodeDescriptor || stop <= start || stop > table) {
                *why = "its record offsets are out of order";
                node->records.clear();
                return false;
            }
            node->records.emplace_back(start, static_cast<uint16_t>(stop - start));
        }
        return true;
    }

    ByteSource &file_;
    std::string name_;
    uint64_t nodes_ = 0;
    uint32_t root_ = 0, firstLeaf_ = 0, records_ = 0;
};

// Filed under its own ID in the folders map; parent is the ID of the folder above, followed
// upwards until kRootFolder.
struct Folder {
    uint32_t parent = 0;
    std::string name;
};

} // namespace

bool ListVolume(ByteSource &source, const Image &image, Listing *out, std::string *error) {
    *out = Listing{};
    if (image.kind != Kind::Hfs) {
        *error = "not an HFS volume";
        return false;
    }
    std::array<uint8_t, kMdbSize> mdb;
    if (image.length < kMdbOffset + kMdbSize || !source.ReadExact(image.offset + kMdbOffset, mdb.data(), mdb.size()) ||
        Be16(mdb.data()) != kHfsSignature) {
        *error = "its master directory block cannot be read";
        return false;
    }
    const uint8_t *m = mdb.data();
    Geometry g;
    g.blockSize = Be32(m + kMdbBlockSize);
    g.blocks = Be16(m + kMdbBlocks);
    // The first block's position is counted in 512-byte sectors whatever the allocation block
    // size: a value of 16 puts block 0 at 8192 bytes past the image's start.
    g.firstBlock = image.offset + uint64_t(Be16(m + kMdbFirstBlock)) * 512;
    g.end = std::min(source.Size(), image.offset + image.length);
    // The lower limits protect the division in MakeFork. The upper one, 64 MiB, with a block count
    // of 16 bits keeps the products of the two far below the 64-bit range.
    if (g.blockSize < 512 || g.blockSize % 512 != 0 || g.blockSize > (uint64_t(1) << 26) || g.blocks == 0) {
        *error = "its master directory block states allocation blocks of " + std::to_string(g.blockSize) +
                 " bytes, " + std::to_string(g.blocks) + " of them";
        return false;
    }
    // The name is a length byte followed by its characters. The length is capped so that a bad
    // value cannot read past the name field.
    const size_t nameLength = std::min<size_t>(m[kMdbName], kMdbMostName);
    out->volumeName.assign(reinterpret_cast<const char *>(m + kMdbName + 1), nameLength);
    // A cut image is noted but not refused, since forks that lie wholly before the cut can still
    // be read.
    if (g.firstBlock + uint64_t(g.blocks) * g.blockSize > g.end)
        out->damage.push_back("the image is cut short: it ends at byte " + std::to_string(g.end - image.offset) +
                              " of the volume's " +
                              std::to_string(g.firstBlock - image.offset + uint64_t(g.blocks) * g.blockSize));

    // The extents overflow file: its own extents are all in the master
    // directory block.
    Overflow overflow;
    // Passed as an empty map because the overflow records are not read yet: if this file needs
    // more extents than its own, MakeFork reports damage.
    const Overflow none;
    Fork extentsFork = MakeFork(g, Be32(m + kMdbExtentsSize), kExtentsFileId, kDataFork, m + kMdbExtents, none);
    // Failure here is not fatal. The map stays empty, and only forks with more extents than their
    // own record holds are lost.
    if (!extentsFork.damage.empty()) {
        out->damage.push_back("the extents overflow file cannot be read: " + extentsFork.damage);
    } else if (extentsFork.length > 0) {
        // The source belongs to the caller, so the shared pointer gets a deleter that does
        // nothing.
        ForkSource file(std::shared_ptr<ByteSource>(&source, [](ByteSource *) {}), extentsFork.runs);
        Tree tree(file, "extents overflow");
        std::string why;
        if (!tree.Open(&why)) {
            out->damage.push_back(why);
        } else {
            bool full = false;
            tree.Walk(
                [&](const uint8_t *r, size_t length) {
                    if (length < kExtentData + kExtentRecord || r[0] < kExtentKeyLength) return;
                    // Bounds the memory that a damaged tree can take. The walk runs on, but
                    // further records are dropped.
                    if (overflow.size() >= kMostOverflowRecords) {
                        full = true;
                        return;
                    }
                    std::array<Extent, kExtentsPerRecord> e{};
                    for (size_t i = 0; i < kExtentsPerRecord; ++i)
                        e[i] = {Be16(r + kExtentData + 4 * i), Be16(r + kExtentData + 4 * i + 2)};
                    // The key has the same three parts that MakeFork looks up. When two records
                    // share a key, emplace keeps the first.
                    overflow.emplace(std::make_tuple(Be32(r + kExtentKeyFile), r[kExtentKeyFork],
                                                     uint32_t(Be16(r + kExtentKeyStart))),
                                     e);
                },
                &out->damage);
            if (full)
                out->damage.push_back("the extents overflow file holds more than " +
                                      std::to_string(kMostOverflowRecords) + " records; the rest are not read");
        }
    }

    // The catalog.
    Fork catalogFork = MakeFork(g, Be32(m + kMdbCatalogSize), kCatalogFileId, kDataFork, m + kMdbCatalog, overflow);
    // A catalog of length 0 has no damage, yet holds no header node to open, so it is refused as
    // well.
    if (!catalogFork.damage.empty() || catalogFork.length == 0) {
        *error = "its catalog file cannot be read" + (catalogFork.damage.empty() ? "" : ": " + catalogFork.damage);
        return false;
    }
    ForkSource catalogFile(std::shared_ptr<ByteSource>(&source, [](ByteSource *) {}), catalogFork.runs);
    Tree catalog(catalogFile, "catalog");
    if (!catalog.Open(error)) return false;

    // A file's record may be met before those of the folders above it, so folders are only
    // collected during the walk and paths are built afterwards.
    std::unordered_map<uint32_t, Folder> folders;
    size_t unreadable = 0;
    catalog.Walk(
        [&](const uint8_t *r, size_t length) {
            const size_t keyLength = r[0];
            // The key length leaves out its own byte, so the whole key takes 1 + keyLength bytes.
            if (keyLength < kCatalogKeyName || 1 + keyLength > length) {
                ++unreadable;
                return;
            }
            const uint32_t parent = Be32(r + kCatalogKeyParent);
            const size_t nameLen = r[kCatalogKeyName];
            // The name must fit inside the key, not just inside the record; otherwise bytes of the
            // data after the key would be taken for characters.
            if (nameLen > kMostName || kCatalogKeyName + 1 + nameLen > 1 + keyLength) {
                ++unreadable;
                return;
            }
            std::string name(reinterpret_cast<const char *>(r + kCatalogKeyName + 1), nameLen);
            // The data starts at an even offset, as in the index records. If that is the record's
            // end or beyond, the key has no data behind it.
            const size_t at = (keyLength + 2) & ~size_t(1);
            if (at >= length) {
                ++unreadable;
                return;
            }
            const uint8_t *d = r + at;
            const size_t left = length - at;
            if (d[0] == kFolderRecord) {
                if (left < kFolderRecordSize) {
                    ++unreadable;
                    return;
                }
                // A later record with the same ID replaces the earlier folder.
                folders[Be32(d + kFolderId)] = Folder{parent, std::move(name)};
            } else if (d[0] == kFileRecord) {
                if (left < kFileRecordSize) {
                    ++unreadable;
                    return;
                }
                Entry e;
                e.id = Be32(d + kFileId);
                e.parent = parent;
                e.name = std::move(name);
                // Four raw bytes with no terminator, so the length is given and zero bytes are
                // kept.
                e.type.assign(reinterpret_cast<const char *>(d + kFileType), 4);
                e.creator.assign(reinterpret_cast<const char *>(d + kFileCreator), 4);
                e.created = Be32(d + kFileCreated);
                e.modified = Be32(d + kFileModified);
                e.data = MakeFork(g, Be32(d + kFileDataLength), e.id, kDataFork, d + kFileDataExtents, overflow);
                e.resource = MakeFork(g, Be32(d + kFileRsrcLength), e.id, kResourceFork, d + kFileRsrcExtents, overflow);
                // Only damage to the data fork is raised to the entry; that of the resource fork
                // is found in e.resource.damage.
                if (!e.data.damage.empty()) e.damage = "its data fork cannot be read: " + e.data.damage;
                out->files.push_back(std::move(e));
            }
            // Thread records name a folder or file by its ID; the walk needs none.
        },
        &out->damage);
    if (unreadable > 0)
        out->damage.push_back(std::to_string(unreadable) + " catalog record" + (unreadable == 1 ? "" : "s") +
                              " cannot be read");

    // Paths: each file's folders up to the root. A folder not reached, or
    // folders that lead round in a circle, leave the file under a name that
    // says so.
    std::map<uint32_t, bool> lost;
    for (Entry &e : out->files) {
        // Gathered from the file upwards and reversed at the end, so the outermost folder comes
        // first.
        std::vector<std::string> path{e.name};
        uint32_t at = e.parent;
        size_t steps = 0;
        while (at != kRootFolder) {
            auto it = folders.find(at);
            // A path without a circle passes each folder at most once. With three folders known, a
            // fourth one found on the way up proves a circle.
            if (it == folders.end() || ++steps > folders.size()) {
                path.push_back("<folder " + std::to_string(at) + ">");
                // True stands for a circle, false for a folder that is missing. The map holds each
                // ID once, so many files under one lost folder give a single message.
                lost.emplace(at, it != folders.end());
                break;
            }
            path.push_back(it->second.name);
            at = it->second.parent;
        }
        std::reverse(path.begin(), path.end());
        e.path = std::move(path);
    }
    for (const auto &[id, circle] : lost)
        out->damage.push_back(circle ? "the folders above folder " + std::to_string(id) + " lead round in a circle"
                                     : "the folder with ID " + std::to_string(id) + " was not reached; its files are "
                                       "listed under \"<folder " + std::to_string(id) + ">\"");
    // Paths compare name by name from the top folder down; the ID settles the order of files with
    // equal paths.
    std::sort(out->files.begin(), out->files.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.path, a.id) < std::tie(b.path, b.id);
    });
    const uint32_t counted = Be32(m + kMdbFileCount);
    // Only a shortfall is reported, as a sign that part of the catalog was not reached.
    if (counted > out->files.size())
        out->damage.push_back("the volume counts " + std::to_string(counted) + " files; " +
                              std::to_string(out->files.size()) + " were reached");
    return true;
}

} // namespace mwhost::hfs
