// Disk images made by another program, hfsutils (hformat, hmkdir, hcopy,
// hattrib), converted like folders: each document inside converts to the
// same bytes as the same document given as a file. hfsutils keeps the
// mounted volume's name in ~/.hcwd, so HOME is the test's scratch folder.
// Without hfsutils the tests skip, unless MWMAC_REQUIRE_HFSUTILS=1 (the
// check stage 65-hfs-images sets it) makes that a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

fs::path Scratch() { return mwtest::Scratch("mwmac_cli_hfsutils"); }

// The && chain exits with zero only when the shell finds all four programs, so one missing program
// counts the same as none installed.
bool HaveHfsutils() {
    return std::system("command -v hformat >/dev/null 2>&1 && command -v hcopy >/dev/null 2>&1 && "
                       "command -v hmkdir >/dev/null 2>&1 && command -v hattrib >/dev/null 2>&1") == 0;
}

// This is a macro and not a function because FAIL and GTEST_SKIP return from the function they
// stand in: expanded in the test body, they end the test itself. With the variable set to 1, FAIL
// returns first and the skip is not reached.
#define NEED_HFSUTILS()                                                                               \
    do {                                                                                              \
        if (!HaveHfsutils()) {                                                                        \
            const char *required = std::getenv("MWMAC_REQUIRE_HFSUTILS");                             \
            if (required && std::string(required) == "1") FAIL() << "hfsutils is not installed";      \
            GTEST_SKIP() << "hfsutils is not installed (Debian: hfsutils)";                           \
        }                                                                                             \
    } while (0)

// Runs a shell command in dir with HOME there; its output on failure.
void Shell(const fs::path &dir, const std::string &command) {
    // The parentheses start a subshell, so the exported HOME holds for this command alone and the
    // redirection gathers the output of the whole command in one log. The log's path is built from
    // dir, which is also the folder the command runs in.
    const std::string full = "cd " + Quote(dir.string()) + " && (export HOME=" + Quote(dir.string()) + " && " +
                             command + ") >" + Quote((dir / "shell.log").string()) + " 2>&1";
    // ASSERT_EQ needs a void function and leaves only Shell: the test is marked as failed, but the
    // caller carries on.
    ASSERT_EQ(std::system(full.c_str()), 0) << command << "\n" << ReadFile(dir / "shell.log");
}

mwtest::RunResult Mwmac(const std::string &args, const fs::path &cwd) {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd);
}

// The paragraph number ends each text, so no two paragraphs are alike: Document("Ann", 2) adds
// "Ann 0" and "Ann 1".
std::string Document(const std::string &words, int paragraphs) {
    mwdoc::DocBuilder doc;
    for (int i = 0; i < paragraphs; ++i) doc.Text(words + " " + std::to_string(i));
    return doc.str();
}

