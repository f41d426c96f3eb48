// Containers unwrapped by content: MacBinary, BinHex, AppleSingle and
// AppleDouble, and plain files that only look like one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "containers.h"
#include "docbuilder.h"
#include "harness.h"
#include "mwmac_host/container.h"

using namespace mwdoc;
using mwhost::Container;

namespace {

void Put32(Bytes &b, size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
void Append32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
}
void Append16(Bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

// A resource fork whose bytes, read as records, would give text.
Bytes ResourceFork() {
    DocBuilder fake;
    fake.Text("RESOURCE FORK");
    return Bytes(fake.bytes().begin() + 32, fake.bytes().end());
}

// MacBinary II (with its CRC) or I (without): header, data fork padded to
// 128 bytes, resource fork padded.
Bytes MacBinary(const Bytes &data, const Bytes &rsrc, bool withCrc = true) {
    Bytes out(128, 0);
    const std::string name = "Letter";
    out[1] = static_cast<uint8_t>(name.size());
    std::memcpy(&out[2], name.data(), name.size());
    std::memcpy(&out[65], "AWWPPSI2", 8);
    Put32(out, 83, static_cast<uint32_t>(data.size()));
    Put32(out, 87, static_cast<uint32_t>(rsrc.size()));
    if (withCrc) {
        out[122] = 129;
        out[123] = 129;
        uint16_t crc = mwhost::Crc16(out.data(), 124);
        out[124] = static_cast<uint8_t>(crc >> 8);
        out[125] = static_cast<uint8_t>(crc);
    }
    auto pad = [&out] { out.resize((out.size() + 127) / 128 * 128, 0); };
    out.insert(out.end(), data.begin(), data.end());
    pad();
    out.insert(out.end(), rsrc.begin(), rsrc.end());
    pad();
    return out;
}

// BinHex 4.0 of a data fork and a resource fork, run length coded.
std::string BinHex(const Bytes &data, const Bytes &rsrc, bool breakDataCrc = false) {
    Bytes plain;
    const std::string name = "Letter";
    plain.push_back(static_cast<uint8_t>(name.size()));
    plain.insert(plain.end(), name.begin(), name.end());
    plain.push_back(0);
    for (char c : std::string("AWWPPSI2")) plain.push_back(static_cast<uint8_t>(c));
    Append16(plain, 0);
    Append32(plain, static_cast<uint32_t>(data.size()));
    Append32(plain, static_cast<uint32_t>(rsrc.size()));
    Append16(plain, mwhost::Crc16(plain.data(), plain.size()));
    plain.insert(plain.end(), data.begin(), data.end());
    Append16(plain, static_cast<uint16_t>(mwhost::Crc16(data.data(), data.size()) ^ (breakDataCrc ? 1 : 0)));
    plain.insert(plain.end(), rsrc.begin(), rsrc.end());
    Append16(plain, mwhost::Crc16(rsrc.data(), rsrc.size()));
    // Run length coding: 0x90 escapes itself; runs of 4 or more repeat.
    Bytes rle;
    for (size_t i = 0; i < plain.size();) {
        size_t run = 1;
        while (i + run < plain.size() && plain[i + run] == plain[i] && run < 255) ++run;
        rle.push_back(plain[i]);
        if (plain[i] == 0x90) rle.push_back(0);
        if (run >= 4 && plain[i] != 0x90) {
            rle.push_back(0x90);
            rle.push_back(static_cast<uint8_t>(run));
            i += run;
        } else {
            ++i;
        }
    }
    static const char *alphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
    std::string out = "(This file must be converted with BinHex 4.0)\n\n:";
    uint32_t acc = 0;
    int bits = 0, column = 1;
    auto emit = [&](int v) {
        out.push_back(alphabet[v]);
        if (++column == 64) {
            out.push_back('\n');
            column = 0;
        }
    };
    for (uint8_t b : rle) {
        acc = (acc << 8) | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            emit((acc >> bits) & 0x3F);
        }
    }
    if (bits > 0) emit((acc << (6 - bits)) & 0x3F);
    out += ":\n";
    return out;
}

// AppleSingle (0x00051600) or AppleDouble (0x00051607) with the given
// entries (id and bytes).
Bytes Apple(uint32_t magic, const std::vector<std::pair<uint32_t, Bytes>> &entries) {
    Bytes out;
    Append32(out, magic);
    Append32(out, 0x00020000);
    out.resize(24, 0);
    Append16(out, static_cast<uint16_t>(entries.size()));
    uint32_t offset = static_cast<uint32_t>(26 + 12 * entries.size());
    for (const auto &[id, bytes] : entries) {
        Append32(out, id);
        Append32(out, offset);
        Append32(out, static_cast<uint32_t>(bytes.size()));
        offset += static_cast<uint32_t>(bytes.size());
    }
    for (const auto &entry : entries) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

Bytes Document() {
    DocBuilder doc;
    doc.Paragraph(ParaBody{}).Text("Inside the container");
    return doc.bytes();
}

Bytes ReadAll(mwhost::ByteSource &s) {
    Bytes out(static_cast<size_t>(s.Size()));
    EXPECT_TRUE(s.ReadExact(0, out.data(), out.size()));
    return out;
}

struct Unwrapped {
    bool ok;
    mwhost::Unwrapped result;
    std::string error;
};
Unwrapped UnwrapBytes(const Bytes &bytes) {
    Unwrapped u;
    u.ok = mwhost::Unwrap(std::make_shared<mwhost::MemorySource>(bytes), &u.result, &u.error);
    return u;
}
Unwrapped UnwrapText(const std::string &text) { return UnwrapBytes(Bytes(text.begin(), text.end())); }

// The body text the engine reads from what the filter sees.
std::string BodyText(mwhost::ByteSource &source) {
    hosttest::LineSink sink;
    mwhost::ReadDocument(hosttest::Filter(), source, {}, sink);
    std::string text;
    for (const std::string &line : sink.lines)
        if (line.rfind("text '", 0) == 0) text += line.substr(6, line.rfind('\'') - 6);
    return text;
}

TEST(Containers, MacBinaryShowsThePrefixAndTheDataForkOnly) {
    for (bool withCrc : {true, false}) {
        Bytes doc = Document();
        Bytes mb = MacBinary(Bytes(doc.begin(), doc.end()), ResourceFork(), withCrc);
        Unwrapped u = UnwrapBytes(mb);
        ASSERT_TRUE(u.ok) << u.error;
        EXPECT_EQ(u.result.container, Container::MacBinary) << "CRC " << withCrc;
        EXPECT_EQ(u.result.fileType, "AWWP");
        ASSERT_EQ(u.result.source->Size(), 128 + doc.size());
        Bytes seen = ReadAll(*u.result.source);
        EXPECT_TRUE(std::equal(doc.begin(), doc.end(), seen.begin() + 128));
        // The filter skips the prefix; the resource fork is never read.
        EXPECT_EQ(BodyText(*u.result.source), "Inside the container");
    }
}

TEST(Containers, BinHexIsDecodedAndItsCrcsChecked) {
    Bytes doc = Document();
    Unwrapped u = UnwrapText(BinHex(doc, ResourceFork()));
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.result.container, Container::BinHex);
    EXPECT_EQ(u.result.fileName, "Letter");
    EXPECT_EQ(ReadAll(*u.result.source), doc);
    EXPECT_EQ(BodyText(*u.result.source), "Inside the container");

    // A document full of runs and of the escape byte itself.
    Bytes tricky = doc;
    tricky.insert(tricky.end(), 300, 0x90);
    tricky.insert(tricky.end(), 1000, 0x00);
    u = UnwrapText(BinHex(tricky, {}));
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(ReadAll(*u.result.source), tricky);

    u = UnwrapText(BinHex(doc, ResourceFork(), true));
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, "BinHex: the data fork CRC does not match");

