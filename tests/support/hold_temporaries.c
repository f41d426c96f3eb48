/* Preloaded into the converter by its tests (LD_PRELOAD), never linked
 * into it: the converter's temporary outputs, seen from outside.
 *
 *   MWMAC_HOLD_TEMPORARY_MS=N        each temporary output just made is
 *                                    held N milliseconds before the
 *                                    converter writes to it, so that a
 *                                    test can act while it exists
 *   MWMAC_NO_UNNAMED_TEMPORARIES=1   the file system seems to make no
 *                                    unnamed files (O_TMPFILE fails with
 *                                    EOPNOTSUPP), so every temporary gets
 *                                    a name of its own, which tests see
 *
 * A temporary is an unnamed file (O_TMPFILE) or a new file (O_CREAT |
 * O_EXCL) whose name holds ".part". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>

typedef int (*OpenAtFunction)(int, const char *, int, ...);

static void Hold(void) {
    const char *text = getenv("MWMAC_HOLD_TEMPORARY_MS");
    if (text == NULL || *text == '\0') return;
    const long ms = atol(text);
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

static int NoUnnamed(void) {
    const char *text = getenv("MWMAC_NO_UNNAMED_TEMPORARIES");
    return text != NULL && text[0] == '1';
}

static int Unnamed(int flags) {
#if defined(O_TMPFILE)
    return (flags & O_TMPFILE) == O_TMPFILE;
#else
    (void)flags;
    return 0;
#endif
}

static int OpenTemporary(const char *symbol, int dir, const char *path, int flags, mode_t mode) {
    void *found = dlsym(RTLD_NEXT, symbol);
    OpenAtFunction real = NULL;
    memcpy(&real, &found, sizeof real); /* a data pointer to a function's, as POSIX allows */
    if (real == NULL) {
        errno = ENOSYS;
        return -1;
    }
    if (Unnamed(flags) && NoUnnamed()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = real(dir, path, flags, mode);
    const int made = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) && strstr(path, ".part") != NULL;
    if (fd >= 0 && (Unnamed(flags) || made)) {
        const int saved = errno;
        Hold();
        errno = saved;
    }
    return fd;
}

static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || Unnamed(flags) ? (mode_t)va_arg(args, int) : 0;
}

int openat(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenTemporary("openat", dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenTemporary("openat64", dir, path, flags, mode);
}
