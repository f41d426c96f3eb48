#include "warning_tally.h"

#include <set>

namespace mwcli {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

std::string WarningKind(const std::string &warning) {
    std::string kind;
    kind.reserve(warning.size());
    for (size_t i = 0; i < warning.size();) {
        const char c = warning[i];
        if (c == '0' && i + 2 < warning.size() && (warning[i + 1] == 'x' || warning[i + 1] == 'X') &&
            IsHexDigit(warning[i + 2])) {
            i += 2;
            while (i < warning.size() && IsHexDigit(warning[i])) ++i;
            kind += '#';
        } else if (IsDigit(c)) {
            while (i < warning.size() && IsDigit(warning[i])) ++i;
            kind += '#';
        } else {
            kind += c;
            ++i;
        }
    }
    return kind;
}

void WarningTally::Add(const std::string &name, const std::vector<std::string> &warnings) {
    // A document counts once for a kind, however often it says it.
    std::set<size_t> counted;
    for (const std::string &w : warnings) {
        const auto [at, fresh] = index_.try_emplace(WarningKind(w), order_.size());
        if (fresh) order_.push_back(Kind{w, name, 0});
        if (counted.insert(at->second).second) ++order_[at->second].documents;
    }
}

std::vector<std::string> WarningTally::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(order_.size());
    for (const Kind &k : order_) {
        if (k.documents == 1) lines.push_back(k.name + ": warning: " + k.first);
        else
            lines.push_back("warning in " + std::to_string(k.documents) + " documents (the first " + k.name +
                            "; -v names each): " + k.first);
    }
    return lines;
}

} // namespace mwcli
