// The converter over whole trees and lists of files, run as an archivist
// runs it: which files a walk converts and which it skips, AppleDouble
// companions, the output folder inside the tree, the manifest line by line,
// --files-from, the summary line and the exit code, the exit-code table.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <cstring>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "containers.h"
#include "docbuilder.h"
#include "held_temporaries.h"
#include "exit_codes.h"
#include "why.h"
#include "run_program.h"

namespace fs = std::filesystem;
using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;

namespace {

// Tests that loop over cases call this again for each one and count on a folder without the
// outputs and manifests of the case before.
fs::path Scratch() { return mwtest::Scratch("mwmac_cli_batch"); }

// The third argument is the path of a file to use as standard input, not the text itself.
mwtest::RunResult Mwmac(const std::string &args, const fs::path &cwd, const std::string &input = "") {
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd, "", input);
}

// A small document and the text the converter makes of it.
std::string Document(const std::string &words) {
    mwdoc::DocBuilder doc;
    doc.Text(words);
    return doc.str();
}

// AppleSingle (with the data fork) and AppleDouble (without) files: the
// header, the entry list, then the entries' bytes in order.
std::string AppleFile(uint32_t magic, const std::vector<std::pair<uint32_t, std::string>> &entries) {
    // The fixed header is 26 bytes: the magic number at 0, the format version at 4, sixteen bytes
    // left zero, and the number of entries in two bytes at 24.
    std::string head(26, '\0');
    mwfix::PutBe(head, 0, magic, 4);
    mwfix::PutBe(head, 4, 0x00020000u, 4);
    mwfix::PutBe(head, 24, static_cast<uint32_t>(entries.size()), 2);
    std::string body;
    // The entries' bytes begin after the whole entry list, at 12 bytes an entry. With two entries
    // that is 26 + 24 = 50; when the first is the 32 bytes of Finder info, the second starts at
    // 82. The offset is taken from the body's length before the entry's own bytes are added to it.
    const size_t start = 26 + 12 * entries.size();
    for (const auto &[id, bytes] : entries) {
        std::string e(12, '\0');
        mwfix::PutBe(e, 0, id, 4);
        mwfix::PutBe(e, 4, static_cast<uint32_t>(start + body.size()), 4);
        mwfix::PutBe(e, 8, static_cast<uint32_t>(bytes.size()), 4);
        head += e;
        body += bytes;
    }
    return head + body;
}
// Finder info is 32 bytes: callers give the four-character type and creator, eight bytes together,
// and zeros fill the other 24.
std::string FinderInfo(const std::string &typeAndCreator) { return typeAndCreator + std::string(24, '\0'); }
// Entry 9 is the Finder info and entry 1 the data fork, so the document travels inside this one
// file.
std::string AppleSingle(const std::string &data) {
    return AppleFile(0x00051600u, {{9, FinderInfo("AWWPAWRK")}, {1, data}});
}
// Entry 2 is the resource fork, here filler. There is no entry 1: the data fork is the file that
// this companion belongs to, and a companion alone holds no document.
std::string AppleDouble(const std::string &typeAndCreator) {
    return AppleFile(0x00051607u, {{9, FinderInfo(typeAndCreator)}, {2, std::string(300, 'r')}});
}

// ------------------------------------------------------------ the manifest

// One manifest value: null, a number, a string or an array of strings.
using Value = std::variant<std::nullptr_t, double, std::string, std::vector<std::string>>;
using Object = std::map<std::string, Value>;

// A parser for the manifest's flat objects; false on anything else.
class LineParser {
public:
    explicit LineParser(const std::string &s) : s_(s) {}
    // Fills the map and, beside it, the keys in the order read, because the map sorts them and the
    // schema check needs the written order. No blanks are skipped between tokens, so a line with
    // spaces there fails. An empty object and a comma before the closing brace fail too, since a
    // key has to follow.
    bool Parse(Object *out, std::vector<std::string> *order) {
        if (!Take('{')) return false;
        for (;;) {
            std::string key;
            if (!String(&key) || !Take(':')) return false;
            Value v;
            if (!ValueOf(&v)) return false;
            if (out->count(key)) return false; // a key twice
            (*out)[key] = v;
            order->push_back(key);
            if (Take(',')) continue;
            // Nothing may stand after the closing brace, not even a blank or a carriage return.
            return Take('}') && i_ == s_.size();
        }
    }

private:
    bool Take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // Appends the decoded text to out, so callers hand in an empty string. On failure out keeps
    // whatever was decoded up to that point, and the parse as a whole is given up.
    bool String(std::string *out) {
        if (!Take('"')) return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            unsigned char c = static_cast<unsigned char>(s_[i_++]);
            if (c < 0x20) return false; // controls must be escaped
            if (c != '\\') {
                out->push_back(static_cast<char>(c));
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': case '\\': case '/': out->push_back(e); break;
            case 'n': out->push_back('\n'); break;
            case 'r': out->push_back('\r'); break;
            case 't': out->push_back('\t'); break;
            case 'b': out->push_back('\b'); break;
            case 'f': out->push_back('\f'); break;
            case 'u': {
                if (i_ + 4 > s_.size()) return false;
                auto v = static_cast<unsigned>(std::stoul(s_.substr(i_, 4), nullptr, 16));
                i_ += 4;
                if (v >= 0x80) return false; // the manifest escapes only controls
                out->push_back(static_cast<char>(v));
                break;
            }
            default: return false;
            }
        }
        // The loop stops at a closing quote or at the end of the text; Take tells the two apart,
        // so an unclosed string fails.
        return Take('"');
    }
    // Tries null, a string, an array of strings and then a number. True, false and nested objects
    // begin with none of these, so the number scan takes nothing and the line is refused. An array
    // holding anything but strings fails in String.
    bool ValueOf(Value *v) {
        if (s_.compare(i_, 4, "null") == 0) {
            i_ += 4;
            *v = nullptr;
            return true;
        }
        if (i_ < s_.size() && s_[i_] == '"') {
            std::string str;
            if (!String(&str)) return false;
            *v = str;
            return true;
        }
        if (Take('[')) {
            std::vector<std::string> list;
            // The empty array is settled first, because the loop below demands a string before it
            // looks for a comma or the bracket.
            if (Take(']')) {
                *v = list;
                return true;
            }
            do {
                std::string str;
                if (!String(&str)) return false;
                list.push_back(str);
            } while (Take(','));
            if (!Take(']')) return false;
            *v = list;
            return true;
        }
        // Digits, points and minus signs only: a number with an exponent would stop at the e, and
        // the caller would then find neither a comma nor a brace.
        size_t start = i_;
        while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == '-'))
            ++i_;
        if (start == i_) return false;
        *v = std::stod(s_.substr(start, i_ - start));
        return true;
    }
    // Held by reference, so the line must outlive the parser; CheckSchema's line does.
    const std::string &s_;
    size_t i_ = 0;
};

// A Value made without an argument is null as well, since null is the variant's first alternative.
// Looking up an absent key with [] therefore reads as null, and a misspelt field name would pass
// this test.
bool IsNull(const Value &v) { return std::holds_alternative<std::nullptr_t>(v); }
bool IsString(const Value &v) { return std::holds_alternative<std::string>(v); }
// Gives a fixed text instead of throwing when the value is of another kind, so that a comparison
// fails with a readable message and the other checks go on.
std::string Str(const Value &v) { return IsString(v) ? std::get<std::string>(v) : "<not a string>"; }
// Converting to an integer and back drops a fraction: 3.5 becomes 3 and no longer matches. The
// test for negative numbers stands first, because converting one to an unsigned integer is not
// defined.
bool IsWholeNumber(const Value &v) {
    return std::holds_alternative<double>(v) && std::get<double>(v) >= 0 &&
           std::get<double>(v) == static_cast<double>(static_cast<uint64_t>(std::get<double>(v)));
}

// Every field of a manifest line, its type and the rules between them.
void CheckSchema(const std::string &line, Object *parsed) {
    // The function returns nothing because gtest's ASSERT macros leave it with a bare return.
    // After such a failure the caller goes on with whatever was parsed.
    SCOPED_TRACE(line);
    std::vector<std::string> order;
    ASSERT_TRUE(LineParser(line).Parse(parsed, &order)) << "not a flat JSON object";
    // Both the names and their order are fixed: a new, missing or moved field makes the comparison
    // fail. There are 17, and an eighteenth is accepted only as inputBytes in the last place.
    std::vector<std::string> fields = {"input",   "output",    "status",  "reason", "why",     "exit",
                                       "warnings", "bytes",    "ms",      "container", "version", "companion",
                                       "type",    "creator",   "sha256",  "modified", "notes"};
    // The exact bytes of a name that is shown otherwise.
    if (order.size() == fields.size() + 1) fields.push_back("inputBytes");
    ASSERT_EQ(order, fields);
    Object &o = *parsed;
    EXPECT_TRUE(IsString(o["input"]) && !Str(o["input"]).empty());
    const std::string status = Str(o["status"]);
    ASSERT_TRUE(status == "converted" || status == "damaged" || status == "kept" || status == "skipped" ||
                status == "failed");
    // Status decides which fields are filled. An output is named when one was written or kept;
    // reason and why are given for skipped and failed and are null otherwise, so a kept file
    // carries neither.
    const bool wrote = status == "converted" || status == "damaged";
    EXPECT_TRUE(wrote || status == "kept" ? IsString(o["output"]) : IsNull(o["output"]));
    const bool told = status == "skipped" || status == "failed";
    EXPECT_TRUE(told ? IsString(o["reason"]) && !Str(o["reason"]).empty() : IsNull(o["reason"]));
    // The code has to be one of the program's own list, which the README test further down
    // compares with the documentation.
    EXPECT_TRUE(told ? IsString(o["why"]) && mwcli::IsWhyCode(Str(o["why"])) : IsNull(o["why"])) << Str(o["why"]);
    for (const char *code : {"type", "creator"}) {
        EXPECT_TRUE(IsNull(o[code]) || Str(o[code]).size() == 4) << code;
    }
    EXPECT_TRUE(IsNull(o["companion"]) || !Str(o["companion"]).empty());
    // The digest is 64 lower-case hex digits or null. Null is allowed for files that were not
    // converted, such as those in a folder that is not walked.
    if (IsString(o["sha256"])) {
        const std::string d = Str(o["sha256"]);
        EXPECT_EQ(d.size(), 64u);
        EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos) << d;
    } else {
        EXPECT_TRUE(IsNull(o["sha256"]));
    }
    if (wrote) { EXPECT_TRUE(IsString(o["sha256"])); }
    // Twenty characters is the length of YYYY-MM-DDTHH:MM:SSZ; the closing Z marks the time as
    // UTC. Only the length and the Z are checked.
    EXPECT_TRUE(IsNull(o["modified"]) || (Str(o["modified"]).size() == 20 && Str(o["modified"]).back() == 'Z'))
        << Str(o["modified"]);
    if (wrote) { EXPECT_TRUE(IsString(o["modified"])); }
    EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(o["notes"]));
    if (o.count("inputBytes")) { EXPECT_TRUE(IsString(o["inputBytes"]) && !Str(o["inputBytes"]).empty()); }
    ASSERT_TRUE(IsWholeNumber(o["exit"]));
    const int exit = static_cast<int>(std::get<double>(o["exit"]));
    // A single file's code has to stay below the one kept for a run that could not be carried out.
    EXPECT_LT(exit, mwcli::kExitRunFailed);
    // The ties between status and exit code. Converted is left out on purpose of these lines
    // because it has two outcomes in the tests: 0, and 3 when the file was converted with a
    // warning.
    if (status == "skipped") { EXPECT_EQ(exit, 0); }
    if (status == "damaged") { EXPECT_EQ(exit, 4); }
    if (status == "failed") { EXPECT_GE(exit, 1); }
    EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(o["warnings"]));
    if (status == "damaged") { EXPECT_FALSE(std::get<std::vector<std::string>>(o["warnings"]).empty()); }
    EXPECT_TRUE(IsWholeNumber(o["bytes"]));
    EXPECT_TRUE(std::holds_alternative<double>(o["ms"]) && std::get<double>(o["ms"]) >= 0);
    const Value &c = o["container"];
    EXPECT_TRUE(IsNull(c) || Str(c) == "plain" || Str(c) == "macbinary" || Str(c) == "binhex" ||
                Str(c) == "applesingle" || Str(c) == "appledouble")
        << Str(c);
    if (wrote) { EXPECT_TRUE(IsString(c)); }
    const Value &v = o["version"];
    EXPECT_TRUE(IsNull(v) || Str(v) == "1.0" || Str(v) == "2.0") << Str(v);
}

