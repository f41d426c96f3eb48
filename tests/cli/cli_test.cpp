// The converter run as a program: golden outputs, exit codes, batch mode,
// safe outputs and the filter loaded through --filter.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docbuilder.h"
#include "golden_diff.h"
#include "sample.h"
#include "run_program.h"
#include "session.h"

namespace fs = std::filesystem;
using namespace mwdoc;

namespace {

using mwtest::Contains;
using mwtest::Quote;
using mwtest::ReadFile;
using mwtest::WriteFile;
using Result = mwtest::RunResult;

// Copying by iterators keeps zero bytes, which document headers contain and a C string would end
// at.
std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }

// A fresh directory for one test.
fs::path Scratch() { return mwtest::Scratch("mwmac_cli"); }

// Runs mwmac with the arguments (already quoted where needed) in a
// directory, with an optional standard input file.
Result Mwmac(const std::string &args, const fs::path &cwd = MWMAC_SOURCE_DIR, const std::string &input = "") {
    // Without a cwd the program runs in the source directory, which is why tests can name
    // samples/sample.mwd directly. The empty fourth argument is the place for environment
    // settings, used by the SOURCE_DATE_EPOCH test.
    return mwtest::RunProgram(MWMAC_CLI_PATH, args, cwd, "", input);
}

// ------------------------------------------------------------ golden files

// Small documents beside the sample; each format's output is compared with
// golden/<name>.<format>. MWMAC_UPDATE_GOLDEN=1 rewrites the files (read
// them before committing).
struct Fixture {
    // The name serves twice: as the stem of the input file and as the stem of the golden files, so
    // renaming a fixture means renaming its golden files.
    const char *name;
    Bytes bytes;
    // The damaged fixtures expect 4, and their partial output is still compared with a golden
    // file.
    int exitCode;
};

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> list;
    {
        DocBuilder doc; // a header with & codes, a footer, a formula
        SetupBody setup;
        setup.header = "&L&IChapter &&1";
        setup.footer = "&CPage\xa5";
        doc.Setup(setup);
        // Font 23 is Symbol in the filter's font table, where the letter p shows as pi and byte
        // 0xBB as the almost-equal sign. The second run leaves that font, so " done" is ordinary
        // text.
        doc.Text(TextBody().Run(23, 14, 0).Chars("p \xbb 3.14").Run(0, 12, kBold).Chars(" done"));
        list.push_back({"setup", doc.bytes(), 0});
    }
    {
        DocBuilder doc; // a record header cut short: what came before, and a failure
        // A record header takes 6 bytes, so these 3 end in the middle of one.
        doc.Text("Kept").Text("Also kept", false).Raw({0x20, 0x00, 0x00});
        list.push_back({"damaged", doc.bytes(), 4});
    }
    {
        DocBuilder doc; // a text record running past the end of the file
        // The header announces 40 body bytes but only 3 follow. The text reader still counts
        // through all 40, and the missing 37 produce no characters.
        doc.Text("First").Header(kTextParagraphEnd, 0, 0, 0, 40).Raw({'C', 'u', 't'});
        list.push_back({"cut-body", doc.bytes(), 4});
    }
    return list;
}

// Compares one output with its golden file, or in update mode replaces the file. An update run
// compares nothing, so it passes whatever the converter wrote; only a later normal run tests the
// new files.
void CompareGolden(const std::string &name, const std::string &format, const std::string &actual) {
    fs::path golden = fs::path(MWMAC_GOLDEN_DIR) / (name + "." + format);
    const char *update = std::getenv("MWMAC_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        WriteFile(golden, actual);
        return;
    }
    // ASSERT_TRUE returns from this helper alone, so the calling loop goes on to the next format.
    ASSERT_TRUE(fs::exists(golden)) << golden;
    const std::string expected = ReadFile(golden);
    // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both outputs in
    // full on a mismatch.
    EXPECT_TRUE(actual == expected) << "output differs from " << golden << ": "
                                    << mwtest::ShortDiff(expected, actual);
}

