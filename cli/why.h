// The manifest's reason codes: a short, stable word for why a file was
// skipped or failed, beside the readable reason. This list is the one place
// they are named; the README's table is held to it by a test. A new code
// is added here, at the end of its group.
#ifndef MWMAC_CLI_WHY_H
#define MWMAC_CLI_WHY_H

#include <string_view>

namespace mwcli {

struct WhyCode {
    const char *code;
    const char *meaning;
};

inline constexpr WhyCode kWhyCodes[] = {
    // Skipped: nothing to convert.
    {"empty", "the file holds no bytes"},
    {"too-short", "shorter than a document's header"},
    {"not-a-document", "its content is no Works word-processing document, and no Finder type says it is one"},
    {"symlink", "a symbolic link, not followed"},
    {"not-a-file", "a device, FIFO, socket or folder where a file was to be read"},
    {"companion-without-data", "an AppleDouble companion whose data file is missing"},
    {"companion-not-listed", "the AppleDouble companion of a file that is not in this list"},
    {"not-a-companion", "a file in a __MACOSX folder that is no AppleDouble companion"},
    {"folder-info", "the Finder info of a netatalk folder (.AppleDouble/.Parent)"},
    {"service-folder", "a folder the Finder or a Mac file server keeps for itself (its files are listed too)"},
    {"in-skipped-folder", "a file inside a folder that is not walked"},
    {"zeros", "its first 64 KB (all of a smaller file, or of a decoded BinHex data fork) are zero bytes"},
    // Failed: the input.
    {"unreadable", "the file or folder cannot be read"},
    {"changed", "the file changed between the walk and its conversion: another file, a link or no regular file now"},
    {"too-large", "4 GiB or more, or more than --max-size from a stream or container"},
    {"container-damaged", "its MacBinary, BinHex, AppleSingle or AppleDouble container is broken"},
    {"image-damaged", "a disk image whose volume is damaged: its files are listed as far as they can be reached"},
    {"hfs-plus", "a disk image of an HFS+ volume, which is not read"},
    {"mfs", "a disk image of an MFS volume (400K floppies' flat file system), which is not read"},
    {"not-mirrorable", "a listed path that cannot be mirrored under --outdir"},
    {"timeout", "the conversion took longer than --timeout and was stopped"},
    {"crashed", "the conversion's worker process died; the others went on"},
    // Failed: the output.
    {"output-exists", "the output exists (--force replaces it, --skip-existing keeps it)"},
    {"output-taken", "another input of this run writes the same output"},
    {"output-refused", "the output would leave --outdir, is one of the inputs, or is a folder"},
    {"unwritable", "the output cannot be written"},
    {"internal", "an unexpected error inside the converter"},
};

inline bool IsWhyCode(std::string_view code) {
    for (const WhyCode &w : kWhyCodes)
        if (code == w.code) return true;
    return false;
}

} // namespace mwcli

#endif