// The manifest, each line checked; by input.
std::map<std::string, Object> ReadManifest(const fs::path &path, size_t *lines = nullptr) {
    std::map<std::string, Object> byInput;
    std::istringstream in(ReadFile(path));
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) {
        Object o;
        CheckSchema(line, &o);
        ++count;
        // A repeated input is reported and then overwrites the earlier object in the map. The
        // map's size would hide the repeat, which is why callers compare the line count as well.
        EXPECT_EQ(byInput.count(Str(o["input"])), 0u) << "twice: " << line;
        byInput[Str(o["input"])] = o;
    }
    if (lines) *lines = count;
    return byInput;
}

// The files under a folder, relative, with their contents.
std::map<std::string, std::string> FilesUnder(const fs::path &root) {
    std::map<std::string, std::string> files;
    // A folder that was not made counts as one without files, so a case that expects no output can
    // compare with an empty map.
    if (!fs::exists(root)) return files;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[e.path().lexically_relative(root).string()] = ReadFile(e.path());
    return files;
}

// ------------------------------------------------------------ which files a walk converts

TEST(Walk, EachEntryOfATreeAsTheManifestTellsIt) {
    const fs::path dir = Scratch();
    const std::string doc = Document("Dear reader"), text = "Dear reader\n";
    // One table makes the tree and states what the manifest must say about it. Companions come in
    // two layouts: ._NAME beside the file, and the same path under __MACOSX, as in an unpacked
    // archive. An empty status marks a companion that is told as part of its data file.
    const struct Entry {
        const char *path;   // under in/; "" for entries made below
        std::string bytes;
        const char *status; // in the manifest; "" for no line of its own
        const char *container;
        const char *output; // under out/ (and in/conv/), "" for none
        int exit;
    } entries[] = {
        {"plain.mwd", doc, "converted", "plain", "plain.mwd.txt", 0},
        {"letter.bin", mwfix::MacBinary(doc), "converted", "macbinary", "letter.bin.txt", 0},
        {"letter.hqx", mwfix::BinHex(doc), "converted", "binhex", "letter.hqx.txt", 0},
        {"letter.as", AppleSingle(doc), "converted", "applesingle", "letter.as.txt", 0},
        {"paired", doc, "converted", "appledouble", "paired.txt", 0},
        {"._paired", AppleDouble("AWWPAWRK"), "", "", "", 0},
        {"zip/inner/unzipped", doc, "converted", "appledouble", "zip/inner/unzipped.txt", 0},
        {"zip/__MACOSX/inner/._unzipped", AppleDouble("AWWPAWRK"), "", "", "", 0},
        // No document by its content, but the Finder type says it is one:
        // converted, with the warning.
        {"typed", "plain words, not a document", "converted", "appledouble", "typed.txt", 3},
        {"._typed", AppleDouble("AWWPAWRK"), "", "", "", 0},
        {"._ghost", AppleDouble("AWWPAWRK"), "skipped", "", "", 0},
        {"zip/__MACOSX/inner/._gone", AppleDouble("AWWPAWRK"), "skipped", "", "", 0},
        {"notes.txt", "Shopping: milk, eggs.\n", "skipped", "plain", "", 0},
        {"empty", "", "skipped", "plain", "", 0},
        {"random.bin", std::string("\x37\xA2\x91\x04\xEE\x10\x7B\xC3", 8) + std::string(600, '\x5A'), "skipped",
         "plain", "", 0},
        {"link", "", "skipped", "", "", 0},
        {"loop", "", "skipped", "", "", 0},
    };
    for (const Entry &e : entries)
        if (std::string(e.path) != "link" && std::string(e.path) != "loop") WriteFile(dir / "in" / e.path, e.bytes);
    // The target is relative to the link's own folder, so it does reach plain.mwd: the file is
    // skipped for being a link and not for being broken. The second link points at itself and can
    // never be resolved.
    fs::create_symlink("plain.mwd", dir / "in/link");
    fs::create_symlink("loop", dir / "in/loop");

    // Into a folder beside the tree, then into one inside it, twice: the
    // output folder is never walked, so the second run finds the same files.
    for (const std::string outdir : {"out", "in/conv", "in/conv"}) {
        SCOPED_TRACE(outdir);
        const std::string manifest = outdir == "out" ? "out.jsonl" : "conv.jsonl";
        // The third round writes the same outputs and the same manifest as the second, which needs
        // --force. Three jobs may finish in another order than the table's, so lines are looked up
        // by input.
        mwtest::RunResult r = Mwmac("--force -j 3 --outdir " + outdir + " --manifest " + manifest + " in", dir);
        EXPECT_EQ(r.code, 3) << r.err; // the typed file
        size_t lines = 0;
        std::map<std::string, Object> m = ReadManifest(dir / manifest, &lines);
        std::map<std::string, std::string> expectedFiles;
        size_t expectedLines = 0;
        for (const Entry &e : entries) {
            const std::string input = "in/" + std::string(e.path);
            SCOPED_TRACE(input);
            if (*e.status == '\0') {
                EXPECT_EQ(m.count(input), 0u) << "a companion has no line of its own";
                continue;
            }
            ++expectedLines;
            ASSERT_EQ(m.count(input), 1u);
            Object &o = m[input];
            EXPECT_EQ(Str(o["status"]), e.status) << Str(o["reason"]);
            EXPECT_EQ(std::get<double>(o["exit"]), e.exit);
            if (*e.container) EXPECT_EQ(Str(o["container"]), e.container);
            else EXPECT_TRUE(IsNull(o["container"]));
            if (*e.output) {
                EXPECT_EQ(Str(o["output"]), outdir + "/" + e.output);
                // The typed file's few bytes are read as a prefix: no text.
                expectedFiles[e.output] = std::string(e.path) == "typed" ? "" : text;
                // The size is that of the file as it lies on disk, wrapper included: for
                // letter.hqx the encoded text, not the document within it.
                EXPECT_EQ(std::get<double>(o["bytes"]), static_cast<double>(e.bytes.size()));
            }
        }
        // Seventeen entries less the three companions that go with their data files make 14 lines.
        EXPECT_EQ(lines, expectedLines);
        // The reasons a reader acts on.
        EXPECT_TRUE(Contains(Str(m["in/link"]["reason"]), "symbolic link")) << Str(m["in/link"]["reason"]);
        EXPECT_TRUE(Contains(Str(m["in/._ghost"]["reason"]), "companion without its data file"));
        EXPECT_TRUE(Contains(Str(m["in/zip/__MACOSX/inner/._gone"]["reason"]), "companion without its data file"));
        EXPECT_TRUE(Contains(Str(m["in/notes.txt"]["reason"]), "not a Works word-processing document"));
        EXPECT_FALSE(std::get<std::vector<std::string>>(m["in/typed"]["warnings"]).empty());
        // The maps are compared whole, so an unexpected extra file under the output folder fails
        // as surely as a missing one.
        EXPECT_EQ(FilesUnder(dir / outdir), expectedFiles);
        EXPECT_TRUE(Contains(r.err, std::to_string(7) + " converted (1 with warnings, 0 damaged), " +
                                        std::to_string(expectedLines - 7) + " skipped, 0 failed\n"))
            << r.err;
    }
    // Had the second round walked its own output folder, the results of the first would have been
    // taken for inputs and something would stand here.
    EXPECT_FALSE(fs::exists(dir / "in/conv/conv"));
}

