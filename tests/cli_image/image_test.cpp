// Disk images converted like folders: the images are built byte by byte
// (tools/hfsbuilder), the documents inside by the document builder, and
// the converter is run on them as a user would. Each document inside
// converts to the same bytes as the same document given as a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "containers.h"
#include "docbuilder.h"
#include "hfsbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;

namespace {

fs::path Scratch() { return mwtest::Scratch("mwmac_cli_image"); }

mwtest::RunResult Mwmac(const std::string &args, const fs::path &cwd) {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd);
}

std::string Document(const std::string &words, int paragraphs = 1) {
    mwdoc::DocBuilder doc;
    for (int i = 0; i < paragraphs; ++i) doc.Text(words + " " + std::to_string(i));
    return doc.str();
}

// A newline ends a line and does not start another, so "a\nb\n" gives two lines. A last line
// without a newline still counts, and an empty line in the middle is kept. The manifest tests rely
// on this when they count entries.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        lines.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
    return lines;
}

// The manifest line whose "inside" is the given path ("" when none).
std::string LineInside(const std::string &manifest, const std::string &inside) {
    // The closing quote is part of what is searched for, so a path doesn't match a longer one that
    // begins with it. The first match wins.
    for (const std::string &line : Lines(manifest))
        if (Contains(line, "\"inside\":\"" + inside + "\"")) return line;
    // An empty result makes the callers' Contains checks fail, so a missing entry shows up as a
    // failed test.
    return "";
}

// The converter's output for a document given as a file of its own.
std::string AsAFile(const fs::path &dir, const std::string &name, const std::string &bytes,
                    const std::string &format = "text") {
    // The reference files stay in alone/, outside the out folders whose contents the tests compare
    // or count. Both paths are quoted because a name such as "To Ann" holds a space.
    const fs::path alone = dir / "alone";
    WriteFile(alone / name, bytes);
    const fs::path out = alone / (name + ".out");
    const mwtest::RunResult r = Mwmac("-t " + format + " -o " + Quote(out.string()) + " " + Quote((alone / name).string()), dir);
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(out);
}

// The image is the bare volume, without a wrapper. The layout tells the damage tests where the
// builder put the catalog and extents nodes, so that they can change chosen bytes. In the document
// keys a colon separates folders and a slash belongs to the name.
struct Disk {
    std::string image;
    mwhfs::Layout layout;
    std::map<std::string, std::string> documents; // Mac path below the root -> bytes
};

// Works documents found by their type (one with a type that says nothing,
// found by its content), a file that is no document, folders, a name with
// a slash, a document in the extents overflow file.
Disk MakeDisk() {
    Disk d;
    mwhfs::HfsBuilder b("Works Disk");
    d.documents["Letters:To Ann"] = Document("Dear Ann", 3);
    d.documents["Letters:Old:3/5/94"] = Document("An old letter", 2);
    d.documents["Notes"] = Document("A note whose type says nothing");
    // The 200 paragraphs give the builder enough bytes to split into the 7 pieces asked for below.
    // An HFS catalog record holds the first three extents of a fork, so the other pieces have to
    // be found through the extents overflow file.
    d.documents["Letters:Long"] = Document("A long letter that lies in many pieces", 200);
    // Dates are Mac seconds counted from 1904: 0xA0000000 is 1989-01-22 22:02:40, and 0x1000 more,
    // 4096 seconds, is 23:10:56. The floppy test looks for both in the manifest.
    b.File({"Letters:To Ann", d.documents["Letters:To Ann"], "", "AWWP", "PSI2", 0xA0000000u, 0xA0001000u, 1});
    b.File({"Letters:Old:3/5/94", d.documents["Letters:Old:3/5/94"], "", "AWWP", "PSI2", 0xA1000000u, 0xA1000E10u, 1});
    b.File({"Notes", d.documents["Notes"], "", "????", "????", 0, 0, 1});
    // Left out of d.documents on purpose: it is the file the converter is expected to skip.
    b.File({"Picture", std::string(3000, '\x11'), "", "PICT", "ttxt", 0, 0, 1});
    // Last, so that cutting the image's end cuts into it.
    b.File({"Letters:Long", d.documents["Letters:Long"], "", "AWWP", "PSI2", 0, 0, 7});
    // An empty folder should leave no folder in the output, which the floppy test checks.
    b.Folder("Empty");
    d.image = b.Build(&d.layout);
    return d;
}

