// The converter where the files and descriptors it is given are hostile:
// closed standard descriptors, outputs that are inputs or the manifest by
// another name, lists that never end, a manifest that cannot be written.
// Every case runs the program in a scratch folder of its own and writes
// nowhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "docbuilder.h"
#include "run_program.h"

namespace fs = std::filesystem;
using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;

namespace {

fs::path Scratch() { return mwtest::Scratch("mwmac_cli_hostile"); }

std::string Document(const std::string &words) {
    mwdoc::DocBuilder doc;
    doc.Text(words);
    return doc.str();
}

// Runs a shell command line in dir; its exit code (-1 when it did not exit).
int Shell(const std::string &line, const fs::path &dir) {
    const std::string command = "cd " + Quote(dir.string()) + " && " + line;
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kMwmac = Quote(MWMAC_CLI_PATH);

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A manifest line as the converter writes it: one whole object.
bool WholeLine(const std::string &line) {
    return line.rfind("{\"input\":", 0) == 0 && !line.empty() && line.back() == '}';
}

// ------------------------------------------------------------ closed descriptors

TEST(Descriptors, AClosedStandardDescriptorNeverBecomesTheManifestOrAnOutput) {
    // Closed at the start, 0, 1 or 2 is opened on the null device: the
    // manifest (the first file the run opens) gets only its own lines, the
    // outputs only their text, and whatever would have gone to the closed
    // descriptor is lost as it would be in /dev/null.
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a.mwd", Document("Alpha"));
    WriteFile(dir / "in/b.mwd", Document("Beta"));
    WriteFile(dir / "in/notes.txt", std::string(300, 'z'));
    const struct {
        const char *name;
        const char *redirections;
    } cases[] = {
        {"standard input closed", "0<&- 2>err"},
        {"standard output closed", "1>&- 2>err"},
        {"standard error closed", "2>&- >stdout.txt"},
        {"all three closed", "0<&- 1>&- 2>&-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        fs::remove(dir / "log.jsonl");
        const int code = Shell(kMwmac + " -v --outdir out --manifest log.jsonl in " + c.redirections, dir);
        EXPECT_EQ(code, 0);
        const std::vector<std::string> lines = Lines(ReadFile(dir / "log.jsonl"));
        ASSERT_EQ(lines.size(), 3u) << ReadFile(dir / "log.jsonl");
        for (const std::string &line : lines) EXPECT_TRUE(WholeLine(line)) << line;
        EXPECT_EQ(ReadFile(dir / "out/a.mwd.txt"), "Alpha\n");
        EXPECT_EQ(ReadFile(dir / "out/b.mwd.txt"), "Beta\n");
        EXPECT_FALSE(fs::exists(dir / "out/notes.txt.txt"));
    }
    // The document's text on a closed standard output goes nowhere, and
    // nothing is written into the document or beside it.
    EXPECT_EQ(Shell(kMwmac + " in/a.mwd 1>&- 2>err", dir), 0) << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "in/a.mwd"), Document("Alpha"));
    // /dev/null itself is opened for reading and writing, never made: it is
    // still the null device afterwards.
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// ------------------------------------------------------------ identities

TEST(Identities, NoOutputOrManifestReplacesAnInputTheManifestOrEachOther) {
    // Each case by the file's identity, whatever name leads to it: the
    // command is refused with exit 6 and the file keeps its bytes.
    const fs::path dir = Scratch();
    const std::string doc = Document("Keep me");
    const std::string companion = std::string("\0\5\x16\7\0\2\0\0", 8) + std::string(16, '\0') +
                                  std::string("\0\1\0\0\0\x09\0\0\0\x26\0\0\0\x20", 14) + "AWWPAWRK" +
                                  std::string(24, '\0');
    const struct {
        const char *name;
        std::string line;     // run in dir
        const char *kept;     // the file that must keep its bytes
        const char *message;  // in standard error
        int code;             // 6: an output refused; 8: the manifest cannot be used, nothing converted
    } cases[] = {
        {"standard output appended to the input", kMwmac + " in/d.mwd >> in/d.mwd 2>err", "in/d.mwd",
         "standard output: refused, it is the same file as the input", 6},
        {"standard output onto the input's companion", kMwmac + " in/d.mwd >> in/._d.mwd 2>err", "in/._d.mwd",
         "standard output: refused, it is the same file as the input", 6},
        {"standard output onto a hard link of the input", kMwmac + " in/d.mwd >> linked.mwd 2>err", "in/d.mwd",
         "standard output: refused", 6},
        {"the manifest a hard link to a walked document", kMwmac + " --force --outdir out --manifest linked.mwd in 2>err",
         "in/d.mwd", "linked.mwd: refused, it is a file of the tree being converted", 8},
        {"--manifest - onto a walked document", kMwmac + " --outdir out --manifest - in >> linked.mwd 2>err",
         "in/d.mwd", "standard output: refused, it is the same file as the input", 8},
        {"-o the manifest", kMwmac + " --force -o log.txt --manifest log.txt in/d.mwd 2>err", "log.txt",
         "log.txt: refused, it is the same file as the manifest", 8},
        {"-o a name for the manifest's descriptor", kMwmac + " -o /dev/stdout --manifest - in/d.mwd >> log.txt 2>err",
         "log.txt", "/dev/stdout: refused, it is the same file as the manifest", 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        WriteFile(dir / "in/d.mwd", doc);
        WriteFile(dir / "in/._d.mwd", companion);
        WriteFile(dir / "log.txt", "an earlier log\n");
        fs::create_hard_link(dir / "in/d.mwd", dir / "linked.mwd");
        const std::string before = ReadFile(dir / c.kept);
        const int code = Shell(c.line, dir);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ReadFile(dir / c.kept), before);
        EXPECT_TRUE(Contains(ReadFile(dir / "err"), c.message)) << ReadFile(dir / "err");
    }

    // With --force an output that is the manifest is refused by its
    // identity; the manifest holds every line, the other outputs are made.
    fs::remove_all(dir);
    WriteFile(dir / "in/doc.mwd", Document("One"));
    WriteFile(dir / "in/other.mwd", Document("Two"));
    fs::create_directories(dir / "out");
    const int code = Shell(kMwmac + " --force --outdir out --manifest out/doc.mwd.txt in 2>err", dir);
    EXPECT_EQ(code, 6) << ReadFile(dir / "err");
    EXPECT_TRUE(Contains(ReadFile(dir / "err"), "refused, it is the run's manifest")) << ReadFile(dir / "err");
    const std::vector<std::string> lines = Lines(ReadFile(dir / "out/doc.mwd.txt"));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines) EXPECT_TRUE(WholeLine(line)) << line;
    EXPECT_EQ(ReadFile(dir / "out/other.mwd.txt"), "Two\n");
}

// ------------------------------------------------------------ lists

TEST(Lists, AListIsAStreamWithBoundsAndItsEntriesAreFiles) {
    const fs::path dir = Scratch();
    WriteFile(dir / "-", Document("Dash"));
    WriteFile(dir / "a.mwd", Document("Alpha"));
    // A list entry "-" is the file of that name; standard input is the list.
    EXPECT_EQ(Shell("printf '%s\\n' - a.mwd | " + kMwmac + " --outdir out --files-from - 2>err", dir), 0)
        << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "out/-.txt"), "Dash\n");
    EXPECT_EQ(ReadFile(dir / "out/a.mwd.txt"), "Alpha\n");

    // Lists that never end are refused early, at flat memory: an entry past
    // the longest path (a newline list of zero bytes) and a NUL list of
    // empty entries past the count bound. The address space is capped at
    // 512 MB, far below what holding either would take.
    const struct {
        const char *name;
        const char *options;
        const char *message;
    } endless[] = {
        {"newline list from /dev/zero", "--files-from /dev/zero", "longer than 4095 bytes"},
        {"NUL list from /dev/zero", "--files-from /dev/zero --null", "more than 4194304 entries"},
    };
    for (const auto &c : endless) {
        SCOPED_TRACE(c.name);
        const int code = Shell("ulimit -v 524288; " + kMwmac + " --outdir out2 " + c.options + " 2>err", dir);
        EXPECT_EQ(code, 8) << ReadFile(dir / "err");
        EXPECT_TRUE(Contains(ReadFile(dir / "err"), c.message)) << ReadFile(dir / "err");
    }
    // An entry of exactly the longest length is still an entry (a missing file).
    WriteFile(dir / "long.list", std::string(4095, 'n') + "\n");
    EXPECT_EQ(Shell(kMwmac + " --outdir out3 --files-from long.list 2>err", dir), 5) << ReadFile(dir / "err");
    EXPECT_FALSE(Contains(ReadFile(dir / "err"), "longer than")) << ReadFile(dir / "err");
}

