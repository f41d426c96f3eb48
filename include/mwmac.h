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
 * Between two reads the host may remember a point with VwStreamTell and
 * VwGetData and return to it later with VwStreamSeek and VwSetData. Calls on
 * one instance never overlap, with the one exception told at "During an
 * output call" below.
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

/* The host's three file operations. Each returns 0 on success and anything
 * else on failure. */

/* Places up to count (2048) bytes, the next ones at the file's position, at
 * buffer and their number at *delivered; 0 delivered means there is no more
 * data. */
typedef int32_t (MWMAC_CALL *HostFileReadFn)(HostFile *file, void *buffer,
                                             uint32_t count,
                                             uint32_t *delivered);
/* Moves the file's position to offset, counted from the start of the file
 * for mode 0 and from its end for mode 2; the filter passes no other mode. */
typedef int32_t (MWMAC_CALL *HostFileSeekFn)(HostFile *file, uint32_t mode,
                                             int32_t offset);
/* Stores the file's current position, counted from its start, at
 * *position. */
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
    uint16_t styleFlags;  /* MWMAC_STYLE_ bits */
    uint8_t reserved2[2];
} CharFormat;

/* The bits of CharFormat.styleFlags, one per character attribute, and the
 * attribute code each is reported with (OutProperty kind 8). The bit 0x02
 * and the high byte stand for no attribute. */
enum {
    MWMAC_STYLE_BOLD = 0x01,        /* MWMAC_ATTRIBUTE_BOLD */
    MWMAC_STYLE_UNDERLINE = 0x04,   /* MWMAC_ATTRIBUTE_UNDERLINE */
    MWMAC_STYLE_ITALIC = 0x08,      /* MWMAC_ATTRIBUTE_ITALIC */
    MWMAC_STYLE_SHADOW = 0x10,      /* MWMAC_ATTRIBUTE_SHADOW */
    MWMAC_STYLE_OUTLINE = 0x20,     /* MWMAC_ATTRIBUTE_OUTLINE */
    MWMAC_STYLE_SUBSCRIPT = 0x40,   /* MWMAC_ATTRIBUTE_SUBSCRIPT */
    MWMAC_STYLE_SUPERSCRIPT = 0x80  /* MWMAC_ATTRIBUTE_SUPERSCRIPT */
};
/* All seven attribute bits. */
#define MWMAC_STYLE_ATTRIBUTES 0xFD

/* The current paragraph format (20 bytes). */
typedef struct ParaFormat {
    uint16_t alignment;     /* a letter code such as 'L' */
    uint8_t reserved[2];
    uint32_t lineSpacing;   /* twips */
    int32_t leftIndent;     /* twips */
    int32_t firstIndent;    /* twips */
    int32_t rightPosition;  /* twips; the host sees rightEdge minus this */
} ParaFormat;

/* The formatting state that VwGetData and VwSetData copy (36 bytes). To the
 * host it is an opaque block, saved and restored whole. */
typedef struct SaveBlock {
    /* The setup record's resume mark. When reading stops after a setup
     * record's header text, the footer text is still to be read: from that
     * OutBreak until the next VwStreamRead reads the footer, this word marks
     * it, so that a point saved during that OutBreak and restored later
     * reads the footer on. Once the footer is read it is 0; the filter
     * writes it at no other time. */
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
    uintptr_t reserved;       /* never read or written by the filter */
    void *memHandle;
    /* The document header's version word (0xFFFF when the file has none),
     * set by every VwStreamOpen. 4 marks a Works 1.0 document, whose
     * character-format runs are the byte 1 and four bytes; every other value
     * reads as 2.0. It lies outside the SaveBlock: a VwSetData keeps it. It
     * follows memHandle so that every field before it keeps its place; only
     * the filter allocates the record, so no host depends on its size. */
    uintptr_t version;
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
    int32_t tabType;     /* MWMAC_TAB_ */
    int32_t tabChar;     /* MWMAC_TAB_DECIMAL_CHAR for a decimal tab, else 0 */
    int32_t tabFill;     /* always MWMAC_TAB_FILL */
    int32_t tabPosition; /* twips */
} TabStop;

/* TabStop.tabType. */
enum {
    MWMAC_TAB_LEFT = 1,
    MWMAC_TAB_RIGHT = 2,
    MWMAC_TAB_CENTRE = 3,
    MWMAC_TAB_DECIMAL = 4 /* aligned on its tabChar */
};
#define MWMAC_TAB_DECIMAL_CHAR '.'
#define MWMAC_TAB_FILL ' '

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

