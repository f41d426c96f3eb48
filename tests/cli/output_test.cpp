// The converter's outputs never destroy: what -o does with each kind of
// thing at its path, the format from the extension, the same rules under
// --outdir, a temporary that cannot be swapped for a link, interruption by
// signals and closed pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "docbuilder.h"
#include "held_temporaries.h"
#include "output.h"
#include "run_program.h"

namespace fs = std::filesystem;
using namespace mwdoc;

namespace {

using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;
using Result = mwtest::RunResult;

fs::path Scratch() { return mwtest::Scratch("mwmac_output"); }

Result Mwmac(const std::string &args, const fs::path &cwd, const std::string &before = "") {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd, before);
}

std::string Letter() {
    DocBuilder doc;
    doc.Text("Dear reader,").Text("the second paragraph.");
    return doc.str();
}
const std::string kLetterText = "Dear reader,\nthe second paragraph.\n";

// An AppleDouble companion: its header and one entry, the Finder info of a
// Works word-processing document.
std::string Companion() {
    std::string bytes("\0\5\x16\7\0\2\0\0", 8);
    bytes += std::string(16, '\0');
    bytes += std::string("\0\1" "\0\0\0\x09" "\0\0\0\x26" "\0\0\0\x20", 14);
    return bytes + "AWWPAWRK" + std::string(24, '\0');
}

// Names under dir that look like a temporary output.
std::vector<std::string> Temporaries(const fs::path &dir) {
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (Contains(it->path().filename().string(), ".part")) found.push_back(it->path().string());
    return found;
}

unsigned Mode(const fs::path &p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}

