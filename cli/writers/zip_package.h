// A zip package (the container of DOCX and ODT files) built in memory with
// libzip and handed out whole.
//
// libzip writes an archive only to something it can seek in, because each
// member's local header is completed after its data; so the archive is
// made in a memory buffer and then written to the output stream in one
// piece, which works the same for a file, a pipe and standard output and
// leaves no temporary file behind. Members keep the order they are added
// in (a stored `mimetype` first for ODF), deflate at level 6, and all carry
// one fixed time, so the same parts give the same bytes.
#ifndef MWMAC_CLI_ZIP_PACKAGE_H
#define MWMAC_CLI_ZIP_PACKAGE_H

#include <cstdint>
#include <string>
#include <vector>

namespace mwcli::zip {

struct Member {
    std::string name;     // the member's path in the package, '/' between folders
    std::string data;
    bool stored = false;  // true: no compression (an ODF package's mimetype)
};

// The MS-DOS date and time a member carries for a moment (seconds since
// 1970, told in UTC): `moment` < 0 gives 1980-01-01 00:00, the earliest the
// format can hold, as does any moment before it; moments after 2107 give
// its latest, 2107-12-31 23:59:58.
struct DosTime {
    uint16_t time = 0;
    uint16_t date = (1 << 5) | 1;
};
DosTime DosTimeOf(int64_t moment);

// The package of the members, in their order; empty (and `error` set) when
// libzip fails.
std::string Package(const std::vector<Member> &members, DosTime when, std::string *error);

} // namespace mwcli::zip

#endif
