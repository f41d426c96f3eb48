// Fuzz target: the container decoders (MacBinary I/II/III, BinHex 4.0,
// AppleSingle and AppleDouble) that unwrap a file before the filter reads it.
//
// Input: a mode byte, a read-size byte, then the payload.
//   mode even  the payload is a file of hostile bytes, unwrapped as it is;
//   mode odd   the payload makes a file (name, data fork, resource fork)
//              that goes through every encoder and back.
//   read size  the most bytes each read of the second source hands out
//              (1 + byte % 64; 0xFF: a source that delivers whole reads).
//
// Checked on every input:
//   - a source that hands out a few bytes per read gives exactly what a
//     source of whole reads gives: the same verdict, message, container,
//     name, type, damage and bytes;
//   - nothing decoded is larger than the bound, and a recorded name is
//     valid UTF-8;
//   - a round trip gives back the container kind, the name and the data
//     fork exactly, from every encoder;
//   - a BinHex data fork turned down by its first block holds the first
//     bytes the whole decoding gives, and the block was asked for once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "containers.h"
#include "mwmac_host/container.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/source.h"

namespace {

constexpr uint64_t kBound = 1 << 20;
constexpr size_t kControlBytes = 2;

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "container invariant broken: %s\n", what.c_str());
    std::abort();
}

