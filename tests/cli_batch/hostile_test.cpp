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
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>
#include <filesystem>
#include <fstream>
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

// A cap on the converter's address space, in KB, for the shell before it;
// none under AddressSanitizer, whose shadow memory needs terabytes of it.
#if defined(__SANITIZE_ADDRESS__)
#  define MWMAC_TEST_ASAN 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define MWMAC_TEST_ASAN 1
#  endif
#endif
std::string MemoryCap(long kb) {
#if defined(MWMAC_TEST_ASAN)
    (void)kb;
    return "";
#else
    return "ulimit -v " + std::to_string(kb) + "; ";
#endif
}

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
        {"-o a name for the manifest's descriptor", kMwmac + " -o /proc/self/fd/1 --manifest - in/d.mwd >> log.txt 2>err",
         "log.txt", "/proc/self/fd/1: refused, it is the same file as the manifest", 8},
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
        const int code = Shell(MemoryCap(524288) + kMwmac + " --outdir out2 " + c.options + " 2>err", dir);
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

// ------------------------------------------------------------ verdicts

// Makes levels folders "d" one in another under dir/top, by descriptors
// (the path soon passes the longest the system takes), with the document
// at the levels listed; false when one step fails.
bool MakeDeepTree(const fs::path &top, int levels, const std::vector<int> &documentsAt, const std::string &doc) {
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool ok = at >= 0;
    for (int i = 1; ok && i <= levels; ++i) {
        ok = ::mkdirat(at, "d", 0755) == 0;
        const int next = ok ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(at);
        at = next;
        ok = at >= 0;
        if (ok && std::find(documentsAt.begin(), documentsAt.end(), i) != documentsAt.end()) {
            const int fd = ::openat(at, "here.mwd", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = fd >= 0 && ::write(fd, doc.data(), doc.size()) == ssize_t(doc.size());
            if (fd >= 0) ::close(fd);
        }
    }
    if (at >= 0) ::close(at);
    return ok;
}

// The bytes of the file at level under top (one "d" folder a level).
std::string ReadDeep(const fs::path &top, int level, const std::string &name) {
    int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; at >= 0 && i < level; ++i) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at < 0) return "<no folder>";
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC);
    ::close(at);
    if (fd < 0) return "<no file>";
    std::string bytes;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, size_t(n));
    ::close(fd);
    return bytes;
}

TEST(Walk, ATenThousandLevelTreeConvertsInAOneMegabyteStack) {
    // Depth by an explicit stack and by descriptors: 10,000 folders deep
    // (a path of 20,000 bytes, five times the longest the system takes),
    // with documents at the top, halfway and at the bottom, walked in a
    // 1 MB stack; the outputs mirror the tree.
    const fs::path dir = Scratch();
    const std::string doc = Document("Deep");
    WriteFile(dir / "in/top.mwd", doc);
    ASSERT_TRUE(MakeDeepTree(dir / "in", 10000, {5000, 10000}, doc));
    const int code = Shell("ulimit -s 1024; " + kMwmac + " --outdir out --manifest m.jsonl in 2>err", dir);
    EXPECT_EQ(code, 0) << ReadFile(dir / "err").substr(0, 2000);
    EXPECT_EQ(Lines(ReadFile(dir / "m.jsonl")).size(), 3u);
    EXPECT_EQ(ReadFile(dir / "out/top.mwd.txt"), "Deep\n");
    EXPECT_EQ(ReadDeep(dir / "out", 5000, "here.mwd.txt"), "Deep\n");
    EXPECT_EQ(ReadDeep(dir / "out", 10000, "here.mwd.txt"), "Deep\n");
    // rm -rf takes a tree of any depth.
    EXPECT_EQ(Shell("rm -rf in out", dir), 0);
}