// A golden failure shows the lines that changed, not the whole output.
TEST(Golden, AFailureShowsAShortDiff) {
    std::string expected, actual;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(20, 'x') + "\n";
        expected += line;
        actual += i == 1500 ? "line 1500 changed\n" : line;
    }
    const std::string diff = mwtest::ShortDiff(expected, actual);
    EXPECT_LT(diff.size(), 400u) << diff;
    EXPECT_TRUE(Contains(diff, "differs at line 1501")) << diff;
    EXPECT_TRUE(Contains(diff, "- line 1500xxxx")) << diff;
    EXPECT_TRUE(Contains(diff, "+ line 1500 changed")) << diff;
    EXPECT_TRUE(Contains(diff, "  line 1499")) << diff; // context before
    EXPECT_TRUE(Contains(diff, "  line 1501")) << diff; // and after
    EXPECT_EQ(mwtest::ShortDiff(expected, expected), "");
    // A very long line is cut around where it differs.
    const std::string longWant(100000, 'a'), longGot = std::string(50000, 'a') + "b" + std::string(49999, 'a');
    // Both strings have 100000 characters and differ only at index 50000. The limit of 600 can be
    // met only if both lines are cut.
    EXPECT_LT(mwtest::ShortDiff(longWant, longGot).size(), 600u);
}

TEST(Golden, SampleInEveryFormat) {
    for (const std::string format : {"text", "trace", "json"}) {
        Result r = Mwmac("-t " + format + " samples/sample.mwd");
        EXPECT_EQ(r.code, 0) << r.err;
        // Nothing may appear on standard error even without -q, so a new warning about the sample
        // fails here.
        EXPECT_EQ(r.err, "");
        CompareGolden("sample", format, r.out);
    }
}

TEST(Golden, FixturesInEveryFormat) {
    fs::path dir = Scratch();
    for (const Fixture &f : Fixtures()) {
        WriteFile(dir / (std::string(f.name) + ".mwd"), Str(f.bytes));
        for (const std::string format : {"text", "trace", "json"}) {
            // Running inside the fresh directory with a bare file name keeps that directory's path
            // off the command line and so out of what is compared.
            Result r = Mwmac("-q -t " + format + " " + f.name + ".mwd", dir);
            EXPECT_EQ(r.code, f.exitCode) << f.name << " " << format << ": " << r.err;
            CompareGolden(f.name, format, r.out);
        }
    }
}

TEST(Golden, TraceIsTheFiltersOwnCallSequence) {
    // The same document read by the filter's test session, linked directly.
    std::string bytes = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    mwtest::Session session(bytes);
    // The section comes after opening and before reading, because the trace must match call for
    // call, including the font table that the section announces.
    session.Open();
    session.Section();
    session.ReadAll();
    std::string expected;
    for (const std::string &line : session.log()) expected += line + "\n";
    Result r = Mwmac("-t trace samples/sample.mwd");
    EXPECT_EQ(r.out, expected);
}

TEST(Sample, TheBundledFileIsWhatTheGeneratorWrites) {
    std::string committed = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    // After a change to the generator, the sample has to be written again first and the sample's
    // golden files after it, since those are made from the committed file.
    EXPECT_EQ(committed, Str(mwsample::SampleDocument()))
        << "samples/sample.mwd is stale: run make-sample samples/sample.mwd";
}

TEST(Sample, TheReadmeCommandPrintsItsText) {
    Result r = Mwmac("samples/sample.mwd");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(Contains(r.out, "A Sampler of Works Formatting\n"));
    EXPECT_TRUE(Contains(r.out, "\f"));
    // The two bytes 0xC3 0xA9 are the UTF-8 form of é, so this also fixes the encoding of the text
    // output.
    EXPECT_TRUE(Contains(r.out, "Caf\xc3\xa9"));
}

// ------------------------------------------------------------ options and exit codes

TEST(Options, StandardInputAndOutput) {
    Result fromFile = Mwmac("samples/sample.mwd");
    // The first dash belongs to -o and means standard output; the last is the input and means
    // standard input. The result must equal a plain run on the same file.
    Result fromStdin = Mwmac("-o - -", MWMAC_SOURCE_DIR, std::string(MWMAC_SOURCE_DIR) + "/samples/sample.mwd");
    EXPECT_EQ(fromStdin.code, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, fromFile.out);
}

