// A setup record's body: the page measures and the header and footer
// texts, decoded from bytes that stand in the data, and the '&' codes of
// those texts in one table: the letter, what the filter reports for it and
// what the host makes of it. The filter's reader
// (src/translate/setup_record.cpp) reads the same places from its stream.
#ifndef MWMAC_FORMAT_SETUP_H
#define MWMAC_FORMAT_SETUP_H

#include <cstdint>

#include "records.h"

namespace mwformat {

// ------------------------------------------------------------ measures

// In 1/120 inch, signed 16-bit, as stored.
struct SetupMeasures {
    int16_t width = 0, height = 0;
    int16_t marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};

// The bytes of the body the measures need.
constexpr uint32_t kSetupMeasuresEnd = kSetupMarginBottom + 2;

// `body` holds at least kSetupMeasuresEnd bytes.
constexpr SetupMeasures DecodeSetupMeasures(const uint8_t *body) {
    auto word = [&](uint32_t at) { return static_cast<int16_t>(Word16At(body + at)); };
    SetupMeasures m;
    m.width = word(kSetupWidth);
    m.height = word(kSetupHeight);
    m.marginLeft = word(kSetupMarginLeft);
    m.marginTop = word(kSetupMarginTop);
    m.marginRight = word(kSetupMarginRight);
    m.marginBottom = word(kSetupMarginBottom);
    return m;
}

// ------------------------------------------------------------ texts

// Where a header or footer text stands in the body: its length byte at the
// field's start, then that many bytes (a header text over 99 bytes runs on
// into the footer field; either may run past the body's end).
struct SetupText {
    bool present = false;   // the length byte stands in the data and is not 0
    uint32_t from = 0;      // body offset of its first byte
    uint32_t length = 0;    // as the length byte says
    uint32_t stored = 0;    // how many of them stand in the data
};

// The bytes of the body the texts can reach: both fields, the footer text
// at its longest.
constexpr uint32_t kSetupTextsEnd = kSetupFooterField + 1 + 255;

// `body` holds the first `have` bytes of the body.
constexpr SetupText LocateSetupText(const uint8_t *body, uint32_t have, uint32_t field) {
    SetupText t;
    if (have <= field) return t;
    t.length = body[field];
    t.present = t.length != 0;
    t.from = field + 1;
    t.stored = have <= t.from ? 0 : (have - t.from < t.length ? have - t.from : t.length);
    return t;
}

// ------------------------------------------------------------ & codes

// What the filter reports for a code: a call of its own or nothing.
enum class CodeReport : uint8_t {
    Nothing,      // both bytes dropped
    Ampersand,    // OutChar '&'
    Bold,         // bold on
    Italic,       // italic on
    AlignLeft,    // an alignment call
    AlignCentre,
    AlignRight,
};

// What the host makes of a code in the text's stored bytes.
enum class CodeMeaning : uint8_t {
    Nothing,      // dropped with its letter
    Ampersand,    // the character '&'
    Bold,         // bold from here to the end of the line
    Italic,       // italic likewise
    PartLeft,     // the left part of the line starts
    PartCentre,   // the centre part starts
    PartRight,    // the right part starts
    PageNumber,   // the printed page's number
    Date,         // the date of printing
    Time,         // the time of printing
    FileName,     // the document's file name
};

struct TextCode {
    uint8_t letter = 0;
    CodeReport report = CodeReport::Nothing;
    CodeMeaning meaning = CodeMeaning::Nothing;
};

// The letters are upper case only; every other byte after '&' is Nothing
// both ways.
constexpr TextCode kTextCodes[] = {
    {kCodeMark, CodeReport::Ampersand, CodeMeaning::Ampersand},
    {kCodeBold, CodeReport::Bold, CodeMeaning::Bold},
    {kCodeItalic, CodeReport::Italic, CodeMeaning::Italic},
    {kCodeLeft, CodeReport::AlignLeft, CodeMeaning::PartLeft},
    {kCodeCentre, CodeReport::AlignCentre, CodeMeaning::PartCentre},
    {kCodeRight, CodeReport::AlignRight, CodeMeaning::PartRight},
    {kCodePage, CodeReport::Nothing, CodeMeaning::PageNumber},
    {kCodeDate, CodeReport::Nothing, CodeMeaning::Date},
    {kCodeTime, CodeReport::Nothing, CodeMeaning::Time},
    {kCodeFileName, CodeReport::Nothing, CodeMeaning::FileName},
};

constexpr TextCode CodeOf(uint8_t letter) {
    for (const TextCode &code : kTextCodes)
        if (code.letter == letter) return code;
    return TextCode{letter, CodeReport::Nothing, CodeMeaning::Nothing};
}

} // namespace mwformat

#endif