TEST(Verdicts, FilesOfZerosAreNoDocumentsDecidedFromTheirFirstBlock) {
    // Zero bytes of every kind of length, and a sparse file just under
    // 4 GiB: in a walk each is skipped as no document; named on its own it
    // is no document (exit 3) and nothing is written. The address space is
    // capped at 1 GB: mapping the sparse file's empty records once took 19 GB.
    const fs::path dir = Scratch();
    const size_t sizes[] = {1, 2, 5, 6, 7, 32, 127, 128, 512, 4096, 8193, 65536, 65537, 200000};
    for (size_t n : sizes) WriteFile(dir / "in" / ("z" + std::to_string(n) + ".mwd"), std::string(n, '\0'));
    {
        std::ofstream sparse(dir / "in/sparse.mwd", std::ios::binary);
    }
    fs::resize_file(dir / "in/sparse.mwd", (uint64_t(1) << 32) - 1);
    WriteFile(dir / "in/real.mwd", Document("Real"));
    const int code = Shell(MemoryCap(1048576) + kMwmac + " -v --outdir out --manifest m.jsonl in 2>err", dir);
    EXPECT_EQ(code, 0) << ReadFile(dir / "err");
    const std::string err = ReadFile(dir / "err");
    EXPECT_TRUE(Contains(err, "1 converted (0 with warnings, 0 damaged), " + std::to_string(std::size(sizes) + 1) +
                                  " skipped, 0 failed"))
        << err;
    const std::string manifest = ReadFile(dir / "m.jsonl");
    for (const std::string &line : Lines(manifest)) {
        if (Contains(line, "real.mwd")) continue;
        EXPECT_TRUE(Contains(line, "\"status\":\"skipped\"")) << line;
        EXPECT_TRUE(Contains(line, "zero")) << line;
    }
    EXPECT_EQ(ReadFile(dir / "out/real.mwd.txt"), "Real\n");
    for (const char *named : {"in/sparse.mwd", "in/z7.mwd"}) {
        SCOPED_TRACE(named);
        fs::remove(dir / "one.txt");
        EXPECT_EQ(Shell(MemoryCap(1048576) + kMwmac + " -o one.txt " + named + " 2>err", dir), 3)
            << ReadFile(dir / "err");
        EXPECT_TRUE(Contains(ReadFile(dir / "err"), "zero")) << ReadFile(dir / "err");
        EXPECT_FALSE(fs::exists(dir / "one.txt"));
    }
    fs::remove(dir / "in/sparse.mwd");
}

TEST(Walk, ADotUnderscoreFileThatIsNoAppleDoubleIsAFileOfItsOwn) {
    // "._NAME" is a companion only when it is an AppleDouble file; else it
    // is converted or skipped by the usual rules, and NAME has no companion.
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a.mwd", Document("Alpha"));
    WriteFile(dir / "in/._a.mwd", Document("Not a companion"));
    WriteFile(dir / "in/._alone.mwd", Document("Alone"));
    WriteFile(dir / "in/._notes", "plain text, no AppleDouble\n");
    const int code = Shell(kMwmac + " -v --outdir out --manifest m.jsonl in 2>err", dir);
    EXPECT_EQ(code, 0) << ReadFile(dir / "err");
    EXPECT_EQ(ReadFile(dir / "out/a.mwd.txt"), "Alpha\n");
    EXPECT_EQ(ReadFile(dir / "out/._a.mwd.txt"), "Not a companion\n");
    EXPECT_EQ(ReadFile(dir / "out/._alone.mwd.txt"), "Alone\n");
    EXPECT_FALSE(Contains(ReadFile(dir / "err"), "companion")) << ReadFile(dir / "err");
    const std::vector<std::string> lines = Lines(ReadFile(dir / "m.jsonl"));
    EXPECT_EQ(lines.size(), 4u) << ReadFile(dir / "m.jsonl");
    bool notes = false;
    for (const std::string &line : lines)
        if (Contains(line, "\"input\":\"in/._notes\"")) notes = Contains(line, "\"status\":\"skipped\"");
    EXPECT_TRUE(notes) << ReadFile(dir / "m.jsonl");
}