/* Attribute codes: the first value of OutProperty kind 8. Bold and italic
 * also come from the & codes of the header and footer texts. */
enum {
    MWMAC_ATTRIBUTE_BOLD = 2,
    MWMAC_ATTRIBUTE_ITALIC = 3,
    MWMAC_ATTRIBUTE_UNDERLINE = 4,
    MWMAC_ATTRIBUTE_OUTLINE = 7,
    MWMAC_ATTRIBUTE_SHADOW = 8,
    MWMAC_ATTRIBUTE_SUBSCRIPT = 10,
    MWMAC_ATTRIBUTE_SUPERSCRIPT = 11
};

/* During an output call
 * ---------------------
 * Inside an output routine the host may ask but not change: VwStreamTell,
 * VwGetData and VwGetInfo may be called and report the state the call was
 * made in. Every other entry point on the instance or its stream (VwSetData,
 * VwStreamSeek, VwSetSoRtn, VwSetUser, the reading entry points) waits until
 * the read returns; the filter does not look for their effects while a read
 * is under way.
 *
 * VwStreamTell inside a call reports how far the filter has read when it
 * made the call:
 *   - the announcements that begin VwStreamRead: where the read began;
 *   - OutSpecial 4 (a page break): right after the record header;
 *   - OutChar and OutSpecial from a text body: the byte after the character,
 *     tab or 255 unit;
 *   - the changes a character-format run reports: the byte after the run;
 *   - a paragraph record's OutTabStop: the byte after its tab entry; the
 *     record's other calls: the byte after its fixed part and tab entries;
 *   - a setup record's OutProperty kind 13: after its right margin; OutChar
 *     and OutProperty from its texts: the byte after the character or the
 *     & code;
 *   - OutBreak (1, 0) that ends a text record or a setup record's footer
 *     text: the next record header;
 *   - OutBreak (1, 0) after a setup record's header text: its footer field,
 *     with the resume mark in the SaveBlock's reserved word;
 *   - OutBreak (2, 0): one past the end of the data; OutFailure: after the
 *     header bytes it read;
 *   - the calls of VwStreamSection: wherever the stream stands.
 * So a VwStreamTell and a VwGetData made during any OutBreak (1, 0) mark a
 * point: VwStreamSeek and VwSetData with those values, before a later
 * VwStreamRead, make reading go on from there exactly.
 */

/* The output routines. Each takes its own arguments, then user1 and user2,
 * the two words of VwSetUser; only OutBreak's result is read. */

/* A character, Mac Roman, in the low 16 bits: 32 to 254 from a text body,
 * any byte but '&' from a header or footer text. */
typedef int32_t (MWMAC_CALL *OutCharFn)(uint32_t character, uintptr_t user1,
                                        uintptr_t user2);
/* A unit of the text that is no character: MWMAC_SPECIAL_TAB,
 * MWMAC_SPECIAL_PAGE (a page break) or MWMAC_SPECIAL_255. */
typedef int32_t (MWMAC_CALL *OutSpecialFn)(uint32_t code, uintptr_t user1,
                                           uintptr_t user2);
/* The character height in half-points, in the low 16 bits. */
typedef int32_t (MWMAC_CALL *OutHeightFn)(uint32_t height, uintptr_t user1,
                                          uintptr_t user2);
/* One tab stop of the list that OutProperty kinds 21 and 23 enclose; the
 * record is the filter's and valid during the call only. */
typedef int32_t (MWMAC_CALL *OutTabStopFn)(const TabStop *tabStop,
                                           uintptr_t user1, uintptr_t user2);
/* A paragraph end (kind MWMAC_BREAK_PARAGRAPH) or the end of the document
 * (MWMAC_BREAK_DOCUMENT); zero is 0. Returning MWMAC_BREAK_STOP in the low
 * 16 bits at a paragraph end makes VwStreamRead return 0 there. */
typedef int32_t (MWMAC_CALL *OutBreakFn)(uint32_t kind, uint32_t zero,
                                         uintptr_t user1, uintptr_t user2);
/* The start of the document's one section; the three words are 0. */
typedef int32_t (MWMAC_CALL *OutSectionStartFn)(uint32_t zero1, uint32_t zero2,
                                                uint32_t zero3, uintptr_t user1,
                                                uintptr_t user2);