// Outputs under out/prefix/ for every document of the disk, each the same
// bytes as the document converted as a file.
void ExpectOutputs(const fs::path &dir, const fs::path &out, const Disk &d) {
    // Each character is mapped once, so a slash made from a colon is not escaped afterwards:
    // "Letters:Old:3/5/94" becomes "Letters/Old/3%2F5%2F94.txt".
    for (const auto &[path, bytes] : d.documents) {
        std::string relative;
        for (char c : path) relative += c == ':' ? std::string("/") : c == '/' ? std::string("%2F") : std::string(1, c);
        const fs::path output = out / (relative + ".txt");
        ASSERT_TRUE(fs::exists(output)) << output;
        EXPECT_EQ(ReadFile(output), AsAFile(dir, "doc", bytes)) << path;
    }
}

TEST(Images, AFloppyConvertsLikeAFolder) {
    const fs::path dir = Scratch();
    const Disk d = MakeDisk();
    WriteFile(dir / "floppy.img", d.image);
    const mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl floppy.img", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "4 converted")) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 skipped")) << r.err;
    ExpectOutputs(dir, dir / "out" / "floppy.img", d);
    // Nothing but the documents, each once, in the volume's folders.
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir / "out")) files += e.is_regular_file() ? 1u : 0u;
    EXPECT_EQ(files, 4u);
    EXPECT_FALSE(fs::exists(dir / "out" / "floppy.img" / "Empty"));

    const std::string manifest = ReadFile(dir / "m.jsonl");
    // One line for each file in the volume, four converted and one skipped. Neither the folders
    // nor the undamaged image itself get a line.
    EXPECT_EQ(Lines(manifest).size(), 5u) << manifest;
    const std::string ann = LineInside(manifest, "Works Disk:Letters:To Ann");
    ASSERT_FALSE(ann.empty()) << manifest;
    for (const char *field : {"\"input\":\"floppy.img\"", "\"output\":\"out/floppy.img/Letters/To Ann.txt\"",
                              "\"status\":\"converted\"", "\"container\":\"hfs\"", "\"type\":\"AWWP\"",
                              "\"creator\":\"PSI2\"", "\"created\":\"1989-01-22T22:02:40\"",
                              "\"modified\":\"1989-01-22T23:10:56\""})
        EXPECT_TRUE(Contains(ann, field)) << field << " in " << ann;
    // The type is reported as it stands on the disk, though the document was recognised by its
    // content.
    const std::string notes = LineInside(manifest, "Works Disk:Notes");
    EXPECT_TRUE(Contains(notes, "\"status\":\"converted\"")) << notes;
    EXPECT_TRUE(Contains(notes, "\"type\":\"????\"")) << notes;
    const std::string picture = LineInside(manifest, "Works Disk:Picture");
    EXPECT_TRUE(Contains(picture, "\"status\":\"skipped\"")) << picture;
    EXPECT_TRUE(Contains(picture, "\"type\":\"PICT\"")) << picture;
    // The slash in a Mac name is part of the name, escaped in the output's.
    const std::string slash = LineInside(manifest, "Works Disk:Letters:Old:3/5/94");
    EXPECT_TRUE(Contains(slash, "\"output\":\"out/floppy.img/Letters/Old/3%2F5%2F94.txt\"")) << slash;
}

