/*
 * Loads the filter for the tests and turns what the engine reports into short text lines that can
 * be compared as strings. Events reads a document through the shared filter into a LineSink, whose
 * handlers call the Describe overloads. Changing a format here therefore changes the expected
 * lines in the tests that use it.
 */
#include "harness.h"

namespace hosttest {

// The static is filled on the first call and reused afterwards. A failed load is recorded with its
// message, then the process aborts, since there is no object to return a reference to.
const mwhost::FilterLibrary &Filter() {
    static std::unique_ptr<mwhost::FilterLibrary> filter = [] {
        std::string error;
        auto lib = mwhost::FilterLibrary::Load(MWMAC_FILTER_PATH, &error);
        if (!lib) ADD_FAILURE() << error;
        return lib;
    }();
    if (!filter) std::abort();
    return *filter;
}

std::string Describe(const mwhost::CharState &s) {
    std::string out = s.fontName + "/" + std::to_string(s.fontNumber) + " " + std::to_string(s.halfPoints);
    if (s.bold) out += " b";
    if (s.italic) out += " i";
    if (s.underline) out += " u";
    if (s.outline) out += " o";
    if (s.shadow) out += " s";
    if (s.subscript) out += " sub";
    if (s.superscript) out += " sup";
    return out;
}

std::string Describe(const mwhost::ParaState &p) {
    // Both tables are indexed by the enum's numeric value, so their order must follow the enums
    // and a new value needs an entry.
    static const char *align[] = {"L", "R", "C", "J"};
    static const char *kind[] = {"left", "right", "centre", "decimal"};
    std::string out = std::string(align[int(p.alignment)]) + " li=" + std::to_string(p.leftIndent) +
                      " ri=" + std::to_string(p.rightIndent) + " fi=" + std::to_string(p.firstIndent) +
                      " sp=" + std::to_string(p.lineSpacing);
    // A decimal tab at 1440 aligned on a full stop, with a leader, becomes "
    // decimal@1440/.+leader".
    for (const mwhost::TabStop &t : p.tabs) {
        out += std::string(" ") + kind[int(t.kind)] + "@" + std::to_string(t.position);
        if (t.alignOn) out += "/" + std::string(1, char(t.alignOn));
        if (t.leader) out += "+leader";
    }
    return out;
}

std::string Describe(const std::vector<mwhost::HeaderFooterPiece> &part) {
    std::string out;
    for (const mwhost::HeaderFooterPiece &p : part) {
        // The space goes before every piece but the first, so an empty part gives an empty string.
        if (!out.empty()) out += ' ';
        switch (p.kind) {
        case mwhost::HeaderFooterPiece::Kind::Text: out += "'" + p.text + "'"; break;
        case mwhost::HeaderFooterPiece::Kind::PageNumber: out += "page"; break;
        case mwhost::HeaderFooterPiece::Kind::Date: out += "date"; break;
        case mwhost::HeaderFooterPiece::Kind::Time: out += "time"; break;
        case mwhost::HeaderFooterPiece::Kind::FileName: out += "file'" + p.text + "'"; break;
        }
        if (p.bold) out += "+b";
        if (p.italic) out += "+i";
    }
    return out;
}

void LineSink::HeaderFooter(const mwhost::HeaderFooter &h) {
    lines.push_back(std::string(h.kind == mwhost::HeaderFooterKind::Header ? "header" : "footer") + " raw '" +
                    h.raw + "' L[" + Describe(h.left) + "] C[" + Describe(h.centre) + "] R[" + Describe(h.right) +
                    "]");
}

std::vector<std::string> Events(const mwdoc::Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    LineSink sink;
    mwhost::ReadOptions options;
    options.info.container = "plain";
    mwhost::ReadResult result = mwhost::ReadDocument(Filter(), source, options, sink);
    // These checks do not stop the function, so the lines gathered before an error are still
    // returned for comparison.
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.error, "");
    return sink.lines;
}

} // namespace hosttest