// BinHex files in a walk are judged by their header and their data fork's
// first block before the rest is decoded: a fork of zero bytes or of no
// document (with no Finder type saying it is one) is skipped, a fork
// stating more than --max-size fails as too large, and nothing of any of
// them is written to the temporary folder. A document converts as its
// plain copy does.
TEST(Walk, BinHexIsJudgedByItsHeaderAndFirstBlock) {
    const fs::path dir = Scratch();
    mwdoc::DocBuilder longDoc;
    for (int i = 0; i < 9000; ++i) longDoc.Text("Paragraph " + std::to_string(i) + " of the letter.");
    const std::string letter = longDoc.str();
    ASSERT_GT(letter.size(), 200000u);
    std::string prose;
    while (prose.size() < 300000) prose += "Dear Sir, this letter is plain text and no document at all. ";
    auto hqx = [](std::string data, const char *typeCreator) {
        mwfix::MacFile file;
        file.data = std::move(data);
        file.typeCreator = typeCreator;
        return mwfix::BinHexOf(file);
    };
    const struct {
        const char *name;
        std::string bytes;
        const char *status, *why;
        bool output;
    } entries[] = {
        {"letter.hqx", hqx(letter, "AWWPAWRK"), "converted", nullptr, true},
        {"untyped.hqx", hqx(letter, "????????"), "converted", nullptr, true},
        // 3 MB of zero bytes in a file of about 17 KB.
        {"zeros.hqx", hqx(std::string(3u << 20, '\0'), "AWWPAWRK"), "skipped", "zeros", false},
        {"prose.hqx", hqx(prose, "TEXTttxt"), "skipped", "not-a-document", false},
        // Typed as a document, prose is converted, and said to be no document
        // (code 3), not a damaged one, though its records break.
        {"typed-prose.hqx", hqx(prose, "AWWPAWRK"), "converted", nullptr, true},
        {"large.hqx", hqx(letter + std::string(4u << 20, 'x'), "AWWPAWRK"), "failed", "too-large", false},
    };
    for (const auto &e : entries) WriteFile(dir / "in" / e.name, e.bytes);
    WriteFile(dir / "plain.mwd", letter);
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const mwtest::RunResult r = mwtest::RunProgram(
        MWMAC_CLI_PATH, "--max-size 4M -j 2 --outdir out --manifest m.jsonl in", dir,
        "TMPDIR=" + Quote(tmp.string()) + " ");
    EXPECT_EQ(r.code, 5) << r.err; // the one too large
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl");
    for (const auto &e : entries) {
        SCOPED_TRACE(e.name);
        Object &o = m["in/" + std::string(e.name)];
        EXPECT_EQ(Str(o["status"]), e.status) << Str(o["reason"]);
        if (e.why) {
            EXPECT_EQ(Str(o["why"]), e.why) << Str(o["reason"]);
        }
        if (std::string(e.status) != "failed") {
            EXPECT_EQ(Str(o["container"]), "binhex");
        }
        EXPECT_EQ(fs::exists(dir / "out" / (std::string(e.name) + ".txt")), e.output);
    }
    EXPECT_TRUE(Contains(Str(m["in/large.hqx"]["reason"]), "is larger than the --max-size bound of 4194304 bytes"))
        << Str(m["in/large.hqx"]["reason"]);
    Object &typed = m["in/typed-prose.hqx"];
    EXPECT_EQ(std::get<double>(typed["exit"]), mwcli::kExitNotWorks);
    const std::vector<std::string> said = std::get<std::vector<std::string>>(typed["warnings"]);
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(Contains(said[0], "does not look like a Works word-processing document")) << said[0];
    EXPECT_TRUE(fs::is_empty(tmp)) << "left in the temporary folder";

    // Decoded, the letter converts to the very bytes its plain copy gives.
    for (const char *format : {"text", "rtf", "trace"}) {
        SCOPED_TRACE(format);
        const std::string f = format;
        ASSERT_EQ(Mwmac("-q -t " + f + " -o plain." + f + " plain.mwd", dir).code, 0);
        ASSERT_EQ(Mwmac("-q -t " + f + " -o hqx." + f + " in/letter.hqx", dir).code, 0);
        const std::string plain = ReadFile(dir / ("plain." + f));
        EXPECT_GT(plain.size(), letter.size() / 4);
        EXPECT_EQ(ReadFile(dir / ("hqx." + f)), plain);
    }
    // Named on its own, a fork of zero bytes is no document either.
    const mwtest::RunResult zeros = Mwmac("in/zeros.hqx", dir);
    EXPECT_EQ(zeros.code, mwcli::kExitNotWorks) << zeros.err;
    EXPECT_TRUE(Contains(zeros.err, "not a Works word-processing document: its first 64 KB are all zero bytes"))
        << zeros.err;
}

TEST(Walk, SkippedFilesAreNamedWithVerboseOnlyAndDoNotRaiseTheExitCode) {
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a.mwd", Document("one"));
    WriteFile(dir / "in/readme.txt", "hello\n");
    WriteFile(dir / "in/._a.mwd", AppleDouble("AWWPAWRK"));
    mwtest::RunResult r = Mwmac("--outdir out in", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    // The full text is compared: without -v a skipped file shows up in the count alone. The count
    // is 1, for readme.txt; the companion is part of a.mwd and is not counted.
    EXPECT_EQ(r.err, "1 converted (0 with warnings, 0 damaged), 1 skipped, 0 failed\n");
    // The output of the first run is still there, hence --force.
    r = Mwmac("--force -v --outdir out in", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/readme.txt: skipped: not a Works word-processing document")) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/a.mwd: converted (AppleDouble, type AWWP,")) << r.err;
    EXPECT_FALSE(Contains(r.err, "in/._a.mwd")) << r.err;
    // A file named on its own finds its companion too.
    r = Mwmac("-v in/a.mwd", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "one\n");
    EXPECT_TRUE(Contains(r.err, "mwmac: in/a.mwd: converted (AppleDouble, type AWWP,")) << r.err;
    // Named on its own, a text file is converted as before: the warning, exit 3.
    r = Mwmac("--outdir named in/readme.txt", dir);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(Contains(r.err, "in/readme.txt: warning: does not look like")) << r.err;
    EXPECT_TRUE(fs::exists(dir / "named/readme.txt.txt"));
}

// What old Mac folders hold beside documents: files that begin with three
// zero bytes and then break the record chain. A walk skips them; a cut
// document, whose header keeps its version word, is still damaged; named on
// its own, such a file is read as before (damaged, exit 4).
TEST(Walk, FilesThatBreakTheChainWithoutAVersionWordAreSkipped) {
    const fs::path dir = Scratch();
    // The length is given because the literal holds zero bytes; without it the string would end
    // before its first character.
    std::string dsStore("\0\0\0\1Bud1\0\0\x10\0\0\0\x08\0", 16);
    dsStore.resize(2048, '\0'); // a Finder file's header block, then its tree
    // Resizing keeps what is there and fills the new part: 2048 bytes of header and zeros, then Z
    // up to 6144.
    dsStore.resize(6144, 'Z');
    std::string resourceFork("\0\0\1\0\0\0\x01\x20\0\0\0\x20\0\0\0\x46", 16);
    resourceFork.resize(400, '3');
    mwdoc::DocBuilder cut;
    // The two raw bytes are the start of a record header without its rest, so the chain breaks
    // here too. What sets this file apart from the other two is the version word, and that makes
    // it a damaged document instead of a skipped file.
    cut.Version(mwdoc::kVersionWorks2).Text("Kept").Raw({0x20, 0x00});
    WriteFile(dir / "in/.DS_Store", dsStore);
    WriteFile(dir / "in/Icon.rsrc", resourceFork);
    WriteFile(dir / "in/cut.mwd", cut.str());
    WriteFile(dir / "in/a.mwd", Document("one"));
    mwtest::RunResult r = Mwmac("-v --outdir out --manifest m.jsonl in", dir);
    // The damaged document sets the code of the run; the two skipped files add nothing to it. In
    // the summary a damaged document is among the converted ones, so a.mwd and cut.mwd make 2.
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_TRUE(Contains(r.err, "2 converted (0 with warnings, 1 damaged), 2 skipped, 0 failed")) << r.err;
    auto m = ReadManifest(dir / "m.jsonl");
    EXPECT_EQ(Str(m["in/Icon.rsrc"]["status"]), "skipped");
    EXPECT_EQ(Str(m["in/.DS_Store"]["status"]), "skipped");
    EXPECT_TRUE(Contains(Str(m["in/.DS_Store"]["reason"]), "version word is not 4 or 8")) << Str(m["in/.DS_Store"]["reason"]);
    EXPECT_EQ(Str(m["in/cut.mwd"]["status"]), "damaged");
    EXPECT_FALSE(fs::exists(dir / "out/Icon.rsrc.txt"));
    r = Mwmac("in/.DS_Store", dir);
    EXPECT_EQ(r.code, 4) << r.err;
}

