// The record loop walks the chain the document map walks: for every
// document here, whole and cut at every length, the headers the filter
// reads are the map's records, in order, and the loop ends where the map's
// chain ends.
//
// The filter is seen from outside, as any host sees it: each of the map's
// record headers gets bit 0x02 of byte 2, which makes the loop tell a page
// break right after it has read that header, whatever the record's kind
// (the bit changes nothing else of how a record is read). The stream
// position during that call is the record's body start. Had the loop read a
// header elsewhere, the marks would stand where it does not look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "harness.h"
#include "mwmac_host/docmap.h"

using namespace mwdoc;

namespace {

struct Observed {
    const mwhost::FilterLibrary *filter = nullptr;
    FilterStream *stream = nullptr;
    std::vector<uint64_t> bodyStarts;  // where the stream stood at each page break
    bool ended = false, failed = false;
    uint64_t endAt = 0;                // where it stood at the end or the failure
    uint64_t Tell() const {
        uint32_t pos = 0;
        return filter->streamTell(stream, &pos) == 0 ? pos : UINT64_MAX;
    }
};

Observed *From(uintptr_t user1) { return reinterpret_cast<Observed *>(user1); }

int32_t MWMAC_CALL OnSpecial(uint32_t code, uintptr_t user1, uintptr_t) {
    if (code == MWMAC_SPECIAL_PAGE) From(user1)->bodyStarts.push_back(From(user1)->Tell());
    return 0;
}

int32_t MWMAC_CALL OnBreak(uint32_t kind, uint32_t, uintptr_t user1, uintptr_t) {
    if (kind == MWMAC_BREAK_DOCUMENT && !From(user1)->ended) {
        From(user1)->ended = true;
        From(user1)->endAt = From(user1)->Tell();
    }
    return 0;
}

int32_t MWMAC_CALL OnFailure(uint32_t, uintptr_t user1, uintptr_t) {
    if (!From(user1)->failed) {
        From(user1)->failed = true;
        From(user1)->endAt = From(user1)->Tell();
    }
    return 0;
}

template <typename Fn> MwRoutine Generic(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }

Observed ReadThroughTheFilter(const std::string &bytes) {
    const mwhost::FilterLibrary &filter = hosttest::Filter();
    mwhost::MemorySource source(bytes.data(), bytes.size());
    mwhost::HostFileView view(source);
    Observed seen;
    seen.filter = &filter;
    FilterProc *proc = filter.allocProc();
    filter.localUp(view.file(), &seen.stream, proc);
    if (seen.stream == nullptr) {
        filter.freeProc(proc);
        ADD_FAILURE() << "no stream";
        return seen;
    }
    filter.setSoRtn(MWMAC_OUT_SPECIAL, Generic(&OnSpecial), proc);
    filter.setSoRtn(MWMAC_OUT_BREAK, Generic(&OnBreak), proc);
    filter.setSoRtn(MWMAC_OUT_FAILURE, Generic(&OnFailure), proc);
    filter.setUser(reinterpret_cast<uintptr_t>(&seen), 0, proc);
    FileInfo info{};
    filter.streamOpen(seen.stream, 0, 0, &info, proc);
    filter.streamSection(seen.stream, proc);
    for (int i = 0; i < 1000 && filter.streamRead(seen.stream, proc) != MWMAC_END; ++i) {
    }
    HostFile *back = nullptr;
    filter.localDown(seen.stream, &back);
    filter.freeProc(proc);
    return seen;
}

// An empty string when the loop keeps to the map's chain, else what differs.
std::string Compare(std::string bytes) {
    mwhost::MemorySource first(bytes.data(), bytes.size());
    const mwhost::DocumentMap map = mwhost::MapDocument(first, mwhost::MapOptions{true});
    for (const mwhost::MapRecord &r : map.records) bytes[r.offset + mwformat::kHeaderByte2] |= mwformat::kByte2PageBreak;
    mwhost::MemorySource marked(bytes.data(), bytes.size());
    const mwhost::DocumentMap again = mwhost::MapDocument(marked, mwhost::MapOptions{true});
    if (again.records.size() != map.records.size()) return "the marks changed the map";

    const Observed seen = ReadThroughTheFilter(bytes);
    std::vector<uint64_t> expected;
    for (const mwhost::MapRecord &r : map.records) expected.push_back(r.BodyStart());
    if (seen.bodyStarts != expected) {
        std::string why = "the loop read " + std::to_string(seen.bodyStarts.size()) + " headers, the map has " +
                          std::to_string(expected.size());
        for (size_t i = 0; i < seen.bodyStarts.size() && i < expected.size(); ++i)
            if (seen.bodyStarts[i] != expected[i]) {
                why += "; header " + std::to_string(i) + ": body at " + std::to_string(seen.bodyStarts[i]) +
                       " in the loop, " + std::to_string(expected[i]) + " in the map";
                break;
            }
        return why;
    }
    switch (map.end) {
    case mwhost::ChainEnd::Clean:
    case mwhost::ChainEnd::NoRecords:
        if (!seen.ended || seen.failed) return "the loop did not end cleanly";
        // The read of flags that finds no data counts its byte.
        if (map.end == mwhost::ChainEnd::Clean && seen.endAt != map.endOffset + 1)
            return "the loop ended at " + std::to_string(seen.endAt) + ", the map at " + std::to_string(map.endOffset);
        break;
    case mwhost::ChainEnd::PastEnd:
        // The loop meets the end of the data somewhere past it.
        if (!seen.ended || seen.failed) return "a body past the end: the loop did not end cleanly";
        break;
    case mwhost::ChainEnd::CutHeader:
        // The six reads of the header are made, found or not.
        if (!seen.failed || seen.endAt != map.endOffset + mwformat::kRecordHeaderSize)
            return "a cut header: the loop did not fail at it (" + std::to_string(seen.endAt) + ", the map at " +
                   std::to_string(map.endOffset) + ")";
        break;
    case mwhost::ChainEnd::RefusedLength:
        if (!seen.failed || seen.endAt != map.endOffset + mwformat::kRecordHeaderSize)
            return "the refused length: the loop did not fail right after its header";
        break;
    }
    return "";
}

// Chains of every kind of record and length the readers treat apart.
std::vector<std::pair<std::string, Bytes>> Chains() {
    std::vector<std::pair<std::string, Bytes>> out;
    for (const int length : {0, 1, 14, 15, 16, 17, 18, 19, 33, 32783, 32784, 65534}) {
        DocBuilder doc;
        doc.Text("a").Header(kParagraph | 0x03, 0, 0, 0, static_cast<uint16_t>(length)).Raw(Bytes(size_t(length), 0x41));
        doc.Text("b");
        out.push_back({"paragraph record of length " + std::to_string(length), doc.bytes()});
    }
    for (const int length : {0, 100, 239, 240, 300, 32767, 32768, 40000}) {
        DocBuilder doc;
        Bytes body(size_t(length), 0);
        if (length >= 240) body[mwformat::kSetupFooterField] = 5; // a footer text
        doc.Text("a").Record(kSetup, body).Text("b");
        out.push_back({"setup record of length " + std::to_string(length), doc.bytes()});
    }
    {
        SetupBody setup;
        setup.header = std::string(120, 'h'); // runs on into the footer field
        DocBuilder doc;
        doc.Setup(setup).Text("x");
        out.push_back({"a header text over 99 bytes", doc.bytes()});
    }
    for (const uint8_t flags : {uint8_t{0x01}, uint8_t{0x03}, uint8_t{0x7C}, uint8_t{0x22}, uint8_t{0x81}}) {
        for (const int length : {0, 5, 0x8000}) {
            DocBuilder doc;
            doc.Text("a").Record(flags, Bytes(size_t(length), 0x02)).Text("b");
            out.push_back({"flags " + std::to_string(flags) + ", length " + std::to_string(length), doc.bytes()});
        }
    }
    {
        DocBuilder doc;
        doc.Text(TextBody().Chars("ab").Byte(mwformat::kUnitRun).Chars("c")).Text("d");
        doc.Text(TextBody().Chars("ab").Byte(mwformat::kUnitItem).Chars("cde")).Text("f");
        out.push_back({"a run and an item past their body's end", doc.bytes()});
    }
    {
        DocBuilder doc = DocBuilder::Works1();
        doc.Text(TextBody().Works1Run(3, 12, 1).Chars("a")).Drawing(Bytes(40, 1)).Text("b");
        out.push_back({"a 1.0 document", doc.bytes()});
    }
    {
        DocBuilder doc = DocBuilder::WithPrefix();
        doc.Text("a").Paragraph(ParaBody{}).Text("b");
        out.push_back({"behind a prefix", doc.bytes()});
    }
    {
        DocBuilder doc;
        doc.Text("a").Header(kText, 0, 0, 0, 0xFFFF).Raw({'x', 'y'});
        out.push_back({"the refused length", doc.bytes()});
    }
    {
        DocBuilder doc;
        out.push_back({"no records", doc.bytes()});
    }
    return out;
}

TEST(RecordChain, TheLoopReadsTheMapsHeaders) {
    size_t documents = 0;
    auto check = [&](const std::string &what, const std::string &bytes) {
        ++documents;
        const std::string why = Compare(bytes);
        EXPECT_EQ(why, "") << what;
        return why.empty();
    };
    for (const auto &[what, bytes] : Chains()) check(what, std::string(bytes.begin(), bytes.end()));
    for (const mwfix::Fixture &fixture : mwfix::Documents()) check("fixture " + fixture.name, fixture.bytes);
    EXPECT_GT(documents, 40u);
}

// Every cut of every fixture and chain: a body, a header or a record cut
// anywhere ends the loop where the map says the chain ends.
TEST(RecordChain, EveryCutEndsWhereTheMapSays) {
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto &[what, bytes] : Chains())
        if (bytes.size() < 2000) documents.push_back({what, std::string(bytes.begin(), bytes.end())});
    for (const mwfix::Fixture &fixture : mwfix::Documents()) documents.push_back({"fixture " + fixture.name, fixture.bytes});
    size_t failures = 0;
    for (const auto &[what, bytes] : documents) {
        for (size_t cut = 0; cut < bytes.size() && failures < 10; ++cut) {
            const std::string why = Compare(bytes.substr(0, cut));
            if (!why.empty()) {
                ADD_FAILURE() << what << " cut at " << cut << ": " << why;
                ++failures;
            }
        }
    }
}

} // namespace
