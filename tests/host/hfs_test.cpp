// HFS volume images read as folders: found by content behind each wrapper,
// their catalogs listed, forks read back byte for byte through their
// extents, and damaged images listed as far as they can be reached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "containers.h"
#include "hfsbuilder.h"
#include "mwmac_host/hfs.h"

using namespace mwhfs;
namespace hfs = mwhost::hfs;

namespace {

std::shared_ptr<mwhost::ByteSource> Source(const std::string &bytes) {
    return std::make_shared<mwhost::MemorySource>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// Bytes that differ from block to block, so that a fork read from the
// wrong extent cannot pass.
std::string Pattern(size_t n, unsigned seed) {
    // Equal arguments give equal bytes, so a test can make the expected contents again. The
    // unsigned arithmetic wraps, and bytes are taken from bit 16 up because the low bits of such a
    // generator soon repeat.
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char &c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

std::string ReadAll(mwhost::ByteSource &source) {
    std::string out(static_cast<size_t>(source.Size()), '\0');
    if (!out.empty()) {
        EXPECT_TRUE(source.ReadExact(0, out.data(), out.size()));
    }
    return out;
}

std::string PathOf(const hfs::Entry &e) {
    std::string p;
    for (const std::string &part : e.path) p += (p.empty() ? "" : ":") + part;
    return p;
}

struct Found {
    hfs::Image image;
    hfs::Listing listing;
    std::string error;
    bool found = false, listed = false;
};

// The volume is located first and listed only if found, with the image that FindVolume filled in.
// Otherwise listed stays false and error stays empty.
Found Read(const std::shared_ptr<mwhost::ByteSource> &source) {
    Found f;
    f.found = hfs::FindVolume(*source, &f.image);
    if (f.found) f.listed = hfs::ListVolume(*source, f.image, &f.listing, &f.error);
    return f;
}

// ForkSource joins the runs into one stream. The source must be the one the entry was listed from,
// since run offsets count from its start.
std::string Data(const std::shared_ptr<mwhost::ByteSource> &source, const hfs::Entry &e) {
    hfs::ForkSource fork(source, e.data.runs);
    return ReadAll(fork);
}

const hfs::Entry *Named(const hfs::Listing &l, const std::string &path) {
    for (const hfs::Entry &e : l.files)
        if (PathOf(e) == path) return &e;
    return nullptr;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &l : lines) all += l + "\n";
    return all;
}

// A floppy with folders, a name with a slash, and a file whose data fork
// needs the extents overflow file.
struct Floppy {
    std::vector<VolumeFile> files;
    std::string image;
    Layout layout;
};

// Other tests take files[1], [2] and [3] as To Ann, 3/5/94 and Scattered, so the order matters.
// Scattered must also stay the last file with data, because the test of a cut image cuts inside it
// and expects the others to be whole.
Floppy MakeFloppy(uint32_t blockSize = 512) {
    Floppy f;
    HfsBuilder b("Works Disk", blockSize);
    b.Folder("Letters");
    b.Folder("Letters:Old");
    b.Folder("Empty Folder");
    f.files.push_back({"Read Me", Pattern(700, 1), "", "TEXT", "ttxt", 0xA1000000u, 0xA2000000u, 1});
    f.files.push_back({"Letters:To Ann", Pattern(3000, 2), Pattern(300, 9), "AWWP", "PSI2", 0xA0000000u, 0xA0001000u, 2});
    f.files.push_back({"Letters:Old:3/5/94", Pattern(1500, 3), "", "AWWP", "PSI2", 0xA0000000u, 0xA0000000u, 1});
    // At 512 bytes a block this is 9 * 512 + 17 = 4625 bytes: ten blocks, with 17 bytes in the
    // last. Eight pieces are five more than the three extents a catalog record holds. The size
    // follows blockSize, so it is ten blocks at each size.
    f.files.push_back({"Letters:Scattered", Pattern(9 * blockSize + 17, 4), "", "AWWP", "PSI2", 0, 0, 8});
    f.files.push_back({"Empty", "", "", "TEXT", "ttxt", 0, 0, 1});
    for (const VolumeFile &s : f.files) b.File(s);
    f.image = b.Build(&f.layout);
    return f;
}

void ExpectFloppy(const Floppy &floppy, const std::shared_ptr<mwhost::ByteSource> &source, const Found &f) {
    ASSERT_TRUE(f.found);
    ASSERT_TRUE(f.listed) << f.error;
    EXPECT_EQ(f.image.kind, hfs::Kind::Hfs);
    EXPECT_EQ(f.listing.volumeName, "Works Disk");
    EXPECT_TRUE(f.listing.damage.empty()) << Joined(f.listing.damage);
    // Equal counts here, and each expected path found below, together mean that no extra file was
    // listed. A failed ASSERT ends only this helper, not the calling test.
    ASSERT_EQ(f.listing.files.size(), floppy.files.size());
    for (const VolumeFile &s : floppy.files) {
        const hfs::Entry *e = Named(f.listing, s.path);
        ASSERT_NE(e, nullptr) << s.path;
        EXPECT_EQ(e->type, s.type) << s.path;
        EXPECT_EQ(e->creator, s.creator) << s.path;
        EXPECT_EQ(e->created, s.created) << s.path;
        EXPECT_EQ(e->modified, s.modified) << s.path;
        EXPECT_TRUE(e->damage.empty()) << s.path << ": " << e->damage;
        // Checked apart from the contents, because Data is given the runs alone and would not
        // notice a wrong stated length.
        EXPECT_EQ(e->data.length, s.data.size());
        EXPECT_EQ(Data(source, *e), s.data) << s.path;
        hfs::ForkSource rsrc(source, e->resource.runs);
        EXPECT_EQ(ReadAll(rsrc), s.resource) << s.path;
    }
}

TEST(Hfs, FloppyWithFoldersListsEveryFileWithItsForks) {
    for (const uint32_t blockSize : {512u, 1024u, 4096u}) {
        SCOPED_TRACE(blockSize);
        const Floppy floppy = MakeFloppy(blockSize);
        const auto source = Source(floppy.image);
        const Found f = Read(source);
        ExpectFloppy(floppy, source, f);
        EXPECT_EQ(f.image.wrappers, "");
        // Listed by path: folders' files after the root's in name order.
        std::vector<std::string> paths;
        for (const hfs::Entry &e : f.listing.files) paths.push_back(PathOf(e));
        // Paths are compared part by part, not as joined text: a file x in folder A comes before a
        // root file "A b", though in joined form the space would sort ahead of the colon.
        EXPECT_TRUE(std::is_sorted(f.listing.files.begin(), f.listing.files.end(),
                                   [](const hfs::Entry &a, const hfs::Entry &b) { return a.path < b.path; }));
        // A slash is part of a Mac name, never a separator.
        const hfs::Entry *slash = Named(f.listing, "Letters:Old:3/5/94");
        ASSERT_NE(slash, nullptr);
        EXPECT_EQ(slash->path.size(), 3u);
    }
}

TEST(Hfs, ExtentsPastTheThirdComeFromTheOverflowFile) {
    const Floppy floppy = MakeFloppy();
    ASSERT_NE(floppy.layout.extentsLeaf, 0u);
    const auto source = Source(floppy.image);
    const Found f = Read(source);
    ASSERT_TRUE(f.listed) << f.error;
    const hfs::Entry *e = Named(f.listing, "Letters:Scattered");
    ASSERT_NE(e, nullptr);
    // Eight pieces kept apart by a block each: eight runs.
    EXPECT_EQ(e->data.runs.size(), 8u);
    EXPECT_EQ(Data(source, *e), floppy.files[3].data);
    // Reads that cross from one run into the next.
    hfs::ForkSource fork(source, e->data.runs);
    std::string middle(1000, '\0');
    ASSERT_TRUE(fork.ReadExact(400, middle.data(), middle.size()));
    EXPECT_EQ(middle, floppy.files[3].data.substr(400, 1000));
    char past[4];
    EXPECT_EQ(fork.ReadAt(fork.Size(), past, sizeof past), 0);

    // Without its overflow records the file is named as unreadable; the
    // rest stand.
    std::string cut = floppy.image;
    // Bytes 10 and 11 of a B-tree node hold its record count. With zero there the node is still a
    // leaf but holds nothing, so the fourth and later extents cannot be found.
    Put16(cut, floppy.layout.extentsStart + floppy.layout.extentsLeaf * 512 + 10, 0);
    const auto cutSource = Source(cut);
    const Found g = Read(cutSource);
    ASSERT_TRUE(g.listed) << g.error;
    const hfs::Entry *lost = Named(g.listing, "Letters:Scattered");
    ASSERT_NE(lost, nullptr);
    EXPECT_NE(lost->damage.find("extents overflow"), std::string::npos) << lost->damage;
    // No partial fork is offered: the catalog record still holds three extents, yet the runs stay
    // empty, so a shortened file cannot pass for the whole one.
    EXPECT_TRUE(lost->data.runs.empty());
    const hfs::Entry *kept = Named(g.listing, "Letters:To Ann");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(Data(cutSource, *kept), floppy.files[1].data);
}

TEST(Hfs, ManyFilesSpreadOverLeavesAndIndexNodes) {
    HfsBuilder b("Big");
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "Folder " + std::to_string(i % 7) + ":Document number " + std::to_string(i);
        // Length and seed both follow i, so contents given to the wrong entry show up, and the
        // check below can make them again from i.
        b.File({name, Pattern(static_cast<size_t>(100 + i), static_cast<unsigned>(i)), "", "AWWP", "PSI2", 0, 0, 1});
        names.push_back(name);
    }
    Layout layout;
    const std::string image = b.Build(&layout);
    // An index node has room for 11 records: 512 bytes less a 14-byte descriptor and a 2-byte
    // free-space offset leave 496, and a record takes 44 with its 38-byte key, 4-byte pointer and
    // 2-byte offset. More than 20 leaves therefore need several index nodes and a root above them.
    EXPECT_GT(layout.catalogLeaves.size(), 20u);
    EXPECT_GE(layout.catalogIndex.size(), 2u); // two index levels
    const auto source = Source(image);
    const Found f = Read(source);
    ASSERT_TRUE(f.listed) << f.error;
    EXPECT_TRUE(f.listing.damage.empty()) << Joined(f.listing.damage);
    ASSERT_EQ(f.listing.files.size(), names.size());
    for (int i = 0; i < 150; ++i) {
        const hfs::Entry *e = Named(f.listing, names[static_cast<size_t>(i)]);
        ASSERT_NE(e, nullptr) << names[static_cast<size_t>(i)];
        EXPECT_EQ(Data(source, *e), Pattern(static_cast<size_t>(100 + i), static_cast<unsigned>(i)));
    }
}

// ------------------------------------------------------------ wrappers

TEST(Hfs, VolumesAreFoundBehindEachWrapper) {
    const Floppy floppy = MakeFloppy();
    struct Case {
        const char *name;
        std::string bytes;
        const char *wrappers;
    };
    const std::string diskCopy = DiskCopy42(floppy.image);
    const Case cases[] = {
        {"raw", floppy.image, ""},
        {"DiskCopy 4.2", diskCopy, "DiskCopy 4.2"},
        {"DiskCopy 4.2 with tags", DiskCopy42(floppy.image, "Tagged", true), "DiskCopy 4.2"},
        {"partition map, 512-byte blocks", PartitionMap(floppy.image), "Apple partition map"},
        {"partition map, 2048-byte blocks", PartitionMap(floppy.image, 2048), "Apple partition map"},
        {"MacBinary", mwfix::MacBinary(floppy.image), "MacBinary"},
        {"MacBinary around DiskCopy 4.2", mwfix::MacBinary(diskCopy), "MacBinary, DiskCopy 4.2"},
        {"MacBinary around a partition map", mwfix::MacBinary(PartitionMap(floppy.image)),
         "MacBinary, Apple partition map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = Source(c.bytes);
        // At most kHeadBytes are passed, so this checks that the quick test, seeing the head
        // alone, accepts what FindVolume finds, even with one wrapper inside another.
        EXPECT_TRUE(hfs::MayHoldVolume(reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                       std::min(c.bytes.size(), hfs::kHeadBytes)));
        const Found f = Read(source);
        // The entries are read from the wrapped source, so their run offsets must already include
        // the wrappers' headers.
        ExpectFloppy(floppy, source, f);
        EXPECT_EQ(f.image.wrappers, c.wrappers);
        EXPECT_TRUE(f.image.notes.empty()) << Joined(f.image.notes);
    }
}

TEST(Hfs, DiskCopyHeaderIsCheckedAndItsChecksumReported) {
    const Floppy floppy = MakeFloppy();
    const std::string good = DiskCopy42(floppy.image);
    {
        // A wrong checksum is said, and the volume read all the same.
        std::string bad = good;
        // Byte 72 is the first of the four that store the data checksum. Changing it leaves the
        // volume, which starts at byte 84, as it was.
        bad[72] = static_cast<char>(bad[72] ^ 0x55);
        const auto source = Source(bad);
        const Found f = Read(source);
        ExpectFloppy(floppy, source, f);
        ASSERT_EQ(f.image.notes.size(), 1u);
        EXPECT_NE(f.image.notes[0].find("checksum"), std::string::npos) << f.image.notes[0];
    }
    // A header whose fields do not hold is no DiskCopy image.
    struct Broken {
        const char *name;
        size_t at;
        uint32_t value;
        unsigned bytes;
    };
    // Each row spoils one field of an otherwise good image, so a refusal comes from the check on
    // that field. In the second, a whole number of 512-byte sectors less 100 is no longer whole.
    const Broken broken[] = {
        {"name longer than 63", 0, 64, 1},
        {"data size not whole sectors", 64, static_cast<uint32_t>(floppy.image.size() - 100), 4},
        {"data size zero", 64, 0, 4},
        {"tag size neither 0 nor 12 a sector", 68, 100, 4},
        {"private word not 0x0100", 82, 0x0200, 2},
    };
    for (const Broken &c : broken) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        if (c.bytes == 1) bytes[c.at] = static_cast<char>(c.value);
        else if (c.bytes == 2) Put16(bytes, c.at, static_cast<uint16_t>(c.value));
        else Put32(bytes, c.at, c.value);
        hfs::Image image;
        // Nor may the volume be taken as raw once its header is refused: its signature lies at 84
        // + 1024 = 1108, not at 1024.
        EXPECT_FALSE(hfs::FindVolume(*Source(bytes), &image));
    }
    // Cut short: what is there is read, and the cut said.
    std::string cut = good.substr(0, good.size() - 2048);
    const auto source = Source(cut);
    const Found f = Read(source);
    ASSERT_TRUE(f.listed) << f.error;
    ASSERT_FALSE(f.image.notes.empty());
    EXPECT_NE(f.image.notes[0].find("cut short"), std::string::npos);
}

TEST(Hfs, HfsPlusAndMfsVolumesAreRecognisedNotListed) {
    struct Case {
        const char *name;
        uint64_t at;
        uint16_t signature;
        const char *flavour;
        hfs::Kind kind;
    };
    const Case cases[] = {
        {"HFS Plus", 1024, 0x482B, "HFS Plus", hfs::Kind::HfsPlus},
        {"HFSX", 1024, 0x4858, "HFSX", hfs::Kind::HfsPlus},
        {"HFS Plus inside an HFS wrapper", 1024 + 124, 0x482B, "HFS Plus inside an HFS wrapper", hfs::Kind::HfsPlus},
        {"MFS", 1024, 0xD2D7, "MFS", hfs::Kind::Mfs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh HFS floppy for each case, with only two signature bytes changed, so recognition
        // rests on them alone. In the wrapper case the HFS signature at 1024 stays in place.
        std::string bytes = MakeFloppy().image;
        Put16(bytes, c.at, c.signature);
        const Found f = Read(Source(bytes));
        ASSERT_TRUE(f.found);
        EXPECT_EQ(f.image.kind, c.kind);
        EXPECT_EQ(f.image.flavour, c.flavour);
        EXPECT_FALSE(f.listed);
        // Found behind a wrapper too.
        hfs::Image inside;
        ASSERT_TRUE(hfs::FindVolume(*Source(DiskCopy42(bytes)), &inside));
        EXPECT_EQ(inside.kind, c.kind);
    }
}

TEST(Hfs, OrdinaryFilesAreNoVolumes) {
    const std::vector<std::string> files = {
        std::string(4096, '\0'),
        Pattern(5000, 7),
        std::string(1500, 'x') + "BD",                  // too short to hold a volume
        std::string(1024, ' ') + "BD" + std::string(600, '\0'), // a signature and nothing behind it
    };
    for (const std::string &bytes : files) {
        hfs::Image image;
        const auto source = Source(bytes);
        if (hfs::FindVolume(*source, &image)) {
            // Only the last one carries a signature; its catalog is nowhere.
            hfs::Listing listing;
            std::string error;
            EXPECT_FALSE(hfs::ListVolume(*source, image, &listing, &error));
            EXPECT_FALSE(error.empty());
        }
    }
    // Noise must already fail the quick test. The blank file, and the one with BD at byte 1500
    // instead of 1024, must fail the search itself.
    EXPECT_FALSE(hfs::MayHoldVolume(reinterpret_cast<const uint8_t *>(files[1].data()), files[1].size()));
    hfs::Image image;
    EXPECT_FALSE(hfs::FindVolume(*Source(files[0]), &image));
    EXPECT_FALSE(hfs::FindVolume(*Source(files[2]), &image));
}

// ------------------------------------------------------------ damage

TEST(Hfs, DamagedImagesListWhatCanBeReached) {
    const Floppy floppy = MakeFloppy();
    const Layout &l = floppy.layout;
    // With one leaf, a chain looping from last to first would be the same damage as a leaf
    // pointing at itself.
    ASSERT_GE(l.catalogLeaves.size(), 2u);
    // Nodes are 512 bytes, so a node number times 512 is its place in the catalog. Within a node,
    // bytes 0 to 3 link to the next leaf, byte 8 is the node's kind, and the last two bytes give
    // the offset of its first record.
    const uint64_t firstLeaf = l.catalogStart + uint64_t(l.catalogLeaves.front()) * 512;
    const uint64_t lastLeaf = l.catalogStart + uint64_t(l.catalogLeaves.back()) * 512;
    struct Case {
        const char *name;
        std::function<void(std::string &)> damage;
        const char *said;  // in the listing's damage
        bool allReached;   // every file still listed (through the index)
    };
    // Where only the chain is broken, the index still leads to the other leaves and no file is
    // lost. Where a leaf cannot be read, its files are gone and the count is not checked. A record
    // offset of 600 cannot lie in a 512-byte node. The last case puts 50 in the MDB's file count,
    // where five files exist.
    const Case cases[] = {
        {"the leaf chain loops back", [&](std::string &s) { Put32(s, lastLeaf, l.catalogLeaves.front()); },
         "loops back", true},
        {"a leaf points at itself", [&](std::string &s) { Put32(s, firstLeaf, l.catalogLeaves.front()); },
         "loops back", true},
        {"the leaf chain points outside", [&](std::string &s) { Put32(s, firstLeaf, 9999); }, "points outside", true},
        {"the first leaf is no leaf", [&](std::string &s) { s[firstLeaf + 8] = 0x00; }, "no leaf", false},
        {"a leaf's record offsets are garbage", [&](std::string &s) { Put16(s, firstLeaf + 510, 600); }, "no leaf",
         false},
        {"an index record points outside",
         [&](std::string &s) {
             // The chain is cut as well, so that the leaves after the first depend on the index.
             Put32(s, firstLeaf, 9999);
             const uint64_t root = l.catalogStart + uint64_t(l.catalogIndex.front()) * 512;
             // The first index record starts after the 14-byte node descriptor, and its 38-byte
             // key comes before the child's node number, which is thus at 14 + 38 = 52.
             Put32(s, root + 14 + 38, 77777);
         },
         "index points outside", false},
        {"the volume counts more files than it holds", [&](std::string &s) { Put32(s, 1024 + 84, 50); },
         "counts 50 files", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = floppy.image;
        c.damage(bytes);
        const auto source = Source(bytes);
        const Found f = Read(source);
        ASSERT_TRUE(f.listed) << f.error;
        EXPECT_NE(Joined(f.listing.damage).find(c.said), std::string::npos) << Joined(f.listing.damage);
        if (c.allReached) {
            EXPECT_EQ(f.listing.files.size(), floppy.files.size());
        }
        // Whatever was reached reads back whole.
        for (const hfs::Entry &e : f.listing.files) {
            if (!e.damage.empty()) continue;
            for (const VolumeFile &s : floppy.files) {
                if (s.path == PathOf(e)) {
                    EXPECT_EQ(Data(source, e), s.data) << s.path;
                }
            }
        }
    }
}

TEST(Hfs, CutImageNamesTheFilesPastTheCut) {
    const Floppy floppy = MakeFloppy();
    // Cut inside the last file's data: the files before it read, it does not.
    const auto whole = Source(floppy.image);
    const Found all = Read(whole);
    ASSERT_TRUE(all.listed);
    const hfs::Entry *last = Named(all.listing, "Letters:Scattered");
    ASSERT_NE(last, nullptr);
    // The fork's last block holds 17 of its bytes, so keeping ten bytes of the last run leaves the
    // file at least seven short.
    const uint64_t cutAt = last->data.runs.back().offset + 10;
    const auto source = Source(floppy.image.substr(0, cutAt));
    const Found f = Read(source);
    ASSERT_TRUE(f.listed) << f.error;
    EXPECT_NE(Joined(f.listing.damage).find("cut short"), std::string::npos);
    ASSERT_EQ(f.listing.files.size(), floppy.files.size());
    for (const hfs::Entry &e : f.listing.files) {
        if (PathOf(e) == "Letters:Scattered") {
            EXPECT_NE(e.damage.find("past the end of the image"), std::string::npos) << e.damage;
        } else {
            EXPECT_TRUE(e.damage.empty()) << PathOf(e) << ": " << e.damage;
        }
    }
    // Cut before the catalog: nothing can be listed, and it says why.
    const auto early = Source(floppy.image.substr(0, static_cast<size_t>(floppy.layout.catalogStart + 100)));
    const Found g = Read(early);
    ASSERT_TRUE(g.found);
    EXPECT_FALSE(g.listed);
    EXPECT_NE(g.error.find("catalog"), std::string::npos) << g.error;
}

TEST(Hfs, ExtentOutsideTheVolumeIsNamed) {
    const Floppy floppy = MakeFloppy();
    const auto whole = Source(floppy.image);
    const Found all = Read(whole);
    ASSERT_TRUE(all.listed);
    // The MDB states fewer allocation blocks: the files beyond them lie
    // outside the volume.
    std::string shrunk = floppy.image;
    const hfs::Entry *ann = Named(all.listing, "Letters:Scattered");
    ASSERT_NE(ann, nullptr);
    const uint64_t block = (ann->data.runs.front().offset - floppy.layout.firstBlock) / floppy.layout.blockSize;
    // Bytes 18 and 19 of the MDB hold the number of allocation blocks. A count of block + 1 makes
    // the first block of Scattered the last valid one and puts its later pieces outside.
    Put16(shrunk, 1024 + 18, static_cast<uint16_t>(block + 1));
    const Found f = Read(Source(shrunk));
    ASSERT_TRUE(f.listed) << f.error;
    const hfs::Entry *out = Named(f.listing, "Letters:Scattered");
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out->damage.find("outside the volume"), std::string::npos) << out->damage;
    EXPECT_TRUE(Named(f.listing, "Read Me")->damage.empty());
}

TEST(Hfs, AFileWhoseFolderIsLostIsListedUnderItsFoldersId) {
    const Floppy floppy = MakeFloppy();
    // The folder record of "Letters:Old" made unreadable: a key of length 9
    // (parent and the name "Old"), then a folder record's type byte.
    std::string bytes = floppy.image;
    // The length 9 counts a reserved byte, four bytes of parent, the name's length byte and three
    // letters. The explicit size 2 keeps the zero byte in the string.
    const std::string key = std::string("\x09\x00", 2);
    size_t at = std::string::npos;
    // The parent's four bytes at i + 2 are not compared, as its number is not known here. The
    // record begins at i + 10, after the length byte and the nine it counts, and type 1 there is a
    // folder.
    for (size_t i = static_cast<size_t>(floppy.layout.catalogStart); i + 12 < bytes.size(); ++i)
        if (bytes.compare(i, 2, key) == 0 && bytes.compare(i + 6, 4, "\x03Old") == 0 && bytes[i + 10] == 1) {
            at = i + 10;
            break;
        }
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 0x7F;
    const auto source = Source(bytes);
    const Found f = Read(source);
    ASSERT_TRUE(f.listed) << f.error;
    ASSERT_EQ(f.listing.files.size(), floppy.files.size());
    const hfs::Entry *lost = nullptr;
    for (const hfs::Entry &e : f.listing.files)
        if (e.name == "3/5/94") lost = &e;
    ASSERT_NE(lost, nullptr);
    // Two parts, not three: with Old's record gone its parent is unknown too, so Letters drops out
    // of the path.
    ASSERT_EQ(lost->path.size(), 2u);
    EXPECT_EQ(lost->path[0], "<folder " + std::to_string(lost->parent) + ">");
    EXPECT_TRUE(lost->damage.empty()); // its data is all there
    EXPECT_EQ(Data(source, *lost), floppy.files[2].data);
    EXPECT_NE(Joined(f.listing.damage).find("was not reached"), std::string::npos) << Joined(f.listing.damage);

    // Its parent made itself instead: the folders lead round in a circle,
    // and the walk up them ends.
    std::string circle = floppy.image;
    // The folder's own number is stored in four bytes, high byte first, six bytes into its record.
    const uint64_t self = (uint64_t(uint8_t(circle[at + 6])) << 24) | (uint64_t(uint8_t(circle[at + 7])) << 16) |
                          (uint64_t(uint8_t(circle[at + 8])) << 8) | uint64_t(uint8_t(circle[at + 9]));
    // The key starts at at - 10 and its parent number stands two bytes in. Writing the folder's
    // own number there makes Old its own parent, and a walk that did not notice would not end.
    Put32(circle, at - 10 + 2, static_cast<uint32_t>(self));
    const Found g = Read(Source(circle));
    ASSERT_TRUE(g.listed) << g.error;
    EXPECT_NE(Joined(g.listing.damage).find("lead round in a circle"), std::string::npos) << Joined(g.listing.damage);
    EXPECT_EQ(g.listing.files.size(), floppy.files.size());
}

TEST(Hfs, NamesAndDates) {
    // 0x8E is e acute in Mac Roman and becomes the two bytes C3 A9 in UTF-8. The slash passes
    // through unchanged.
    EXPECT_EQ(hfs::NameToUtf8("Caf\x8e 3/5"), "Caf\xc3\xa9 3/5");
    EXPECT_EQ(hfs::NameToUtf8(std::string("Icon\r", 5)), "Icon\r");
    // Zero stands for no date and gives no text. Seconds count from the start of 1904, so 1 is one
    // second past midnight.
    EXPECT_EQ(hfs::DateText(0), "");
    EXPECT_EQ(hfs::DateText(1), "1904-01-01T00:00:01");
    // Day 59, counted from zero, follows 31 days of January and 28 of February, and 3661 seconds
    // are 01:01:01.
    EXPECT_EQ(hfs::DateText(59u * 86400u + 3661u), "1904-02-29T01:01:01"); // 1904 was a leap year
    EXPECT_EQ(hfs::DateText(2082844800u), "1970-01-01T00:00:00");
    EXPECT_EQ(hfs::DateText(0xFFFFFFFFu), "2040-02-06T06:28:15");
}

} // namespace