// Reads what is waiting in a descriptor without blocking.
std::string Drain(int fd) {
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// ------------------------------------------------------------ -o targets

struct TargetCase {
    const char *name;
    bool needsRoot;
    // Makes what stands at the output's place; returns the -o argument.
    std::function<std::string(const fs::path &dir)> setup;
    int code;
    const char *stderrHas;
    std::function<void(const fs::path &dir)> check;
};

TEST(Outputs, EachKindOfTargetIsWrittenOrRefusedWithoutDamage) {
    int fifoReader = -1; // the FIFO case's reader, open before the converter runs
    int socketListener = -1;
    const TargetCase cases[] = {
        {"a new file", false, [](const fs::path &) { return std::string("new.txt"); }, 0, "",
         [](const fs::path &dir) {
             EXPECT_EQ(ReadFile(dir / "new.txt"), kLetterText);
             EXPECT_EQ(Mode(dir / "new.txt"), 0666u & ~0022u); // the test runs with umask 022
         }},
        {"an existing file, its mode kept", false,
         [](const fs::path &dir) {
             WriteFile(dir / "old.txt", "old contents, longer than the new ones will be............");
             fs::permissions(dir / "old.txt", fs::perms(0640));
             return std::string("old.txt");
         },
         0, "",
         [](const fs::path &dir) {
             EXPECT_EQ(ReadFile(dir / "old.txt"), kLetterText);
             EXPECT_EQ(Mode(dir / "old.txt"), 0640u);
         }},
        {"a symbolic link to a file in another directory", false,
         [](const fs::path &dir) {
             WriteFile(dir / "real/target.txt", "before");
             fs::create_directories(dir / "links");
             fs::create_symlink("../real/target.txt", dir / "links/link.txt");
             return std::string("links/link.txt");
         },
         0, "",
         [](const fs::path &dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "links/link.txt"));
             EXPECT_EQ(fs::read_symlink(dir / "links/link.txt"), "../real/target.txt");
             EXPECT_EQ(ReadFile(dir / "real/target.txt"), kLetterText);
         }},
        {"a dangling symbolic link", false,
         [](const fs::path &dir) {
             fs::create_directories(dir / "real");
             fs::create_symlink("real/later.txt", dir / "later.txt");
             return std::string("later.txt");
         },
         0, "",
         [](const fs::path &dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "later.txt"));
             EXPECT_EQ(ReadFile(dir / "real/later.txt"), kLetterText);
         }},
        {"a FIFO with a reader", false,
         [&fifoReader](const fs::path &dir) {
             EXPECT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
             // Read and write ends held here: the converter's open does not
             // wait, and what it writes waits in the pipe (a letter fits).
             fifoReader = ::open((dir / "pipe.txt").c_str(), O_RDWR | O_NONBLOCK);
             EXPECT_GE(fifoReader, 0);
             return std::string("pipe.txt");
         },
         0, "",
         [&fifoReader](const fs::path &dir) {
             EXPECT_EQ(fs::status(dir / "pipe.txt").type(), fs::file_type::fifo);
             EXPECT_EQ(Drain(fifoReader), kLetterText);
             ::close(fifoReader);
         }},
        {"a listening socket", false,
         [&socketListener](const fs::path &dir) {
             socketListener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::string path = (dir / "sock.txt").string();
             if (path.size() >= sizeof addr.sun_path) return std::string("sock.txt");
             std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
             EXPECT_EQ(::bind(socketListener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
             EXPECT_EQ(::listen(socketListener, 1), 0);
             return std::string("sock.txt");
         },
         0, "",
         [&socketListener](const fs::path &dir) {
             EXPECT_EQ(fs::status(dir / "sock.txt").type(), fs::file_type::socket);
             int peer = ::accept(socketListener, nullptr, nullptr);
             ASSERT_GE(peer, 0);
             EXPECT_EQ(Drain(peer), kLetterText);
             ::close(peer);
             ::close(socketListener);
         }},
        {"the input by its own path", false, [](const fs::path &) { return std::string("letter.mwd"); }, 6,
         "letter.mwd: refused, it is the same file as the input letter.mwd", nullptr},
        {"the input by another path", false, [](const fs::path &) { return std::string("./real/../letter.mwd"); },
         6, "./real/../letter.mwd: refused, it is the same file as the input letter.mwd",
         [](const fs::path &) {}},
        {"the input through a symbolic link", false,
         [](const fs::path &dir) {
             fs::create_symlink("letter.mwd", dir / "alias.txt");
             return std::string("alias.txt");
         },
         6, "alias.txt: refused, it is the same file as the input letter.mwd",
         [](const fs::path &dir) { EXPECT_TRUE(fs::is_symlink(dir / "alias.txt")); }},
        {"the input through a hard link", false,
         [](const fs::path &dir) {
             fs::create_hard_link(dir / "letter.mwd", dir / "hard.txt");
             return std::string("hard.txt");
         },
         6, "hard.txt: refused, it is the same file as the input letter.mwd",
         [](const fs::path &dir) { EXPECT_EQ(ReadFile(dir / "hard.txt"), Letter()); }},
        {"the input's AppleDouble companion beside it", false,
         [](const fs::path &dir) {
             WriteFile(dir / "._letter.mwd", Companion());
             return std::string("._letter.mwd");
         },
         6, "._letter.mwd: refused, it is the same file as the input ._letter.mwd",
         [](const fs::path &dir) { EXPECT_EQ(ReadFile(dir / "._letter.mwd"), Companion()); }},
        {"the input's AppleDouble companion in a __MACOSX folder", false,
         [](const fs::path &dir) {
             WriteFile(dir / "__MACOSX/._letter.mwd", Companion());
             return std::string("__MACOSX/._letter.mwd");
         },
         6, "__MACOSX/._letter.mwd: refused, it is the same file as the input __MACOSX/._letter.mwd",
         [](const fs::path &dir) { EXPECT_EQ(ReadFile(dir / "__MACOSX/._letter.mwd"), Companion()); }},
        {"a directory", false,
         [](const fs::path &dir) {
             fs::create_directories(dir / "folder.txt");
             return std::string("folder.txt");
         },
         6, "folder.txt: is a directory (to write one output per input into a directory, use --outdir)",
         [](const fs::path &dir) { EXPECT_TRUE(fs::is_empty(dir / "folder.txt")); }},
        {"a symbolic link to a directory", false,
         [](const fs::path &dir) {
             fs::create_directories(dir / "folder");
             fs::create_directory_symlink("folder", dir / "to-folder.txt");
             return std::string("to-folder.txt");
         },
         6, "use --outdir", [](const fs::path &dir) { EXPECT_TRUE(fs::is_empty(dir / "folder")); }},
        {"a character device made with mknod", true,
         [](const fs::path &dir) {
             // The same device as the system's null device, in the scratch folder.
             EXPECT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return std::string("null");
         },
         0, "",
         [](const fs::path &dir) {
             EXPECT_EQ(fs::status(dir / "null").type(), fs::file_type::character);
             EXPECT_EQ(ReadFile(dir / "null"), "");
         }},
        {"a link to a character device", true,
         [](const fs::path &dir) {
             EXPECT_EQ(::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             fs::create_symlink("null", dir / "to-null.txt");
             return std::string("to-null.txt");
         },
         0, "",
         [](const fs::path &dir) {
             EXPECT_TRUE(fs::is_symlink(dir / "to-null.txt"));
             EXPECT_EQ(fs::status(dir / "null").type(), fs::file_type::character);
         }},
    };
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            std::cout << "skipped without root: " << c.name << "\n";
            continue;
        }
        const fs::path dir = Scratch();
        WriteFile(dir / "letter.mwd", Letter());
        fs::create_directories(dir / "real");
        const std::string target = c.setup(dir);
        Result r = Mwmac("-o " + Quote(target) + " letter.mwd", dir, "umask 022; ");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Contains(r.err, c.stderrHas)) << r.err;
        EXPECT_EQ(ReadFile(dir / "letter.mwd"), Letter()) << "the input changed";
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        if (c.code != 0) {
            EXPECT_EQ(r.out, "");
        }
        if (c.check) c.check(dir);
    }
}

