/*
 * Reads a test document through the loaded filter and turns what the engine reports into short
 * text lines that tests can compare as strings. Events wraps the bytes in a memory source, hands
 * them with the shared filter to ReadDocument, and returns the lines that a LineSink gathered on
 * the way. The Describe overloads write the character and paragraph states inside those lines.
 */
#include "harness.h"

namespace hosttest {

const mwhost::FilterLibrary &Filter() {
    // Loaded once, on the first call. ADD_FAILURE only records the error, so the null check below
    // must stop the process before the pointer is dereferenced.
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
    static const char *align[] = {"L", "R", "C", "J"};
    static const char *kind[] = {"left", "right", "centre", "decimal"};
    std::string out = std::string(align[int(p.alignment)]) + " li=" + std::to_string(p.leftIndent) +
                      " ri=" + std::to_string(p.rightIndent) + " fi=" + std::to_string(p.firstIndent) +
                      " sp=" + std::to_string(p.lineSpacing);
    for (const mwhost::TabStop &t : p.tabs) {
        out += std::string(" ") + kind[int(t.kind)] + "@" + std::to_string(t.position);
        // A decimal stop at 1440 aligned on a full stop, with a leader, reads
        // decimal@1440/.+leader.
        if (t.alignOn) out += "/" + std::string(1, char(t.alignOn));
        if (t.leader) out += "+leader";
    }
    return out;
}

void LineSink::HeaderFooter(const mwhost::HeaderFooter &h) {
    std::string out = h.kind == mwhost::HeaderFooterKind::Header ? "header " : "footer ";
    out += Describe(h.paragraph);
    for (const mwhost::Run &r : h.runs)
        out += r.kind == mwhost::Run::Kind::Tab ? " [tab]" : " ['" + r.text + "' " + Describe(r.state) + "]";
    lines.push_back(out);
}

std::vector<std::string> Events(const mwdoc::Bytes &bytes) {
    mwhost::MemorySource source(bytes.data(), bytes.size());
    LineSink sink;
    mwhost::ReadOptions options;
    options.info.container = "plain";
    mwhost::ReadResult result = mwhost::ReadDocument(Filter(), source, options, sink);
    EXPECT_TRUE(result.started) << result.error;
    EXPECT_EQ(result.error, "");
    return sink.lines;
}

} // namespace hosttest
