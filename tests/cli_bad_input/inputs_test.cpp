// Inputs from outside the converter's control: names made of any bytes,
// and streams or containers larger than --max-size.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "containers.h"
#include "docbuilder.h"
#include "exit_codes.h"
#include "held_temporaries.h"
#include "run_program.h"

namespace fs = std::filesystem;
using mwdoc::DocBuilder;

namespace {

using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;
using Result = mwtest::RunResult;

// The tests rely on getting a folder without leftovers from an earlier run: mkfifo below fails
// when its name is already there.
fs::path Scratch() { return mwtest::Scratch("mwmac_inputs"); }

// The text in before goes ahead of the command: environment assignments, or a background writer
// joined to them with &&. It has to bring its own trailing space. An empty stdinPath means that
// the case redirects nothing.
Result Mwmac(const std::string &args, const fs::path &cwd, const std::string &before = "",
             const std::string &stdinPath = "") {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd, before, stdinPath);
}

std::string Letter() { return DocBuilder().Text("Dear reader,").Text("the second paragraph.").str(); }

// Well-formed UTF-8: no stray or overlong bytes, no surrogates, nothing
// past U+10FFFF.
bool WellFormedUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length n: 0xE2 >> 4 is 14, so three bytes. A
        // continuation byte such as 0x80 matches no pattern, nor does 0xF8 or above, and n becomes
        // 0, which the next line refuses together with a sequence that runs past the end.
        const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. Each continuation byte then adds six more bits from the right.
        unsigned cp = n == 1 ? b : b & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length, indexed by n. C0 AF decodes to 0x2F,
        // below 0x80, so it is refused as overlong; ED A0 80 decodes to 0xD800 and falls to the
        // surrogate test.
        static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