// An entry the walk can list but not look at (a folder readable but not
// searchable) is a failed entry with its reason, never "not a regular
// file": its documents are not silently missing. Root looks at anything, so
// as root the run is made as the unprivileged user `nobody`.
TEST(Verdicts, AnEntryThatCannotBeLookedAtIsAFailureWithItsReason) {
    const fs::path dir = Scratch();
    std::string as;
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "setpriv is needed to run as nobody";
        }
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    WriteFile(dir / "in/ok.mwd", Document("Alpha"));
    WriteFile(dir / "in/locked/hidden.mwd", Document("Beta"));
    std::string mwmac = kMwmac;
    if (geteuid() == 0) {
        // Nobody may not reach the build tree (a checkout in a private
        // folder): the converter and its filter run from the scratch folder.
        const fs::path filter = MWMAC_FILTER_PATH;
        fs::create_directories(dir / "prog");
        fs::copy_file(MWMAC_CLI_PATH, dir / "prog/mwmac");
        fs::copy_file(filter, dir / "prog" / filter.filename());
        mwmac = Quote((dir / "prog/mwmac").string());
        ASSERT_EQ(Shell("chown -R 65534:65534 .", dir), 0);
    }
    fs::permissions(dir / "in/locked", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const int code = Shell(as + mwmac + " --outdir out --manifest m.jsonl in 2>err", dir);
    fs::permissions(dir / "in/locked", fs::perms::owner_all);
    const std::string err = ReadFile(dir / "err");
    EXPECT_EQ(code, 5) << err;
    EXPECT_EQ(ReadFile(dir / "out/ok.mwd.txt"), "Alpha\n") << err;
    EXPECT_FALSE(fs::exists(dir / "out/locked/hidden.mwd.txt"));
    bool failed = false;
    for (const std::string &line : Lines(ReadFile(dir / "m.jsonl")))
        if (Contains(line, "\"input\":\"in/locked/hidden.mwd\""))
            failed = Contains(line, "\"status\":\"failed\"") && Contains(line, "\"why\":\"unreadable\"") &&
                     Contains(line, "Permission denied") && !Contains(line, "not a regular file");
    EXPECT_TRUE(failed) << ReadFile(dir / "m.jsonl");
    EXPECT_TRUE(Contains(err, "hidden.mwd")) << err;
}

// ------------------------------------------------------------ permissions

TEST(Permissions, OutputsAreNoMoreOpenThanTheirInputs) {
    // Each output file gets its input's read and write bits, each output
    // folder made the bits of the folder it mirrors; the umask applies on
    // top. --permissions umask gives what the umask alone allows.
    const fs::path dir = Scratch();
    const struct {
        const char *file;
        unsigned input, umask022, umask077;
    } files[] = {
        {"in/private/secret.mwd", 0600, 0600, 0600},
        {"in/shared/group.mwd", 0640, 0640, 0600},
        {"in/shared/open.mwd", 0644, 0644, 0600},
        {"in/shared/run.mwd", 0755, 0644, 0600}, // no execute bit on a text
        {"in/shared/all.mwd", 0666, 0644, 0600},
    };
    for (const auto &f : files) {
        WriteFile(dir / f.file, Document("Words"));
        fs::permissions(dir / f.file, fs::perms(f.input));
    }
    fs::permissions(dir / "in/private", fs::perms(0700));
    fs::permissions(dir / "in/shared", fs::perms(0750));
    auto mode = [](const fs::path &p) {
        struct stat st;
        return ::stat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 01000u;
    };
    for (const char *umask : {"022", "077"}) {
        SCOPED_TRACE(std::string("umask ") + umask);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        ASSERT_EQ(Shell(std::string("umask ") + umask + "; " + kMwmac + " --outdir out in 2>err", dir), 0)
            << ReadFile(dir / "err");
        const bool wide = std::string(umask) == "022";
        for (const auto &f : files) {
            const fs::path out = dir / "out" / fs::path(f.file).lexically_relative("in");
            EXPECT_EQ(mode(out.string() + ".txt"), wide ? f.umask022 : f.umask077) << f.file;
        }
        EXPECT_EQ(mode(dir / "out/private"), 0700u);
        EXPECT_EQ(mode(dir / "out/shared"), wide ? 0750u : 0700u);
    }
    // As the umask allows.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    ASSERT_EQ(Shell("umask 022; " + kMwmac + " --permissions umask --outdir out in 2>err", dir), 0)
        << ReadFile(dir / "err");
    EXPECT_EQ(mode(dir / "out/private/secret.mwd.txt"), 0644u);
    EXPECT_EQ(mode(dir / "out/private"), 0755u);
    // One file named on its own, to -o.
    ASSERT_EQ(Shell("umask 022; " + kMwmac + " -o one.txt in/private/secret.mwd 2>err", dir), 0);
    EXPECT_EQ(mode(dir / "one.txt"), 0600u);
}

// ------------------------------------------------------------ races

