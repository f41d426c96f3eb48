// Reading a DOCX or ODT package back in the writer tests: its members in
// their order with their stored form, and their XML parsed.
#ifndef MWMAC_TESTS_WRITERS_PACKAGE_READER_H
#define MWMAC_TESTS_WRITERS_PACKAGE_READER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zip.h>

namespace mwtest {

struct PackedMember {
    std::string name;
    std::string data;
    uint16_t method = 0;   // 0 stored, 8 deflated
    time_t mtime = 0;
};

// True when the bytes start as a zip file does.
inline bool IsZip(std::string_view bytes) { return bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

// The members of a zip file in memory; empty when libzip cannot read it.
inline std::vector<PackedMember> Unpack(std::string_view bytes) {
    std::vector<PackedMember> members;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source)
        return members;
    zip_t *archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        zip_source_free(source);
        return members;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        const auto index = static_cast<zip_uint64_t>(i);
        if (zip_stat_index(archive, index, 0, &stat) != 0)
            break;
        PackedMember member;
        member.name = stat.name;
        member.method = stat.comp_method;
        member.mtime = stat.mtime;
        member.data.resize(static_cast<size_t>(stat.size));
        zip_file_t *file = zip_fopen_index(archive, index, 0);
        if (!file)
            break;
        const zip_int64_t read = zip_fread(file, member.data.data(), stat.size);
        zip_fclose(file);
        if (read != static_cast<zip_int64_t>(stat.size))
            break;
        members.push_back(std::move(member));
    }
    zip_close(archive);
    return members;
}

// The sum of the members' sizes: what a reader unpacks.
inline uint64_t UnpackedSize(std::string_view bytes) {
    uint64_t size = 0;
    for (const PackedMember &member : Unpack(bytes))
        size += member.data.size();
    return size;
}

inline const std::string *Member(const std::vector<PackedMember> &members, std::string_view name) {
    for (const PackedMember &member : members)
        if (member.name == name)
            return &member.data;
    return nullptr;
}

} // namespace mwtest

#endif
