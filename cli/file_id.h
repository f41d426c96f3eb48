// A file's identity: the same device and inode is the same file, whatever
// path or link leads to it. The walk, the outputs' refusals and the
// manifest all tell files apart by it.
#ifndef MWMAC_CLI_FILE_ID_H
#define MWMAC_CLI_FILE_ID_H

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>

#include <sys/stat.h>

namespace mwcli {

struct FileId {
    uint64_t dev = 0, ino = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
    friend auto operator<=>(const FileId &, const FileId &) = default;
};

inline FileId FileIdOf(const struct stat &st) { return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)}; }

struct FileIdHash {
    size_t operator()(const FileId &id) const { return std::hash<uint64_t>()(id.ino * 31 + id.dev); }
};

} // namespace mwcli

#endif
