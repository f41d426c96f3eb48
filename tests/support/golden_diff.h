// A short account of how an output differs from its golden file: the first
// and last lines that differ, a few lines around them, each line cut to a
// readable width around where it differs; enough to see a one-line change
// without the whole 60 KB output.
#ifndef MWMAC_TEST_GOLDEN_DIFF_H
#define MWMAC_TEST_GOLDEN_DIFF_H

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace mwtest {

inline std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// "" when the two are equal.
inline std::string ShortDiff(std::string_view expected, std::string_view actual, size_t context = 2,
                             size_t maxLines = 24, size_t width = 160) {
    if (expected == actual) return "";
    const auto want = SplitLines(expected), got = SplitLines(actual);
    size_t head = 0;
    while (head < want.size() && head < got.size() && want[head] == got[head]) ++head;
    size_t tail = 0;
    while (tail < want.size() - head && tail < got.size() - head &&
           want[want.size() - 1 - tail] == got[got.size() - 1 - tail])
        ++tail;
    // A line cut around its first difference from `other`.
    auto cut = [&](std::string_view line, std::string_view other) {
        size_t at = 0;
        while (at < line.size() && at < other.size() && line[at] == other[at]) ++at;
        const size_t from = at > width / 2 ? at - width / 2 : 0;
        std::string out(from ? "..." : "");
        out += line.substr(from, width);
        if (from + width < line.size()) out += "...";
        return out;
    };
    std::string out = "differs at line " + std::to_string(head + 1) + " (expected " +
                      std::to_string(want.size()) + " lines, got " + std::to_string(got.size()) + "):\n";
    size_t shown = 0;
    for (size_t i = head > context ? head - context : 0; i < head; ++i) out += "  " + cut(want[i], want[i]) + "\n";
    const size_t wantEnd = want.size() - tail, gotEnd = got.size() - tail;
    for (size_t i = head; i < wantEnd && shown < maxLines; ++i, ++shown)
        out += "- " + cut(want[i], i < gotEnd ? got[i] : std::string_view()) + "\n";
    for (size_t i = head; i < gotEnd && shown < 2 * maxLines; ++i, ++shown)
        out += "+ " + cut(got[i], i < wantEnd ? want[i] : std::string_view()) + "\n";
    if (wantEnd - head + gotEnd - head > shown) out += "  (" + std::to_string(wantEnd - head + gotEnd - head - shown) + " more lines differ)\n";
    for (size_t i = wantEnd; i < want.size() && i < wantEnd + context; ++i) out += "  " + cut(want[i], want[i]) + "\n";
    return out;
}

} // namespace mwtest

#endif
