/*
 * mwmac.h: the public interface of the mwmac import filter.
 *
 * The filter reads word-processing documents of the format it reports as
 * "Microsoft Works (MAC) 2.0" and turns them into calls to numbered output
 * routines that the host registers. This header is usable from C and C++.
 *
 * Native ABI
 * ----------
 * On a 32-bit target every argument and word is 32 bits wide. On a 64-bit
 * target the same C signatures hold with native pointers:
 *   - integer arguments are 32-bit (uint32_t / int32_t). A 16-bit argument
 *     occupies a 32-bit parameter of which only the low 16 bits are read
 *     (a routine number 0x10001 counts as 1);
 *   - addresses are native pointers; the two user words are uintptr_t, so a
 *     64-bit host can pass a pointer through them;
 *   - status results are 16-bit values (0, or -1 = 0xFFFF); VwGetInfo alone
 *     returns a 32-bit 1 or 0;
 *   - the no-op routine returns 0 in this build, so an OutBreak that the host
 *     left unregistered never stops reading.
 *
 * The order of calls for one document:
 *   VwGetRtns (once), VwAllocProc, VwLocalUp, VwSetSoRtn / VwSetUser,
 *   VwStreamOpen, VwStreamSection, VwStreamRead until it returns -1,
 *   VwLocalDown, VwFreeProc.
 */
#ifndef MWMAC_H
#define MWMAC_H

#include <stddef.h>
#include <stdint.h>

/* The version of this header and of the library it declares. */
#define MWMAC_VERSION_MAJOR 0
#define MWMAC_VERSION_MINOR 1
#define MWMAC_VERSION_PATCH 0

/* MWMAC_CALL: the calling convention of every export and every callback.
 * cdecl on 32-bit Windows (the caller removes the arguments), so a host
 * compiled with another default convention still calls correctly. */
#ifndef MWMAC_CALL
#  if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#    if defined(_MSC_VER)
#      define MWMAC_CALL __cdecl
#    else
#      define MWMAC_CALL __attribute__((cdecl))
#    endif
#  else
#    define MWMAC_CALL
#  endif
#endif

/* MWMAC_API: marks the twenty exported entry points; everything else in the
 * library is hidden. MWMAC_BUILDING is defined only while the library
 * itself is compiled. A Windows program that links mwmac.dll's import
 * library gets dllimport declarations; one that loads the DLL at run time
 * defines MWMAC_API itself (empty) before including this header. */
#ifndef MWMAC_API
#  if defined(_WIN32)
#    if defined(MWMAC_BUILDING)
#      define MWMAC_API __declspec(dllexport)
#    else
#      define MWMAC_API __declspec(dllimport)
#    endif
#  elif defined(__GNUC__)
#    define MWMAC_API __attribute__((visibility("default")))
#  else
#    define MWMAC_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------ */
/* Status results                                                     */
/* ------------------------------------------------------------------ */

/* A 16-bit status: 0 for success, -1 (0xFFFF) for failure or the end of the
 * document. */
typedef int16_t MwStatus;
#define MWMAC_OK ((MwStatus)0)
#define MWMAC_END ((MwStatus)-1)

/* ------------------------------------------------------------------ */
/* The host's file object                                             */
/* ------------------------------------------------------------------ */

typedef struct HostFile HostFile;

/* Each operation returns 0 on success and anything else on failure. */
/* Places up to count bytes at buffer and their number at *delivered;
 * 0 delivered means there is no more data. */
typedef int32_t (MWMAC_CALL *HostFileReadFn)(HostFile *file, void *buffer,
                                             uint32_t count,
                                             uint32_t *delivered);
/* mode 0: offset from the start of the file; mode 2: from its end. */
typedef int32_t (MWMAC_CALL *HostFileSeekFn)(HostFile *file, uint32_t mode,
                                             int32_t offset);
/* Stores the file's current position, counted from its start. */
typedef int32_t (MWMAC_CALL *HostFileTellFn)(HostFile *file,
                                             uint32_t *position);

/* Five address-sized slots: [0] and [2] are the host's own and never
 * touched by the filter; [1], [3] and [4] are the operations. A host may
 * embed this record at the start of a larger one of its own. */