    std::string cut = BinHex(doc, {});
    cut.resize(cut.size() / 2);
    u = UnwrapText(cut);
    EXPECT_FALSE(u.ok);
    EXPECT_NE(u.error.find("the data ends before the closing ':'"), std::string::npos) << u.error;
}

// The CRC of MacBinary and BinHex (CCITT polynomial, register from 0), as
// the bit-by-bit definition gives it, for every length and every split of
// the bytes into two calls, the second carrying on from the first.
TEST(Containers, Crc16MatchesTheBitwiseDefinition) {
    const std::string check = "123456789";
    EXPECT_EQ(mwhost::Crc16(reinterpret_cast<const uint8_t *>(check.data()), check.size()), 0x31C3);
    std::string bytes;
    uint32_t seed = 12345;
    for (int i = 0; i < 70; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<char>(seed >> 23));
    }
    const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
    for (size_t length = 0; length <= bytes.size(); ++length) {
        const uint16_t expected = mwfix::Crc16(bytes.substr(0, length));
        for (size_t split = 0; split <= length; ++split) {
            const uint16_t first = mwhost::Crc16(data, split);
            ASSERT_EQ(mwhost::Crc16(data + split, length - split, first), expected)
                << "length " << length << " split " << split;
        }
    }
}

TEST(Containers, BinHexFromMacutilsDecodes) {
    if (std::system("command -v binhex >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "binhex (Debian macutils) is not installed";
    Bytes doc = Document();
    Bytes mb = MacBinary(doc, ResourceFork());
    std::string base = testing::TempDir() + "/letter." + std::to_string(getpid());
    std::string in = base + ".bin", out = base + ".hqx";
    std::FILE *f = std::fopen(in.c_str(), "wb");
    std::fwrite(mb.data(), 1, mb.size(), f);
    std::fclose(f);
    ASSERT_EQ(std::system(("binhex " + in + " > " + out).c_str()), 0);
    auto file = mwhost::FileSource::Open(out, nullptr);
    ASSERT_TRUE(file);
    mwhost::Unwrapped result;
    std::string error;
    ASSERT_TRUE(mwhost::Unwrap(std::move(file), &result, &error)) << error;
    EXPECT_EQ(result.container, Container::BinHex);
    EXPECT_EQ(ReadAll(*result.source), doc);
}

TEST(Containers, AppleSingleAndAppleDoubleGiveTheDataFork) {
    Bytes doc = Document();
    Bytes name = {'L', 'e', 't'};
    Unwrapped u = UnwrapBytes(Apple(0x00051600, {{3, name}, {2, ResourceFork()}, {1, doc}}));
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.result.container, Container::AppleSingle);
    EXPECT_EQ(u.result.fileName, "Let");
    EXPECT_EQ(ReadAll(*u.result.source), doc);
    EXPECT_EQ(BodyText(*u.result.source), "Inside the container");

    u = UnwrapBytes(Apple(0x00051607, {{1, doc}}));
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.result.container, Container::AppleDouble);
    EXPECT_EQ(ReadAll(*u.result.source), doc);

    u = UnwrapBytes(Apple(0x00051607, {{2, ResourceFork()}}));
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, "AppleDouble file without a data fork entry (the data fork is the companion file)");

    Bytes outside = Apple(0x00051600, {{1, doc}});
    outside.resize(outside.size() - 1);
    u = UnwrapBytes(outside);
    EXPECT_FALSE(u.ok);
    EXPECT_EQ(u.error, "AppleSingle: the data fork entry lies outside the file");
}

