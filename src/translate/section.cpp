// VwStreamSection: one section and the fixed font table. Nothing is read
// from the file; the numbers follow the Macintosh font family numbering.
#include "translate.h"
#include "routines.h"

namespace {

struct FontEntry {
    uint16_t number;
    uint16_t family;
    const char *name;
};

constexpr FontEntry kFontTable[] = {
    {1, 2, "Applfont"},        {2, 2, "New York"},    {3, 2, "Geneva"},
    {4, 2, "Monaco"},          {5, 2, "Venice"},      {6, 2, "London"},
    {7, 2, "Athens"},          {8, 2, "San Francisco"}, {9, 2, "Toronto"},
    {11, 2, "Cairo"},          {12, 2, "Los Angeles"}, {13, 1, "Zapf Dingbats"},
    {20, 2, "Times New Roman"}, {21, 2, "Helvetica"}, {22, 2, "Courier New"},
    {23, 2, "Symbol"},         {24, 2, "Mobile"},
};
static_assert(sizeof kFontTable / sizeof kFontTable[0] == 17);

} // namespace

extern "C" MWMAC_API MwStatus MWMAC_CALL VwStreamSection(FilterStream *, FilterProc *proc) {
    using namespace mwmac;
    OutSectionStart(proc);
    OutFontTableBegin(proc);
    for (const FontEntry &font : kFontTable)
        OutFontTableEntry(proc, font.number, font.family, font.name);
    OutFontTableEnd(proc);
    return MWMAC_OK;
}