struct HostFile {
    void *hostWord0;
    HostFileReadFn read;
    void *hostWord2;
    HostFileSeekFn seek;
    HostFileTellFn tell;
};

/* ------------------------------------------------------------------ */
/* Records shared with the host                                       */
/* ------------------------------------------------------------------ */

/* The current character format (12 bytes). */
typedef struct CharFormat {
    uint16_t fontNumber;  /* a number of the font table */
    uint16_t height;      /* half-points */
    uint8_t reserved1[4]; /* travels with the record, never read */
    uint16_t styleFlags;  /* bits 0x01 0x04 0x08 0x10 0x20 0x40 0x80 */
    uint8_t reserved2[2];
} CharFormat;

/* The current paragraph format (20 bytes). */
typedef struct ParaFormat {
    uint16_t alignment;     /* a letter code such as 'L' */
    uint8_t reserved[2];
    uint32_t lineSpacing;   /* twips */
    int32_t leftIndent;     /* twips */
    int32_t firstIndent;    /* twips */
    int32_t rightPosition;  /* twips; the host sees rightEdge minus this */
} ParaFormat;

/* The formatting state that VwGetData and VwSetData copy (36 bytes). */
typedef struct SaveBlock {
    uint32_t reserved;
    CharFormat charFormat;
    ParaFormat paraFormat;
} SaveBlock;

#define MWMAC_SAVE_BLOCK_SIZE 36

/* A generic routine address, as the RoutineTable and EntryTable hold it;
 * cast it to the typed signature before calling. */
typedef void (MWMAC_CALL *MwRoutine)(void);

#define MWMAC_ROUTINE_SLOTS 114

/* The per-document instance. The host holds its address from VwAllocProc to
 * VwFreeProc; its fields are documented so that hosts and tests can see
 * them, but only the filter writes them. */
typedef struct FilterProc {
    SaveBlock saveBlock;      /* bytes 0-35 */
    uint32_t textBase;        /* 36: 0 or 128 */
    int32_t leftMargin;       /* 40: twips */
    int32_t rightEdge;        /* 44: twips */
    MwRoutine routineTable[MWMAC_ROUTINE_SLOTS]; /* 48 */
    uintptr_t user1;
    uintptr_t user2;
    uintptr_t reserved;
    void *memHandle;
} FilterProc;

/* Bytes of the FilterProc ahead of its RoutineTable. */
#define MWMAC_ROUTINE_TABLE_OFFSET 48

/* The buffered input stream over a HostFile: to the host, a handle. */
typedef struct FilterStream FilterStream;

/* What VwStreamOpen tells the host; it writes the first 34 bytes. */
typedef struct FileInfo {
    uint32_t fileType;    /* 120 */
    uint32_t fileFlags;   /* 0x20100 */
    char formatName[26];  /* "Microsoft Works (MAC) 2.0" and a zero */
} FileInfo;

#define MWMAC_FILEINFO_WRITTEN 34
#define MWMAC_FORMAT_NAME "Microsoft Works (MAC) 2.0"

/* The record OutTabStop receives; valid during the call only. */
typedef struct TabStop {
    int32_t tabType;     /* 1, 2, 3 or 4, from the tab entry's top bits */
    int32_t tabChar;     /* '.' for type 4, else 0 */
    int32_t tabFill;     /* always 32 */
    int32_t tabPosition; /* twips */
} TabStop;

/* ------------------------------------------------------------------ */
/* Output routines                                                    */
/* ------------------------------------------------------------------ */

/* The thirteen routine numbers the filter calls. */
enum {
    MWMAC_OUT_CHAR = 1,
    MWMAC_OUT_SPECIAL = 2,
    MWMAC_OUT_HEIGHT = 3,
    MWMAC_OUT_TAB_STOP = 4,
    MWMAC_OUT_BREAK = 5,
    MWMAC_OUT_SECTION_START = 18,
    MWMAC_OUT_FAILURE = 20,
    MWMAC_OUT_FONT = 31,
    MWMAC_OUT_SPACING = 33,
    MWMAC_OUT_FONT_TABLE_BEGIN = 34,
    MWMAC_OUT_FONT_TABLE_ENTRY = 35,
    MWMAC_OUT_FONT_TABLE_END = 36,
    MWMAC_OUT_PROPERTY = 99
};