TEST(Images, EachWrapperAndEachWayInGivesTheSameOutputs) {
    const Disk d = MakeDisk();
    struct Case {
        const char *name;
        std::string bytes;
    };
    const Case cases[] = {
        {"DiskCopy 4.2", mwhfs::DiskCopy42(d.image)},
        {"partition map", mwhfs::PartitionMap(d.image)},
        {"MacBinary", mwfix::MacBinary(d.image)},
        {"MacBinary around DiskCopy 4.2", mwfix::MacBinary(mwhfs::DiskCopy42(d.image))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Scratch();
        WriteFile(dir / "disk.image", c.bytes);
        const mwtest::RunResult r = Mwmac("--outdir out disk.image", dir);
        EXPECT_EQ(r.code, 0) << r.err;
        ExpectOutputs(dir, dir / "out" / "disk.image", d);
    }
    // Walked in a tree, and listed: mirrored under the image's place.
    const fs::path dir = Scratch();
    WriteFile(dir / "tree" / "disks" / "work.dsk", mwhfs::DiskCopy42(d.image));
    WriteFile(dir / "tree" / "plain.mwd", Document("Beside the disk"));
    mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl tree", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    ExpectOutputs(dir, dir / "out" / "disks" / "work.dsk", d);
    // Found from the first bytes its conversion read: the image itself is
    // no document, with no output of its own.
    EXPECT_FALSE(fs::exists(dir / "out" / "disks" / "work.dsk.txt"));
    EXPECT_EQ(ReadFile(dir / "out" / "plain.mwd.txt"), AsAFile(dir, "p", Document("Beside the disk")));
    EXPECT_TRUE(Contains(ReadFile(dir / "m.jsonl"), "\"input\":\"tree/disks/work.dsk\"")) << ReadFile(dir / "m.jsonl");
    WriteFile(dir / "list", "tree/disks/work.dsk\n");
    r = Mwmac("--outdir listed --files-from list", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    ExpectOutputs(dir, dir / "listed" / "tree" / "disks" / "work.dsk", d);
    // HTML too: the same bytes as the file on its own.
    r = Mwmac("-t html --outdir html disk.img", dir);
    EXPECT_NE(r.code, 0); // no such file: nothing else happens
    WriteFile(dir / "disk.img", d.image);
    r = Mwmac("-t html --outdir html disk.img", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "html" / "disk.img" / "Letters" / "To Ann.html"),
              AsAFile(dir, "To Ann", d.documents.at("Letters:To Ann"), "html"));
    // An image alone, without --outdir, has nowhere to put its files.
    r = Mwmac("disk.img", dir);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Contains(r.err, "disk image")) << r.err;
}