TEST(Containers, PlainFilesThatOnlyLookLikeOnePassThrough) {
    Bytes doc = Document();
    Bytes badCrc = MacBinary(doc, ResourceFork());
    badCrc[124] ^= 0xFF; // and bytes 122, 123 are not zero, so not MacBinary I either
    Bytes longFork = MacBinary(doc, {}, false); // MacBinary I: no CRC to make it certain
    Put32(longFork, 83, 100000);                 // a data fork longer than the file
    Bytes badVersion = Apple(0x00051600, {{1, doc}});
    badVersion[5] = 7;
    std::string mention = "(This file must be converted with BinHex 4.0)\nbut no data follows\n";
    const struct {
        const char *what;
        Bytes bytes;
    } cases[] = {
        {"a document", doc},
        {"a MacBinary header with a wrong CRC", badCrc},
        {"a MacBinary I header whose data fork does not fit", longFork},
        {"AppleSingle magic with an unknown version", badVersion},
        {"the BinHex tag without data", Bytes(mention.begin(), mention.end())},
    };
    for (const auto &c : cases) {
        Unwrapped u = UnwrapBytes(c.bytes);
        ASSERT_TRUE(u.ok) << c.what << ": " << u.error;
        EXPECT_EQ(u.result.container, Container::Plain) << c.what;
        EXPECT_EQ(ReadAll(*u.result.source), c.bytes) << c.what;
    }
}

