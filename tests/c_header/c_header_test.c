/* mwmac.h as C: the header compiles as C11 with -Wall -Wextra -Werror
 * -pedantic, the records have the layout the filter's interface fixes, and a C
 * host can fill an entry table, make and free an instance, ask for
 * information and read a small document through the typed routine forms;
 * the version the header states is the project's. */
#include "mwmac.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* These assertions are checked while compiling, so a changed field or padding stops the build
   before main can run. Code that addresses the records by fixed offset relies on the numbers. */
_Static_assert(sizeof(SaveBlock) == MWMAC_SAVE_BLOCK_SIZE, "SaveBlock is 36 bytes");
_Static_assert(sizeof(CharFormat) == 12, "CharFormat is 12 bytes");
_Static_assert(sizeof(ParaFormat) == 20, "ParaFormat is 20 bytes");
_Static_assert(offsetof(FilterProc, textBase) == 36, "textBase at 36");
_Static_assert(offsetof(FilterProc, leftMargin) == 40, "leftMargin at 40");
_Static_assert(offsetof(FilterProc, rightEdge) == 44, "rightEdge at 44");
_Static_assert(offsetof(FilterProc, routineTable) == MWMAC_ROUTINE_TABLE_OFFSET,
               "RoutineTable at 48");
/* The offset is computed because a routine's size follows the platform's pointers: 48 + 114 * 8 =
   960 with 8-byte pointers, 48 + 114 * 4 = 504 with 4-byte ones. */
_Static_assert(offsetof(FilterProc, user1) ==
                   MWMAC_ROUTINE_TABLE_OFFSET + MWMAC_ROUTINE_SLOTS * sizeof(MwRoutine),
               "user1 right after the 114 slots");
_Static_assert(offsetof(FileInfo, formatName) == 8, "formatName at 8");
_Static_assert(sizeof(TabStop) == 16, "TabStop is four 32-bit fields");
/* The operand of sizeof is not evaluated, so the null HostFile pointer only names the type and is
   not followed. */
_Static_assert(sizeof(((HostFile *)0)->read) == sizeof(void *), "HostFile slots are address-sized");
_Static_assert(offsetof(HostFile, tell) == 4 * sizeof(void *), "tell is the fifth slot");

_Static_assert(MWMAC_STYLE_ATTRIBUTES ==
                   (MWMAC_STYLE_BOLD | MWMAC_STYLE_UNDERLINE | MWMAC_STYLE_ITALIC |
                    MWMAC_STYLE_SHADOW | MWMAC_STYLE_OUTLINE | MWMAC_STYLE_SUBSCRIPT |
                    MWMAC_STYLE_SUPERSCRIPT),
               "the seven attribute bits");

/* CHECK adds to this count, and main turns any count above zero into exit status 1. */
static int failures;

/* A failed check is printed and counted but does not return, so one run shows every mismatch it
   reaches. The do/while wrapper makes the macro one statement, which keeps it usable under an if
   without braces. */
#define CHECK(cond)                                                            \
    do {                                                                       \
        if (!(cond)) {                                                         \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,   \
                    #cond);                                                    \
            ++failures;                                                        \
        }                                                                      \
    } while (0)

/* A HostFile over bytes in memory, embedded at the start of a larger record
 * as the header allows. */
typedef struct MemFile {
    /* This has to stay the first member: the callbacks receive a HostFile pointer and cast it back
       to the MemFile that holds it. */
    HostFile host;
    const unsigned char *data;
    uint32_t size, position;
} MemFile;

static int32_t MWMAC_CALL MemRead(HostFile *f, void *buffer, uint32_t count,
                                  uint32_t *delivered) {
    MemFile *m = (MemFile *)f;
    /* The comparison comes before the subtraction because both are unsigned: a position past the
       end would otherwise wrap to a huge count. With 40 bytes, position 32 and a request for 512,
       8 bytes are delivered; at the end 0 are, still with a return of 0. */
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
    /* Mode 2 counts from the end of the data and any other mode from its start. With 40 bytes,
       mode 2 and offset -8 give position 32. */
    m->position = (uint32_t)((mode == 2 ? (int32_t)m->size : 0) + offset);
    return 0;
}
static int32_t MWMAC_CALL MemTell(HostFile *f, uint32_t *position) {
    *position = ((MemFile *)f)->position;
    return 0;
}

typedef struct Host {
    char text[16];
    size_t length;
    int breaks;
} Host;

static int32_t MWMAC_CALL HostChar(uint32_t c, uintptr_t user1, uintptr_t user2) {
    Host *h = (Host *)user1;
    /* The 42 given to VwSetUser must arrive here unchanged, or no text is stored and the later
       comparison with "Hi" fails. At most 15 characters are kept, so the last byte of the zeroed
       array still ends the string. */
    if (user2 == 42 && h->length + 1 < sizeof h->text)
        h->text[h->length++] = (char)c;
    return 0;
}
static int32_t MWMAC_CALL HostBreak(uint32_t kind, uint32_t zero, uintptr_t user1,
                                    uintptr_t user2) {
    (void)kind;
    (void)zero;
    (void)user2;
    ((Host *)user1)->breaks++;
    return 0;
}