// The reference conversion works in alone/, beside out/, and each call writes its document over
// the last one. EXPECT is used because the function returns a value.
std::string AsAFile(const fs::path &dir, const std::string &bytes) {
    WriteFile(dir / "alone" / "doc", bytes);
    const mwtest::RunResult r = Mwmac("-o alone/doc.txt alone/doc", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    return ReadFile(dir / "alone" / "doc.txt");
}

// The image is kept as bytes, so a test can wrap it or store it under another name.
struct Made {
    std::string image;
    std::map<std::string, std::string> documents; // output path below the image's folder -> document
};

// A volume of kilobytes KB made by hformat, with folders, documents copied
// in as MacBinary (hcopy -m) and raw (hcopy -r), the Works type set with
// hattrib, and a file that is no document.
Made MakeWithHfsutils(const fs::path &dir, unsigned kilobytes, int documents) {
    Made m;
    const fs::path image = dir / "made.img";
    // The order matters: the file must exist before hformat, the volume must be mounted before
    // folders are made in it, and Letters must come before Letters:1994.
    std::vector<std::string> script = {
        "dd if=/dev/zero of=made.img bs=1k count=" + std::to_string(kilobytes) + " status=none",
        "hformat -l 'Old Disk' made.img",
        "hmount made.img",
        "hmkdir :Letters",
        "hmkdir :Letters:1994",
        "hmkdir :Reports",
    };
    for (int i = 0; i < documents; ++i) {
        // Lengths grow with the number, from 3 paragraphs for document 0 to 52 for document 7.
        const std::string bytes = Document("Document number " + std::to_string(i), 3 + i * 7);
        const std::string folder = i % 3 == 0 ? "Letters:1994" : i % 3 == 1 ? "Reports" : "Letters";
        // Every fourth name holds a slash. Document 3 is "Doc 3 3/5" in Letters:1994, and its
        // expected output is "Letters/1994/Doc 3 3%2F5.txt".
        const std::string name = "Doc " + std::to_string(i) + (i % 4 == 3 ? " 3/5" : "");
        const std::string local = "d" + std::to_string(i);
        if (i % 2 == 0) {
            WriteFile(dir / (local + ".bin"), mwfix::MacBinary(bytes));
            script.push_back("hcopy -m " + local + ".bin " + Quote(":" + folder + ":" + name));
        } else {
            WriteFile(dir / local, bytes);
            script.push_back("hcopy -r " + local + " " + Quote(":" + folder + ":" + name));
        }
        // Set after both kinds of copy, so each document ends with the same type and creator
        // however it came in.
        script.push_back("hattrib -t AWWP -c PSI2 " + Quote(":" + folder + ":" + name));
        std::string out = folder;
        // Folder and name are turned into output form separately: a colon between folders becomes
        // a slash, while a slash inside a name becomes %2F and can't be taken for a folder.
        for (char &c : out) c = c == ':' ? '/' : c;
        std::string escaped;
        for (char c : name) escaped += c == '/' ? std::string("%2F") : std::string(1, c);
        m.documents[out + "/" + escaped + ".txt"] = bytes;
    }
    WriteFile(dir / "picture", std::string(5000, '\x55'));
    script.push_back("hcopy -r picture :Picture");
    script.push_back("hattrib -t PICT -c ttxt :Picture");
    script.push_back("humount");
    std::string all;
    // Joined with &&, the first command that fails stops the rest and gives Shell a nonzero
    // status.
    for (const std::string &s : script) all += (all.empty() ? "" : " && ") + s;
    Shell(dir, all);
    m.image = ReadFile(image);
    // The bytes are in memory by now, and each caller writes them under the name its test needs.
    fs::remove(image);
    return m;
}

// The image must already lie in dir under this name. The one skipped file is Picture, which is why
// it is not in m.documents.
void ExpectConverted(const fs::path &dir, const std::string &name, const Made &m) {
    const mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl " + Quote(name), dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, std::to_string(m.documents.size()) + " converted")) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 skipped")) << r.err;
    for (const auto &[path, bytes] : m.documents) {
        const fs::path output = dir / "out" / name / path;
        ASSERT_TRUE(fs::is_regular_file(output)) << output;
        EXPECT_EQ(ReadFile(output), AsAFile(dir, bytes)) << path;
    }
    const std::string manifest = ReadFile(dir / "m.jsonl");
    // Document 0 goes to Letters:1994, so this line holds for any volume made with at least one
    // document. The path starts with the label given to hformat and keeps the Mac's colons.
    EXPECT_TRUE(Contains(manifest, "\"inside\":\"Old Disk:Letters:1994:Doc 0\"")) << manifest;
    EXPECT_TRUE(Contains(manifest, "\"type\":\"AWWP\",\"creator\":\"PSI2\"")) << manifest;
    EXPECT_TRUE(Contains(manifest, "\"inside\":\"Old Disk:Picture\"")) << manifest;
}

TEST(Hfsutils, FloppiesConvertLikeFolders) {
    NEED_HFSUTILS();
    for (const unsigned kilobytes : {800u, 1440u}) {
        SCOPED_TRACE(kilobytes);
        const fs::path dir = Scratch();
        const Made m = MakeWithHfsutils(dir, kilobytes, 8);
        WriteFile(dir / "floppy.img", m.image);
        ExpectConverted(dir, "floppy.img", m);
    }
}

TEST(Hfsutils, ManyDocumentsOnABiggerVolume) {
    NEED_HFSUTILS();
    // Enough catalog records for index nodes, and allocation blocks bigger
    // than 512 bytes.
    const fs::path dir = Scratch();
    // 40 MB is 81920 sectors of 512 bytes. HFS counts allocation blocks in 16 bits, so blocks of
    // one sector could not cover the volume. The 60 documents run up to 416 paragraphs.
    const Made m = MakeWithHfsutils(dir, 40 * 1024, 60);
    WriteFile(dir / "big.img", m.image);
    ExpectConverted(dir, "big.img", m);
}

TEST(Hfsutils, WrappedImagesOfHfsutilsVolumes) {
    NEED_HFSUTILS();
    const fs::path base = Scratch();
    const Made m = MakeWithHfsutils(base, 1440, 5);
    // Outputs are expected under the outermost file's name with no extra level for a wrapper, even
    // where MacBinary lies around DiskCopy.
    const std::pair<const char *, std::string> wrapped[] = {
        {"disk.image", mwhfs::DiskCopy42(m.image)},
        {"disk.image.bin", mwfix::MacBinary(mwhfs::DiskCopy42(m.image))},
        {"disk.cdr", mwhfs::PartitionMap(m.image)},
    };
    for (const auto &[name, bytes] : wrapped) {
        SCOPED_TRACE(name);
        // Each wrapper gets a folder of its own, so the out folder and manifest of one case can't
        // satisfy the checks of the next.
        const fs::path dir = base / name;
        fs::create_directories(dir);
        WriteFile(dir / name, bytes);
        ExpectConverted(dir, name, m);
    }
}

} // namespace