/* Routine numbers run from 1 to 114; others are ignored. */
#define MWMAC_ROUTINE_MIN 1
#define MWMAC_ROUTINE_MAX 114

/* OutSpecial codes. */
enum { MWMAC_SPECIAL_TAB = 1, MWMAC_SPECIAL_PAGE = 4, MWMAC_SPECIAL_255 = 255 };

/* OutBreak kinds; a result of 1 in the low 16 bits stops reading. */
enum { MWMAC_BREAK_PARAGRAPH = 1, MWMAC_BREAK_DOCUMENT = 2 };
#define MWMAC_BREAK_STOP 1

/* OutProperty kinds. */
enum {
    MWMAC_PROPERTY_ATTRIBUTE = 8,  /* code, 1 on / 0 off, 0 */
    MWMAC_PROPERTY_ALIGNMENT = 12, /* 1 left, 2 right, 3 centre, 4 full */
    MWMAC_PROPERTY_INDENTS = 13,   /* left, right, first-line (twips) */
    MWMAC_PROPERTY_TABS_BEGIN = 21,
    MWMAC_PROPERTY_TABS_END = 23
};

/* Alignment codes of OutProperty kind 12. */
enum {
    MWMAC_ALIGN_LEFT = 1,
    MWMAC_ALIGN_RIGHT = 2,
    MWMAC_ALIGN_CENTRE = 3,
    MWMAC_ALIGN_FULL = 4
};

/* Every output routine takes its own arguments, then user1 and user2. */
typedef int32_t (MWMAC_CALL *OutCharFn)(uint32_t character, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutSpecialFn)(uint32_t code, uintptr_t user1,
                                           uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutHeightFn)(uint32_t height, uintptr_t user1,
                                          uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutTabStopFn)(const TabStop *tabStop,
                                           uintptr_t user1, uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutBreakFn)(uint32_t kind, uint32_t zero,
                                         uintptr_t user1, uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutSectionStartFn)(uint32_t a, uint32_t b,
                                                uint32_t c, uintptr_t user1,
                                                uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutFailureFn)(uint32_t code, uintptr_t user1,
                                           uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutFontFn)(uint32_t fontNumber, uintptr_t user1,
                                        uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutSpacingFn)(uint32_t two, int32_t spacing,
                                           uint32_t zero1, uint32_t zero2,
                                           uintptr_t user1, uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutFontTableBeginFn)(uintptr_t user1,
                                                  uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutFontTableEntryFn)(uint32_t fontNumber,
                                                  uint32_t family,
                                                  const char *name,
                                                  uintptr_t user1,
                                                  uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutFontTableEndFn)(uintptr_t user1,
                                                uintptr_t user2);
typedef int32_t (MWMAC_CALL *OutPropertyFn)(uint32_t kind, int32_t value1,
                                            int32_t value2, int32_t value3,
                                            uintptr_t user1, uintptr_t user2);

/* ------------------------------------------------------------------ */
/* The entry table                                                    */
/* ------------------------------------------------------------------ */

/* Indices of the host's EntryTable as VwGetRtns fills it. */
enum {
    MWMAC_ENTRY_STREAM_OPEN = 0,
    MWMAC_ENTRY_STREAM_SECTION = 1,
    MWMAC_ENTRY_STREAM_READ = 2,
    MWMAC_ENTRY_STREAM_TELL = 3,
    MWMAC_ENTRY_STREAM_SEEK = 4,
    MWMAC_ENTRY_GET_INFO = 5,
    MWMAC_ENTRY_GET_DATA = 6,
    MWMAC_ENTRY_SET_DATA = 7,
    MWMAC_ENTRY_LOCAL_UP = 8,
    MWMAC_ENTRY_LOCAL_DOWN = 9,
    MWMAC_ENTRY_ALLOC_PROC = 10,
    MWMAC_ENTRY_FREE_PROC = 11,
    MWMAC_ENTRY_SET_USER = 12,
    MWMAC_ENTRY_SET_SO_RTN = 13,
    MWMAC_ENTRY_NOOP_14 = 14,
    MWMAC_ENTRY_NULL_15 = 15,
    MWMAC_ENTRY_NULL_16 = 16,
    MWMAC_ENTRY_NOOP_17 = 17,
    MWMAC_ENTRY_NOOP_18 = 18, /* written when the count is 19 or more */
    MWMAC_ENTRY_NULL_19 = 19, /* 19 to 21: written when the count is 22+ */
    MWMAC_ENTRY_NULL_20 = 20,
    MWMAC_ENTRY_NULL_21 = 21
};