// The manifest is written in place: it never replaces a file the run reads
// or a document of the tree it walks (which the walk leaves out because the
// manifest is to stand there), with or without --force.
TEST(Manifest, NeverReplacesADocumentOfTheTreeOrAnInputOrAnEarlierRecord) {
    const int refused = mwcli::kExitRunFailed;
    // Each row puts before at the manifest's path and then runs with the flags. A document or an
    // input of the run is refused whatever the flag. Other content needs --force or
    // --append-manifest, and an empty file may be written without either.
    const struct {
        const char *name;
        const char *manifest;   // relative to the scratch folder
        std::string before;     // what stands there ("" for nothing)
        const char *flags;
        int code;
    } cases[] = {
        {"a document of the walked tree", "in/b.mwd", Document("two"), "", refused},
        {"the same, with --force", "in/b.mwd", Document("two"), "--force", refused},
        {"the same, with --append-manifest", "in/b.mwd", Document("two"), "--append-manifest", refused},
        {"a text file of the tree", "in/notes.txt", "keep me\n", "", refused},
        {"the same, with --force (no document)", "in/notes.txt", "keep me\n", "--force", 0},
        {"an earlier manifest in the tree", "in/m.jsonl", "{\"input\":\"in/a.mwd\"}\n", "", refused},
        {"the same, with --force", "in/m.jsonl", "{\"input\":\"in/a.mwd\"}\n", "--force", 0},
        {"the same, with --append-manifest", "in/m.jsonl", "{\"input\":\"in/a.mwd\"}\n", "--append-manifest", 0},
        {"an empty file in the tree", "in/m.jsonl", "", "", 0},
        {"a listed input", "list-input.mwd", Document("listed"), "--force", refused},
        {"an earlier manifest outside every tree", "elsewhere.jsonl", "{\"input\":\"x\"}\n", "", refused},
        {"the same, with --force", "elsewhere.jsonl", "{\"input\":\"x\"}\n", "--force", 0},
        {"the same, with --append-manifest", "elsewhere.jsonl", "{\"input\":\"x\"}\n", "--append-manifest", 0},
        {"a line cut short, appended to", "elsewhere.jsonl", "{\"input\":\"x\"}\n{\"inp", "--append-manifest", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own for each row: the manifest and the outputs of one case would change
        // the verdict on the next.
        const fs::path dir = Scratch();
        WriteFile(dir / "in/a.mwd", Document("one"));
        WriteFile(dir / "list-input.mwd", Document("listed"));
        WriteFile(dir / "list.txt", "list-input.mwd\n");
        if (!fs::exists(dir / c.manifest) || !c.before.empty() || std::string(c.manifest) == "in/m.jsonl")
            WriteFile(dir / c.manifest, c.before);
        const std::string flags = c.flags;
        const std::string args = flags + " --outdir out --manifest " + c.manifest + " --files-from list.txt in";
        mwtest::RunResult r = Mwmac(args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string after = ReadFile(dir / c.manifest);
        if (c.code == refused) {
            // A refusal leaves the file as it was, byte for byte, also under --append-manifest,
            // where an added line would show here.
            EXPECT_EQ(after, c.before);
            EXPECT_TRUE(Contains(r.err, "refused")) << r.err;
            EXPECT_FALSE(fs::exists(dir / "out/in/a.mwd.txt")) << "nothing is converted";
            continue;
        }
        const bool appended = flags == "--append-manifest";
        // When appending, the earlier content has to be an unchanged prefix of the new file.
        // Otherwise both lengths are 0 and the comparison holds trivially.
        ASSERT_EQ(after.compare(0, appended ? c.before.size() : 0, c.before, 0, appended ? c.before.size() : 0), 0);
        // The lines of this run: whole ones, after whatever was kept.
        std::string mine = after.substr(appended ? c.before.size() : 0);
        // The last row's earlier content ends in the middle of a line. The run has to start with a
        // newline, or its first object would be glued to the fragment and neither could be read.
        // That newline is taken off before the lines are parsed.
        if (appended && !c.before.empty() && c.before.back() != '\n') {
            ASSERT_FALSE(mine.empty());
            EXPECT_EQ(mine[0], '\n') << "the cut line is ended first";
            mine.erase(0, 1);
        }
        // The earlier lines are short samples without the full set of fields and would fail the
        // schema check, so this run's lines are copied to a file of their own and read from there.
        const fs::path own = dir / "own.jsonl";
        WriteFile(own, mine);
        size_t lines = 0;
        std::map<std::string, Object> m = ReadManifest(own, &lines);
        // One line for the walked document and one for the listed file. The manifest's own path
        // lies inside the tree in several rows and must not add a third.
        EXPECT_EQ(lines, 2u);
        EXPECT_EQ(m.count("in/a.mwd"), 1u);
        EXPECT_EQ(m.count("list-input.mwd"), 1u);
    }
}

TEST(Walk, TheManifestInsideTheTreeIsNotWalked) {
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a.mwd", Document("one"));
    WriteFile(dir / "in/logs/run.jsonl", "from the run before\n");
    // The second round finds the first one's output and manifest inside the tree. Both rounds have
    // to give the same summary, with 0 skipped, so neither was taken as an input.
    for (int run = 0; run < 2; ++run) {
        mwtest::RunResult r = Mwmac("--force --outdir in/out --manifest in/logs/run.jsonl in", dir);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "1 converted (0 with warnings, 0 damaged), 0 skipped, 0 failed\n");
        size_t lines = 0;
        std::map<std::string, Object> m = ReadManifest(dir / "in/logs/run.jsonl", &lines);
        EXPECT_EQ(lines, 1u);
        EXPECT_EQ(Str(m["in/a.mwd"]["output"]), "in/out/a.mwd.txt");
    }
}

TEST(Walk, CompanionsAndFoldersMacFileServersLeave) {
    const fs::path dir = Scratch();
    const std::string doc = Document("Dear reader"), text = "Dear reader\n";
    const std::string plain = "plain words, not a document";
    // Rows with empty bytes stand for folders, which come into being with the files in them. The
    // reason is matched as a part of the text. In the netatalk folder's line the count of 1 is for
    // gone: memo, typed and untyped have their data files, and .Parent is not counted.
    const struct Entry {
        const char *path;    // under in/
        std::string bytes;
        const char *status;  // in the manifest; "" for no line of its own
        const char *reason;  // a part of the reason; "" for none
        const char *output;  // under out/, "" for none
        int exit;
    } entries[] = {
        // A netatalk volume: the companion of NAME is .AppleDouble/NAME.
        {"served/memo", doc, "converted", "", "served/memo.txt", 0},
        {"served/.AppleDouble/memo", AppleDouble("AWWPAWRK"), "", "", "", 0},
        // Converted only because its companion's Finder type says so.
        {"served/typed", plain, "converted", "", "served/typed.txt", 3},
        {"served/.AppleDouble/typed", AppleDouble("AWWPAWRK"), "", "", "", 0},
        {"served/untyped", plain, "skipped", "not a Works word-processing document", "", 0},
        {"served/.AppleDouble/untyped", AppleDouble("TEXTttxt"), "", "", "", 0},
        // The folder's own Finder info and a companion whose file is gone:
        // told once, on the folder's line.
        {"served/.AppleDouble/.Parent", AppleDouble(std::string(8, '\0')), "", "", "", 0},
        {"served/.AppleDouble/gone", AppleDouble("AWWPAWRK"), "", "", "", 0},
        {"served/.AppleDouble", "", "skipped", "netatalk AppleDouble folder: its companions go with the files "
                                               "beside it; 1 without their data file", "", 0},
        // Folders the Finder and file servers keep: one line each, never
        // walked, whatever they hold.
        {".AppleDesktop/Desktop DB", doc, "skipped", "in .AppleDesktop, a folder the Finder", "", 0},
        {".AppleDesktop", "", "skipped", "keeps for itself", "", 0},
        {".AppleDB/.AppleDB", "db", "skipped", "in .AppleDB", "", 0},
        {".AppleDB", "", "skipped", "keeps for itself", "", 0},
        {"served/Temporary Items/draft.mwd", doc, "skipped", "in Temporary Items", "", 0},
        {"served/Temporary Items", "", "skipped", "keeps for itself", "", 0},
        {".Spotlight-V100/Store-V2/store.db", doc, "skipped", "in .Spotlight-V100", "", 0},
        {".Spotlight-V100", "", "skipped", "keeps for itself", "", 0},
        {".fseventsd/0000001", doc, "skipped", "in .fseventsd", "", 0},
        {".fseventsd", "", "skipped", "keeps for itself", "", 0},
        // Trash is walked like any folder: people's documents are there.
        {"Network Trash Folder/Trash Can #2/old.mwd", doc, "converted", "", "Network Trash Folder/Trash Can #2/old.mwd.txt", 0},
        {"Network Trash Folder/Trash Can #3/older.mwd", doc, "converted", "", "Network Trash Folder/Trash Can #3/older.mwd.txt", 0},
        {".Trashes/501/thrown.mwd", doc, "converted", "", ".Trashes/501/thrown.mwd.txt", 0},
        {".Trash/notes.txt", "words\n", "skipped", "not a Works word-processing document", "", 0},
        // The names hold for folders only, and only exactly.
        {"notes/.Trashes", doc, "converted", "", "notes/.Trashes.txt", 0},
        {"AppleDouble/kept.mwd", doc, "converted", "", "AppleDouble/kept.mwd.txt", 0},
        {".appledouble/kept.mwd", doc, "converted", "", ".appledouble/kept.mwd.txt", 0},
        {"Temporary Items 2/kept.mwd", doc, "converted", "", "Temporary Items 2/kept.mwd.txt", 0},
    };
    for (const Entry &e : entries)
        if (!e.bytes.empty()) WriteFile(dir / "in" / e.path, e.bytes); // folders come with their files

    mwtest::RunResult r = Mwmac("-v -j 3 --outdir out --manifest m.jsonl in", dir);
    EXPECT_EQ(r.code, 3) << r.err; // the typed file
    size_t lines = 0;
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl", &lines);
    std::map<std::string, std::string> expectedFiles;
    size_t expectedLines = 0, converted = 0;
    for (const Entry &e : entries) {
        const std::string input = "in/" + std::string(e.path);
        SCOPED_TRACE(input);
        // These companions must not turn up even as skipped lines: they are told with their data
        // file or on the folder's line.
        if (*e.status == '\0') {
            EXPECT_EQ(m.count(input), 0u) << "no line of its own";
            continue;
        }
        ++expectedLines;
        ASSERT_EQ(m.count(input), 1u);
        Object &o = m[input];
        EXPECT_EQ(Str(o["status"]), e.status) << Str(o["reason"]);
        EXPECT_EQ(std::get<double>(o["exit"]), e.exit);
        if (*e.reason) { EXPECT_TRUE(Contains(Str(o["reason"]), e.reason)) << Str(o["reason"]); }
        if (*e.output) {
            // The conversions are counted from the table, so a new row changes the expected
            // summary by itself.
            ++converted;
            EXPECT_EQ(Str(o["output"]), "out/" + std::string(e.output));
            // The typed file is plain words and gives an output with no text in it; the others are
            // the same document and give the same line.
            expectedFiles[e.output] = std::string(e.path) == "served/typed" ? "" : text;
        }
    }
    EXPECT_EQ(lines, expectedLines);
    // A folder not walked lists every file it held, with its code.
    for (const char *held : {"in/.AppleDesktop/Desktop DB", "in/.AppleDB/.AppleDB", "in/.fseventsd/0000001",
                             "in/.Spotlight-V100/Store-V2/store.db", "in/served/Temporary Items/draft.mwd"})
        EXPECT_EQ(Str(m[held]["why"]), "in-skipped-folder") << held;
    // The folder and the files in it carry different codes, so a reader can tell the cause from
    // what follows from it.
    EXPECT_EQ(Str(m["in/.Spotlight-V100"]["why"]), "service-folder");
    // The file holds a document that would convert anywhere else; the missing digest shows that it
    // was listed without being opened for its content.
    EXPECT_TRUE(IsNull(m["in/.Spotlight-V100/Store-V2/store.db"]["sha256"])) << "nothing in it is read";
    // The companions beside the netatalk files were read.
    EXPECT_EQ(Str(m["in/served/memo"]["container"]), "appledouble");
    EXPECT_EQ(Str(m["in/served/typed"]["container"]), "appledouble");
    EXPECT_TRUE(Contains(r.err, "mwmac: in/served/typed: converted (AppleDouble, type AWWP,")) << r.err;
    EXPECT_EQ(Str(m["in/AppleDouble/kept.mwd"]["container"]), "plain");
    EXPECT_EQ(FilesUnder(dir / "out"), expectedFiles);
    EXPECT_TRUE(Contains(r.err, std::to_string(converted) + " converted (1 with warnings, 0 damaged), " +
                                    std::to_string(expectedLines - converted) + " skipped, 0 failed\n"))
        << r.err;

    // Named on its own or listed, a file finds its netatalk companion too;
    // the companion listed with it has no line, the folder's .Parent is no
    // document.
    r = Mwmac("-v in/served/typed", dir);
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/served/typed: converted (AppleDouble, type AWWP,")) << r.err;
    // Four paths are listed and three lines expected: the companion of typed is listed beside its
    // data file and is told with it.
    WriteFile(dir / "list", "in/served/typed\nin/served/.AppleDouble/typed\nin/served/.AppleDouble/.Parent\n"
                            "in/served/.AppleDouble/gone\n");
    r = Mwmac("--outdir listed --manifest l.jsonl --files-from list", dir);
    EXPECT_EQ(r.code, 3) << r.err;
    m = ReadManifest(dir / "l.jsonl", &lines);
    EXPECT_EQ(lines, 3u);
    EXPECT_EQ(Str(m["in/served/typed"]["status"]), "converted");
    EXPECT_EQ(Str(m["in/served/typed"]["container"]), "appledouble");
    EXPECT_EQ(Str(m["in/served/.AppleDouble/.Parent"]["status"]), "skipped");
    // In the walk this companion was part of the count on its folder's line. Listed by its own
    // path it gets a line of its own, with the reason.
    EXPECT_TRUE(Contains(Str(m["in/served/.AppleDouble/gone"]["reason"]), "companion without its data file"))
        << Str(m["in/served/.AppleDouble/gone"]["reason"]);
    EXPECT_EQ(m.count("in/served/.AppleDouble/typed"), 0u);
}

TEST(Walk, FinderInfoInExtendedAttributes) {
    const fs::path dir = Scratch();
    const std::string plain = "plain words, not a document";
    // All the files hold the same plain words, so the verdict depends on the attribute alone: type
    // AWWP makes one a document, with the warning and exit 3, while another type or an unreadable
    // value leaves it skipped.
    const struct {
        const char *name;
        const char *attribute; // "" for none
        std::string value;
        const char *status;
        int exit;
    } cases[] = {
        // What a copy from a Macintosh leaves: the Finder info itself.
        {"copied", "user.com.apple.FinderInfo", FinderInfo("AWWPAWRK"), "converted", 3},
        {"copied-text", "user.com.apple.FinderInfo", FinderInfo("TEXTttxt"), "skipped", 0},
        // Not the Finder info's 32 bytes: not read as one.
        {"short", "user.com.apple.FinderInfo", "AWWPAWRK", "skipped", 0},
        // netatalk 3 keeps an AppleDouble header there.
        {"served", "user.org.netatalk.Metadata", AppleFile(0x00051607u, {{9, FinderInfo("AWWPAWRK")}}), "converted",
         3},
        {"served-text", "user.org.netatalk.Metadata", AppleFile(0x00051607u, {{9, FinderInfo("TEXTttxt")}}),
         "skipped", 0},
        {"served-garbage", "user.org.netatalk.Metadata", "AWWP and more", "skipped", 0},
        {"bare", "", "", "skipped", 0},
    };
    for (const auto &c : cases) {
        WriteFile(dir / "in" / c.name, plain);
        if (!*c.attribute) continue;
        // The value is passed with its size because it holds zero bytes. Not every file system
        // takes user attributes; where setting one fails, the whole test is skipped, as there is
        // nothing to look at.
        if (setxattr((dir / "in" / c.name).c_str(), c.attribute, c.value.data(), c.value.size(), 0) != 0)
            GTEST_SKIP() << "no user extended attributes here: " << std::strerror(errno);
    }
    mwtest::RunResult r = Mwmac("-v --outdir out --manifest m.jsonl in", dir);
    EXPECT_EQ(r.code, 3) << r.err;
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = "in/" + std::string(c.name);
        EXPECT_EQ(Str(m[input]["status"]), c.status) << Str(m[input]["reason"]);
        EXPECT_EQ(std::get<double>(m[input]["exit"]), c.exit);
        // Both directions are checked: an output for each converted file and none for a skipped
        // one.
        EXPECT_EQ(fs::exists(dir / "out" / (std::string(c.name) + ".txt")), std::string(c.status) == "converted");
    }
    // The container stays plain although a type is known: the Finder info came from an attribute
    // of the file and not from a wrapper or a companion file.
    EXPECT_TRUE(Contains(r.err, "mwmac: in/copied: converted (plain, type AWWP,")) << r.err;
}

TEST(Manifest, TheVersionFromTheDocumentsHeader) {
    const fs::path dir = Scratch();
    // An unknown version word, or the builder's default header, gives null in the manifest and is
    // no fault of the document: all four convert with exit 0.
    const struct {
        const char *name;
        int word; // the header's version word; -1 for the builder's default
        const char *version; // "" for null
    } cases[] = {
        {"one.mwd", mwdoc::kVersionWorks1, "1.0"},
        {"two.mwd", mwdoc::kVersionWorks2, "2.0"},
        {"none.mwd", -1, ""},
        {"odd.mwd", 5, ""},
    };
    for (const auto &c : cases) {
        mwdoc::DocBuilder doc;
        // The builder is called only for a real word, so that -1 is not turned into 65535 by the
        // conversion.
        if (c.word >= 0) doc.Version(static_cast<uint16_t>(c.word));
        doc.Text("words");
        WriteFile(dir / "in" / c.name, doc.str());
    }
    mwtest::RunResult r = Mwmac("--outdir out --manifest m.jsonl in", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl");
    for (const auto &c : cases) {
        const Value &v = m["in/" + std::string(c.name)]["version"];
        if (*c.version) EXPECT_EQ(Str(v), c.version) << c.name;
        else EXPECT_TRUE(IsNull(v)) << c.name << ": " << Str(v);
    }
}

// ------------------------------------------------------------ summary and exit code

TEST(Walk, MixedTreeSummaryExitCodeAndAnUnreadableFolder) {
    const fs::path dir = Scratch();
    mwdoc::DocBuilder cut; // a real document's header keeps its version word
    cut.Version(mwdoc::kVersionWorks2).Text("Kept").Raw({0x20, 0x00});
    WriteFile(dir / "in/a.mwd", Document("one"));
    WriteFile(dir / "in/b/c.mwd", Document("two"));
    WriteFile(dir / "in/cut.mwd", cut.str());
    WriteFile(dir / "in/broken.hqx", mwfix::BinHex(Document("x"), 0, 1));
    WriteFile(dir / "in/photo.jpg", "\xFF\xD8\xFF\xE0 not a document");
    WriteFile(dir / "in/locked/d.mwd", Document("three"));
    WriteFile(dir / "in/z.mwd", Document("four"));
    // Root reads any folder: as root, the converter runs as nobody.
    std::string as;
    // Permission bits do not hold root back, so the locked folder would be read and the test would
    // fail. Running the converter under another user id restores the refusal that an ordinary user
    // meets.
    if (geteuid() == 0) {
        if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "running as root without setpriv (util-linux), so no folder is unreadable";
        as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        // Converting one document proves that nobody can run the program
        // and load its filter from this build tree (a private folder, such
        // as a fresh clone under mktemp -d, lets neither happen).
        if (mwtest::RunProgram(MWMAC_CLI_PATH, "in/a.mwd", dir, as).code != 0)
            GTEST_SKIP() << "running as root, and nobody cannot run the program and its filter from this build tree";
    }
    // The output folder is made beforehand and opened to all, because the converter may run as a
    // user who cannot write in the scratch folder. The manifest goes into it for the same reason.
    fs::create_directories(dir / "out");
    fs::permissions(dir / "out", fs::perms::all);
    // Locked after the files are in place and as late as possible, since from here on d.mwd cannot
    // be reached by an ordinary user.
    ASSERT_EQ(chmod((dir / "in/locked").c_str(), 0), 0);
    mwtest::RunResult r =
        mwtest::RunProgram(MWMAC_CLI_PATH, "-j 2 --outdir out --manifest out/m.jsonl in", dir, as);
    // Unlocked before the first check, so that a failing assertion cannot leave behind a folder
    // that a later clean-up is unable to empty.
    chmod((dir / "in/locked").c_str(), 0755);
    // Codes 4, for the damaged document, and 5 both occur among the files; the run ends with the
    // higher one.
    EXPECT_EQ(r.code, 5) << r.err; // the broken BinHex file and the folder
    EXPECT_TRUE(Contains(r.err, "mwmac: in/broken.hqx: cannot read: BinHex:")) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/cut.mwd: warning: damaged document:")) << r.err;
    // The folder is reported by its own name; the rest of the tree converted.
    EXPECT_TRUE(Contains(r.err, "mwmac: in/locked: cannot read the folder: Permission denied\n")) << r.err;
    // Converted are a, b/c, z and the damaged cut; skipped is the photo; failed are the BinHex
    // file and the folder. The locked folder counts as one failure, whatever it holds.
    EXPECT_TRUE(Contains(r.err, "4 converted (0 with warnings, 1 damaged), 1 skipped, 2 failed\n")) << r.err;
    std::map<std::string, Object> m = ReadManifest(dir / "out/m.jsonl");
    // 4 + 1 + 2 lines. The document in the locked folder has none, because its name could not be
    // read.
    EXPECT_EQ(m.size(), 7u);
    EXPECT_EQ(Str(m["in/cut.mwd"]["status"]), "damaged");
    EXPECT_EQ(Str(m["in/broken.hqx"]["status"]), "failed");
    EXPECT_EQ(Str(m["in/photo.jpg"]["status"]), "skipped");
    EXPECT_EQ(Str(m["in/locked"]["status"]), "failed");
    EXPECT_EQ(std::get<double>(m["in/locked"]["exit"]), 5);
    for (const char *converted : {"in/a.mwd", "in/b/c.mwd", "in/z.mwd"})
        EXPECT_EQ(Str(m[converted]["status"]), "converted") << converted;
    EXPECT_TRUE(fs::exists(dir / "out/z.mwd.txt"));
}

// Lines of standard error that contain what.
std::vector<std::string> LinesWith(const std::string &text, const std::string &what) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (Contains(line, what)) lines.push_back(line);
    return lines;
}

// Five cut documents warn of the same kind of damage at different offsets,
// a text file named on its own of another kind: a run says each kind once,
// the first document and the count on the line, -v each document's own,
// -q none; the manifest keeps every document's own warnings either way.
TEST(Warnings, OneLineAKindWithACountUnlessVerbose) {
    const fs::path dir = Scratch();
    std::string inputs;
    for (int i = 1; i <= 5; ++i) {
        mwdoc::DocBuilder cut;
        cut.Version(mwdoc::kVersionWorks2).Text(std::string(size_t(i * 7), 'k')).Raw({0x20, 0x00});
        const std::string name = "in/c" + std::to_string(i) + ".mwd";
        WriteFile(dir / name, cut.str());
        inputs += " " + name;
    }
    WriteFile(dir / "in/t.txt", "plain text\n");
    WriteFile(dir / "in/good.mwd", Document("fine"));
    inputs += " in/t.txt in/good.mwd";
    const struct {
        const char *options;
        size_t damageLines; // lines of the cut documents' kind
        bool counted;       // one line with the count
        size_t textLines;   // lines of the text file's kind
    } cases[] = {
        {"-j 1", 1, true, 1},
        {"-j 3", 1, true, 1},
        {"-j 2 -v", 5, false, 1},
        {"-j 2 -q", 0, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        fs::remove_all(dir / "out");
        fs::remove(dir / "m.jsonl");
        mwtest::RunResult r = Mwmac(std::string(c.options) + " --outdir out --manifest m.jsonl" + inputs, dir);
        EXPECT_EQ(r.code, 4) << r.err;
        const std::vector<std::string> damage = LinesWith(r.err, "warning: damaged document: the record header at offset");
        // The first by place on the command line, however the workers end.
        const std::vector<std::string> counted = LinesWith(r.err, "mwmac: warning in 5 documents (the first in/c1.mwd");
        EXPECT_EQ(damage.size() + counted.size(), c.damageLines) << r.err;
        EXPECT_EQ(counted.size(), c.counted ? 1u : 0u) << r.err;
        if (c.counted && counted.size() == 1) {
            EXPECT_TRUE(Contains(counted[0], "; -v names each): damaged document: the record header at offset 0x"))
                << counted[0];
        }
        EXPECT_EQ(LinesWith(r.err, "does not look like a Works").size(), c.textLines) << r.err;
        if (c.textLines == 1) {
            EXPECT_EQ(LinesWith(r.err, "mwmac: in/t.txt: warning: does not look like a Works").size(), 1u) << r.err;
        }
        // With -v each cut document says its own offset, all of them different.
        std::set<std::string> said(damage.begin(), damage.end());
        EXPECT_EQ(said.size(), damage.size());
        if (!Contains(c.options, "-q")) {
            EXPECT_TRUE(Contains(r.err, "7 converted (1 with warnings, 5 damaged), 0 skipped, 0 failed\n")) << r.err;
        }
        std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl");
        EXPECT_EQ(m.size(), 7u);
        std::set<std::string> recorded;
        for (int i = 1; i <= 5; ++i) {
            const std::string name = "in/c" + std::to_string(i) + ".mwd";
            const Value &w = m[name]["warnings"];
            ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(w)) << name;
            const auto &list = std::get<std::vector<std::string>>(w);
            ASSERT_EQ(list.size(), 1u) << name;
            EXPECT_TRUE(Contains(list[0], "damaged document: the record header at offset 0x")) << list[0];
            recorded.insert(list[0]);
            if (Contains(c.options, "-v")) {
                EXPECT_EQ(LinesWith(r.err, "mwmac: " + name + ": warning: " + list[0]).size(), 1u) << r.err;
            }
        }
        EXPECT_EQ(recorded.size(), 5u) << "each document keeps its own offset";
        EXPECT_EQ(std::get<std::vector<std::string>>(m["in/good.mwd"]["warnings"]).size(), 0u);
    }
}

TEST(Walk, TwoInputsReachingOneOutputThroughALink) {
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a/doc.mwd", Document("first"));
    WriteFile(dir / "in/b/doc.mwd", Document("second"));
    fs::create_directories(dir / "out/a");
    // The target is relative to out, so out/b leads to out/a. The two outputs have different paths
    // but are one file, and comparing the paths as text would not show it.
    fs::create_directory_symlink("a", dir / "out/b"); // inside the output folder
    mwtest::RunResult r = Mwmac("-j 2 --outdir out --manifest m.jsonl in", dir);
    // Although two jobs run side by side, the result is fixed: the input that comes first keeps
    // the output and the second is refused, as the checks on both files below require.
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "mwmac: in/b/doc.mwd: out/b/doc.mwd.txt: another input of this run writes there"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "1 converted (0 with warnings, 0 damaged), 0 skipped, 1 failed\n")) << r.err;
    EXPECT_EQ(ReadFile(dir / "out/a/doc.mwd.txt"), "first\n");
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl");
    EXPECT_EQ(Str(m["in/b/doc.mwd"]["status"]), "failed");
    EXPECT_EQ(std::get<double>(m["in/b/doc.mwd"]["exit"]), 6);
}

