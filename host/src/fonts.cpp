#include <utility>

#include "mwmac_host/events.h"

namespace mwhost {

void FontTable::Add(uint16_t number, uint32_t family, std::string name) {
    entries_[number] = Entry{std::move(name), family};
}

std::string FontTable::NameOf(uint16_t number) const {
    auto it = entries_.find(number);
    if (it != entries_.end() && !it->second.name.empty()) return it->second.name;
    return FallbackName(number);
}

std::string FontTable::FallbackName(uint16_t number) {
    // The classic Macintosh font family numbers.
    switch (number) {
    case 0: return "Chicago";   // the system font
    case 1: return "Geneva";    // the application font
    case 2: return "New York";
    case 3: return "Geneva";
    case 4: return "Monaco";
    case 5: return "Venice";
    case 6: return "London";
    case 7: return "Athens";
    case 8: return "San Francisco";
    case 9: return "Toronto";
    case 11: return "Cairo";
    case 12: return "Los Angeles";
    case 13: return "Zapf Dingbats";
    case 14: return "Bookman";
    case 15: return "Helvetica Narrow";
    case 16: return "Palatino";
    case 18: return "Zapf Chancery";
    case 20: return "Times";
    case 21: return "Helvetica";
    case 22: return "Courier";
    case 23: return "Symbol";
    case 24: return "Mobile";
    case 33: return "Avant Garde";
    case 34: return "New Century Schoolbook";
    default: return "Font " + std::to_string(number);
    }
}

} // namespace mwhost