/* The host's table needs room for at least this many entries. */
#define MWMAC_ENTRY_MIN 18
#define MWMAC_ENTRY_MAX 22

/* VwGetInfo item numbers. */
enum {
    MWMAC_INFO_SAVE_BLOCK_SIZE = 1,   /* 16-bit: 36 */
    MWMAC_INFO_ROUTINE_OFFSET = 2,    /* 16-bit: 48 */
    MWMAC_INFO_ITEM_3 = 3,            /* 16-bit: 0 */
    MWMAC_INFO_ITEM_4 = 4,            /* 16-bit: 400 */
    MWMAC_INFO_ITEM_5 = 5,            /* 16-bit: 440 */
    MWMAC_INFO_FILE_TYPE_COUNT = 6,   /* 16-bit: 1 */
    MWMAC_INFO_FILE_TYPES = 7,        /* 16-bit each: 1060 */
    MWMAC_INFO_BUILD_DATE = 8,        /* 12 bytes: "Mmm dd yyyy" */
    MWMAC_INFO_BUILD_TIME = 9,        /* 9 bytes: "hh:mm:ss" */
    MWMAC_INFO_ITEM_10 = 10,          /* 16-bit: 0 */
    MWMAC_INFO_ITEM_11 = 11,          /* 16-bit: 0 */
    MWMAC_INFO_ITEM_12 = 12,          /* 32-bit: 0x12345678 */
    MWMAC_INFO_ITEM_13 = 13           /* 32-bit: 0 */
};

#define MWMAC_FILE_TYPE_NUMBER 1060

/* ------------------------------------------------------------------ */
/* Exported entry points (ordinals 1 to 20, alphabetical)             */
/* ------------------------------------------------------------------ */

/* Makes a zero-filled FilterProc; null when no memory can be had. */
MWMAC_API FilterProc *MWMAC_CALL VwAllocProc(void);

/* The no-op routine, exported under five names (one address). It reads no
 * argument and returns 0. */
MWMAC_API int32_t MWMAC_CALL VwDoSpecial(void);

/* Frees a FilterProc made by VwAllocProc. */
MWMAC_API void MWMAC_CALL VwFreeProc(FilterProc *proc);

/* Copies the 36-byte SaveBlock to destination. */
MWMAC_API void MWMAC_CALL VwGetData(void *destination, FilterProc *proc);

/* Writes information item `item` (low 16 bits) at destination; returns 1
 * for items 1 to 13, else 0 and writes nothing. */
MWMAC_API uint32_t MWMAC_CALL VwGetInfo(void *destination, uint32_t item);

/* Fills entries 0 to 17 of the host's table, 18 when count (low 16 bits)
 * is 19 or more, 19 to 21 when it is 22 or more; returns the table. */
MWMAC_API MwRoutine *MWMAC_CALL VwGetRtns(MwRoutine *table, uint32_t count);

/* The no-op routine. */
MWMAC_API int32_t MWMAC_CALL VwGetSectionData(void);

/* Frees the FilterStream, stores its HostFile at *hostFileOut and returns
 * it. The HostFile itself is not touched. */
MWMAC_API HostFile *MWMAC_CALL VwLocalDown(FilterStream *stream,
                                           HostFile **hostFileOut);

/* Makes a FilterStream over hostFile and stores it (or null) at
 * *streamOut; sets every routine slot to the no-op routine. */
MWMAC_API void MWMAC_CALL VwLocalUp(HostFile *hostFile,
                                    FilterStream **streamOut,
                                    FilterProc *proc);