// ------------------------------------------------------------ --files-from

TEST(FilesFrom, NewlineAndNulListsRelativeAndAbsolutePaths) {
    const fs::path dir = Scratch();
    WriteFile(dir / "docs/a.mwd", Document("alpha"));
    WriteFile(dir / "docs/sub/b.mwd", Document("beta"));
    WriteFile(dir / "docs/odd\nname.mwd", Document("gamma"));
    WriteFile(dir / "docs/sub/._c", AppleDouble("AWWPAWRK"));
    WriteFile(dir / "docs/sub/c", Document("delta"));
    const std::string abs = (dir / "docs").string();
    // The keys of statuses are the inputs as the manifest spells them, which may differ from the
    // listed bytes. The list separated by zero bytes has its length given: 17 for the first name,
    // 1 for the separator, 14 for the second, 32 in all. Its last name has no separator after it.
    const struct {
        const char *name;
        std::string list;
        std::string flags;
        int exit;
        std::map<std::string, std::string> outputs; // under out/
        std::map<std::string, std::string> statuses; // input -> status
    } cases[] = {
        {"newlines", "docs/a.mwd\ndocs/sub/b.mwd\n", "", 0,
         {{"docs/a.mwd.txt", "alpha\n"}, {"docs/sub/b.mwd.txt", "beta\n"}},
         {{"docs/a.mwd", "converted"}, {"docs/sub/b.mwd", "converted"}}},
        {"carriage returns and blank lines", "docs/a.mwd\r\n\r\n./docs/sub/b.mwd\r\n", "", 0,
         {{"docs/a.mwd.txt", "alpha\n"}, {"docs/sub/b.mwd.txt", "beta\n"}},
         {{"docs/a.mwd", "converted"}, {"./docs/sub/b.mwd", "converted"}}},
        {"NUL-separated, a newline in a name", std::string("docs/odd\nname.mwd\0docs/sub/b.mwd", 32), "--null", 0,
         {{"docs/odd\nname.mwd.txt", "gamma\n"}, {"docs/sub/b.mwd.txt", "beta\n"}},
         // The manifest shows a control character in a name as \xHH.
         {{"docs/odd\\x0aname.mwd", "converted"}, {"docs/sub/b.mwd", "converted"}}},
        {"absolute paths with --base", abs + "/a.mwd\n" + abs + "/sub/b.mwd\n", "--base " + Quote(abs), 0,
         {{"a.mwd.txt", "alpha\n"}, {"sub/b.mwd.txt", "beta\n"}},
         {{abs + "/a.mwd", "converted"}, {abs + "/sub/b.mwd", "converted"}}},
        {"absolute paths without --base", abs + "/a.mwd\ndocs/sub/b.mwd\n", "", 2,
         {{"docs/sub/b.mwd.txt", "beta\n"}},
         {{abs + "/a.mwd", "failed"}, {"docs/sub/b.mwd", "converted"}}},
        {"an absolute path outside --base", abs + "/a.mwd\n", "--base " + Quote(abs + "/sub"), 2, {},
         {{abs + "/a.mwd", "failed"}}},
        {"a data file with its companion, both listed", "docs/sub/c\ndocs/sub/._c\n", "", 0,
         {{"docs/sub/c.txt", "delta\n"}}, {{"docs/sub/c", "converted"}}},
        {"the companion alone (its data file in another list)", "docs/sub/._c\n", "", 0, {},
         {{"docs/sub/._c", "skipped"}}},
        {"the data file alone finds its companion", "docs/sub/c\n", "", 0, {{"docs/sub/c.txt", "delta\n"}},
         {{"docs/sub/c", "converted"}}},
    };
    // The number goes into the names of list, manifest and output folder. The checks after the
    // loop open list4, list7 and list8 by number, so rows have to be added at the end or those
    // numbers changed along with them.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = "out" + std::to_string(n), list = "list" + std::to_string(n), man = list + ".jsonl";
        ++n;
        WriteFile(dir / list, c.list);
        // Both rounds write to the same places, hence --force, and must give the same outputs,
        // code and manifest whether the list is a file or standard input.
        for (const bool fromStdin : {false, true}) {
            SCOPED_TRACE(fromStdin ? "from standard input" : "from a file");
            mwtest::RunResult r =
                fromStdin ? Mwmac("--force --outdir " + out + " --manifest " + man + " --files-from - " + c.flags, dir,
                                  (dir / list).string())
                          : Mwmac("--force --outdir " + out + " --manifest " + man + " --files-from " + list + " " +
                                      c.flags,
                                  dir);
            // A listed path that cannot be placed under the output folder fails alone with code 2:
            // in that row the other file is still converted, and its output is expected.
            EXPECT_EQ(r.code, c.exit) << r.err;
            EXPECT_EQ(FilesUnder(dir / out), c.outputs);
            size_t lines = 0;
            std::map<std::string, Object> m = ReadManifest(dir / man, &lines);
            // Fewer lines than listed paths are right where a companion stands beside its data
            // file: two paths, one line.
            EXPECT_EQ(lines, c.statuses.size());
            for (const auto &[input, status] : c.statuses) EXPECT_EQ(Str(m[input]["status"]), status) << input;
        }
    }
    // The companion's Finder info went with its data file.
    std::map<std::string, Object> m = ReadManifest(dir / "list8.jsonl");
    EXPECT_EQ(Str(m["docs/sub/c"]["container"]), "appledouble");
    m = ReadManifest(dir / "list4.jsonl");
    EXPECT_TRUE(Contains(Str(m[abs + "/a.mwd"]["reason"]), "needs --base")) << Str(m[abs + "/a.mwd"]["reason"]);
    m = ReadManifest(dir / "list7.jsonl");
    EXPECT_TRUE(Contains(Str(m["docs/sub/._c"]["reason"]), "not in this list")) << Str(m["docs/sub/._c"]["reason"]);
}