TEST(Outputs, StandardInputThatIsTheOutputFileIsRefused) {
    const fs::path dir = Scratch();
    WriteFile(dir / "letter.mwd", Letter());
    Result r = mwtest::RunProgram(MWMAC_CLI_PATH, "-o letter.mwd -", dir, "", (dir / "letter.mwd").string());
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "letter.mwd: refused, it is the same file as the input standard input")) << r.err;
    EXPECT_EQ(ReadFile(dir / "letter.mwd"), Letter());
}

TEST(Outputs, AManifestThatIsAnInputIsRefused) {
    const fs::path dir = Scratch();
    WriteFile(dir / "in/letter.mwd", Letter());
    fs::create_symlink("in/letter.mwd", dir / "log.jsonl");
    // The run cannot be carried out: a code of its own, nothing converted.
    Result r = Mwmac("--outdir out --manifest log.jsonl in/letter.mwd", dir);
    EXPECT_EQ(r.code, 8) << r.err;
    EXPECT_TRUE(Contains(r.err, "log.jsonl: refused, it is the same file as the input in/letter.mwd")) << r.err;
    EXPECT_EQ(ReadFile(dir / "in/letter.mwd"), Letter());
    EXPECT_FALSE(fs::exists(dir / "out/letter.mwd.txt"));
}

// ------------------------------------------------------------ the format