// Swaps two names in folder, atomically, until told to stop.
void ExchangeLoop(const fs::path &a, const fs::path &b, const std::atomic<bool> &stop, std::atomic<long> *swaps) {
    while (!stop) {
        if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++*swaps;
    }
}

// Every regular file under root with its bytes, links as their targets.
std::map<std::string, std::string> Snapshot(const fs::path &root) {
    std::map<std::string, std::string> all;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink()) all[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) all[rel] = ReadFile(it->path());
        else if (it->is_directory()) all[rel] = "<dir>";
    }
    return all;
}

TEST(Races, FoldersAndFilesSwappedForLinksDuringABatchLeadNowhereOutside) {
    // A folder on the output path and a walked file are swapped with links
    // to places outside, again and again, while batches run: nothing is
    // written outside the output folder, nothing outside the tree is read,
    // and no run hangs on a FIFO swapped in.
    const fs::path dir = Scratch();
    const std::string secretText = "SECRET-WORDS";
    WriteFile(dir / "outside/secret.mwd", Document(secretText));
    fs::permissions(dir / "outside/secret.mwd", fs::perms(0600));
    fs::create_directories(dir / "outside/victim");
    ASSERT_EQ(::mkfifo((dir / "outside/fifo").c_str(), 0600), 0);
    for (int i = 0; i < 150; ++i)
        WriteFile(dir / "in/sub" / ("d" + std::to_string(i) + ".mwd"), Document("Plain " + std::to_string(i)));
    WriteFile(dir / "in/swapped.mwd", Document("Plain swapped"));
    WriteFile(dir / "in/piped.mwd", Document("Plain piped"));
    // The swap partners: links beside the names they trade places with.
    fs::create_directory_symlink(fs::absolute(dir / "outside/victim"), dir / "out-link");
    fs::create_symlink(fs::absolute(dir / "outside/secret.mwd"), dir / "in/secret-link");
    fs::create_symlink(fs::absolute(dir / "outside/fifo"), dir / "in/fifo-link");
    const auto outsideBefore = Snapshot(dir / "outside");
    long runs = 0;
    std::atomic<long> swaps{0};
    for (int run = 0; run < 8; ++run) {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out/sub");
        // out/sub, where 150 outputs go, trades places with a link out;
        // in/swapped.mwd with a link to the secret, in/piped.mwd with a FIFO's.
        std::atomic<bool> stop{false};
        std::thread folders(ExchangeLoop, dir / "out/sub", dir / "out-link", std::cref(stop), &swaps);
        std::thread files(ExchangeLoop, dir / "in/swapped.mwd", dir / "in/secret-link", std::cref(stop), &swaps);
        std::thread fifos(ExchangeLoop, dir / "in/piped.mwd", dir / "in/fifo-link", std::cref(stop), &swaps);
        const int code = Shell("timeout 60 " + kMwmac + " -q -j 8 --force --outdir out in 2>err", dir);
        stop = true;
        folders.join();
        files.join();
        fifos.join();
        ++runs;
        EXPECT_NE(code, 124) << "the run hung";
        EXPECT_LE(code, 6) << ReadFile(dir / "err");
        // Put each pair back as it was.
        if (fs::is_symlink(dir / "out/sub")) ::syscall(SYS_renameat2, AT_FDCWD, (dir / "out/sub").c_str(), AT_FDCWD,
                                                       (dir / "out-link").c_str(), RENAME_EXCHANGE);
        if (fs::is_symlink(dir / "in/swapped.mwd"))
            ::syscall(SYS_renameat2, AT_FDCWD, (dir / "in/swapped.mwd").c_str(), AT_FDCWD,
                      (dir / "in/secret-link").c_str(), RENAME_EXCHANGE);
        if (fs::is_symlink(dir / "in/piped.mwd"))
            ::syscall(SYS_renameat2, AT_FDCWD, (dir / "in/piped.mwd").c_str(), AT_FDCWD,
                      (dir / "in/fifo-link").c_str(), RENAME_EXCHANGE);
        EXPECT_EQ(Snapshot(dir / "outside"), outsideBefore) << "run " << run << " changed a file outside";
        for (const auto &[name, bytes] : Snapshot(dir / "out"))
            EXPECT_FALSE(Contains(bytes, secretText)) << name << " holds the secret (run " << run << ")";
    }
    EXPECT_GT(swaps.load(), runs) << "the swaps never happened";
}

} // namespace