TEST(Lists, BaseIsResolvedBeforeItIsCompared) {
    // --base given relative, or through a link, matches the list's absolute
    // paths written either way.
    const fs::path dir = Scratch();
    const fs::path real = fs::canonical(dir);
    WriteFile(real / "archive/sub/a.mwd", Document("Alpha"));
    fs::create_directory_symlink(real / "archive", real / "via-link");
    const struct {
        const char *name;
        std::string base, entry;
    } cases[] = {
        {"relative base, real entry", "archive", (real / "archive/sub/a.mwd").string()},
        {"base through a link, real entry", "via-link", (real / "archive/sub/a.mwd").string()},
        {"real base, entry through the link", (real / "archive").string(), (real / "via-link/sub/a.mwd").string()},
        {"base through a link, entry through it", (real / "via-link").string(),
         (real / "via-link/sub/a.mwd").string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(real / "out");
        WriteFile(real / "list", c.entry + "\n");
        EXPECT_EQ(Shell(kMwmac + " --outdir out --files-from list --base " + Quote(c.base) + " 2>err", real), 0)
            << ReadFile(real / "err");
        EXPECT_EQ(ReadFile(real / "out/sub/a.mwd.txt"), "Alpha\n");
    }
}

// ------------------------------------------------------------ the manifest's end

TEST(Manifest, AClosedPipeOrAFullDiskEndsTheRunWithWholeLines) {
    const fs::path dir = Scratch();
    for (int i = 0; i < 40; ++i) WriteFile(dir / "in" / ("d" + std::to_string(100 + i) + ".mwd"), Document("Text"));
    // --manifest - into a pipe whose reader has gone: 141, as for cat.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[1]);
        if (::chdir(dir.c_str()) != 0) ::_exit(100);
        const int err = ::open("err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        ::execl(MWMAC_CLI_PATH, "mwmac", "-j", "1", "--outdir", "out", "--manifest", "-", "in", (char *)nullptr);
        ::_exit(101);
    }
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 141) << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "err"), "");

    // A file size limit stands for a full disk: the manifest's lines stop
    // whole, and the run ends with the code for an output it cannot write
    // instead of going on unrecorded (a run failure: exit 8).
    fs::remove_all(dir / "out");
    const int code = Shell("ulimit -f 4; " + kMwmac + " -j 1 --outdir out --manifest log.jsonl in 2>err", dir);
    EXPECT_EQ(code, 8) << ReadFile(dir / "err");
    const std::string log = ReadFile(dir / "log.jsonl");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const std::vector<std::string> lines = Lines(log);
    for (const std::string &line : lines) EXPECT_TRUE(WholeLine(line)) << line;
    EXPECT_LT(lines.size(), 40u);
    EXPECT_LE(log.size(), 4u * 512);
    EXPECT_TRUE(Contains(ReadFile(dir / "err"), "cannot write the manifest")) << ReadFile(dir / "err");
}

} // namespace