TEST(FilesFrom, OptionsThatNeedEachOther) {
    const fs::path dir = Scratch();
    WriteFile(dir / "list", "a.mwd\n");
    // The file a.mwd is not made at all. The messages expected are about the options, so they have
    // to be checked before an input is opened, and no output folder may appear.
    const struct {
        std::string args;
        std::string stderrHas;
    } cases[] = {
        {"--files-from list", "--files-from requires --outdir"},
        {"--outdir out --null a.mwd", "--null requires --files-from"},
        {"--outdir out --base . a.mwd", "--base requires --files-from"},
        {"-o x.txt --outdir out a.mwd", "--output excludes --outdir"},
        {"--manifest - a.mwd", "--manifest - needs the output in a file"},
        {"--outdir out", "no input given"},
    };
    for (const auto &c : cases) {
        mwtest::RunResult r = Mwmac(c.args, dir);
        EXPECT_EQ(r.code, 2) << c.args << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.stderrHas)) << c.args << "\n" << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// ------------------------------------------------------------ the exit-code table

// A run that cannot be carried out says so with a code of its own, not one
// a single file could earn, and converts nothing.
TEST(ExitCodes, RunFailuresHaveTheirOwnCodeAndConvertNothing) {
    const struct {
        const char *name;
        const char *args;
        const char *said;
    } cases[] = {
        {"a list that is not there", "--outdir out --files-from missing.list", "cannot read the list of files"},
        {"a list that is a folder", "--outdir out --files-from in", "cannot read the list of files"},
        {"an output folder that is a file", "--outdir plain.file in", "cannot use as output directory"},
        {"an output folder below a file", "--outdir plain.file/out in", "cannot use as output directory"},
        {"a manifest in a folder that is not there", "--outdir out --manifest gone/m.jsonl in",
         "cannot write the manifest"},
        {"a manifest that is a folder", "--outdir out --manifest plain.dir in", "cannot write the manifest"},
        {"a manifest that exists", "--outdir out --manifest earlier.jsonl in", "the manifest exists"},
        {"a manifest that is the input", "--outdir out --manifest in/a.mwd in/a.mwd", "same file as the input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases need an untouched tree, and the checks at the end of the loop compare the
        // input and the earlier manifest with what is written here.
        const fs::path dir = Scratch();
        WriteFile(dir / "in/a.mwd", Document("one"));
        WriteFile(dir / "plain.file", "a file\n");
        fs::create_directories(dir / "plain.dir");
        WriteFile(dir / "earlier.jsonl", "{\"input\":\"x\"}\n");
        mwtest::RunResult r = Mwmac(c.args, dir);
        EXPECT_EQ(r.code, mwcli::kExitRunFailed) << r.err;
        EXPECT_TRUE(Contains(r.err, c.said)) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out/a.mwd.txt"));
        // In the last case the manifest's path is the input itself, so this shows that the
        // document was not opened for writing before the refusal.
        EXPECT_EQ(ReadFile(dir / "in/a.mwd"), Document("one"));
        EXPECT_EQ(ReadFile(dir / "earlier.jsonl"), "{\"input\":\"x\"}\n");
    }
    // Outside the codes a single file can earn.
    for (int code = mwcli::kExitNotWorks; code <= mwcli::kExitCannotWrite; ++code) EXPECT_NE(mwcli::kExitRunFailed, code);
}

TEST(Manifest, TheReadmeTellsEveryReasonCode) {
    // The README's table of why codes: one row per code, in order, with the same words.
    std::istringstream readme(ReadFile(fs::path(MWMAC_SOURCE_DIR) / "README.md"));
    std::vector<std::pair<std::string, std::string>> rows;
    bool inTable = false;
    for (std::string line; std::getline(readme, line);) {
        // The heading row switches the reading on, the dashes below it are passed over, and the
        // first other line ends it. Tables elsewhere in the README are not looked at.
        if (line == "| why | meaning |") inTable = true;
        else if (inTable && line.rfind("| `", 0) == 0) {
            const size_t close = line.find("` | ");
            ASSERT_NE(close, std::string::npos) << line;
            // The code starts after the three characters of the opening and ends at the backtick.
            // The meaning starts four characters past that and leaves out the closing space and
            // bar. In "| `abc` | Some words |" close is 6, so the meaning starts at 10 and is 22 -
            // 6 - 4 - 2 = 10 characters long.
            rows.emplace_back(line.substr(3, close - 3), line.substr(close + 4, line.size() - close - 4 - 2));
        } else if (inTable && line.rfind("|---", 0) != 0) {
            break;
        }
    }
    // The loop below indexes the program's table by row, so unequal sizes have to stop the test
    // here.
    ASSERT_EQ(rows.size(), std::size(mwcli::kWhyCodes));
    std::set<std::string> seen;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, mwcli::kWhyCodes[i].code);
        EXPECT_EQ(rows[i].second, mwcli::kWhyCodes[i].meaning);
        // Insert reports whether the code was new, which catches a code used for two rows even
        // when both tables agree.
        EXPECT_TRUE(seen.insert(rows[i].first).second) << "twice: " << rows[i].first;
    }
}