TEST(Outputs, FormatFromTheExtensionAnyCaseAndFromTo) {
    const fs::path dir = Scratch();
    WriteFile(dir / "letter.mwd", Letter());
    const struct {
        const char *to;   // "" for none
        const char *file;
        int code;
        const char *firstBytes; // of the output; null: no output made
        const char *stderrHas;  // "" for an empty standard error
    } cases[] = {
        {"", "a.txt", 0, "Dear reader,\n", ""},
        {"", "a.TEXT", 0, "Dear reader,\n", ""},
        {"", "a.html", 0, "<!DOCTYPE html>", ""},
        {"", "a.Htm", 0, "<!DOCTYPE html>", ""},
        {"", "a.XHTML", 0, "<!DOCTYPE html>", ""},
        {"", "a.rtf", 0, "{\\rtf1", ""},
        {"", "a.json", 0, "{\"event\":\"begin\"", ""},
        {"", "a.JsonL", 0, "{\"event\":\"begin\"", ""},
        {"", "a.trace", 0, "OutSectionStart", ""},
        {"", "a.docx", 0, "PK\x03\x04", ""},
        {"", "a.ODT", 0, "PK\x03\x04", ""},
        {"", "no-extension", 0, "Dear reader,\n", ""},
        {"", "a.json.txt", 0, "Dear reader,\n", ""},
        {"", "a.pdf", 2, nullptr, "the extension '.pdf' of a.pdf; choose one with -t (docx, html, json, odt, rtf, text, trace)"},
        {"", "a.doc", 2, nullptr, "the extension '.doc'"},
        {"", "notes.md", 2, nullptr, "the extension '.md'"},
        {"", "a.txt.bak", 2, nullptr, "the extension '.bak'"},
        {"HTML", "b.html", 0, "<!DOCTYPE html>", ""},
        {"Json", "b.pdf", 0, "{\"event\":\"begin\"", ""},
        {"TEXT", "b.txt", 0, "Dear reader,\n", ""},
        {"html", "b.rtf", 0, "<!DOCTYPE html>",
         "warning: writing html as -t says, though the extension '.rtf' of b.rtf is for rtf"},
        {"text", "b.JSON", 0, "Dear reader,\n", "though the extension '.JSON' of b.JSON is for json"},
        {"DOCX", "b.odt", 0, "PK\x03\x04", "though the extension '.odt' of b.odt is for odt"},
        {"pdf", "c.txt", 2, nullptr, "pdf not in {docx,html,json,odt,rtf,text,trace}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("-t '") + c.to + "' -o " + c.file);
        std::string args = std::string(*c.to ? std::string("-t ") + c.to + " " : "") + "-o " + c.file + " letter.mwd";
        Result r = Mwmac(args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (*c.stderrHas) {
            EXPECT_TRUE(Contains(r.err, c.stderrHas)) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        if (c.firstBytes) {
            EXPECT_EQ(ReadFile(dir / c.file).rfind(c.firstBytes, 0), 0u) << ReadFile(dir / c.file);
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.file)));
        }
    }
    // -q keeps the disagreement quiet, not the choice.
    Result r = Mwmac("-q -t html -o quiet.rtf letter.mwd", dir);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dir / "quiet.rtf").rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(Outputs, AnEmptyOutputNameIsABadArgument) {
    // What a script with an unset variable passes: never taken for
    // standard output or for no output folder at all.
    const fs::path dir = Scratch();
    WriteFile(dir / "letter.mwd", Letter());
    const struct {
        const char *args;
        const char *stderrHas;
    } cases[] = {
        {"-o '' letter.mwd", "-o needs a file name, or - for standard output"},
        {"--output '' letter.mwd", "-o needs a file name, or - for standard output"},
        {"--outdir '' letter.mwd", "--outdir needs a directory name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Mwmac(c.args, dir);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(Contains(r.err, c.stderrHas)) << r.err;
    }
    std::vector<std::string> left;
    for (const auto &e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"letter.mwd"});
}

// ------------------------------------------------------------ --outdir

TEST(Outputs, TheSameRulesForEachOutputUnderOutdir) {
    const fs::path dir = Scratch();
    for (const char *name : {"fifo.mwd", "link.mwd", "self.mwd", "dir.mwd", "plain.mwd"})
        WriteFile(dir / "in" / name, Letter());
    fs::create_directories(dir / "out/real");
    ASSERT_EQ(::mkfifo((dir / "out/fifo.mwd.txt").c_str(), 0600), 0);
    int reader = ::open((dir / "out/fifo.mwd.txt").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WriteFile(dir / "out/real/linked.txt", "before");
    fs::permissions(dir / "out/real/linked.txt", fs::perms(0600));
    fs::create_symlink("real/linked.txt", dir / "out/link.mwd.txt");
    fs::create_hard_link(dir / "in/plain.mwd", dir / "out/self.mwd.txt"); // an input by another name
    fs::create_directories(dir / "out/dir.mwd.txt");
    Result r = Mwmac("-j 2 --force --outdir out in", dir);
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "out/self.mwd.txt: refused, it is the same file as the input in/plain.mwd")) << r.err;
    EXPECT_TRUE(Contains(r.err, "out/dir.mwd.txt: is a directory\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "3 converted (0 with warnings, 0 damaged), 0 skipped, 2 failed")) << r.err;
    EXPECT_EQ(fs::status(dir / "out/fifo.mwd.txt").type(), fs::file_type::fifo);
    EXPECT_EQ(Drain(reader), kLetterText);
    ::close(reader);
    EXPECT_TRUE(fs::is_symlink(dir / "out/link.mwd.txt"));
    EXPECT_EQ(ReadFile(dir / "out/real/linked.txt"), kLetterText);
    EXPECT_EQ(Mode(dir / "out/real/linked.txt"), 0600u);
    EXPECT_EQ(ReadFile(dir / "in/plain.mwd"), Letter());
    EXPECT_EQ(ReadFile(dir / "out/plain.mwd.txt"), kLetterText);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});

    // Without --force every one of them exists and is left alone.
    WriteFile(dir / "out/plain.mwd.txt", "mine");
    r = Mwmac("--outdir out in", dir);
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "out/fifo.mwd.txt exists (use --force to replace it)")) << r.err;
    EXPECT_TRUE(Contains(r.err, "out/link.mwd.txt exists (use --force to replace it)")) << r.err;
    EXPECT_TRUE(Contains(r.err, "0 converted (0 with warnings, 0 damaged), 0 skipped, 5 failed")) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/plain.mwd.txt"), "mine");
}