// The HTML page's language from --lang, "und" without it; its title the
// input's file name, or for standard input the text's first words.
TEST(Options, HtmlLanguageAndTitle) {
    const Result plain = Mwmac("-t html samples/sample.mwd");
    EXPECT_TRUE(Contains(plain.out, "<html lang=\"und\" xmlns=\"http://www.w3.org/1999/xhtml\">")) << plain.err;
    EXPECT_TRUE(Contains(plain.out, "<title>sample.mwd</title>"));
    const Result french = Mwmac("--lang fr-CA -t html -", MWMAC_SOURCE_DIR,
                                std::string(MWMAC_SOURCE_DIR) + "/samples/sample.mwd");
    EXPECT_EQ(french.code, 0) << french.err;
    EXPECT_TRUE(Contains(french.out, "<html lang=\"fr-CA\" xmlns=\"http://www.w3.org/1999/xhtml\">"));
    EXPECT_TRUE(Contains(french.out, "<title>A Sampler of Works Formatting New York 12</title>"))
        << french.out.substr(0, 400);
}

// SOURCE_DATE_EPOCH fixes the date and time of the footer in every format
// (in UTC, whatever the time zone), so two conversions give the same bytes;
// a malformed value is a usage error, an empty one none at all.
TEST(Options, SourceDateEpochFixesTheDateAndTime) {
    fs::path dir = Scratch();
    DocBuilder doc;
    SetupBody setup;
    setup.footer = "&L&D&R&T";
    doc.Setup(setup);
    doc.Text("Body");
    WriteFile(dir / "dated.mwd", Str(doc.bytes()));
    const auto run = [&](const std::string &epoch, const std::string &to) {
        // TZ=JST-9 means nine hours ahead of UTC, since POSIX writes the sign the other way round.
        // The epoch 1798115100 is 2026-12-24 12:25 in UTC and 21:25 in that zone, so a footer made
        // from local time would show the wrong hour.
        return mwtest::RunProgram(MWMAC_CLI_PATH, "-q -t " + to + " dated.mwd", dir,
                                  "TZ=JST-9 SOURCE_DATE_EPOCH=" + epoch + " ");
    };
    for (const char *to : {"html", "rtf", "text"}) {
        const Result first = run("1798115100", to), second = run("1798115100", to);
        EXPECT_EQ(first.code, 0) << to << ": " << first.err;
        EXPECT_TRUE(Contains(first.out, "2026-12-24")) << to << ": " << first.out;
        EXPECT_TRUE(Contains(first.out, "12:25")) << to << ": " << first.out;
        EXPECT_EQ(first.out, second.out) << to;
        EXPECT_FALSE(Contains(run("1798115100", to).out, "21:25")) << to;
    }
    // Besides text, a negative number and a fraction, values out of range are refused:
    // 253402300800 is the first second of the year 10000.
    for (const char *bad : {"soon", "-1", "1.5", "67768036191676799", "253402300800"}) {
        const Result r = run(bad, "html");
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_TRUE(Contains(r.err, "SOURCE_DATE_EPOCH")) << r.err;
        // The value must be rejected before anything is written, so no partial page reaches
        // standard output.
        EXPECT_EQ(r.out, "") << bad;
    }
    const Result empty = run("", "html");
    EXPECT_EQ(empty.code, 0) << empty.err;
}