/* The record chain is broken: a record header cut short by the end of the
 * data, or one whose length is 0xFFFF. code is 1, and VwStreamRead returns
 * -1 right after. */
typedef int32_t (MWMAC_CALL *OutFailureFn)(uint32_t code, uintptr_t user1,
                                           uintptr_t user2);
/* The font number of the text that follows, zero-extended; a number of the
 * font table or one the table lacks. */
typedef int32_t (MWMAC_CALL *OutFontFn)(uint32_t fontNumber, uintptr_t user1,
                                        uintptr_t user2);
/* The line spacing in twips; two is 2 and the zero words are 0. */
typedef int32_t (MWMAC_CALL *OutSpacingFn)(uint32_t two, int32_t spacing,
                                           uint32_t zero1, uint32_t zero2,
                                           uintptr_t user1, uintptr_t user2);
/* The font table begins; OutFontTableEntry calls and OutFontTableEnd
 * follow. */
typedef int32_t (MWMAC_CALL *OutFontTableBeginFn)(uintptr_t user1,
                                                  uintptr_t user2);
/* One font of the table: its number, its family code and its name, a
 * zero-terminated string valid during the call. */
typedef int32_t (MWMAC_CALL *OutFontTableEntryFn)(uint32_t fontNumber,
                                                  uint32_t family,
                                                  const char *name,
                                                  uintptr_t user1,
                                                  uintptr_t user2);
/* The font table ends. */
typedef int32_t (MWMAC_CALL *OutFontTableEndFn)(uintptr_t user1,
                                                uintptr_t user2);
/* A property of the text or the paragraph: a MWMAC_PROPERTY_ kind and its
 * three values, as the kinds' list above gives them. */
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

/* Moves the stream to the absolute position *position, such as one that
 * VwStreamTell stored; the next byte read is the one that would have been
 * read there. */
MWMAC_API MwStatus MWMAC_CALL VwStreamSeek(FilterStream *stream,
                                           const uint32_t *position);

/* Stores the stream's logical read position at *position; always 0. */
MWMAC_API MwStatus MWMAC_CALL VwStreamTell(FilterStream *stream,
                                           uint32_t *position);

/* Typed forms of the entry points, for hosts that call through the
 * EntryTable (cast the entry to the matching type); each is the entry point
 * of the same name above. */
typedef MwStatus (MWMAC_CALL *VwStreamOpenFn)(FilterStream *stream,
                                              uint32_t unused1,
                                              uint32_t unused2,
                                              FileInfo *info,
                                              FilterProc *proc);
typedef MwStatus (MWMAC_CALL *VwStreamSectionFn)(FilterStream *stream,
                                                 FilterProc *proc);
typedef MwStatus (MWMAC_CALL *VwStreamReadFn)(FilterStream *stream,
                                              FilterProc *proc);
typedef MwStatus (MWMAC_CALL *VwStreamTellFn)(FilterStream *stream,
                                              uint32_t *position);
typedef MwStatus (MWMAC_CALL *VwStreamSeekFn)(FilterStream *stream,
                                              const uint32_t *position);
typedef uint32_t (MWMAC_CALL *VwGetInfoFn)(void *destination, uint32_t item);
typedef void (MWMAC_CALL *VwGetDataFn)(void *destination, FilterProc *proc);
typedef void (MWMAC_CALL *VwSetDataFn)(const void *source, FilterProc *proc);
typedef void (MWMAC_CALL *VwLocalUpFn)(HostFile *hostFile,
                                       FilterStream **streamOut,
                                       FilterProc *proc);
typedef HostFile *(MWMAC_CALL *VwLocalDownFn)(FilterStream *stream,
                                              HostFile **hostFileOut);
typedef FilterProc *(MWMAC_CALL *VwAllocProcFn)(void);
typedef void (MWMAC_CALL *VwFreeProcFn)(FilterProc *proc);
typedef void (MWMAC_CALL *VwSetUserFn)(uintptr_t user1, uintptr_t user2,
                                       FilterProc *proc);
typedef MwRoutine (MWMAC_CALL *VwSetSoRtnFn)(uint32_t number,
                                             MwRoutine routine,
                                             FilterProc *proc);
typedef MwRoutine *(MWMAC_CALL *VwGetRtnsFn)(MwRoutine *table,
                                             uint32_t count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MWMAC_H */
