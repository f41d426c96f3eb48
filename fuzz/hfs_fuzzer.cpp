// Fuzz target: disk images (HFS raw, behind DiskCopy 4.2, an Apple
// partition map or MacBinary) found, their catalogs listed and every
// reachable data fork read back.
//
// Input: a read-size byte, then the image. The read size is the most bytes
// each read of the second source hands out (1 + byte % 64; 0xFF: whole
// reads).
//
// Checked on every input:
//   - a source that hands out a few bytes per read gives exactly what a
//     source of whole reads gives: the same volume, files, paths, forks and
//     damage;
//   - a file listed without damage has runs inside the image that add up to
//     its length, and its fork reads back as those runs' bytes;
//   - names become valid UTF-8, and the quick look at a file's head never
//     refuses a file that holds a volume.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "mwmac_host/hfs.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/source.h"

namespace hfs = mwhost::hfs;

namespace {

[[noreturn]] void Fail(const std::string &what) {
    std::fprintf(stderr, "hfs invariant broken: %s\n", what.c_str());
    std::abort();
}

class PieceSource final : public mwhost::ByteSource {
public:
    PieceSource(const uint8_t *bytes, size_t size, size_t piece) : bytes_(bytes), size_(size), piece_(piece) {}
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *buffer, size_t count) override {
        if (offset >= size_) return 0;
        size_t n = count < piece_ ? count : piece_;
        if (n > size_ - offset) n = static_cast<size_t>(size_ - offset);
        std::memcpy(buffer, bytes_ + offset, n);
        return static_cast<int64_t>(n);
    }

private:
    const uint8_t *bytes_;
    size_t size_, piece_;
};

// Everything a read of the image gives, as one string to compare.
std::string Describe(const std::shared_ptr<mwhost::ByteSource> &source) {
    hfs::Image image;
    if (!hfs::FindVolume(*source, &image)) return "none";
    std::string d = std::to_string(static_cast<int>(image.kind)) + "|" + std::to_string(image.offset) + "|" +
                    std::to_string(image.length) + "|" + image.wrappers + "|" + image.flavour;
    for (const std::string &n : image.notes) d += "|" + n;
    if (image.kind != hfs::Kind::Hfs) return d;
    hfs::Listing listing;
    std::string error;
    if (!hfs::ListVolume(*source, image, &listing, &error)) return d + "|error " + error;
    if (mwhost::ValidUtf8(hfs::NameToUtf8(listing.volumeName)) != hfs::NameToUtf8(listing.volumeName))
        Fail("a volume name is not UTF-8");
    for (const std::string &x : listing.damage) d += "|" + x;
    for (const hfs::Entry &e : listing.files) {
        d += "|file " + std::to_string(e.id);
        for (const std::string &p : e.path) {
            const std::string utf8 = hfs::NameToUtf8(p);
            if (mwhost::ValidUtf8(utf8) != utf8) Fail("a name is not UTF-8");
            d += ":" + p;
        }
        d += " " + e.damage;
        if (!e.damage.empty()) continue;
        uint64_t sum = 0;
        for (const hfs::Run &r : e.data.runs) {
            if (r.offset + r.length > source->Size() || r.offset + r.length < r.offset) Fail("a run outside the image");
            sum += r.length;
            d += " " + std::to_string(r.offset) + "+" + std::to_string(r.length);
        }
        if (sum != e.data.length) Fail("runs that do not add up to the fork's length");
        hfs::ForkSource fork(source, e.data.runs);
        if (fork.Size() != e.data.length) Fail("a fork's size");
        std::string bytes(static_cast<size_t>(fork.Size()), '\0');
        if (!bytes.empty() && !fork.ReadExact(0, bytes.data(), bytes.size())) Fail("a fork that cannot be read whole");
        size_t at = 0;
        for (const hfs::Run &r : e.data.runs) {
            std::string direct(static_cast<size_t>(r.length), '\0');
            if (!source->ReadExact(r.offset, direct.data(), direct.size())) Fail("a run that cannot be read");
            if (bytes.compare(at, direct.size(), direct) != 0) Fail("a fork's bytes differ from its runs'");
            at += direct.size();
        }
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const size_t piece = data[0] == 0xFF ? SIZE_MAX : 1 + data[0] % 64u;
    const uint8_t *image = data + 1;
    const size_t n = size - 1;
    auto whole = std::make_shared<mwhost::MemorySource>(image, n);
    auto pieces = std::make_shared<PieceSource>(image, n, piece);
    const std::string a = Describe(whole);
    const std::string b = Describe(pieces);
    if (a != b) Fail("short reads change what is read:\n" + a + "\n" + b);
    hfs::Image found;
    if (hfs::FindVolume(*whole, &found) && !hfs::MayHoldVolume(image, n < hfs::kHeadBytes ? n : hfs::kHeadBytes))
        Fail("the quick look refuses a file that holds a volume");
    return 0;
}