// Hands out at most piece bytes per read.
class PieceSource final : public mwhost::ByteSource {
public:
    PieceSource(const std::string &bytes, size_t piece) : bytes_(bytes), piece_(piece) {}
    uint64_t Size() const override { return bytes_.size(); }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        if (offset >= bytes_.size()) return 0;
        size_t n = count;
        if (n > piece_) n = piece_;
        if (n > bytes_.size() - offset) n = static_cast<size_t>(bytes_.size() - offset);
        std::memcpy(buffer, bytes_.data() + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    const std::string &bytes_;
    size_t piece_;
};

struct Outcome {
    bool ok = false;
    std::string error;
    mwhost::Unwrapped result;
    std::string bytes; // what the filter would see
};

Outcome UnwrapOnce(std::shared_ptr<mwhost::ByteSource> source) {
    Outcome o;
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = kBound;
    o.ok = mwhost::Unwrap(std::move(source), &o.result, &o.error, limits);
    if (!o.ok) return o;
    if (!o.result.source) Fail("a success without a source");
    const uint64_t size = o.result.source->Size();
    if (o.result.container == mwhost::Container::BinHex && size > kBound) Fail("decoded past the bound");
    if (size > kBound + 4096) Fail("a source larger than its input allows");
    o.bytes.resize(static_cast<size_t>(size));
    if (!o.result.source->ReadExact(0, o.bytes.data(), o.bytes.size())) Fail("the source cannot give its bytes");
    if (mwhost::ValidUtf8(o.result.fileName) != o.result.fileName) Fail("a name that is not UTF-8");
    return o;
}

void Compare(const Outcome &a, const Outcome &b) {
    if (a.ok != b.ok || a.error != b.error) Fail("short reads change the verdict: '" + a.error + "' / '" + b.error + "'");
    if (!a.ok) return;
    if (a.result.container != b.result.container) Fail("short reads change the container");
    if (a.result.fileName != b.result.fileName || a.result.fileType != b.result.fileType)
        Fail("short reads change the name or type");
    if (a.result.damage != b.result.damage) Fail("short reads change the damage");
    if (a.bytes != b.bytes) Fail("short reads change the bytes");
}

// A decoding that turns the data fork down at its first block: that block
// must be the start of the fork the whole decoding gave.
void CheckFirstBlock(const std::string &bytes, size_t piece, const Outcome &whole) {
    if (!whole.ok || whole.result.container != mwhost::Container::BinHex) return;
    mwhost::UnwrapLimits limits;
    limits.maxDecoded = kBound;
    int asked = 0;
    std::string seen;
    limits.firstBlock = [&](const mwhost::Unwrapped &header, std::span<const uint8_t> first, uint64_t size) {
        ++asked;
        seen.assign(first.begin(), first.end());
        if (size != whole.bytes.size()) Fail("the first block is told another fork length");
        if (header.fileType != whole.result.fileType) Fail("the first block is told another type");
        return std::string("turned down");
    };
    mwhost::Unwrapped result;
    std::string error;
    if (!mwhost::Unwrap(std::make_shared<PieceSource>(bytes, piece), &result, &error, limits))
        Fail("a fork that decodes whole fails at its first block: " + error);
    const size_t length = std::min(whole.bytes.size(), mwhost::kFirstBlock);
    if (asked != 1 || result.declined != "turned down") Fail("the first block is not asked once");
    if (seen != whole.bytes.substr(0, length)) Fail("the first block is not the fork's start");
    if (result.source->Size() != length) Fail("a fork turned down holds more than its first block");
}

// Both ways of reading the same bytes, compared; the whole-read outcome.
Outcome Both(const std::string &bytes, size_t piece) {
    Outcome whole = UnwrapOnce(std::make_shared<mwhost::MemorySource>(bytes.data(), bytes.size()));
    Outcome pieces = UnwrapOnce(std::make_shared<PieceSource>(bytes, piece));
    Compare(whole, pieces);
    CheckFirstBlock(bytes, piece, whole);
    return whole;
}

void RoundTrip(const uint8_t *data, size_t size, size_t piece) {
    mwfix::MacFile file;
    size_t at = 0;
    const size_t nameLength = size > 0 ? 1u + data[at++] % 63u : 1u;
    file.name.clear();
    // Printable ASCII: the name reads back as the same UTF-8.
    for (size_t i = 0; i < nameLength; ++i)
        file.name.push_back(static_cast<char>(0x20 + (at < size ? data[at++] : i) % 0x5F));
    // The next byte divides the rest between the two forks.
    const size_t share = at < size ? data[at++] : 0;
    const size_t rest = size - at;
    const size_t split = rest * share / 255;
    file.data.assign(reinterpret_cast<const char *>(data + at), split);
    file.rsrc.assign(reinterpret_cast<const char *>(data + at + split), rest - split);
    const struct {
        const char *what;
        mwhost::Container kind;
        size_t dataAt;
        std::string bytes;
    } encoded[] = {
        {"MacBinary II", mwhost::Container::MacBinary, 128, mwfix::MacBinaryOf(file)},
        {"MacBinary III", mwhost::Container::MacBinary, 128, mwfix::MacBinaryOf(file, true)},
        {"BinHex", mwhost::Container::BinHex, 0, mwfix::BinHexOf(file)},
        {"BinHex without runs", mwhost::Container::BinHex, 0, mwfix::BinHexOf(file, false)},
        {"AppleSingle", mwhost::Container::AppleSingle, 0, mwfix::AppleOf(0x00051600, file)},
        {"AppleDouble", mwhost::Container::AppleDouble, 0, mwfix::AppleOf(0x00051607, file)},
    };
    for (const auto &e : encoded) {
        Outcome o = Both(e.bytes, piece);
        const std::string what = std::string(e.what) + ": ";
        if (!o.ok) Fail(what + "the round trip fails: " + o.error);
        if (o.result.container != e.kind) Fail(what + "another container comes back");
        if (o.result.fileName != file.name) Fail(what + "another name comes back");
        if (o.bytes.size() != e.dataAt + file.data.size() || o.bytes.compare(e.dataAt, std::string::npos, file.data) != 0)
            Fail(what + "another data fork comes back");
        if (!o.result.damage.empty()) Fail(what + "damage in a whole file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes) return 0;
    const bool roundTrip = data[0] & 1;
    const size_t piece = data[1] == 0xFF ? SIZE_MAX : 1 + data[1] % 64;
    data += kControlBytes;
    size -= kControlBytes;
    if (roundTrip) {
        RoundTrip(data, size, piece);
    } else {
        Both(std::string(reinterpret_cast<const char *>(data), size), piece);
    }
    return 0;
}