// A MacBinary II header, certain by its CRC, whose data fork runs past the
// end of the file (a download cut off): what is there is read, as damage.
TEST(Containers, MacBinaryCutShortIsReadAsDamaged) {
    Bytes doc = Document();
    Bytes cut = MacBinary(doc, {});
    Put32(cut, 83, static_cast<uint32_t>(doc.size() + 1000));
    uint16_t crc = mwhost::Crc16(cut.data(), 124);
    cut[124] = static_cast<uint8_t>(crc >> 8);
    cut[125] = static_cast<uint8_t>(crc);
    Unwrapped u = UnwrapBytes(cut);
    ASSERT_TRUE(u.ok) << u.error;
    EXPECT_EQ(u.result.container, Container::MacBinary);
    EXPECT_EQ(ReadAll(*u.result.source), cut);
    EXPECT_NE(u.result.damage.find("cut short"), std::string::npos) << u.result.damage;

    Unwrapped whole = UnwrapBytes(MacBinary(doc, {}));
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.result.damage, "");
}

TEST(HostFile, ReadSeekAndTellOverFileAndMemory) {
    Bytes bytes;
    for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
    std::string path = testing::TempDir() + "/hostfile." + std::to_string(getpid()) + ".bin";
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    auto file = mwhost::FileSource::Open(path, nullptr);
    ASSERT_TRUE(file);
    mwhost::MemorySource memory(bytes.data(), bytes.size());
    for (mwhost::ByteSource *source : {static_cast<mwhost::ByteSource *>(file.get()), static_cast<mwhost::ByteSource *>(&memory)}) {
        mwhost::HostFileView view(*source);
        HostFile *hf = view.file();
        uint8_t buf[3000];
        uint32_t got = 0, pos = 0;
        ASSERT_EQ(hf->read(hf, buf, 3000, &got), 0);
        EXPECT_EQ(got, 3000u);
        EXPECT_EQ(0, std::memcmp(buf, bytes.data(), 3000));
        ASSERT_EQ(hf->read(hf, buf, 3000, &got), 0);
        EXPECT_EQ(got, 2000u); // the rest
        ASSERT_EQ(hf->read(hf, buf, 3000, &got), 0);
        EXPECT_EQ(got, 0u); // the end
        ASSERT_EQ(hf->seek(hf, 2, -10), 0);
        ASSERT_EQ(hf->tell(hf, &pos), 0);
        EXPECT_EQ(pos, 4990u);
        ASSERT_EQ(hf->read(hf, buf, 100, &got), 0);
        EXPECT_EQ(got, 10u);
        EXPECT_EQ(buf[0], bytes[4990]);
        ASSERT_EQ(hf->seek(hf, 0, 1234), 0);
        ASSERT_EQ(hf->tell(hf, &pos), 0);
        EXPECT_EQ(pos, 1234u);
        ASSERT_EQ(hf->read(hf, buf, 1, &got), 0);
        EXPECT_EQ(buf[0], bytes[1234]);
        EXPECT_NE(hf->seek(hf, 1, 5), 0);      // only modes 0 and 2
        EXPECT_NE(hf->seek(hf, 2, -6000), 0);  // before the start
        // Reading the source directly does not move the file's position.
        uint8_t peek;
        ASSERT_TRUE(source->ReadExact(10, &peek, 1));
        ASSERT_EQ(hf->tell(hf, &pos), 0);
        EXPECT_EQ(pos, 1235u);
    }
}

// ------------------------------------------------------------ bounds

std::string Str(const Bytes &b) { return std::string(b.begin(), b.end()); }
Bytes BytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A name of n bytes, every one different from its neighbours.
std::string NameOfLength(size_t n) {
    std::string name;
    for (size_t i = 0; i < n; ++i) name.push_back(static_cast<char>('A' + i % 26 + (i / 26) % 2 * 32));
    return name;
}

