// The converter under bad input: files that are empty, random, of another
// kind, cut short, in broken containers, or that cannot be opened at all;
// and batch runs over trees with odd names and symbolic links. Each gets a
// message on standard error that names the file, the documented exit code,
// whatever part of a document could be read, and no file outside the
// output directory.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "containers.h"
#include "docbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using mwdoc::DocBuilder;

namespace {

using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;
using Result = mwtest::RunResult;

// A fresh directory for one test.
fs::path Scratch() { return mwtest::Scratch("mwmac_bad_input"); }

// Runs the converter in cwd with the arguments (quoted by the caller); a
// shell command may come before it (for example to feed a named pipe).
Result Mwmac(const std::string &args, const fs::path &cwd, const std::string &before = "") {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd, before);
}

// A small document: two paragraphs.
std::string Letter() { return DocBuilder().Text("Dear reader,").Text("the second paragraph.").str(); }

// Two paragraphs, then a record that runs past the end of the file.
// (The text that is there is read.) Its header carries the 2.0 version
// word, as a real document's does.
std::string CutLetter() {
    return DocBuilder().Version(mwdoc::kVersionWorks2).Text("Dear reader,").Text("kept").Header(mwdoc::kTextParagraphEnd, 0, 0, 0, 40).str() + "lost";
}

std::string RandomBytes(unsigned seed, size_t size) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random() & 0xFF);
    bytes[0] = 'R'; // not a document's three zero bytes, not a MacBinary header
    return bytes;
}

// ------------------------------------------------------------ one file each

TEST(BadInput, EveryFileGetsItsExitCodeAMessageNamingItAndWhatCouldBeRead) {
    const fs::path dir = Scratch();
    const std::string letter = Letter();
    const struct {
        const char *name;
        std::string bytes;
        int code;
        std::string stderrHas; // after "mwmac: NAME: "
        std::string stdoutIs;  // "*" when anything goes
    } cases[] = {
        {"empty.mwd", "", 3, "warning: does not look like a Works word-processing document", "*"},
        {"random-1.mwd", RandomBytes(1, 700), 3, "warning: does not look like a Works word-processing document", "*"},
        {"random-2.mwd", RandomBytes(2, 4096), 3, "warning: does not look like a Works word-processing document", "*"},
        {"random-3.mwd", RandomBytes(3, 33), 3, "warning: does not look like a Works word-processing document", "*"},
        {"picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0", 29), 3,
         "warning: does not look like a Works word-processing document", "*"},
        {"notes.txt", "Shopping list\n- milk\n- bread\n" + std::string(300, '.') + "\n", 3,
         "warning: does not look like a Works word-processing document", "*"},
        {"cut.mwd", CutLetter(), 4, "warning: damaged document: the record at offset 0x3C runs 36 bytes past the end",
         "Dear reader,\nkept\nlost\n"},
        {"cut-header.mwd", DocBuilder().Text("Dear reader,").Raw({0x20, 0x00}).str(), 4,
         "damaged document, partial output:", "Dear reader,\n"},
        // The containers: whole, then broken.
        {"letter.bin", mwfix::MacBinary(letter), 0, "", "Dear reader,\nthe second paragraph.\n"},
        {"letter.hqx", mwfix::BinHex(letter), 0, "", "Dear reader,\nthe second paragraph.\n"},
        // A data fork length that cuts the document's last record: the part
        // before it, and a warning.
        {"short-fork.bin", mwfix::MacBinary(letter, static_cast<int64_t>(letter.size()) - 5), 4,
         "warning: damaged document: the record at offset 0xB2 runs 5 bytes past the end", "Dear reader,\nthe second parag\n"},
        // A data fork length past the end of the file (a download cut
        // off): the header's CRC holds, so what is there is read, as a
        // damaged document.
        {"long-fork.bin", mwfix::MacBinary(letter, static_cast<int64_t>(letter.size()) + 4000), 4,
         "warning: damaged document: the MacBinary data fork is cut short", "Dear reader,\nthe second paragraph.\n"},
        {"bad-data-crc.hqx", mwfix::BinHex(letter, 0, 0x0101), 5, "cannot read: BinHex: the data fork CRC does not match",
         ""},
        {"bad-header-crc.hqx", mwfix::BinHex(letter, 0x8000, 0), 5,
         "cannot read: BinHex: the header CRC does not match", ""},
        {"cut.hqx", mwfix::BinHex(letter).substr(0, 80), 5, "cannot read: BinHex:", ""},
    };
    for (const auto &c : cases) {
        WriteFile(dir / c.name, c.bytes);
        const Result r = Mwmac(Quote(c.name), dir);
        EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.err;
        if (c.code == 0) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_TRUE(Contains(r.err, std::string("mwmac: ") + c.name + ": " + c.stderrHas)) << c.name << "\n"
                                                                                                << r.err;
        }
        if (c.stdoutIs != "*") {
            EXPECT_EQ(r.out, c.stdoutIs) << c.name;
        }
        // Every format copes, with the same exit code.
        for (const char *format : {"json", "html", "rtf", "trace"})
            EXPECT_EQ(Mwmac(std::string("-q -t ") + format + " " + Quote(c.name), dir).code, c.code)
                << c.name << " as " << format;
    }
}

