/* A small host of the installed filter: it fills an entry table, asks for
 * the size of the saved state, and reads a document held in memory. */
#include <mwmac.h>

#include <stdio.h>
#include <string.h>

/* Drives the filter through one short document and turns the outcome into the exit code. The
   filter reaches the bytes through MemRead, MemSeek and MemTell, which cast the HostFile pointer
   back to MemFile, so host must stay the first member. Characters come back through OnChar into
   the static text buffer, which main compares with "Hello" once the stream is down. */
typedef struct MemFile {
    HostFile host;
    const unsigned char *data;
    uint32_t size, position;
} MemFile;

static int32_t MWMAC_CALL MemRead(HostFile *f, void *buffer, uint32_t count, uint32_t *delivered) {
    MemFile *m = (MemFile *)f;
    /* A position at or past the end gives 0 instead of a wrapped unsigned difference. With size 43
       and position 40, a request for 10 delivers 3 and still returns 0. */
    uint32_t n = m->position < m->size ? m->size - m->position : 0;
    if (n > count)
        n = count;
    memcpy(buffer, m->data + m->position, n);
    m->position += n;
    *delivered = n;
    return 0;
}
static int32_t MWMAC_CALL MemSeek(HostFile *f, uint32_t mode, int32_t offset) {
    MemFile *m = (MemFile *)f;
    /* Mode 2 counts from the end, any other mode from the start: offset -5 in mode 2 gives 38 for
       the 43-byte document. */
    m->position = (uint32_t)((mode == 2 ? (int32_t)m->size : 0) + offset);
    return 0;
}
static int32_t MWMAC_CALL MemTell(HostFile *f, uint32_t *position) {
    *position = ((MemFile *)f)->position;
    return 0;
}

static char text[32];
static size_t length;

static int32_t MWMAC_CALL OnChar(uint32_t c, uintptr_t user1, uintptr_t user2) {
    (void)user1;
    (void)user2;
    /* Keeps the last byte of the zero-initialized buffer as terminator, so characters after the
       31st are dropped. */
    if (length + 1 < sizeof text)
        text[length++] = (char)c;
    return 0;
}

int main(void) {
    MwRoutine table[MWMAC_ENTRY_MAX];
    uint16_t saveSize = 0;
    unsigned char doc[32 + 6 + 5] = {0};
    MemFile file;
    FileInfo info;
    FilterStream *stream = NULL;
    HostFile *back = NULL;
    FilterProc *proc;

    VwGetRtns(table, MWMAC_ENTRY_MAX);
    if (((VwGetInfoFn)table[MWMAC_ENTRY_GET_INFO])(&saveSize, MWMAC_INFO_SAVE_BLOCK_SIZE) != 1 ||
        saveSize != 36) {
        fprintf(stderr, "VwGetInfo: %u\n", saveSize);
        return 1;
    }

    doc[32] = 0x20; /* a text record that ends its paragraph */
    doc[37] = 5;
    memcpy(doc + 38, "Hello", 5);
    memset(&file, 0, sizeof file);
    file.host.read = MemRead;
    file.host.seek = MemSeek;
    file.host.tell = MemTell;
    file.data = doc;
    file.size = sizeof doc;

    proc = VwAllocProc();
    if (!proc)
        return 1;
    VwLocalUp(&file.host, &stream, proc);
    VwSetSoRtn(MWMAC_OUT_CHAR, (MwRoutine)OnChar, proc);
    VwStreamOpen(stream, 0, 0, &info, proc);
    VwStreamSection(stream, proc);
    while (VwStreamRead(stream, proc) == MWMAC_OK) {
    }
    VwLocalDown(stream, &back);
    VwFreeProc(proc);

    printf("read \"%s\" from a %s document\n", text, info.formatName);
    return strcmp(text, "Hello") == 0 && back == &file.host ? 0 : 1;
}