// A JSON syntax check of one value filling the whole text.
class JsonCheck {
public:
    static bool Parses(std::string_view text) {
        JsonCheck c{text};
        // One value has to parse, then blanks are skipped, then the position has to be at the end;
        // any second value or stray text on the line makes the result false.
        return c.Value() && (c.Blank(), c.i_ == text.size());
    }

private:
    explicit JsonCheck(std::string_view s) : s_(s) {}
    void Blank() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool Eat(char c) {
        // Blanks are skipped here, before punctuation and before an opening quote, so the callers
        // need not do it. Inside a string the bytes are read directly, since blanks count there.
        Blank();
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool Word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    bool String() {
        if (!Eat('"')) return false;
        while (i_ < s_.size()) {
            // Bytes of 0x80 and above pass here without a look at their encoding; that is why the
            // tests call WellFormedUtf8 on the same line of output as well.
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') continue;
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            if (e == 'u') {
                for (int k = 0; k < 4; ++k, ++i_)
                    if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                return false;
            }
        }
        return false;
    }
    bool Number() {
        const size_t start = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                                  s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-'))
            ++i_;
        // An empty run is a failure. Value sends any character it does not know here, so a stray
        // letter or a closing bracket ends as false without moving the position.
        return i_ > start;
    }
    // Recursive descent: objects and arrays call back into Value for what they hold. The empty
    // forms are accepted before the loop, and inside it a comma must be followed by another item.
    // So [1,] fails: after the comma Value meets the bracket and Number finds nothing to take.
    bool Value() {
        Blank();
        if (i_ >= s_.size()) return false;
        switch (s_[i_]) {
        case '{':
            ++i_;
            if (Eat('}')) return true;
            do {
                if (!String() || !Eat(':') || !Value()) return false;
            } while (Eat(','));
            return Eat('}');
        case '[':
            ++i_;
            if (Eat(']')) return true;
            do {
                if (!Value()) return false;
            } while (Eat(','));
            return Eat(']');
        case '"': return String();
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number();
        }
    }
    std::string_view s_;
    size_t i_ = 0;
};

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        // A newline ends a line rather than starting another, so text with a final newline gives
        // no empty last entry, while a blank line in the middle is kept: "a\n\nb\n" gives "a", ""
        // and "b".
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

const std::string R = "\xEF\xBF\xBD"; // U+FFFD

// ------------------------------------------------------------ names

// File names that are not UTF-8: in JSON each stray byte becomes U+FFFD, so
// every line of the output and of the manifest is valid UTF-8 and parses.
TEST(Inputs, NamesOfAnyBytesGiveValidJson) {
    const struct {
        const char *what;
        std::string name;
        std::string inJson;
    } cases[] = {
        {"the byte 0xFF", "a\xFF.mwd", "a" + R + ".mwd"},
        {"an overlong slash", "b\xC0\xAF.mwd", "b" + R + R + ".mwd"},
        {"a surrogate", "c\xED\xA0\x80.mwd", "c" + R + R + R + ".mwd"},
        {"a sequence cut by the end", "d.mwd\xE2\x82", "d.mwd" + R + R},
        {"a well-formed letter", "caf\xC3\xA9.mwd", "caf\xC3\xA9.mwd"},
    };
    const fs::path dir = Scratch();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "in" / c.name, Letter());
        const Result r = Mwmac("-t json " + Quote("in/" + c.name), dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_FALSE(lines.empty());
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the begin event open.
        EXPECT_EQ(lines[0].rfind("{\"event\":\"begin\",\"name\":\"in/" + c.inJson + "\",", 0), 0u) << lines[0];
        for (const std::string &line : lines) {
            EXPECT_TRUE(WellFormedUtf8(line)) << line;
            EXPECT_TRUE(JsonCheck::Parses(line)) << line;
        }
    }
    // All at once into a directory, with a manifest.
    const Result r = Mwmac("-q -t json --outdir out --manifest list.jsonl in", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    size_t outputs = 0;
    for (const auto &entry : fs::directory_iterator(dir / "out")) {
        ++outputs;
        for (const std::string &line : Lines(ReadFile(entry.path()))) {
            EXPECT_TRUE(WellFormedUtf8(line)) << entry.path();
            EXPECT_TRUE(JsonCheck::Parses(line)) << line;
        }
    }
    // As many outputs as inputs: no two of these odd names were turned into the same output name.
    EXPECT_EQ(outputs, std::size(cases));
    const std::vector<std::string> manifest = Lines(ReadFile(dir / "list.jsonl"));
    EXPECT_EQ(manifest.size(), std::size(cases));
    for (const std::string &line : manifest) {
        EXPECT_TRUE(WellFormedUtf8(line)) << line;
        EXPECT_TRUE(JsonCheck::Parses(line)) << line;
    }
}

// A name with control characters reaches the terminal escaped: it can
// neither clear the screen nor split the warning's line.
TEST(Inputs, ControlCharactersInNamesAreShownEscaped) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"\x1b[2J.mwd", "\\x1b[2J.mwd"},
        {"two\nlines.mwd", "two\\x0alines.mwd"},
        {"bell\a\r.mwd", "bell\\x07\\x0d.mwd"},
        {"csi\xC2\x9B" "2J.mwd", "csi\\xc2\\x9b2J.mwd"},
        // A name that is not UTF-8 reads as Mac Roman (0xFF is a caron),
        // its control characters escaped all the same.
        {"raw\xFF\x1b.mwd", "raw\xCB\x87\\x1b.mwd"},
    };
    const fs::path dir = Scratch();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        WriteFile(dir / c.name, "Shopping list\n- milk\n- bread\n" + std::string(300, '.') + "\n");
        const Result r = Mwmac(Quote(c.name), dir);
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_TRUE(Contains(r.err, "mwmac: " + c.shown + ": warning: does not look like a Works")) << r.err;
        // Every line is a message of its own about the file.
        for (const std::string &line : Lines(r.err)) EXPECT_EQ(line.rfind("mwmac: " + c.shown + ": ", 0), 0u) << line;
        for (char ch : r.err) {
            const auto u = static_cast<unsigned char>(ch);
            EXPECT_FALSE(u < 0x20 && ch != '\n') << int(u);
        }
        EXPECT_FALSE(Contains(r.err, "\xC2\x9B"));
        EXPECT_TRUE(WellFormedUtf8(r.err));
    }
}