TEST(Options, ExitCodesAndMessages) {
    fs::path dir = Scratch();
    WriteFile(dir / "notes.txt", std::string(400, 'z'));
    // The banner line is a proper BinHex one and only the data is bad, so the failure has to come
    // from decoding and not from failing to recognise the format.
    std::string hqx = "(This file must be converted with BinHex 4.0)\n:!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!:\n";
    WriteFile(dir / "broken.hqx", hqx);
    {
        // The inner block closes the new, empty file before its size is changed.
        std::ofstream big(dir / "huge.mwd", std::ios::binary);
    }
    // Setting the size writes no data, so on a file system with sparse files the 4 GiB take almost
    // no space. The 64-bit type is needed because shifting a 32-bit 1 by 32 is undefined.
    fs::resize_file(dir / "huge.mwd", uint64_t(1) << 32); // sparse
    // In this table 2 stands for a usage error, 3 for input that does not look like a document, 5
    // for input that cannot be read or is refused, and 7 for a filter that cannot be used. Adding
    // an output format changes the list in the first message.
    const struct {
        std::string args;
        int code;
        std::string stderrHas;
    } cases[] = {
        {"-t pdf samples/sample.mwd", 2, "--to: pdf not in {docx,html,json,odt,rtf,text,trace}"},
        {"samples/sample.mwd samples/sample.mwd", 2, "several inputs need --outdir"},
        {"--no-such-option samples/sample.mwd", 2, ""},
        {"samples", 2, "it needs --outdir"},
        {Quote((dir / "missing.mwd").string()), 5, "missing.mwd: cannot read:"},
        {Quote((dir / "notes.txt").string()), 3,
         "notes.txt: warning: does not look like a Works word-processing document: its first three bytes are not zero"},
        {Quote((dir / "huge.mwd").string()), 5, "huge.mwd: refused: 4294967296 bytes is 4 GiB or more"},
        {Quote((dir / "broken.hqx").string()), 5, "broken.hqx: cannot read: BinHex:"},
        {"--filter /nonexistent/libmwmac.so samples/sample.mwd", 7, "filter /nonexistent/libmwmac.so"},
        {"--version", 0, ""},
        {"--lang 'en\"x' -t html samples/sample.mwd", 2, "not a language tag"},
    };
    for (const auto &c : cases) {
        Result r = Mwmac(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_TRUE(Contains(r.err, c.stderrHas)) << c.args << "\n" << r.err;
    }
    // The version is spelled out here, so raising the project's version means changing this line
    // too.
    EXPECT_EQ(Mwmac("--version").out, "mwmac 0.1.0\n");
    fs::remove(dir / "huge.mwd");
}

TEST(Options, DamagedDocumentsGivePartialOutputAndAWarning) {
    fs::path dir = Scratch();
    DocBuilder doc;
    // The cut header begins after the 32-byte document header, a 6-byte record header and the 4
    // letters of "Kept": 32 + 6 + 4 = 42, the 0x2A in the warning below.
    doc.Text("Kept").Raw({0x20, 0x00});
    WriteFile(dir / "damaged.mwd", doc.str());
    Result r = Mwmac("damaged.mwd", dir);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.out, "Kept\n");
    EXPECT_TRUE(Contains(r.err, "damaged.mwd: warning: damaged document: the record header at offset 0x2A is cut short"))
        << r.err;
    EXPECT_TRUE(Contains(r.err, "damaged.mwd: damaged document, partial output:")) << r.err;
    // -q keeps the exit code and drops the warnings.
    r = Mwmac("-q damaged.mwd", dir);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "");
}

TEST(Options, TheFilterGivenWithFilterIsTheOneLoaded) {
    Result r = Mwmac(std::string("-v --filter ") + Quote(MWMAC_FILTER_PATH) + " samples/sample.mwd");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, std::string("mwmac: filter ") + MWMAC_FILTER_PATH + "\n")) << r.err;
    // The named filter must give the same text as the one found by default.
    EXPECT_EQ(r.out, Mwmac("samples/sample.mwd").out);
    // A library that is not a filter.
    r = Mwmac("--filter /lib/x86_64-linux-gnu/libc.so.6 samples/sample.mwd");
    // The path exists only on some Linux systems. Elsewhere the command still runs, but its result
    // is not judged.
    if (fs::exists("/lib/x86_64-linux-gnu/libc.so.6")) {
        EXPECT_EQ(r.code, 7);
        EXPECT_TRUE(Contains(r.err, "no VwGetRtns entry point")) << r.err;
    }
}

// ------------------------------------------------------------ batch