// ------------------------------------------------------------ the program in the background

struct Child {
    pid_t pid = -1;
    int Wait() {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
};

// Starts mwmac with args in cwd; its standard error to errFd (or a file
// errPath in cwd), standard output to outFd or the file out in cwd; env
// entries "NAME=VALUE" added.
Child Start(const std::vector<std::string> &args, const fs::path &cwd, const std::vector<std::string> &env = {},
            int errFd = -1, int outFd = -1) {
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        int in = ::open("in-empty", O_RDONLY | O_CREAT, 0600);
        int out = outFd >= 0 ? outFd : ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = errFd >= 0 ? errFd : ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(121);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv{const_cast<char *>(MWMAC_CLI_PATH)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(MWMAC_CLI_PATH, argv.data());
        ::_exit(122);
    }
    return child;
}

// Waits up to limit for test() to hold.
bool Eventually(const std::function<bool()> &test, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return test();
}

TEST(Outputs, NamesForOwnDescriptorsAreRecognisedWithoutWriting) {
    // The target's classification, in this process: a name for one of its
    // descriptors (or a link to one) is that descriptor, written straight
    // through, never a temporary and a rename. Nothing is written here.
    const fs::path dir = Scratch();
    WriteFile(dir / "collected.txt", "earlier\n");
    const int fd = ::open((dir / "collected.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    const std::string n = std::to_string(fd);
    const std::string tid = std::to_string(::gettid());
    fs::create_symlink("/dev/stdout", dir / "to-stdout");
    fs::create_symlink("/proc/self/fd/" + n, dir / "to-proc");
    fs::create_symlink("/dev/fd/" + n, dir / "to-dev-fd");
    fs::create_symlink("to-dev-fd", dir / "to-link");
    WriteFile(dir / "dev/fd" / n, "a scratch file of that name");
    const struct {
        std::string name;
        int descriptor; // -1: not a descriptor's name
        mwcli::TargetKind kind;
    } cases[] = {
        {"/dev/stdout", 1, mwcli::TargetKind::Stream},
        {"/dev/stderr", 2, mwcli::TargetKind::Stream},
        {"/dev/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/dev/fd/./" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/self/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/" + std::to_string(::getpid()) + "/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/thread-self/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/self/task/" + tid + "/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/" + std::to_string(::getpid()) + "/task/" + tid + "/fd/" + n, fd, mwcli::TargetKind::Stream},
        {"/proc/" + tid + "/fd/" + n, fd, mwcli::TargetKind::Stream},
        {(dir / "to-stdout").string(), 1, mwcli::TargetKind::Stream},
        {(dir / "to-proc").string(), fd, mwcli::TargetKind::Stream},
        {(dir / "to-link").string(), fd, mwcli::TargetKind::Stream},
        {"/dev/fd/999999", 999999, mwcli::TargetKind::Refused},
        {(dir / "dev/fd" / n).string(), -1, mwcli::TargetKind::Existing},
        {"/proc/self/fdinfo/" + n, -1, mwcli::TargetKind::Existing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const mwcli::Target t = mwcli::ClassifyTarget(c.name);
        EXPECT_EQ(t.descriptor, c.descriptor);
        EXPECT_EQ(int(t.kind), int(c.kind)) << t.problem;
        if (c.kind == mwcli::TargetKind::Refused) {
            EXPECT_TRUE(Contains(t.problem, "not open")) << t.problem;
        }
    }
    // Another process's descriptors are not ours.
    EXPECT_EQ(mwcli::ClassifyTarget("/proc/" + std::to_string(::getppid()) + "/fd/0").descriptor, -1);
    // The descriptor of an input is the input.
    mwcli::InputFiles inputs;
    inputs.Add((dir / "collected.txt").string());
    EXPECT_TRUE(Contains(mwcli::RefusedOutput("/proc/self/fd/" + n, inputs), "same file as the input"));
    EXPECT_TRUE(Contains(mwcli::RefusedOutput(dir / "to-link", inputs), "same file as the input"));
    ::close(fd);
    EXPECT_EQ(ReadFile(dir / "collected.txt"), "earlier\n");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

TEST(Outputs, ANameForItsOwnDescriptorAppendsToIt) {
    // The converter's descriptor N is a scratch file the caller appends to,
    // and -o names it by /proc/self/fd/N (or by a scratch link to that).
    // The conversion is appended through the descriptor, the file is not
    // replaced. Only /proc/self/fd names: should the recognition fail,
    // the link there leads to the scratch file, and nothing can be made or
    // renamed in /proc/self/fd itself.
    const fs::path dir = Scratch();
    WriteFile(dir / "letter.mwd", Letter());
    std::string expected = "earlier\n";
    WriteFile(dir / "collected.txt", expected);
    struct stat before;
    ASSERT_EQ(::stat((dir / "collected.txt").c_str(), &before), 0);
    const ino_t inode = before.st_ino;
    for (bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a link to /proc/self/fd/N" : "/proc/self/fd/N");
        // Not close-on-exec: the converter has it as the same N.
        const int out = ::open((dir / "collected.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(out, 3);
        const std::string name = "/proc/self/fd/" + std::to_string(out);
        fs::remove(dir / "out.txt");
        if (throughLink) fs::create_symlink(name, dir / "out.txt");
        Child child = Start({"-o", throughLink ? "out.txt" : name, "letter.mwd"}, dir);
        ::close(out);
        EXPECT_EQ(child.Wait(), 0) << ReadFile(dir / "stderr");
        expected += kLetterText;
        EXPECT_EQ(ReadFile(dir / "collected.txt"), expected);
        struct stat st;
        ASSERT_EQ(::stat((dir / "collected.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_ino, inode) << "the file was replaced";
        EXPECT_EQ(ReadFile(dir / "stdout"), "");
        if (throughLink) {
            EXPECT_TRUE(fs::is_symlink(dir / "out.txt"));
        }
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }
    // The descriptor is the input: refused.
    const int out = ::open((dir / "letter.mwd").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(out, 3);
    const std::string name = "/proc/self/fd/" + std::to_string(out);
    Child child = Start({"-o", name, "letter.mwd"}, dir);
    ::close(out);
    EXPECT_EQ(child.Wait(), 6);
    EXPECT_TRUE(Contains(ReadFile(dir / "stderr"), name + ": refused, it is the same file as the input letter.mwd"))
        << ReadFile(dir / "stderr");
    EXPECT_EQ(ReadFile(dir / "letter.mwd"), Letter());
}

// ------------------------------------------------------------ the temporary's descriptor

TEST(Outputs, ATemporarySwappedForALinkChangesNothingOutside) {
    // The converter holds each new temporary for a while (the library the
    // test preloads into it); meanwhile its name becomes a link to a file
    // outside the output folder. The conversion still writes only to the
    // file it made, and the link is not moved into place.
    const struct {
        const char *how;
        std::vector<std::string> args;
        const char *output;
    } cases[] = {
        {"-o", {"-o", "out/letter.txt", "letter.mwd"}, "out/letter.txt"},
        {"--outdir", {"--outdir", "out", "letter.mwd"}, "out/letter.mwd.txt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const fs::path dir = Scratch();
        WriteFile(dir / "letter.mwd", Letter());
        WriteFile(dir / "victim.txt", "untouched");
        fs::create_directories(dir / "out");
        Child child = Start(c.args, dir, mwtest::HeldTemporaries(1500, true));
        std::vector<std::string> temps;
        ASSERT_TRUE(Eventually([&] { return !(temps = Temporaries(dir / "out")).empty(); }, std::chrono::seconds(20)));
        ASSERT_EQ(temps.size(), 1u);
        // The swap: a link renamed over the temporary's name in one step.
        fs::create_symlink(dir / "victim.txt", dir / "out/swap");
        fs::rename(dir / "out/swap", temps[0]);
        EXPECT_EQ(child.Wait(), 6);
        const std::string err = ReadFile(dir / "stderr");
        EXPECT_TRUE(Contains(err, "was replaced or removed while it was written")) << err;
        EXPECT_EQ(ReadFile(dir / "victim.txt"), "untouched");
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.output))) << "the link moved into place";
        EXPECT_EQ(Temporaries(dir / "out"), std::vector<std::string>{});
    }
}

TEST(Outputs, AnOutputThatAppearsWhileItIsWrittenIsReplacedOnlyWhenAllowed) {
    // The converter holds its new temporary (preloaded library) while another
    // program makes a file at the output's name. Moving the temporary into
    // place then replaces that file only where replacing is allowed.
    const struct {
        const char *how;
        std::vector<std::string> args;
        const char *output;
        int code;
        bool replaced;
    } cases[] = {
        {"--outdir", {"--outdir", "out", "letter.mwd"}, "out/letter.mwd.txt", 6, false},
        {"--outdir --force", {"--force", "--outdir", "out", "letter.mwd"}, "out/letter.mwd.txt", 0, true},
        {"-o", {"-o", "out/letter.txt", "letter.mwd"}, "out/letter.txt", 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        const fs::path dir = Scratch();
        WriteFile(dir / "letter.mwd", Letter());
        fs::create_directories(dir / "out");
        Child child = Start(c.args, dir, mwtest::HeldTemporaries(1000, true));
        ASSERT_TRUE(Eventually([&] { return !Temporaries(dir / "out").empty(); }, std::chrono::seconds(20)));
        WriteFile(dir / c.output, "came first");
        EXPECT_EQ(child.Wait(), c.code);
        const std::string err = ReadFile(dir / "stderr");
        if (c.replaced) {
            EXPECT_EQ(ReadFile(dir / c.output), kLetterText) << err;
        } else {
            EXPECT_EQ(ReadFile(dir / c.output), "came first");
            EXPECT_TRUE(Contains(err, "exists (use --force to replace it)")) << err;
        }
        EXPECT_EQ(Temporaries(dir / "out"), std::vector<std::string>{});
    }
}

// ------------------------------------------------------------ interruption

// A document of about mb megabytes of text.
void WriteBigDocument(const fs::path &path, int mb) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(32, '\0');
    DocBuilder one;
    one.Text(TextBody().Run(20, 12, kBold).Chars(std::string(1000, 'w')).Tab().Chars("\x8e"));
    const std::string record = one.str().substr(32);
    for (int i = 0; i < mb * 1024; ++i) out << record;
}

TEST(Outputs, AnInterruptedBatchLeavesOnlyFinishedOutputs) {
    const fs::path dir = Scratch();
    const int documents = 8;
    WriteBigDocument(dir / "in/doc0.mwd", 6);
    for (int i = 1; i < documents; ++i)
        fs::copy_file(dir / "in/doc0.mwd", dir / "in" / ("doc" + std::to_string(i) + ".mwd"));
    // The whole output of one document, to compare the finished ones with.
    ASSERT_EQ(Mwmac("-o whole.txt in/doc0.mwd", dir).code, 0);
    const std::string whole = ReadFile(dir / "whole.txt");
    fs::remove(dir / "whole.txt");

    const struct {
        int signal;
        const char *name;
    } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto &s : signals) {
        SCOPED_TRACE(s.name);
        fs::remove_all(dir / "out");
        // Named temporaries, to be seen (an unnamed one never is).
        Child child = Start({"-j", "4", "--outdir", "out", "in"}, dir, mwtest::HeldTemporaries(0, true));
        // Several outputs under way at once.
        ASSERT_TRUE(Eventually([&] { return Temporaries(dir / "out").size() >= 2; }, std::chrono::seconds(30)))
            << ReadFile(dir / "stderr");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(::kill(child.pid, s.signal), 0);
        EXPECT_EQ(child.Wait(), 128 + s.signal);
        EXPECT_EQ(Temporaries(dir / "out"), std::vector<std::string>{});
        size_t finished = 0;
        for (const auto &e : fs::directory_iterator(dir / "out")) {
            ++finished;
            EXPECT_TRUE(ReadFile(e.path()) == whole) << e.path() << " is not a whole output";
        }
        EXPECT_LT(finished, size_t(documents)) << "the run ended before the signal";
        const std::string err = ReadFile(dir / "stderr");
        EXPECT_TRUE(Contains(err, std::string("mwmac: interrupted by ") + s.name + ": " + std::to_string(finished) +
                                      " of " + std::to_string(documents) + " outputs finished"))
            << err;
    }
    fs::remove_all(dir); // some 100 MB
}

// Reads n bytes from fd, then closes it: a reader that has seen enough, as
// head does. A FIFO reads as ended until its writer comes, so an end is
// waited out for a while.
void ReadSomeThenClose(int fd, size_t n) {
    std::string got;
    char buf[256];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        got.append(buf, size_t(r));
    }
    EXPECT_GE(got.size(), n) << "the output ended before the reader closed";
    ::close(fd);
}

// A FIFO's reader, open before the converter opens it for writing, then
// reading with waits like any pipe reader.
int OpenFifoReader(const fs::path &fifo) {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

TEST(Outputs, AClosedPipeEndsTheRunQuietlyAsForTheOtherSignals) {
    // The same as cat or grep under | head: the reader of standard output,
    // or of an output written straight through, goes away; the converter
    // ends at once, says nothing, and exits 128 + SIGPIPE. (It used to
    // say "cannot write standard output" and exit 6.)
    const fs::path dir = Scratch();
    WriteBigDocument(dir / "in/big.mwd", 2);
    const struct {
        const char *name;
        bool fifo; // -o a FIFO in scratch, else standard output a pipe
    } cases[] = {{"standard output a pipe", false}, {"-o a FIFO", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int reader = -1;
        Child child;
        if (c.fifo) {
            fs::remove(dir / "out.txt");
            ASSERT_EQ(::mkfifo((dir / "out.txt").c_str(), 0600), 0);
            reader = OpenFifoReader(dir / "out.txt");
            ASSERT_GE(reader, 0);
            child = Start({"-o", "out.txt", "in/big.mwd"}, dir);
        } else {
            int fds[2];
            // Close-on-exec: the converter must not hold the reading end itself.
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            reader = fds[0];
            child = Start({"in/big.mwd"}, dir, {}, -1, fds[1]);
            ::close(fds[1]);
        }
        ReadSomeThenClose(reader, 1000);
        EXPECT_EQ(child.Wait(), 128 + SIGPIPE);
        EXPECT_EQ(ReadFile(dir / "stderr"), "");
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    }

    // In a batch: the one output written straight through (a FIFO, with
    // --force) loses its reader while the others' temporaries exist (held
    // by the preloaded library); they are removed, what was in place stays.
    WriteFile(dir / "in/small1.mwd", Letter());
    WriteFile(dir / "in/small2.mwd", Letter());
    fs::create_directories(dir / "out");
    WriteFile(dir / "out/earlier.txt", "finished before");
    ASSERT_EQ(::mkfifo((dir / "out/big.mwd.txt").c_str(), 0600), 0);
    int reader = OpenFifoReader(dir / "out/big.mwd.txt");
    ASSERT_GE(reader, 0);
    Child child = Start({"-j", "3", "--force", "--outdir", "out", "in"}, dir, mwtest::HeldTemporaries(30000, true));
    EXPECT_TRUE(Eventually([&] { return Temporaries(dir / "out").size() == 2; }, std::chrono::seconds(20)))
        << ReadFile(dir / "stderr");
    ReadSomeThenClose(reader, 1000);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(child.Wait(), 128 + SIGPIPE);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(25)) << "it waited for the held temporaries";
    EXPECT_EQ(ReadFile(dir / "stderr"), "");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(dir / "out/earlier.txt"), "finished before");
    EXPECT_FALSE(fs::exists(dir / "out/small1.mwd.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/small2.mwd.txt"));
}

TEST(Outputs, AClosedStandardErrorIsNoReasonToStop) {
    // Standard error a pipe whose reader is gone: the batch still finishes.
    const fs::path dir = Scratch();
    for (const char *name : {"a.mwd", "b.mwd", "c.mwd"}) WriteFile(dir / "in" / name, Letter());
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    Child child = Start({"-v", "-j", "2", "--outdir", "out", "in"}, dir, {}, fds[1]);
    ::close(fds[1]);
    EXPECT_EQ(child.Wait(), 0);
    for (const char *name : {"a.mwd.txt", "b.mwd.txt", "c.mwd.txt"}) EXPECT_EQ(ReadFile(dir / "out" / name), kLetterText);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

} // namespace