// A name that is not UTF-8 (copied from an old Macintosh disk) reads as Mac
// Roman where people read it: the HTML title, the &F file name of a header,
// the messages on standard error. The manifest keeps its exact bytes.
TEST(Inputs, NamesThatAreNotUtf8ReadAsMacRoman) {
    const struct {
        const char *what;
        std::string name;
        std::string read;     // as people read it
        std::string manifest; // the manifest's input, in its JSON
        bool exactBytes;      // inputBytes given
    } cases[] = {
        {"e acute 0x8E", "caf\x8E.mwd", "caf\xC3\xA9.mwd", "caf\\\\x8e.mwd", true},
        {"bullet 0xA5 and caron 0xFF", "\xA5 list\xFF.mwd", "\xE2\x80\xA2 list\xCB\x87.mwd", "\\\\xa5 list\\\\xff.mwd",
         true},
        {"UTF-8 as it is", "caf\xC3\xA9.mwd", "caf\xC3\xA9.mwd", "caf\xC3\xA9.mwd", false},
        {"ASCII", "plain.mwd", "plain.mwd", "plain.mwd", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = Scratch();
        DocBuilder doc;
        mwdoc::SetupBody setup;
        setup.height = 1320;
        setup.topMargin = setup.bottomMargin = 120;
        setup.header = "&F";
        doc.Setup(setup).Text("Body");
        WriteFile(dir / "in" / c.name, doc.str());
        WriteFile(dir / "other" / c.name, "Shopping list\n- milk\n- bread\n" + std::string(300, '.') + "\n");

        const Result html = Mwmac("-t html " + Quote("in/" + c.name), dir);
        ASSERT_EQ(html.code, 0) << html.err;
        EXPECT_TRUE(Contains(html.out, "<title>" + c.read + "</title>")) << html.out.substr(0, 400);
        EXPECT_FALSE(Contains(html.out, R));

        const Result text = Mwmac("-t text " + Quote("in/" + c.name), dir);
        ASSERT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out, c.read + "\nBody\n");

        // Standard error names the file as people read it, folder and all.
        const Result warned = Mwmac(Quote("other/" + c.name), dir);
        EXPECT_EQ(warned.code, 3) << warned.err;
        EXPECT_TRUE(Contains(warned.err, "mwmac: other/" + c.read + ": warning: does not look like a Works"))
            << warned.err;
        EXPECT_TRUE(WellFormedUtf8(warned.err));

        // The manifest: the exact bytes, escaped, and in base64 as well.
        const Result batch = Mwmac("-q -t html --outdir out --manifest list.jsonl in", dir);
        ASSERT_EQ(batch.code, 0) << batch.err;
        const std::string manifest = ReadFile(dir / "list.jsonl");
        EXPECT_TRUE(Contains(manifest, "{\"input\":\"in/" + c.manifest + "\",\"output\":\"out/" + c.manifest + ".html\""))
            << manifest;
        EXPECT_EQ(Contains(manifest, "\"inputBytes\":\""), c.exactBytes) << manifest;
        EXPECT_TRUE(Contains(ReadFile(dir / "out" / (c.name + ".html")), "<title>" + c.read + "</title>"));
    }
}

