// Disk images met while planning: found by content wherever inputs are
// found (named, walked, listed), walked like a folder. Each file of the
// volume becomes a job of its own, converted by the walk's rules (its
// catalog type and creator stand in for a companion's), written under
// OUTDIR/IMAGE-NAME/ with the volume's folders. What the image's damage
// leaves unreachable is named by failed jobs with the reason code
// image-damaged; an HFS Plus volume fails by the image's name (hfs-plus).
#include <array>
#include <cstdio>

#  include <fcntl.h>
#  include <sys/stat.h>
#  include <unistd.h>

#include "mwmac_host/charmap.h"
#include "mwmac_host/hfs.h"
#include "walk.h"

namespace fs = std::filesystem;
namespace hfs = mwhost::hfs;

namespace mwcli {

namespace {

constexpr const char *kImageDamaged = "image-damaged";
constexpr const char *kHfsPlus = "hfs-plus";
constexpr const char *kMfs = "mfs";

// The file's first bytes, read once, without following a link or waiting
// on a pipe; false when it is no regular file or cannot be read.
bool ReadHead(const std::string &path, std::array<uint8_t, hfs::kHeadBytes> *head, size_t *got) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::pread(fd, head->data(), head->size(), 0);
    ::close(fd);
    if (n <= 0) return false;
    *got = static_cast<size_t>(n);
    return true;
}

// The volume in the file at path, if any.
bool Look(const std::string &path, uint64_t bytes, std::shared_ptr<mwhost::ByteSource> *source, hfs::Image *image) {
    if (bytes < hfs::kSmallestImage) return false;
    std::array<uint8_t, hfs::kHeadBytes> head{};
    size_t got = 0;
    if (!ReadHead(path, &head, &got) || !hfs::MayHoldVolume(head.data(), got)) return false;
    std::string error;
    std::shared_ptr<mwhost::ByteSource> file = mwhost::FileSource::Open(path, &error);
    if (!file || !hfs::FindVolume(*file, image)) return false;
    *source = std::move(file);
    return true;
}

std::string Hex(uint8_t b) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", b);
    return text;
}

} // namespace

std::string ImageOutputName(const std::string &macName) {
    std::string out;
    for (const char byte : macName) {
        const auto b = static_cast<uint8_t>(byte);
        bool escape = b < 0x20 || b == 0x7F || b == '/' || b == '%' || b == '\\';
        if (escape) out += Hex(b);
        else mwhost::AppendUtf8(out, mwhost::ToUnicode(b, mwhost::Encoding::MacRoman));
    }
    if (out.empty()) return "%00";
    if (out == "." || out == "..") {
        std::string dots;
        for (size_t i = 0; i < out.size(); ++i) dots += "%2E";
        return dots;
    }
    return out;
}

bool MayBeImageHead(mwhost::ByteSource &source) {
    if (source.Size() < hfs::kSmallestImage) return false;
    std::array<uint8_t, hfs::kHeadBytes> head{};
    const int64_t got = source.ReadAt(0, head.data(), head.size());
    if (got <= 0 || !hfs::MayHoldVolume(head.data(), size_t(got))) return false;
    hfs::Image image;
    return hfs::FindVolume(source, &image);
}

bool IsDiskImage(const std::string &path) {
    std::error_code ec;
    const uint64_t bytes = fs::file_size(path, ec);
    std::shared_ptr<mwhost::ByteSource> source;
    hfs::Image image;
    return !ec && Look(path, bytes, &source, &image);
}

void Planner::MayBeImage(Job &job, const fs::path &relativeOutput) {
    if (job.bytes < hfs::kSmallestImage) return;
    job.mayBeImage = true;
    job.imageOutput = relativeOutput;
}

std::vector<Job> Planner::ImageJobs(const Job &job) {
    jobs_.clear();
    if (!PlanImage(job.input, job.imageOutput, job.bytes))
        Decided("changed", job.input, "changed since it was met: no longer the disk image it was");
    std::vector<Job> planned = std::move(jobs_);
    jobs_.clear();
    return planned;
}

bool Planner::PlanImage(const std::string &input, const fs::path &relativeOutput, uint64_t bytes) {
    std::shared_ptr<mwhost::ByteSource> source;
    hfs::Image image;
    if (!Look(input, bytes, &source, &image)) return false;
    const std::string kind = image.wrappers.empty() ? image.flavour : image.flavour + " (" + image.wrappers + ")";
    if (image.kind == hfs::Kind::HfsPlus) {
        Decided(kHfsPlus, input, "", "a disk image of an " + kind + " volume, which is not read", kExitCannotRead);
        return true;
    }
    if (image.kind == hfs::Kind::Mfs) {
        Decided(kMfs, input, "",
                "a disk image of an " + kind + " volume (the flat file system of 400K floppies), which is not read",
                kExitCannotRead);
        return true;
    }
    hfs::Listing listing;
    std::string error;
    if (!hfs::ListVolume(*source, image, &listing, &error)) {
        Decided(kImageDamaged, input, "", "a damaged disk image (" + kind + "): " + error, kExitDamaged);
        return true;
    }
    const std::string volume = hfs::NameToUtf8(listing.volumeName);
    if (!listing.damage.empty()) {
        std::string said;
        for (const std::string &d : listing.damage) said += (said.empty() ? "" : "; ") + d;
        Decided(kImageDamaged, input, "",
                "a damaged disk image (" + kind + "), its files listed as far as they can be reached: " + said,
                kExitDamaged);
    }
    for (const hfs::Entry &e : listing.files) {
        auto member = std::make_shared<ImageMember>();
        member->inside = volume;
        fs::path output = relativeOutput;
        for (const std::string &part : e.path) {
            member->inside += ":" + hfs::NameToUtf8(part);
            output /= ImageOutputName(part);
        }
        member->name = hfs::NameToUtf8(e.name);
        member->type = e.type;
        member->creator = e.creator;
        member->created = hfs::DateText(e.created);
        member->modified = hfs::DateText(e.modified);
        member->notes = image.notes;
        if (!e.damage.empty()) {
            Job &job = Decided(kImageDamaged, input, "",
                               member->inside + ": cannot be reached in the damaged image: " + e.damage, kExitDamaged);
            job.member = std::move(member);
            continue;
        }
        member->runs = e.data.runs;
        Job &job = Found(input, output, e.data.length);
        job.member = std::move(member);
    }
    return true;
}

} // namespace mwcli
