// Names and paths from outside (file names, the names containers record)
// made safe for the places they are shown.
#ifndef MWMAC_HOST_SAFE_TEXT_H
#define MWMAC_HOST_SAFE_TEXT_H

#include <string>
#include <string_view>

namespace mwhost {

// bytes as valid UTF-8. Well-formed sequences are kept as they are; every
// byte that does not belong to one (a stray 0xFF, an overlong form, an
// encoded surrogate, a code point above U+10FFFF, a sequence cut short) is
// replaced by U+FFFD, one replacement per such byte. Replacing rather than
// escaping keeps the result plain text that any JSON reader accepts; the
// exact bytes are not recoverable from it.
std::string ValidUtf8(std::string_view bytes);

// bytes for a terminal or a log line: well-formed UTF-8 is kept, while
// control characters (below 0x20, 0x7F, and the C1 range U+0080..U+009F)
// and every byte outside well-formed UTF-8 are written as \xHH, so nothing
// in a name can move the cursor, clear the screen or split a line. A
// backslash is written as \x5c too, so that two different names never
// read alike ("caf\xe9" spelt out and "caf" with the byte 0xE9); on
// Windows, where it only separates folders, it stays as it is.
std::string PrintablePath(std::string_view bytes);

// A name from a file system (or a path of them) as text for a reader: each
// part between slashes that is well-formed UTF-8 stays as it is, and a part
// that is not is read as Mac Roman, the character set of the Macintosh that
// named it, so the byte 0x8E is U+00E9 (é), not U+FFFD. Control
// characters stay as they are (the place that shows the text escapes them).
std::string NameAsText(std::string_view bytes);

// NameAsText for a terminal or a log line, its control characters and
// backslashes then written as \xHH as PrintablePath writes them. Two names
// may read alike here (a Mac Roman one and its UTF-8 spelling); where the
// exact bytes matter, PrintablePath tells them apart.
std::string ReadablePath(std::string_view bytes);

} // namespace mwhost

#endif