// Every encoder, every name length up to the formats' limit of 63 bytes
// (the 64-byte name field of MacBinary holds its length byte too): the
// data fork and the name come back exactly.
TEST(ContainerBounds, RoundTripsForEveryNameLengthUpToTheLimit) {
    mwfix::MacFile file;
    file.data = Str(Document());
    file.data.append(300, '\x90'); // runs and the run marker itself
    file.data.append(1000, '\0');
    file.rsrc = Str(ResourceFork()) + std::string(700, '\x90');
    const struct {
        const char *what;
        Container kind;
        size_t dataAt; // where the data fork starts in what the filter sees
        std::string (*encode)(const mwfix::MacFile &);
    } encoders[] = {
        {"MacBinary II", Container::MacBinary, 128, [](const mwfix::MacFile &f) { return mwfix::MacBinaryOf(f); }},
        {"MacBinary III", Container::MacBinary, 128,
         [](const mwfix::MacFile &f) { return mwfix::MacBinaryOf(f, true); }},
        {"BinHex, run length coded", Container::BinHex, 0,
         [](const mwfix::MacFile &f) { return mwfix::BinHexOf(f); }},
        {"BinHex, plain", Container::BinHex, 0, [](const mwfix::MacFile &f) { return mwfix::BinHexOf(f, false); }},
        {"AppleSingle", Container::AppleSingle, 0,
         [](const mwfix::MacFile &f) { return mwfix::AppleOf(0x00051600, f); }},
        {"AppleDouble", Container::AppleDouble, 0,
         [](const mwfix::MacFile &f) { return mwfix::AppleOf(0x00051607, f); }},
    };
    for (const auto &e : encoders) {
        for (size_t length : {1u, 2u, 31u, 62u, 63u}) {
            SCOPED_TRACE(std::string(e.what) + ", name of " + std::to_string(length) + " bytes");
            file.name = NameOfLength(length);
            Unwrapped u = UnwrapText(e.encode(file));
            ASSERT_TRUE(u.ok) << u.error;
            EXPECT_EQ(u.result.container, e.kind);
            EXPECT_EQ(u.result.fileName, file.name);
            EXPECT_EQ(u.result.damage, "");
            Bytes seen = ReadAll(*u.result.source);
            ASSERT_EQ(seen.size(), e.dataAt + file.data.size());
            EXPECT_EQ(Str(seen).substr(e.dataAt), file.data);
            EXPECT_EQ(BodyText(*u.result.source), "Inside the container");
        }
    }
}

// One byte past the limit: MacBinary is not recognised (the file is
// plain); BinHex, certain by its tag, is refused with a reason.
TEST(ContainerBounds, ANameOf64BytesIsBeyondBothFormats) {
    mwfix::MacFile file;
    file.data = Str(Document());
    file.name = NameOfLength(64);
    Unwrapped mb = UnwrapText(mwfix::MacBinaryOf(file));
    ASSERT_TRUE(mb.ok) << mb.error;
    EXPECT_EQ(mb.result.container, Container::Plain);
    Unwrapped hqx = UnwrapText(mwfix::BinHexOf(file));
    EXPECT_FALSE(hqx.ok);
    EXPECT_EQ(hqx.error, "BinHex: a file name length outside 1 to 63");
}