TEST(BadInput, PathsThatCannotBeOpened) {
    const fs::path dir = Scratch();
    WriteFile(dir / "plain", Letter());
    fs::create_symlink("nowhere.mwd", dir / "dangling.mwd");
    fs::create_symlink("loop.mwd", dir / "loop.mwd");
    fs::create_directories(dir / "folder.mwd");
    // A socket cannot be opened for reading, not even by root.
    {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(s, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dir / "socket.mwd").string();
        ASSERT_LT(path.size(), sizeof address.sun_path) << "scratch path too long for a socket";
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(s);
    }
    const struct {
        const char *path;
        int code;
        std::string stderrHas;
    } cases[] = {
        {"missing.mwd", 5, "mwmac: missing.mwd: cannot read: No such file or directory"},
        {"dangling.mwd", 5, "mwmac: dangling.mwd: cannot read: No such file or directory"},
        {"loop.mwd", 5, "mwmac: loop.mwd: cannot read: Too many levels of symbolic links"},
        {"plain/inside.mwd", 5, "mwmac: plain/inside.mwd: cannot read: Not a directory"},
        {"socket.mwd", 5, "mwmac: socket.mwd: cannot read:"},
        {"folder.mwd", 2, "mwmac: folder.mwd is a directory: it needs --outdir"},
    };
    for (const auto &c : cases) {
        const Result r = Mwmac(Quote(c.path), dir);
        EXPECT_EQ(r.code, c.code) << c.path << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.stderrHas)) << c.path << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.path;
    }
    // With --outdir an unreadable input fails alone; the others convert.
    const Result r = Mwmac("--outdir out plain missing.mwd socket.mwd", dir);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 converted (0 with warnings, 0 damaged), 0 skipped, 2 failed")) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/plain.txt"), "Dear reader,\nthe second paragraph.\n");
    EXPECT_FALSE(fs::exists(dir / "out/missing.mwd.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/socket.mwd.txt"));
}

TEST(BadInput, AFileWithoutReadPermission) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, who may read any file; PathsThatCannotBeOpened covers "
                        "files that cannot be opened";
    const fs::path dir = Scratch();
    WriteFile(dir / "locked.mwd", Letter());
    fs::permissions(dir / "locked.mwd", fs::perms::none);
    const Result r = Mwmac("locked.mwd", dir);
    fs::permissions(dir / "locked.mwd", fs::perms::owner_all);
    EXPECT_EQ(r.code, 5);
    EXPECT_TRUE(Contains(r.err, "mwmac: locked.mwd: cannot read: Permission denied")) << r.err;
}

TEST(BadInput, ANamedPipeIsReadToItsEnd) {
    const fs::path dir = Scratch();
    WriteFile(dir / "letter.mwd", Letter());
    ASSERT_EQ(::mkfifo((dir / "pipe.mwd").c_str(), 0600), 0);
    const Result r = Mwmac("pipe.mwd", dir, "{ cat letter.mwd >pipe.mwd & } && ");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Dear reader,\nthe second paragraph.\n");
    EXPECT_EQ(r.err, "");
}

// ------------------------------------------------------------ partial output into files

TEST(BadInput, ADamagedDocumentLeavesItsPartialOutputABrokenContainerNone) {
    const fs::path dir = Scratch();
    WriteFile(dir / "cut.mwd", CutLetter());
    WriteFile(dir / "cut-header.mwd", DocBuilder().Text("Dear reader,").Raw({0x20, 0x00}).str());
    WriteFile(dir / "bad.hqx", mwfix::BinHex(Letter(), 0, 1));
    Result r = Mwmac("-o cut.txt cut.mwd", dir);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_EQ(ReadFile(dir / "cut.txt"), "Dear reader,\nkept\nlost\n");
    r = Mwmac("-o bad.txt bad.hqx", dir);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.txt"));
    r = Mwmac("-t json -o cut.json cut-header.mwd", dir);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(Contains(ReadFile(dir / "cut.json"), "{\"event\":\"failure\""));
    EXPECT_TRUE(Contains(ReadFile(dir / "cut.json"), "{\"event\":\"end\",\"damaged\":true"));
    // Nothing else appeared: no temporary files left behind.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.hqx", "cut-header.mwd", "cut.json", "cut.mwd", "cut.txt"}));
}

// ------------------------------------------------------------ batch over odd trees

// Every path under root (links not followed) with a hash of its content,
// or the link's target.
std::map<std::string, std::string> Snapshot(const fs::path &root) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root);
        if (it->is_symlink())
            files[rel.string()] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            files[rel.string()] = std::to_string(std::hash<std::string>()(ReadFile(it->path())));
        else
            files[rel.string()] = "dir";
    }
    return files;
}

std::map<std::string, std::string> Outside(std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto &entry) { return entry.first.rfind("work/out", 0) == 0; });
    return files;
}