TEST(Images, DamagedImagesConvertWhatTheyCanReachAndNameTheRest) {
    const Disk d = MakeDisk();
    const mwhfs::Layout &l = d.layout;
    // The bytes come from a function, so each damaged copy is made only when its case runs. The
    // lambdas hold d and l by reference, and d.image itself must stay unchanged because every case
    // starts from it.
    struct Case {
        const char *name;
        std::function<std::string()> bytes;
        int exit;
        std::vector<std::string> failed;    // "inside" paths of files that could not be reached
        std::vector<std::string> converted; // "inside" paths converted all the same
        const char *said;                   // in the image's own failed line ("" when none)
    };
    // The first case takes 1024 + 4096 + 512 + 600 = 6232 bytes off the end, and only the last 600
    // of them reach into the letter. The catalog lies before the cut, so the letter can still be
    // named in its failed line.
    const Case cases[] = {
        {"cut inside a document",
         [&] {
             // The long letter is written last, then a block between pieces,
             // then eight spare blocks and the spare master directory
             // block: cut into its last piece.
             return d.image.substr(0, static_cast<size_t>(l.volumeBytes - 1024 - 8 * 512 - 512 - 600));
         },
         4, {"Works Disk:Letters:Long"}, {"Works Disk:Letters:To Ann", "Works Disk:Notes"}, "cut short"},
        {"the leaf chain loops",
         [&] {
             std::string s = d.image;
             // A B-tree node begins with the number of the next node, and nodes are 512 bytes
             // long. Pointing the last leaf back at the first closes the chain only after every
             // leaf has been passed, so all the documents are still expected.
             mwhfs::Put32(s, l.catalogStart + uint64_t(l.catalogLeaves.back()) * 512, l.catalogLeaves.front());
             return s;
         },
         4, {}, {"Works Disk:Letters:To Ann", "Works Disk:Letters:Long", "Works Disk:Notes"}, "loops back"},
        {"a node pointing outside the image",
         [&] {
             std::string s = d.image;
             // The first leaf's link now names a node far past the end of the image. The case
             // requires two documents to convert all the same and says nothing about the others.
             mwhfs::Put32(s, l.catalogStart + uint64_t(l.catalogLeaves.front()) * 512, 0x7FFFFFF0u);
             return s;
         },
         4, {}, {"Works Disk:Letters:To Ann", "Works Disk:Notes"}, "points outside"},
        {"the overflow extents gone",
         [&] {
             std::string s = d.image;
             // Bytes 10 and 11 of a node hold its record count. With zero there the leaf looks
             // empty, so the long letter's later pieces can't be found while documents in one
             // piece are unaffected. The empty last field means no separate line for the image is
             // asked for.
             mwhfs::Put16(s, l.extentsStart + uint64_t(l.extentsLeaf) * 512 + 10, 0);
             return s;
         },
         4, {"Works Disk:Letters:Long"}, {"Works Disk:Letters:To Ann"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Scratch();
        WriteFile(dir / "bad.img", c.bytes());
        const mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl bad.img", dir);
        EXPECT_EQ(r.code, c.exit) << r.err;
        const std::string manifest = ReadFile(dir / "m.jsonl");
        // A file that can't be reached must be named twice, in the manifest and in the error
        // output, there as "bad.img (Works Disk:Letters:Long)".
        for (const std::string &inside : c.failed) {
            const std::string line = LineInside(manifest, inside);
            EXPECT_TRUE(Contains(line, "\"status\":\"failed\"")) << line;
            EXPECT_TRUE(Contains(line, "\"why\":\"image-damaged\"")) << line;
            EXPECT_TRUE(Contains(r.err, "bad.img (" + inside + ")")) << r.err;
        }
        for (const std::string &inside : c.converted) {
            const std::string line = LineInside(manifest, inside);
            EXPECT_TRUE(Contains(line, "\"status\":\"converted\"")) << inside << ": " << line;
            // Dropping the volume's name leaves the key used in d.documents, and with colons
            // changed to slashes it is the output path. No escaping is needed because none of the
            // names listed in these cases holds a slash.
            std::string relative = inside.substr(std::string("Works Disk:").size());
            for (char &ch : relative) ch = ch == ':' ? '/' : ch;
            EXPECT_EQ(ReadFile(dir / "out" / "bad.img" / (relative + ".txt")),
                      AsAFile(dir, "doc", d.documents.at(inside.substr(std::string("Works Disk:").size()))));
        }
        // Damage to the volume itself is reported on a line without "inside", which tells it apart
        // from the lines of single files.
        if (*c.said) {
            bool named = false;
            for (const std::string &line : Lines(manifest))
                if (!Contains(line, "\"inside\"") && Contains(line, "\"why\":\"image-damaged\"") && Contains(line, c.said))
                    named = true;
            EXPECT_TRUE(named) << manifest;
        }
    }
}

TEST(Images, UnreadableVolumesFailByTheImagesName) {
    const Disk d = MakeDisk();
    struct Case {
        const char *name;
        std::function<std::string()> bytes;
        int exit;
        const char *why;
        const char *said;
    };
    // The first three cases change only the two-byte volume signature at byte 1024, where the
    // master directory block starts, and expect code 5 for a kind of volume that is not read. The
    // last keeps 100 bytes of the catalog, less than its first 512-byte node, and expects code 4
    // for damage.
    const Case cases[] = {
        {"HFS Plus",
         [&] {
             std::string s = d.image;
             mwhfs::Put16(s, 1024, 0x482B);
             return s;
         },
         5, "hfs-plus", "HFS Plus"},
        {"HFSX in a DiskCopy image",
         [&] {
             std::string s = d.image;
             // The signature is changed before wrapping, so the DiskCopy image is built around the
             // changed volume. The message is expected to name the wrapper as well.
             mwhfs::Put16(s, 1024, 0x4858);
             return mwhfs::DiskCopy42(s);
         },
         5, "hfs-plus", "HFSX (DiskCopy 4.2)"},
        {"MFS",
         [&] {
             std::string s = d.image;
             mwhfs::Put16(s, 1024, 0xD2D7);
             return s;
         },
         5, "mfs", "400K floppies"},
        {"the catalog cut away", [&] { return d.image.substr(0, static_cast<size_t>(d.layout.catalogStart + 100)); }, 4,
         "image-damaged", "catalog"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Scratch();
        WriteFile(dir / "vol.img", c.bytes());
        const mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl vol.img", dir);
        EXPECT_EQ(r.code, c.exit) << r.err;
        const std::vector<std::string> lines = Lines(ReadFile(dir / "m.jsonl"));
        // No file inside was reached, so the image's own line must be the only one. ASSERT guards
        // the lines[0] used below.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(Contains(lines[0], "\"input\":\"vol.img\"")) << lines[0];
        EXPECT_TRUE(Contains(lines[0], "\"status\":\"failed\"")) << lines[0];
        EXPECT_TRUE(Contains(lines[0], std::string("\"why\":\"") + c.why + "\"")) << lines[0];
        EXPECT_TRUE(Contains(lines[0], c.said)) << lines[0];
        // A volume that fails as a whole must not leave an empty folder behind.
        EXPECT_FALSE(fs::exists(dir / "out" / "vol.img"));
    }
}

TEST(Images, MacNamesNeverClimbOrSplitOutputPaths) {
    mwhfs::HfsBuilder b("Names");
    const std::string doc = Document("Named");
    // Each pair is a Mac name and its expected output name. Dots are escaped when they are the
    // whole name, since the file system would read them as folders. The percent sign is escaped
    // because it starts an escape itself. Byte 0x8E is é in Mac Roman and becomes the two UTF-8
    // bytes C3 A9.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a/b", "a%2Fb"},
        {"100%", "100%25"},
        {std::string("Icon\r", 5), "Icon%0D"},
        {"Caf\x8e", "Caf\xc3\xa9"},
        {"back\\slash", "back%5Cslash"},
    };
    for (const auto &[mac, shown] : names) b.File({"Folder:" + mac, doc, "", "AWWP", "PSI2", 0, 0, 1});
    // Here the folder is called "..". Used unescaped, it would put the file at out/Inner.txt, one
    // level above the image's folder.
    b.File({"..:Inner", doc, "", "AWWP", "PSI2", 0, 0, 1});
    const fs::path dir = Scratch();
    WriteFile(dir / "in" / "names.img", b.Build());
    const mwtest::RunResult r = Mwmac("--outdir out in/names.img", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    for (const auto &[mac, shown] : names)
        EXPECT_TRUE(fs::is_regular_file(dir / "out" / "names.img" / "Folder" / (shown + ".txt"))) << shown;
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "names.img" / "%2E%2E" / "Inner.txt"));
    // Nothing outside the image's own folder.
    size_t outside = 0;
    // The walk covers the whole scratch folder and passes over only the input in in/ and what lies
    // below out/names.img/. A file written straight into out/ is therefore counted too.
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().string().find("/out/names.img/") == std::string::npos &&
            e.path().parent_path() != dir / "in")
            ++outside;
    EXPECT_EQ(outside, 0u);
}

} // namespace
