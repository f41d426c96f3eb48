// The converter's exit codes and what each one means: the help text and the
// README's table are made from this one list (a test holds the README to it).
// With several documents the exit code is the highest one met; a file a
// walk skips adds nothing.
#ifndef MWMAC_CLI_EXIT_CODES_H
#define MWMAC_CLI_EXIT_CODES_H

#include <string>

namespace mwcli {

enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,
    kExitUsage = 2,
    kExitNotWorks = 3,
    kExitDamaged = 4,
    kExitCannotRead = 5,
    kExitCannotWrite = 6,
    kExitNoFilter = 7,
    kExitRunFailed = 8,
};

struct ExitCodeMeaning {
    int code;
    const char *meaning;
};

// In order of the codes, one entry per code.
inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kExitOk, "every document converted cleanly (files a walk skips do not count)"},
    {kExitInternal, "an unexpected error inside the converter"},
    {kExitUsage, "bad arguments"},
    {kExitNotWorks, "converted, but a file named on its own, or typed AWWP in a walk, does not look like a Works word-processing document (reported so, not as damaged)"},
    {kExitDamaged, "a damaged document: partial output written, with a warning"},
    {kExitCannotRead, "an input is missing, unreadable, 4 GiB or more, or its container is broken"},
    {kExitCannotWrite, "an output exists (no --force), cannot be written, would leave --outdir, is one of the "
                       "inputs or a directory, or another input writes there"},
    {kExitNoFilter, "the filter library cannot be loaded"},
    {kExitRunFailed, "the run cannot be carried out: the --files-from list, the manifest (one that exists needs "
                     "--force or --append-manifest) or the output folder cannot be used, so nothing was converted; "
                     "or the manifest could not be written to the end"},
};

// Past the table: a run ended by a signal, or by a closed pipe, which ends
// it as its signal would.
inline constexpr const char *kExitSignalCode = "128+N";
inline constexpr const char *kExitSignalMeaning =
    "ended by signal N: SIGHUP 129, SIGINT 130, SIGTERM 143, or the reader of standard output or of an output "
    "written straight through gone 141 (SIGPIPE, nothing said); the unfinished outputs removed";

constexpr bool ExitCodesInOrder() {
    int expected = 0;
    for (const ExitCodeMeaning &e : kExitCodes)
        if (e.code != expected++) return false;
    return true;
}
static_assert(ExitCodesInOrder(), "kExitCodes lists each code once, in order");

// The help text's paragraph about exit codes.
inline std::string ExitCodeHelp() {
    std::string text = "Exit codes (with several documents, the highest one met):\n";
    for (const ExitCodeMeaning &e : kExitCodes) text += "  " + std::to_string(e.code) + "  " + e.meaning + "\n";
    text += std::string("  ") + kExitSignalCode + "  " + kExitSignalMeaning + "\n";
    return text;
}

} // namespace mwcli

#endif