int main(void) {
    MwRoutine table[MWMAC_ENTRY_MAX];
    unsigned char info[12];
    uint16_t word;
    FilterProc *proc;
    FilterStream *stream = NULL;
    HostFile *back = NULL;
    FileInfo fileInfo;
    Host host;
    MemFile file;
    /* The 32-byte header, then one text record "Hi" that ends a paragraph. */
    unsigned char doc[32 + 8] = {0};

    /* The header's version is the project's (given by the build). */
    CHECK(MWMAC_VERSION_MAJOR == MWMAC_PROJECT_VERSION_MAJOR);
    CHECK(MWMAC_VERSION_MINOR == MWMAC_PROJECT_VERSION_MINOR);
    CHECK(MWMAC_VERSION_PATCH == MWMAC_PROJECT_VERSION_PATCH);

    /* The record header fills bytes 32 to 37 and ends with the body length, 2. That length, the
       two characters after it and the size of the array have to change together. */
    doc[32] = 0x20;
    doc[37] = 2;
    doc[38] = 'H';
    doc[39] = 'i';

    /* The entry table. */
    memset(table, 0xA5, sizeof table);
    CHECK(VwGetRtns(table, MWMAC_ENTRY_MAX) == table);
    CHECK(table[MWMAC_ENTRY_STREAM_OPEN] == (MwRoutine)VwStreamOpen);
    CHECK(table[MWMAC_ENTRY_GET_INFO] == (MwRoutine)VwGetInfo);
    CHECK(table[MWMAC_ENTRY_NOOP_14] == (MwRoutine)VwDoSpecial);
    /* The table was filled with 0xA5 bytes beforehand, so a null here shows that VwGetRtns wrote
       the entry. */
    CHECK(table[MWMAC_ENTRY_NULL_15] == NULL);
    CHECK(table[MWMAC_ENTRY_NULL_21] == NULL);

    /* Information, through the table's typed form. */
    CHECK(((VwGetInfoFn)table[MWMAC_ENTRY_GET_INFO])(&word, MWMAC_INFO_SAVE_BLOCK_SIZE) == 1);
    CHECK(word == 36);
    CHECK(VwGetInfo(&word, MWMAC_INFO_ROUTINE_OFFSET) == 1 && word == 48);
    CHECK(VwGetInfo(&word, MWMAC_INFO_FILE_TYPES) == 1 && word == MWMAC_FILE_TYPE_NUMBER);
    memset(info, 0xA5, sizeof info);
    /* An unsupported index must return 0 and leave the buffer alone, which the 0xA5 filler makes
       visible. */
    CHECK(VwGetInfo(info, 14) == 0 && info[0] == 0xA5);
    /* The date takes 11 characters and a terminator, exactly the 12 bytes of info. The terminator
       is tested before strlen, so strlen cannot run past the array. */
    CHECK(VwGetInfo(info, MWMAC_INFO_BUILD_DATE) == 1 && info[11] == 0 && strlen((char *)info) == 11);

    /* An instance and one document. */
    proc = VwAllocProc();
    CHECK(proc != NULL);
    /* Every later step uses proc, so here the test stops instead of carrying on as CHECK does. */
    if (!proc)
        return 1;
    /* Host slots that get no function below stay null, and reading starts at position 0. */
    memset(&file, 0, sizeof file);
    file.host.read = MemRead;
    file.host.seek = MemSeek;
    file.host.tell = MemTell;
    file.data = doc;
    file.size = sizeof doc;
    memset(&host, 0, sizeof host);
    VwLocalUp(&file.host, &stream, proc);
    CHECK(stream != NULL);
    CHECK(proc->routineTable[0] == (MwRoutine)VwDoSpecial);
    CHECK(VwSetSoRtn(MWMAC_OUT_CHAR, (MwRoutine)HostChar, proc) == (MwRoutine)HostChar);
    CHECK(VwSetSoRtn(MWMAC_OUT_BREAK, (MwRoutine)HostBreak, proc) == (MwRoutine)HostBreak);
    /* The two calls above return the routine they were given. A null routine must come back as
       VwDoSpecial, the value slot 0 held from the start. */
    CHECK(VwSetSoRtn(0, NULL, proc) == (MwRoutine)VwDoSpecial);
    /* Both user values have to be in place before the stream is read, since HostChar and HostBreak
       reach the Host record only through them. */
    VwSetUser((uintptr_t)&host, 42, proc);
    CHECK(VwStreamOpen(stream, 0, 0, &fileInfo, proc) == MWMAC_OK);
    CHECK(fileInfo.fileType == 120 && fileInfo.fileFlags == 0x20100);
    CHECK(strcmp(fileInfo.formatName, MWMAC_FORMAT_NAME) == 0);
    CHECK(VwStreamRead(stream, proc) == MWMAC_END);
    CHECK(strcmp(host.text, "Hi") == 0);
    /* HostBreak counts every kind of break. TextRecordRead reports at most one for the single
       record, so the second comes from outside that reader. */
    CHECK(host.breaks == 2);
    /* The caller's HostFile must come back both as the return value and through the pointer. It is
       a local of main, so the library must not be its owner. */
    CHECK(VwLocalDown(stream, &back) == &file.host && back == &file.host);
    VwFreeProc(proc);

    if (failures)
        fprintf(stderr, "%d checks failed\n", failures);
    else
        printf("mwmac.h as C11: all checks passed\n");
    return failures ? 1 : 0;
}