TEST(ExitCodes, TheHelpAndTheReadmeTellTheTable) {
    mwtest::RunResult r = Mwmac("--help", MWMAC_SOURCE_DIR);
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.out, mwcli::ExitCodeHelp())) << r.out;
    // The README's table: one row per code, in order, with the same words.
    std::istringstream readme(ReadFile(fs::path(MWMAC_SOURCE_DIR) / "README.md"));
    std::vector<std::pair<int, std::string>> rows;
    std::string line, signalRow;
    while (std::getline(readme, line)) {
        if (line.compare(0, 2, "| ") != 0) continue;
        // The row for signals has no plain number in its first cell and would be dropped by the
        // digit test below, so it is set aside here. The 3 is the length of " | ".
        if (line.compare(2, std::strlen(mwcli::kExitSignalCode) + 3, mwcli::kExitSignalCode + std::string(" | ")) == 0)
            signalRow = line;
        const size_t bar = line.find(" | ", 2);
        // An empty first cell is left out here: it would pass the test for digits, having none
        // that fail it, and then could not be converted to a number.
        if (bar == std::string::npos || bar == 2) continue;
        const std::string cell = line.substr(2, bar - 2);
        if (!std::all_of(cell.begin(), cell.end(), [](unsigned char ch) { return std::isdigit(ch); })) continue;
        std::string meaning = line.substr(bar + 3);
        ASSERT_GE(meaning.size(), 2u) << line;
        meaning.resize(meaning.size() - 2); // " |"
        // The README sets option names and the like in backticks; the program's own text is
        // compared without them.
        std::erase(meaning, '`');
        rows.emplace_back(std::stoi(cell), meaning);
    }
    ASSERT_EQ(rows.size(), std::size(mwcli::kExitCodes));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, mwcli::kExitCodes[i].code);
        EXPECT_EQ(rows[i].second, mwcli::kExitCodes[i].meaning) << "README.md, exit code " << rows[i].first;
    }
    // The row for signals follows the table, in the same words.
    std::erase(signalRow, '`');
    // If no such row was found the string is still empty and the comparison fails.
    EXPECT_EQ(signalRow, std::string("| ") + mwcli::kExitSignalCode + " | " + mwcli::kExitSignalMeaning + " |");
}

} // namespace