TEST(Batch, TreeMirroredFailuresCountedOverwriteRefused) {
    fs::path dir = Scratch();
    std::string sample = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    WriteFile(dir / "in/letters/2024/one.mwd", sample);
    WriteFile(dir / "in/letters/two.mwd", sample);
    WriteFile(dir / "in/top.mwd", sample);
    WriteFile(dir / "in/bad.hqx", "(This file must be converted with BinHex 4.0)\n:!!!!!!!!!!!:\n");
    fs::create_directories(dir / "in/empty");
    // The link's name ends in .mwd like the real documents, so only its being a link can keep it
    // out. It is the one entry counted as skipped.
    fs::create_symlink("/etc/passwd", dir / "in/link.mwd"); // not followed
    Result r = Mwmac("-j 3 --outdir out in", dir);
    // One failed input decides the exit code even though the other three convert.
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_TRUE(Contains(r.err, "3 converted (0 with warnings, 0 damaged), 1 skipped, 1 failed\n")) << r.err;
    EXPECT_TRUE(Contains(r.err, "in/bad.hqx: cannot read: BinHex:")) << r.err;
    std::string text = Mwmac("samples/sample.mwd").out;
    for (const char *out : {"out/letters/2024/one.mwd.txt", "out/letters/two.mwd.txt", "out/top.mwd.txt"})
        EXPECT_EQ(ReadFile(dir / out), text) << out;
    EXPECT_FALSE(fs::exists(dir / "out/bad.hqx.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/link.mwd.txt"));
    size_t files = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir / "out"))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 3u); // no temporary files left behind

    // Again: every output exists and is refused; nothing changes.
    WriteFile(dir / "out/top.mwd.txt", "mine");
    // With the unreadable input gone, refused outputs are the only failures left, so the exit code
    // changes from 5 to 6.
    fs::remove(dir / "in/bad.hqx");
    r = Mwmac("--outdir out in", dir);
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(Contains(r.err, "top.mwd.txt exists (use --force to replace it)")) << r.err;
    EXPECT_TRUE(Contains(r.err, "0 converted (0 with warnings, 0 damaged), 1 skipped, 3 failed\n")) << r.err;
    // The marker text shows that the refusal left the file's content alone, not merely that a file
    // is still there.
    EXPECT_EQ(ReadFile(dir / "out/top.mwd.txt"), "mine");

    r = Mwmac("--force -t json --outdir out in", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "3 converted (0 with warnings, 0 damaged), 1 skipped, 0 failed\n"));
    EXPECT_TRUE(fs::exists(dir / "out/letters/2024/one.mwd.json"));
    r = Mwmac("--force --outdir out in", dir);
    // The marker "mine" has been replaced, which shows that --force overwrites and does not just
    // silence the refusal.
    EXPECT_EQ(ReadFile(dir / "out/top.mwd.txt"), text);
}

TEST(Batch, OutputsStayInsideTheOutputDirectory) {
    fs::path dir = Scratch();
    std::string sample = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    WriteFile(dir / "in/sub/doc.mwd", sample);
    WriteFile(dir / "odd name\nwith newline.mwd", sample);
    fs::create_directories(dir / "elsewhere");
    fs::create_directories(dir / "out");
    // The tree's in/sub/doc.mwd maps to out/sub/doc.mwd.txt, and this link would carry that write
    // into elsewhere.
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/sub");
    // Three inputs share one run: the tree, whose only output is refused, and two single files
    // that must still convert. The last reaches the same document by a path starting with "..", so
    // its output must be out/doc.mwd.txt.
    Result r = Mwmac("--outdir out in " + Quote("odd name\nwith newline.mwd") + " ../" +
                         dir.filename().string() + "/in/sub/doc.mwd",
                     dir);
    EXPECT_EQ(r.code, 6) << r.err;
    EXPECT_TRUE(Contains(r.err, "refused, its directory lies outside the output directory")) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // Single files land by their name alone, whatever path led to them.
    EXPECT_TRUE(fs::exists(dir / "out/odd name\nwith newline.mwd.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/doc.mwd.txt"));
}

TEST(Batch, TwoInputsForOneOutputAreRefused) {
    fs::path dir = Scratch();
    std::string sample = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    WriteFile(dir / "a/doc.mwd", sample);
    WriteFile(dir / "b/doc.mwd", sample);
    // Both inputs map to out/doc.mwd.txt. One job at a time fixes the order, so a/doc.mwd gets the
    // name and b/doc.mwd is the one refused.
    Result r = Mwmac("-j 1 --outdir out a/doc.mwd b/doc.mwd", dir);
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(Contains(r.err, "b/doc.mwd: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, "another input of this run writes there")) << r.err;
    EXPECT_TRUE(Contains(r.err, "--files-from mirrors their folders")) << r.err;
    EXPECT_TRUE(Contains(r.err, "1 converted (0 with warnings, 0 damaged), 0 skipped, 1 failed")) << r.err;
    // Listed, the same two paths are mirrored and both convert.
    WriteFile(dir / "list", "a/doc.mwd\nb/doc.mwd\n");
    r = Mwmac("-j 1 --outdir listed --files-from list", dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "listed/a/doc.mwd.txt"));
    EXPECT_TRUE(fs::exists(dir / "listed/b/doc.mwd.txt"));
}

} // namespace