// Documents whose records hold the BinHex tag, after a line end, even
// followed by a whole BinHex file: the document's binary header stands
// before them, so all are read as the plain documents they are.
TEST(ContainerBounds, PlainDocumentsHoldingTheBinHexTagAreReadAsPlain) {
    const std::string tag = "(This file must be converted with BinHex 4.0)";
    mwfix::MacFile inner;
    inner.data = Str(Document());
    const std::string innerHqx = mwfix::BinHexOf(inner);
    const struct {
        const char *what;
        DocBuilder doc;
        std::string text; // the body text expected; "*": any
    } cases[] = {
        {"the tag as the first text", DocBuilder().Text(tag), tag},
        {"the tag after a carriage return", DocBuilder().Text("x\r" + tag + "\r:"), "x" + tag + ":"},
        {"the tag after a line feed, then data", DocBuilder().Text("\n" + tag + "\n:!!!!:"), tag + ":!!!!:"},
        // The lengths of the records before it are 0x0D and 0x0A: line ends
        // in their headers, the tag's text right after them.
        {"the tag right after record lengths 0x0D and 0x0A",
         DocBuilder().Header(kOther, 0, 0, 0, 0x0D).Raw(BytesOf("thirteen byte")).Header(kOther, 0, 0, 0, 0x0A)
             .Raw(BytesOf(tag.substr(0, 10))),
         ""},
        {"the tag's text in a record after one of length 0x0D",
         DocBuilder().Header(kOther, 0, 0, 0, 0x0D).Raw(BytesOf(tag.substr(0, 13))).Text(tag), tag},
        {"a whole BinHex file in a record", DocBuilder().Text("\r" + innerHqx), "*"},
        {"after a 128-byte prefix", DocBuilder::WithPrefix(0x0A).Text(tag + "\r:!!"), tag + ":!!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Unwrapped u = UnwrapBytes(c.doc.bytes());
        ASSERT_TRUE(u.ok) << u.error;
        EXPECT_EQ(u.result.container, Container::Plain);
        EXPECT_EQ(ReadAll(*u.result.source), c.doc.bytes());
        std::string text = BodyText(*u.result.source);
        if (c.text != "*") {
            EXPECT_EQ(text, c.text);
        }
    }
}

// Where BinHex puts its tag: at the start, or after lines of text such as
// mail headers. A line that is not text ends the search.
TEST(ContainerBounds, TheBinHexTagCountsAtTheStartOrAfterLinesOfText) {
    mwfix::MacFile file;
    file.data = Str(Document());
    const std::string hqx = mwfix::BinHexOf(file);
    const struct {
        const char *what;
        std::string bytes;
        Container kind;
    } cases[] = {
        {"at the start", hqx, Container::BinHex},
        {"after blank lines", "\r\n\r\n" + hqx, Container::BinHex},
        {"after mail headers", "From: someone\nSubject: the letter\n\n" + hqx, Container::BinHex},
        {"after a line with a control byte", std::string("Note\x01\n") + hqx, Container::Plain},
        {"after a line with a zero byte", std::string("ab\0\n", 4) + hqx, Container::Plain},
        {"inside a line", "see " + hqx, Container::Plain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Unwrapped u = UnwrapText(c.bytes);
        ASSERT_TRUE(u.ok) << u.error;
        EXPECT_EQ(u.result.container, c.kind);
        if (c.kind == Container::BinHex) {
            EXPECT_EQ(Str(ReadAll(*u.result.source)), file.data);
        }
    }
}

// A fork that states more than the bound is refused before any byte is
// decoded, naming the bound; one at the bound is decoded.
TEST(ContainerBounds, ABinHexForkPastTheBoundIsRefusedNamingIt) {
    mwfix::MacFile file;
    file.data = Str(Document());
    file.data.append(5000, 'x');
    file.rsrc = std::string(3000, 'r');
    const std::string hqx = mwfix::BinHexOf(file);
    mwhost::UnwrapLimits limits;
    limits.boundName = "the --max-size bound";
    const std::string over = "BinHex: the data fork of " + std::to_string(file.data.size()) +
                             " bytes is larger than the --max-size bound of ";
    const struct {
        uint64_t bound;
        std::string error;
    } cases[] = {
        {file.data.size() - 1, over + std::to_string(file.data.size() - 1) + " bytes"},
        {100, over + "100 bytes"},
        {file.data.size(), ""},
        {file.data.size() + 1000, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bound);
        limits.maxDecoded = c.bound;
        mwhost::Unwrapped result;
        std::string error;
        bool ok = mwhost::Unwrap(std::make_shared<mwhost::MemorySource>(BytesOf(hqx)), &result, &error, limits);
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(Str(ReadAll(*result.source)), file.data);
        }
    }
    // The resource fork alone past the bound.
    mwfix::MacFile big;
    big.data = Str(Document());
    big.rsrc = std::string(9000, 'r');
    limits.maxDecoded = 8000;
    mwhost::Unwrapped result;
    std::string error;
    EXPECT_FALSE(mwhost::Unwrap(std::make_shared<mwhost::MemorySource>(BytesOf(mwfix::BinHexOf(big))), &result,
                                &error, limits));
    EXPECT_EQ(error, "BinHex: the resource fork of 9000 bytes is larger than the --max-size bound of 8000 bytes");
}

} // namespace