namespace {

// ------------------------------------------------------------ isolation and resumption

// The converter in the background: standard output and error to files in
// cwd, standard input empty, env entries "NAME=VALUE" added.
pid_t StartMwmac(const std::vector<std::string> &args, const fs::path &cwd, const std::vector<std::string> &env = {}) {
    // The child goes from fork to exec and leaves by _exit on failure, so that it does not run the
    // test program's exit handlers or write out its buffered output a second time. The codes 120,
    // 121 and 122 tell a failed change of folder, a failed open and a failed exec apart in
    // WaitFor's result.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(120);
        // Created when absent, so the converter reads an empty file and meets the end of input at
        // once.
        const int in = ::open("stdin", O_RDONLY | O_CREAT, 0600);
        const int out = ::open("stdout", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open("stderr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(121);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // putenv keeps the pointer and makes no copy. That is enough here: the strings belong to
        // the child's copy of env, which stays until execv takes over.
        for (const std::string &e : env) ::putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv{const_cast<char *>(MWMAC_CLI_PATH)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the list by this null pointer.
        argv.push_back(nullptr);
        ::execv(MWMAC_CLI_PATH, argv.data());
        ::_exit(122);
    }
    return pid;
}

// The exit code, or 1000 + the signal that ended it.
int WaitFor(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // Adding 1000 keeps signals clear of exit codes, which end at 255: SIGKILL, number 9, gives
    // 1009. A failed wait gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// The processes pid started that still run.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    // Linux lists here the children started by one thread, separated by blanks. The thread asked
    // about is the main one, whose id is the same as the process id.
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children"));
    for (pid_t child; in >> child;) children.push_back(child);
    return children;
}

// The temporary outputs (NAME.partXXXXXXXX) under a folder.
std::vector<std::string> TemporariesUnder(const fs::path &root) {
    std::vector<std::string> found;
    if (!fs::exists(root)) return found;
    for (const auto &e : fs::recursive_directory_iterator(root))
        if (Contains(e.path().filename().string(), ".part")) found.push_back(e.path().string());
    return found;
}

// A process of pid's children that has a temporary output under folder
// open: its pid, and the output when the temporary has a name ("" for an
// unnamed one), or -1.
pid_t WorkerHoldingATemporary(pid_t pid, const fs::path &folder, std::string *output) {
    for (pid_t child : ChildrenOf(pid)) {
        std::error_code ec;
        const fs::path fds = "/proc/" + std::to_string(child) + "/fd";
        // The forms that take an error code are used because a worker may end between being listed
        // and being looked at. Its folder is then gone, which ends this loop quietly and lets the
        // next child be tried.
        for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code linkEc;
            const std::string target = fs::read_symlink(it->path(), linkEc).string();
            // The slash at the end keeps a sibling folder whose name merely begins the same from
            // matching. Descriptors for pipes, the terminal or files elsewhere are passed over.
            if (linkEc || target.rfind(folder.string() + "/", 0) != 0) continue;
            // A named temporary gives its output by cutting at the suffix:
            // out/doc3.mwd.txt.part0a1b2c3d becomes out/doc3.mwd.txt. An unnamed one has no such
            // suffix, and Linux shows its link with " (deleted)" at the end.
            const size_t part = target.rfind(".part");
            if (part != std::string::npos) *output = target.substr(0, part);
            else if (Contains(target, " (deleted)")) output->clear();
            else continue;
            return child;
        }
    }
    return -1;
}

bool Eventually(const std::function<bool()> &test, int seconds) {
    // The steady clock is used so that setting the system time cannot stretch or cut the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last try after the deadline, for a condition that came true during the final sleep. The
    // function is called many times, so it must bear repetition.
    return test();
}

// Nobody reads the FIFO: no worker of the run is left waiting on it.
bool NobodyReads(const fs::path &fifo) {
    // Opening a FIFO for writing without waiting fails with ENXIO when no process has it open for
    // reading. The caller has to close its own read and write descriptor first, since that one
    // counts as a reader.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0 && errno == ENXIO;
}

// How the parent tells a worker's SIGSEGV: under AddressSanitizer the
// worker's own handler reports it and exits instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char *kSegvEnd = "ended with exit code";
#else
constexpr const char *kSegvEnd = "killed by SIGSEGV";
#endif

TEST(Isolation, AWorkerKilledMidBatchCostsItsDocumentOnly) {
    // Each conversion holds its temporary a while (the library the test
    // preloads into the converter, held_temporaries.h), and the
    // test kills the worker holding one with SIGSEGV, as a crash in the
    // converter would: with the file system's unnamed temporaries, and with
    // named ones (the file system made to seem without unnamed files),
    // which the run removes.
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        const fs::path dir = Scratch();
        const int documents = 6;
        for (int i = 0; i < documents; ++i)
            WriteFile(dir / "in" / ("doc" + std::to_string(i) + ".mwd"), Document("words"));
        const std::vector<std::string> env = mwtest::HeldTemporaries(400, named);
        const pid_t run = StartMwmac({"-j", "2", "--outdir", "out", "--manifest", "m.jsonl", "in"}, dir, env);
        std::string output;
        pid_t worker = -1;
        ASSERT_TRUE(Eventually([&] { return (worker = WorkerHoldingATemporary(run, dir / "out", &output)) > 0; }, 30));
        EXPECT_EQ(named, !output.empty());
        ASSERT_EQ(::kill(worker, SIGSEGV), 0);
        EXPECT_EQ(WaitFor(run), mwcli::kExitInternal);
        size_t lines = 0, failed = 0;
        std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl", &lines);
        EXPECT_EQ(lines, size_t(documents));
        std::string crashed;
        for (auto &[input, o] : m) {
            SCOPED_TRACE(input);
            const std::string name = fs::path(input).filename().string();
            if (Str(o["status"]) == "failed") {
                ++failed;
                crashed = input;
                EXPECT_EQ(Str(o["why"]), "crashed");
                EXPECT_TRUE(Contains(Str(o["reason"]), kSegvEnd)) << Str(o["reason"]);
                EXPECT_FALSE(fs::exists(dir / "out" / (name + ".txt")));
                if (named) { EXPECT_EQ(output, (dir / "out" / (name + ".txt")).string()); }
            } else {
                EXPECT_EQ(Str(o["status"]), "converted");
                EXPECT_EQ(ReadFile(dir / Str(o["output"])), "words\n");
            }
        }
        EXPECT_EQ(failed, 1u);
        const std::string err = ReadFile(dir / "stderr");
        EXPECT_TRUE(Contains(err, crashed + ": the conversion crashed (its worker was " + kSegvEnd)) << err;
        EXPECT_TRUE(Contains(err, std::to_string(documents - 1) +
                                      " converted (0 with warnings, 0 damaged), 0 skipped, 1 failed\n"))
            << err;
        EXPECT_EQ(TemporariesUnder(dir), std::vector<std::string>{});
        EXPECT_EQ(FilesUnder(dir / "out").size(), size_t(documents - 1));
    }
}

TEST(Isolation, AHungInputIsStoppedByTheTimeLimit) {
    // A FIFO named as an input, held open for writing by this test and
    // never written: reading it never ends.
    const fs::path dir = Scratch();
    for (const char *name : {"a.mwd", "b.mwd", "c.mwd"}) WriteFile(dir / "in" / name, Document("words"));
    ASSERT_EQ(::mkfifo((dir / "in/hung").c_str(), 0600), 0);
    // With one job the hung input stands in the way of b and c, which convert only if the run goes
    // on after the limit. With three jobs the others can pass it by.
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(dir / "out");
        // A manifest that exists would be refused without --force, so the first round's is taken
        // away.
        fs::remove(dir / "m.jsonl");
        // Opened for both directions: on Linux this does not wait for a partner, and while the
        // descriptor stays open a reader sees neither data nor the end of the file.
        const int writer = ::open((dir / "in/hung").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const pid_t run = StartMwmac({"-j", jobs, "--timeout", "2", "--outdir", "out", "--manifest", "m.jsonl",
                                      "in/a.mwd", "in/hung", "in/b.mwd", "in/c.mwd"},
                                     dir);
        EXPECT_EQ(WaitFor(run), mwcli::kExitCannotRead);
        ::close(writer);
        size_t lines = 0;
        std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl", &lines);
        EXPECT_EQ(lines, 4u);
        EXPECT_EQ(Str(m["in/hung"]["status"]), "failed");
        EXPECT_EQ(Str(m["in/hung"]["why"]), "timeout");
        EXPECT_TRUE(Contains(Str(m["in/hung"]["reason"]), "after 2 s")) << Str(m["in/hung"]["reason"]);
        for (const char *name : {"a.mwd", "b.mwd", "c.mwd"}) {
            EXPECT_EQ(Str(m[std::string("in/") + name]["status"]), "converted");
            EXPECT_EQ(ReadFile(dir / "out" / (std::string(name) + ".txt")), "words\n");
        }
        const std::string err = ReadFile(dir / "stderr");
        EXPECT_TRUE(Contains(err, "3 converted (0 with warnings, 0 damaged), 0 skipped, 1 failed\n")) << err;
        EXPECT_EQ(TemporariesUnder(dir), std::vector<std::string>{});
        // This runs after the test closed its own descriptor, so a reader found now could only be
        // a worker that outlived the run.
        EXPECT_TRUE(NobodyReads(dir / "in/hung")) << "a worker is left waiting";
    }
}

TEST(Resume, SkipExistingKeepsWhatIsCurrentAndConvertsTheRest) {
    const int documents = 6;
    const struct {
        const char *name;
        const char *before; // fresh, complete, killed (SIGKILL part way), stale (inputs newer)
    } cases[] = {{"fresh", "fresh"}, {"complete", "complete"}, {"half done after SIGKILL", "killed"},
                 {"inputs changed since", "stale"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = Scratch();
        for (int i = 0; i < documents; ++i)
            WriteFile(dir / "in" / ("doc" + std::to_string(i) + ".mwd"), Document("words " + std::to_string(i)));
        const std::string before = c.before;
        size_t there = 0; // outputs in place before the run
        if (before == "complete" || before == "stale") {
            ASSERT_EQ(Mwmac("-q --outdir out in", dir).code, 0);
            there = documents;
        } else if (before == "killed") {
            // Named temporaries (held_temporaries.h), as file systems without
            // unnamed ones leave them.
            const pid_t run = StartMwmac({"-j", "2", "--outdir", "out", "in"}, dir,
                                         mwtest::HeldTemporaries(300, true));
            ASSERT_TRUE(Eventually([&] { return FilesUnder(dir / "out").size() >= 3 && !TemporariesUnder(dir / "out").empty(); }, 30));
            ::kill(run, SIGKILL);
            EXPECT_EQ(WaitFor(run), 1000 + SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the workers follow their parent
            ASSERT_FALSE(TemporariesUnder(dir / "out").empty()) << "SIGKILL leaves temporaries";
            for (const auto &[name, text] : FilesUnder(dir / "out"))
                if (!Contains(name, ".part")) ++there;
        }
        if (before == "stale") {
            // Three inputs touched after their outputs were made.
            for (int i = 0; i < 3; ++i) {
                const fs::path in = dir / "in" / ("doc" + std::to_string(i) + ".mwd");
                WriteFile(in, Document("new words " + std::to_string(i)));
                fs::last_write_time(in, fs::last_write_time(dir / "out" / ("doc" + std::to_string(i) + ".mwd.txt")) +
                                            std::chrono::seconds(5));
            }
            there = 3;
        }
        std::map<std::string, ino_t> inodes;
        for (const auto &[name, text] : FilesUnder(dir / "out")) {
            struct stat st {};
            ASSERT_EQ(::stat((dir / "out" / name).c_str(), &st), 0);
            inodes[name] = st.st_ino;
        }
        mwtest::RunResult r = Mwmac("--skip-existing --outdir out --manifest m.jsonl in", dir);
        EXPECT_EQ(r.code, 0) << r.err;
        size_t lines = 0, kept = 0;
        std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl", &lines);
        EXPECT_EQ(lines, size_t(documents));
        for (int i = 0; i < documents; ++i) {
            const std::string name = "doc" + std::to_string(i) + ".mwd";
            Object &o = m["in/" + name];
            const std::string words = (before == "stale" && i < 3 ? "new words " : "words ") + std::to_string(i);
            EXPECT_EQ(ReadFile(dir / "out" / (name + ".txt")), words + "\n");
            EXPECT_EQ(Str(o["output"]), "out/" + name + ".txt");
            if (Str(o["status"]) == "kept") {
                ++kept;
                EXPECT_TRUE(IsNull(o["why"]));
                struct stat st {};
                ::stat((dir / "out" / (name + ".txt")).c_str(), &st);
                EXPECT_EQ(st.st_ino, inodes[name + ".txt"]) << "a kept output is not written again";
            } else {
                EXPECT_EQ(Str(o["status"]), "converted");
            }
        }
        EXPECT_EQ(kept, there);
        EXPECT_TRUE(Contains(r.err, std::to_string(documents - there) + " converted (0 with warnings, 0 damaged), " +
                                        std::to_string(there) + " kept, 0 skipped, 0 failed\n"))
            << r.err;
        EXPECT_EQ(TemporariesUnder(dir), std::vector<std::string>{}) << "an earlier run's temporaries stay";
    }
}

TEST(Resume, OnlyOurOwnTemporariesAreRemovedAtTheStart) {
    const fs::path dir = Scratch();
    WriteFile(dir / "in/a.mwd", Document("one"));
    // The two names to be removed end in an output's extension, then .part, then eight digits in
    // lower-case hex; one of them lies in a subfolder, so the search goes down the tree. The other
    // rows depart from that form and may be a user's files.
    const struct {
        const char *name;
        bool removed;
    } files[] = {
        {"out/old.mwd.txt.part0a1b2c3d", true},
        {"out/deep/er/x.html.partffffffff", true},
        {"out/mine.part0a1b2c3d", false},          // no output's extension before it
        {"out/notes.txt.part0A1B2C3D", false},     // not our digits
        {"out/notes.txt.part0a1b2c3", false},      // seven
        {"out/notes.txt.part0a1b2c3d4", false},    // nine
        {"out/notes.txt.part0a1b2c3d.keep", false},
        {"out/plain.txt", false},
    };
    for (const auto &f : files) WriteFile(dir / f.name, "bytes");
    fs::create_directories(dir / "elsewhere");
    WriteFile(dir / "elsewhere/y.txt.part00000000", "outside");
    // The file behind the link has a name that fits the pattern, so it survives only if the
    // clean-up stays inside the output folder.
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/link");
    ASSERT_EQ(Mwmac("-q --outdir out in", dir).code, 0);
    for (const auto &f : files) EXPECT_EQ(fs::exists(dir / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::exists(dir / "elsewhere/y.txt.part00000000")) << "a link is not followed";
}

} // namespace

namespace {

// ------------------------------------------------------------ padding after the last record

TEST(Verdicts, PaddingAfterTheLastRecordIsANoteNotDamage) {
    // Disk blocks and XMODEM pad a file with zero bytes or ^Z, which begin
    // no record however few they are. Every length from 1 to 600 of each:
    // the text is the unpadded document's, exit 0, and the manifest's notes
    // say how many bytes were left unread.
    const fs::path dir = Scratch();
    const std::string doc = Document("Padded words");
    struct Case {
        std::string name;
        std::string tail;
    };
    std::vector<Case> cases;
    // Both kinds at 600 lengths make 1200 files, converted in a single run to keep the test quick.
    // The lengths are tried one by one because a short tail could be taken for a cut record header
    // and a long one for a record.
    for (size_t n = 1; n <= 600; ++n) {
        cases.push_back({"zeros-" + std::to_string(n), std::string(n, '\0')});
        cases.push_back({"ctrlz-" + std::to_string(n), std::string(n, '\x1A')});
    }
    for (const Case &c : cases) WriteFile(dir / "in" / (c.name + ".mwd"), doc + c.tail);
    mwtest::RunResult r = Mwmac("-q -j 4 --outdir out --manifest m.jsonl in", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    size_t lines = 0;
    std::map<std::string, Object> m = ReadManifest(dir / "m.jsonl", &lines);
    EXPECT_EQ(lines, cases.size());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object &o = m["in/" + c.name + ".mwd"];
        EXPECT_EQ(Str(o["status"]), "converted");
        EXPECT_EQ(std::get<double>(o["exit"]), 0);
        EXPECT_TRUE(std::get<std::vector<std::string>>(o["warnings"]).empty());
        const std::vector<std::string> notes = std::get<std::vector<std::string>>(o["notes"]);
        ASSERT_EQ(notes.size(), 1u);
        // The wording follows the number: "1 byte of padding", then "2 bytes of padding". The note
        // is compared from its start, and what follows is left open.
        const std::string said = std::to_string(c.tail.size()) + (c.tail.size() == 1 ? " byte" : " bytes") + " of padding";
        EXPECT_EQ(notes[0].compare(0, said.size(), said), 0) << notes[0];
        // The padding was left unread but still counts in the size, which is that of the whole
        // file.
        EXPECT_EQ(std::get<double>(o["bytes"]), double(doc.size() + c.tail.size()));
        EXPECT_EQ(ReadFile(dir / "out" / (c.name + ".mwd.txt")), "Padded words\n");
    }
    // A tail that begins a record which runs past the end, and one that is a
    // record header cut short: damage, as before.
    WriteFile(dir / "junk.mwd", doc + std::string("\x00\x00\x00\x00\x40\x00\x41", 7));
    // A single file with -o may have a manifest too, and its line goes by the name given on the
    // command line.
    r = Mwmac("-o junk.txt --manifest junk.jsonl junk.mwd", dir);
    EXPECT_EQ(r.code, mwcli::kExitDamaged) << r.err;
    m = ReadManifest(dir / "junk.jsonl");
    EXPECT_EQ(Str(m["junk.mwd"]["status"]), "damaged");
    // The tail is reported as damage and not as padding besides: the two verdicts exclude each
    // other here.
    EXPECT_TRUE(std::get<std::vector<std::string>>(m["junk.mwd"]["notes"]).empty());
    // Two bytes, the second of them zero, so the length is given. The tail is no run of one
    // padding byte, and that makes it a cut record header although it is shorter than most of the
    // padded tails above.
    WriteFile(dir / "cut.mwd", doc + std::string("\x20\x00", 2));
    EXPECT_EQ(Mwmac("-q -o cut.txt cut.mwd", dir).code, mwcli::kExitDamaged);
}

} // namespace