#include <sys/resource.h>

namespace {

TEST(Streaming, MemoryDoesNotGrowWithTheDocument) {
    // A document of 16 MiB of text: the converter's peak memory (of this
    // test's children, the largest so far) stays far below it.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "peak memory says nothing under AddressSanitizer (its shadow and quarantine)";
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
    // GTEST_SKIP returns from the test, so neither the large file nor the measurement below is
    // made.
    GTEST_SKIP() << "peak memory says nothing under AddressSanitizer (its shadow and quarantine)";
#  endif
#endif
    fs::path dir = Scratch();
    {
        std::ofstream out(dir / "big.mwd", std::ios::binary);
        out << std::string(32, '\0');
        DocBuilder one;
        one.Text(TextBody().Run(20, 12, kBold).Chars(std::string(1000, 'w')).Tab().Chars("\x8e"));
        // The builder puts a document header in front of its record. Dropping those 32 bytes
        // leaves a bare record that can be repeated after the single header written above.
        std::string record = one.str().substr(32);
        // Each record holds a little over 1000 bytes, so 16384 copies come to about 16 MiB without
        // the test ever holding the whole document.
        for (int i = 0; i < 16 * 1024; ++i) out << record;
    }
    Result r = Mwmac("-t json -o big.json big.mwd", dir);
    ASSERT_EQ(r.code, 0) << r.err;
    struct rusage usage {};
    // For waited-for children the system reports the peak of the largest one, not a sum. Programs
    // run by earlier tests in this process count too, so a heavy one there could also break the
    // limit.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    long peakKiB = usage.ru_maxrss; // kilobytes on Linux
    // The limit is 12 MiB, below the size of the input, so a converter that kept the whole
    // document in memory would exceed it.
    EXPECT_LT(peakKiB, 12 * 1024) << "peak memory " << peakKiB << " KiB for a 16 MiB document";
    fs::remove(dir / "big.mwd");
    fs::remove(dir / "big.json");
}

} // namespace

namespace {

TEST(Batch, AProgressBarOnlyOnATerminal) {
    fs::path dir = Scratch();
    std::string sample = ReadFile(fs::path(MWMAC_SOURCE_DIR) / "samples/sample.mwd");
    for (const char *name : {"a.mwd", "b.mwd", "c.mwd"}) WriteFile(dir / "in" / name, sample);
    // Standard error a file: no bar.
    Result r = Mwmac("-j 1 --outdir plain in", dir);
    // The comparison is for equality, so a single byte of a progress bar would fail it.
    EXPECT_EQ(r.err, "3 converted (0 with warnings, 0 damaged), 0 skipped, 0 failed\n");
    bool haveScript = false;
    // Walks the directories of PATH until an executable named script turns up or the entries run
    // out. An unset PATH is read as empty text, because building a string from a null pointer is
    // not allowed.
    for (std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : ""); !haveScript;) {
        std::string entry;
        if (!std::getline(path, entry, ':')) break;
        haveScript = !entry.empty() && ::access((fs::path(entry) / "script").c_str(), X_OK) == 0;
    }
    if (!haveScript)
        GTEST_SKIP() << "script (util-linux) is not installed, so no terminal to try the bar on";
    // A terminal from script(1): the bar counts up, then makes room for the summary.
    std::string command = "cd " + Quote(dir.string()) + " && script -qec " +
                          Quote(Quote(MWMAC_CLI_PATH) + " -j 1 --outdir tty in") + " typescript > tty.log";
    // The -e option makes script return the exit status of the command it ran, so 0 here also
    // means that the conversion succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string log = ReadFile(dir / "tty.log");
    EXPECT_TRUE(Contains(log, "] 1/3 33% 0:00 elapsed, ")) << log;
    // The carriage return redraws the bar on the same line. The expected 0:00 holds only while the
    // whole run stays very short, which three small files allow.
    EXPECT_TRUE(Contains(log, "\r[##############################] 3/3 100% 0:00 elapsed, 0:00 left")) << log;
    // The carriage return and the erase-to-end-of-line sequence must come right before the
    // summary, or the rest of the longer bar would stay visible behind it.
    EXPECT_TRUE(Contains(log, "\r\033[K3 converted (0 with warnings, 0 damaged), 0 skipped, 0 failed")) << log;
}

} // namespace