// Every message that names a path the user gave, the converter's own
// refusals and warnings, the filter it loads, and what the option parser
// repeats, shows the name escaped: no control character reaches the
// terminal, and each message stays one line.
TEST(Inputs, EveryMessageNamingAPathShowsItEscaped) {
    const fs::path dir = Scratch();
    WriteFile(dir / "two\nlines.mwd", Letter());
    WriteFile(dir / "letter.mwd", Letter());
    fs::copy_file(MWMAC_FILTER_PATH, dir / "lib\x1b[2J.so", fs::copy_options::overwrite_existing);
    const struct {
        const char *what;
        std::string args;
        int code;
        std::string said;
    } cases[] = {
        {"an output that is its input", Quote("two\nlines.mwd") + " -o " + Quote("two\nlines.mwd"),
         mwcli::kExitCannotWrite, "mwmac: two\\x0alines.mwd: refused, it is the same file as the input two\\x0alines.mwd\n"},
        {"-t against the output's extension", "-t html -o " + Quote("o\x1b[2J.txt") + " letter.mwd", mwcli::kExitOk,
         "of o\\x1b[2J.txt is for text\n"},
        {"a filter that is not there", "--filter " + Quote("./no\nsuch.so") + " letter.mwd", mwcli::kExitNoFilter,
         "mwmac: filter ./no\\x0asuch.so: "},
        {"the filter loaded, told with -v", "-v --filter " + Quote("./lib\x1b[2J.so") + " -o out.txt letter.mwd",
         mwcli::kExitOk, "mwmac: filter ./lib\\x1b[2J.so\n"},
        {"an option the parser does not know", Quote("--bell\a") + " letter.mwd", mwcli::kExitUsage, "--bell\\x07"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Mwmac(c.args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        for (char ch : r.err) {
            const auto u = static_cast<unsigned char>(ch);
            EXPECT_FALSE((u < 0x20 && ch != '\n') || u == 0x7F) << int(u) << " in " << r.err;
        }
    }
}

// ------------------------------------------------------------ long names

bool IsHexDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The output folder's entries, by name.
std::vector<std::string> Entries(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An output name longer than the file system takes is its start, '~', eight
// hexadecimal digits and the extension, cut between characters, the same
// every run; names that fit stay whole. Each document says which it is, so
// an output that went to another's name would show.
TEST(Inputs, LongNamesAreShortenedToWhatTheFileSystemTakes) {
    const fs::path dir = Scratch();
    const long measured = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    ASSERT_GT(measured, 40);
    const size_t limit = size_t(measured);
    const std::string ext = ".html";
    const size_t room = limit - 1 - 8 - ext.size(); // what the start may take
    // A name of padding and then characters of width bytes, the cut falling
    // `into` bytes inside one of them.
    auto cutInside = [&](const std::string &character, size_t into) {
        const size_t width = character.size();
        const size_t pad = (room + width - into % width) % width;
        std::string name(pad, 'p');
        while (name.size() + width + 4 <= limit) name += character;
        return name + ".mwd";
    };
    const struct {
        const char *what;
        std::string name;
        size_t start; // bytes of the name that begin its output's name; 0: the whole name
    } cases[] = {
        {"250 bytes: fits with .html", std::string(limit - 9, 'a') + ".mwd", 0},
        {"one byte over with .html", std::string(limit - 8, 'b') + ".mwd", room},
        {"as long as a name can be", std::string(limit - 4, 'c') + ".mwd", room},
        {"differs only at the end (1)", std::string(limit - 10, 'd') + "-1.mwd", room},
        {"differs only at the end (2)", std::string(limit - 10, 'd') + "-2.mwd", room},
        {"two-byte letters cut in the middle of one", cutInside("\xC3\xA9", 1), room - 1},
        {"a three-byte sign cut after its first byte", cutInside("\xE2\x82\xAC", 1), room - 1},
        {"a three-byte sign cut after its second byte", cutInside("\xE2\x82\xAC", 2), room - 2},
        {"a four-byte emoji cut after three bytes", cutInside("\xF0\x9F\x98\x80", 3), room - 3},
        {"two-byte letters cut between two", cutInside("\xC3\xA9", 0), room},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_LE(cases[i].name.size(), limit) << cases[i].what;
        WriteFile(dir / "in" / cases[i].name, DocBuilder().Text("Document " + std::to_string(i) + ".").str());
    }
    // The output name of each case, as a run wrote it.
    auto outputsOf = [&](const fs::path &out) {
        std::vector<std::string> found(std::size(cases));
        const std::vector<std::string> entries = Entries(out);
        for (size_t i = 0; i < std::size(cases); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(c.what);
            if (c.start == 0) {
                found[i] = c.name + ext;
            } else {
                // (Names alike up to the cut: the one holding this document.)
                const std::string head = c.name.substr(0, c.start) + "~";
                for (const std::string &e : entries)
                    if (e.size() == head.size() + 8 + ext.size() && e.compare(0, head.size(), head) == 0 &&
                        IsHexDigits(e.substr(head.size(), 8)) && e.compare(head.size() + 8, ext.size(), ext) == 0 &&
                        Contains(ReadFile(out / e), "Document " + std::to_string(i) + "."))
                        found[i] = e;
            }
            EXPECT_FALSE(found[i].empty()) << "no output";
            if (found[i].empty()) continue;
            EXPECT_LE(found[i].size(), limit);
            EXPECT_TRUE(WellFormedUtf8(found[i])) << found[i];
            EXPECT_TRUE(Contains(ReadFile(out / found[i]), "Document " + std::to_string(i) + ".")) << found[i];
        }
        EXPECT_EQ(entries.size(), std::size(cases)) << "an output too many or lost (or a temporary left)";
        return found;
    };
    auto checkManifest = [&](const fs::path &list, const std::string &out, const std::vector<std::string> &names,
                             const std::string &status) {
        const std::string manifest = ReadFile(list);
        EXPECT_EQ(Lines(manifest).size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].what);
            for (const std::string &line : Lines(manifest)) {
                if (!Contains(line, "{\"input\":\"in/" + cases[i].name + "\",")) continue;
                EXPECT_TRUE(Contains(line, "\"output\":\"" + out + "/" + names[i] + "\",\"status\":\"" + status + "\""))
                    << line;
                EXPECT_EQ(Contains(line, ",\"shortened\":true"), cases[i].start != 0) << line;
            }
        }
    };

    const Result first = Mwmac("-t html --outdir out --manifest first.jsonl in", dir);
    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_FALSE(Contains(first.err, "too long")) << first.err;
    const std::vector<std::string> names = outputsOf(dir / "out");
    checkManifest(dir / "first.jsonl", "out", names, "converted");
    EXPECT_NE(names[3], names[4]) << "two names that differ only at the end share an output";

    // Run after run the same names: --skip-existing finds them all.
    const Result again = Mwmac("-t html --outdir out --skip-existing --manifest again.jsonl in", dir);
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(outputsOf(dir / "out"), names);
    checkManifest(dir / "again.jsonl", "out", names, "kept");

    // Replacing them, where the new file is linked beside the old one
    // under a temporary name first; and a file system without unnamed
    // files, where every temporary has a name with a suffix.
    std::string named; // the environment that makes every temporary a named one
    for (const std::string &e : mwtest::HeldTemporaries(0, true))
        named += e.substr(0, e.find('=') + 1) + Quote(e.substr(e.find('=') + 1)) + " ";
    const struct {
        const char *what;
        std::string before;
        const char *args;
    } ways[] = {
        {"--force over every output", "", "--force --outdir out"},
        {"named temporaries", named, "--outdir named"},
        {"named temporaries with --force", named, "--force --outdir named"},
        {"another folder", "", "--outdir elsewhere"},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.what);
        const Result r = Mwmac(std::string("-q -t html ") + w.args + " --manifest " + Quote(std::string(w.what) + ".jsonl") + " in",
                               dir, w.before);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string out = std::string(w.args).substr(std::string(w.args).rfind(' ') + 1);
        EXPECT_EQ(outputsOf(dir / out), names);
        checkManifest(dir / (std::string(w.what) + ".jsonl"), out, names, "converted");
    }
}