/* Copies 36 bytes from source over the SaveBlock; the next VwStreamRead
 * announces the restored formats. */
MWMAC_API void MWMAC_CALL VwSetData(const void *source, FilterProc *proc);

/* The no-op routine. */
MWMAC_API int32_t MWMAC_CALL VwSetSectionData(void);

/* Registers routine for number (signed low 16 bits, 1 to 114; others are
 * ignored). A null routine stands for the no-op routine. Returns the
 * routine after that rule. */
MWMAC_API MwRoutine MWMAC_CALL VwSetSoRtn(uint32_t number, MwRoutine routine,
                                          FilterProc *proc);

/* Sets the two words passed last to every output routine. */
MWMAC_API void MWMAC_CALL VwSetUser(uintptr_t user1, uintptr_t user2,
                                    FilterProc *proc);

/* The no-op routine. */
MWMAC_API int32_t MWMAC_CALL VwStreamClose(void);

/* Starts a document: finds where it begins (0 or after a 128-byte prefix),
 * fills the first 34 bytes of *info, places the stream on the first record
 * and resets the formats. Always 0. The two words are not read. */
MWMAC_API MwStatus MWMAC_CALL VwStreamOpen(FilterStream *stream,
                                           uint32_t unused1,
                                           uint32_t unused2, FileInfo *info,
                                           FilterProc *proc);

/* Announces the current formats, then translates records until OutBreak
 * asks to stop at a paragraph end (0) or the document ends (-1). */
MWMAC_API MwStatus MWMAC_CALL VwStreamRead(FilterStream *stream,
                                           FilterProc *proc);

/* The no-op routine. */
MWMAC_API int32_t MWMAC_CALL VwStreamReadRecord(void);

/* Declares the section start and the fixed font table (20 calls). */
MWMAC_API MwStatus MWMAC_CALL VwStreamSection(FilterStream *stream,
                                              FilterProc *proc);

/* Moves the stream to the absolute position *position. */
MWMAC_API MwStatus MWMAC_CALL VwStreamSeek(FilterStream *stream,
                                           const uint32_t *position);

/* Stores the stream's logical read position at *position; always 0. */
MWMAC_API MwStatus MWMAC_CALL VwStreamTell(FilterStream *stream,
                                           uint32_t *position);

/* Typed forms of the entry points, for hosts that call through the
 * EntryTable (cast the entry to the matching type). */
typedef MwStatus (MWMAC_CALL *VwStreamOpenFn)(FilterStream *, uint32_t,
                                              uint32_t, FileInfo *,
                                              FilterProc *);
typedef MwStatus (MWMAC_CALL *VwStreamSectionFn)(FilterStream *,
                                                 FilterProc *);
typedef MwStatus (MWMAC_CALL *VwStreamReadFn)(FilterStream *, FilterProc *);
typedef MwStatus (MWMAC_CALL *VwStreamTellFn)(FilterStream *, uint32_t *);
typedef MwStatus (MWMAC_CALL *VwStreamSeekFn)(FilterStream *,
                                              const uint32_t *);
typedef uint32_t (MWMAC_CALL *VwGetInfoFn)(void *, uint32_t);
typedef void (MWMAC_CALL *VwGetDataFn)(void *, FilterProc *);
typedef void (MWMAC_CALL *VwSetDataFn)(const void *, FilterProc *);
typedef void (MWMAC_CALL *VwLocalUpFn)(HostFile *, FilterStream **,
                                       FilterProc *);
typedef HostFile *(MWMAC_CALL *VwLocalDownFn)(FilterStream *, HostFile **);
typedef FilterProc *(MWMAC_CALL *VwAllocProcFn)(void);
typedef void (MWMAC_CALL *VwFreeProcFn)(FilterProc *);
typedef void (MWMAC_CALL *VwSetUserFn)(uintptr_t, uintptr_t, FilterProc *);
typedef MwRoutine (MWMAC_CALL *VwSetSoRtnFn)(uint32_t, MwRoutine,
                                             FilterProc *);
typedef MwRoutine *(MWMAC_CALL *VwGetRtnsFn)(MwRoutine *, uint32_t);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MWMAC_H */