TEST(BadInput, BatchOverOddNamesAndLinksWritesOnlyInsideTheOutputDirectory) {
    const fs::path dir = Scratch();
    const fs::path work = dir / "work";
    const std::string letter = Letter(), text = "Dear reader,\nthe second paragraph.\n";
    const char *const odd[] = {"..mwd", "...", "a..b.mwd", "line\nbreak.mwd", "-n.mwd", " lead.mwd",
                               "back\\slash.mwd", "tab\there.mwd", "\xC3\xA9t\xC3\xA9.mwd", "\xFF\xFE.mwd"};
    for (const char *name : odd)
        WriteFile(work / "in" / name, letter);
    WriteFile(work / "in/sub/deep.mwd", letter);
    WriteFile(work / "in/sub/inner/x.mwd", letter);
    WriteFile(work / "in/cut.mwd", CutLetter());
    WriteFile(work / "in/bad.hqx", mwfix::BinHex(letter, 0, 1));
    WriteFile(work / "in/empty.mwd", "");
    WriteFile(dir / "secret.mwd", letter);
    WriteFile(dir / "elsewhere/doc.mwd", letter);
    fs::create_directories(dir / "victim-dir");
    WriteFile(dir / "victim.txt", "untouched");
    // Links in the tree lead outside it; they are not followed.
    fs::create_symlink("../../secret.mwd", work / "in/link.mwd");
    fs::create_directory_symlink("../../elsewhere", work / "in/linkdir");
    // Links in the output directory lead out of it.
    fs::create_directories(work / "out");
    fs::create_directory_symlink("../../victim-dir", work / "out/sub");
    fs::create_symlink("../../victim.txt", work / "out/a..b.mwd.txt");

    const auto before = Snapshot(dir);
    Result r = Mwmac("-j 2 --outdir out in", work);
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/bad.hqx: cannot read: BinHex:")) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/cut.mwd: warning: damaged document:")) << r.err;
    // An empty file in a tree is no document: skipped without a word (but -v).
    EXPECT_FALSE(Contains(r.err, "in/empty.mwd")) << r.err;
    EXPECT_TRUE(Contains(r.err, "refused, its directory lies outside the output directory")) << r.err;
    EXPECT_TRUE(Contains(r.err, "a..b.mwd.txt exists (use --force to replace it)")) << r.err;
    // Converted: the odd names but the one whose output is a link, and cut.mwd
    // (damaged); failed: that one, bad.hqx and the two under the linked
    // folder; skipped: both links and empty.mwd.
    EXPECT_TRUE(Contains(r.err, std::to_string(std::size(odd) - 1 + 1) +
                                    " converted (0 with warnings, 1 damaged), 3 skipped, 4 failed"))
        << r.err;
    EXPECT_FALSE(fs::exists(work / "out/empty.mwd.txt"));
    EXPECT_EQ(Outside(Snapshot(dir)), Outside(before)) << "a file outside the output directory changed";
    for (const char *name : odd) {
        if (std::string(name) != "a..b.mwd") {
            EXPECT_EQ(ReadFile(work / "out" / (std::string(name) + ".txt")), text) << name;
        }
    }
    EXPECT_EQ(ReadFile(work / "out/cut.mwd.txt"), "Dear reader,\nkept\nlost\n");
    EXPECT_FALSE(fs::exists(work / "out/link.mwd.txt"));
    EXPECT_FALSE(fs::exists(work / "out/linkdir"));
    EXPECT_FALSE(fs::exists(work / "out/bad.hqx.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "victim-dir"));

    // --force replaces the link at an output's place, never what it leads to.
    r = Mwmac("--force --outdir out in", work);
    EXPECT_EQ(r.code, 6) << r.err; // the linked directory is still refused
    EXPECT_EQ(ReadFile(dir / "victim.txt"), "untouched");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "out/a..b.mwd.txt")));
    EXPECT_EQ(ReadFile(work / "out/a..b.mwd.txt"), text);
    EXPECT_TRUE(fs::is_empty(dir / "victim-dir"));

    // Single files named on the command line land by their name alone,
    // whatever path led to them; ".." as a name becomes "document".
    r = Mwmac("--force --outdir out2 in/sub/../..mwd ../secret.mwd in/link.mwd", work);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(work / "out2/..mwd.txt"), text);
    EXPECT_EQ(ReadFile(work / "out2/secret.mwd.txt"), text);
    EXPECT_EQ(ReadFile(work / "out2/link.mwd.txt"), text);
    r = Mwmac("--outdir out3 in/sub/inner/..", work);
    EXPECT_EQ(r.code, 0) << r.err; // a directory: its tree, mirrored
    EXPECT_EQ(ReadFile(work / "out3/deep.mwd.txt"), text);
    EXPECT_EQ(ReadFile(work / "out3/inner/x.mwd.txt"), text);
    EXPECT_EQ(Outside(Snapshot(dir)), Outside(before)) << "a file outside the output directories changed";
}

} // namespace
