/*
 * Folds the warnings of many documents into one line per kind, a kind being the text with its
 * numbers masked. Add finds a warning's place in order_ through index_, and keeps there a count of
 * documents and the example from the lowest order. Lines sorts by that order, so documents may be
 * added in any sequence if each has its own order number.
 */
#include "warning_tally.h"

#include <algorithm>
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
        // Hex needs a digit after the x: "0x1F" gives "#", but "0xg" gives "#xg".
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

void WarningTally::Add(size_t order, const std::string &name, const std::vector<std::string> &warnings) {
    // A document counts once for a kind, however often it says it.
    std::set<size_t> counted;
    for (size_t i = 0; i < warnings.size(); ++i) {
        const std::string &w = warnings[i];
        // The size before the push is the new entry's index, so order_ must only grow at its end.
        const auto [at, fresh] = index_.try_emplace(WarningKind(w), order_.size());
        if (fresh) order_.push_back(Kind{w, name, order, i, 0});
        Kind &k = order_[at->second];
        if (!counted.insert(at->second).second) continue;
        ++k.documents;
        // With order 5 kept, a later call with 2 replaces the example; 7 only raises the count.
        if (order < k.order) {
            k.first = w;
            k.name = name;
            k.order = order;
            k.within = i;
        }
    }
}

std::vector<std::string> WarningTally::Lines() const {
    std::vector<const Kind *> kinds;
    for (const Kind &k : order_) kinds.push_back(&k);
    // Kinds first met in one document keep that document's own sequence through within.
    std::stable_sort(kinds.begin(), kinds.end(), [](const Kind *a, const Kind *b) {
        return a->order != b->order ? a->order < b->order : a->within < b->within;
    });
    std::vector<std::string> lines;
    lines.reserve(kinds.size());
    for (const Kind *kind : kinds) {
        const Kind &k = *kind;
        if (k.documents == 1) lines.push_back(k.name + ": warning: " + k.first);
        else
            lines.push_back("warning in " + std::to_string(k.documents) + " documents (the first " + k.name +
                            "; -v names each): " + k.first);
    }
    return lines;
}

} // namespace mwcli
