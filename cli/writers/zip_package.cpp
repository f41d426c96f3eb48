/*
 * Turns a list of named byte strings into one zip archive held in memory, and packs a moment into
 * the two 16-bit fields of a zip entry's time. Package opens a libzip archive over a growable
 * buffer, queues the members in order, and closes the archive, which is when libzip writes it.
 * Only then is the buffer read back into the returned string.
 */
#include "zip_package.h"

#include <ctime>
#include <memory>

#include <zip.h>

namespace mwcli::zip {

DosTime DosTimeOf(int64_t moment) {
    DosTime when;
    constexpr int64_t k1980 = 315532800;        // 1980-01-01 00:00:00 UTC
    constexpr int64_t k2108 = 4354819200;       // 2108-01-01 00:00:00 UTC
    if (moment < k1980)
        return when;
    // The year has seven bits counted from 1980, so 2107 is the last that fits. Seconds are stored
    // halved, which makes 23:59:58 the last moment.
    if (moment >= k2108)
        moment = k2108 - 2;
    const std::time_t t = static_cast<std::time_t>(moment);
    std::tm parts{};
    gmtime_r(&t, &parts);
    // For 2107-12-31 23:59:58 the time is 23<<11 | 59<<5 | 29 = 49021 and the date 127<<9 | 12<<5
    // | 31 = 65439. An odd second rounds down to the even one before it.
    when.time = static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
    when.date = static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
    return when;
}

namespace {
// zlib's default level. On a 16 MB document's parts (120 MB of markup)
// level 6 takes about 0.6 s more than level 1 and makes the package a
// quarter smaller (9.5 MB against 12.9 MB).
constexpr zip_uint32_t kLevel = 6;

struct SourceFree {
    void operator()(zip_source_t *source) const { zip_source_free(source); }
};
} // namespace

std::string Package(const std::vector<Member> &members, DosTime when, std::string *error) {
    zip_error_t status;
    zip_error_init(&status);
    std::unique_ptr<zip_source_t, SourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &status));
    const auto fail = [&](const char *what, zip_error_t *e) {
        if (error)
            *error = std::string(what) + ": " + zip_error_strerror(e);
        return std::string();
    };
    if (!buffer)
        return fail("zip buffer", &status);
    zip_t *archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &status);
    if (!archive)
        return fail("zip archive", &status);
    // The archive would free the buffer when closed; the buffer holds the result.
    zip_source_keep(buffer.get());
    for (const Member &member : members) {
        // The last argument 0 leaves the bytes owned by the member. libzip does not copy them and
        // reads them at zip_close, so members must stay unchanged until then.
        zip_source_t *data = zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
        const zip_int64_t index =
            data ? zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_GUESS) : -1;
        // The archive owns the source only once zip_file_add succeeds; after a failed add it must
        // be freed here.
        if (index < 0) {
            if (data)
                zip_source_free(data);
            // The message is taken before zip_discard, because the error lives inside the archive.
            std::string message = fail("zip member", zip_get_error(archive));
            zip_discard(archive);
            return message;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, at, member.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     member.stored ? 0 : kLevel) != 0 ||
            zip_file_set_dostime(archive, at, when.time, when.date, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, 0100644u << 16) != 0) {
            std::string message = fail("zip member", zip_get_error(archive));
            zip_discard(archive);
            return message;
        }
    }
    // A failed close leaves the archive open, so it still has to be discarded.
    if (zip_close(archive) != 0) {
        std::string message = fail("zip close", zip_get_error(archive));
        zip_discard(archive);
        return message;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        zip_source_open(buffer.get()) != 0)
        return fail("zip result", zip_source_error(buffer.get()));
    std::string out(static_cast<size_t>(stat.size), '\0');
    const zip_int64_t read = zip_source_read(buffer.get(), out.data(), stat.size);
    zip_source_close(buffer.get());
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
        return fail("zip result", zip_source_error(buffer.get()));
    return out;
}

} // namespace mwcli::zip