// ------------------------------------------------------------ --max-size

// A document of about 300 KB, and BinHex of it.
std::string LongLetter() {
    DocBuilder doc;
    // The words alone come to 259,890 bytes; the records around 9000 paragraphs bring the document
    // past 300,000. The last paragraph, number 8999, is what the test looks for to see that a
    // conversion reached the end.
    for (int i = 0; i < 9000; ++i) doc.Text("Paragraph " + std::to_string(i) + " of the letter.");
    return doc.str();
}

TEST(Inputs, MaxSizeRefusesStreamsAndContainersPastItNamingTheBound) {
    const fs::path dir = Scratch();
    const std::string letter = LongLetter();
    ASSERT_GT(letter.size(), 300000u);
    WriteFile(dir / "letter.mwd", letter);
    mwfix::MacFile file;
    file.data = letter;
    WriteFile(dir / "letter.hqx", mwfix::BinHexOf(file));
    // Runs of zero bytes: a small BinHex file that decodes far past the bound.
    file.data = letter + std::string(4000000, '\0');
    WriteFile(dir / "zeros.hqx", mwfix::BinHexOf(file));
    // On disk the file is smaller than the 1 MiB bound used on it below, so a refusal has to come
    // from the decoded size and not from the size of the file.
    ASSERT_LT(fs::file_size(dir / "zeros.hqx"), 500000u);
    ASSERT_EQ(::mkfifo((dir / "pipe.mwd").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "stdin.fifo").c_str(), 0600), 0);
    // The converter gets a temporary folder of its own, so that the check after each run can tell
    // whether a spooled copy of the input was left behind.
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::string env = "TMPDIR=" + Quote(tmp.string()) + " ";

    const std::string refusedSpool = "refused: larger than the --max-size bound of 102400 bytes";
    // Opening a FIFO waits for the other end, so its writer is put in the background first and the
    // converter started right after it. 100K is 100 * 1024 = 102400 bytes and 1MiB is 1048576, as
    // the messages spell out.
    const struct {
        const char *what;
        std::string args, before, stdinPath;
        std::string refusal; // empty: converted
    } cases[] = {
        {"standard input from a file", "--max-size 100K -", env, "letter.mwd", "mwmac: -: " + refusedSpool},
        {"standard input from a pipe", "--max-size 100K -", "{ cat letter.mwd >stdin.fifo & } && " + env,
         "stdin.fifo", "mwmac: -: " + refusedSpool},
        {"a named pipe", "--max-size 100K pipe.mwd", "{ cat letter.mwd >pipe.mwd & } && " + env, "",
         "mwmac: pipe.mwd: " + refusedSpool},
        {"a BinHex file", "--max-size 100K letter.hqx", env, "",
         "mwmac: letter.hqx: cannot read: BinHex: the data fork of " + std::to_string(letter.size()) +
             " bytes is larger than the --max-size bound of 102400 bytes"},
        {"a small BinHex file of many zeros", "--max-size 1MiB zeros.hqx", env, "",
         "mwmac: zeros.hqx: cannot read: BinHex: the data fork of " + std::to_string(letter.size() + 4000000) +
             " bytes is larger than the --max-size bound of 1048576 bytes"},
        // The same inputs within the bound.
        {"standard input within the bound", "--max-size 1M -", env, "letter.mwd", ""},
        {"a pipe within the bound", "--max-size 1M -", "{ cat letter.mwd >stdin.fifo & } && " + env, "stdin.fifo",
         ""},
        {"a named pipe by default", "pipe.mwd", "{ cat letter.mwd >pipe.mwd & } && " + env, "", ""},
        {"a BinHex file within the bound", "--max-size 400000 letter.hqx", env, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Mwmac(c.args, dir, c.before, c.stdinPath.empty() ? "" : (dir / c.stdinPath).string());
        if (c.refusal.empty()) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(Contains(r.out, "Paragraph 8999 of the letter.\n"));
        } else {
            EXPECT_EQ(r.code, 5);
            // The whole of standard error is compared: one message, with nothing before or after
            // it, and no partial text on standard output.
            EXPECT_EQ(r.err, c.refusal + "\n");
            EXPECT_EQ(r.out, "");
        }
        EXPECT_TRUE(fs::is_empty(tmp)) << "left in the temporary folder";
    }
    // A bound of zero and one that is no number are usage errors, although letter.mwd itself could
    // be converted.
    EXPECT_EQ(Mwmac("--max-size 0 letter.mwd", dir).code, 2);
    EXPECT_EQ(Mwmac("--max-size lots letter.mwd", dir).code, 2);
}

} // namespace
