// Documents read through the loaded filter into a sink that writes one
// compact line per event, for comparing with expected lines.
#ifndef MWMAC_HOST_TEST_HARNESS_H
#define MWMAC_HOST_TEST_HARNESS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docbuilder.h"
#include "mwmac_host/engine.h"

namespace hosttest {

const mwhost::FilterLibrary &Filter();

std::string Describe(const mwhost::CharState &s);
std::string Describe(const mwhost::ParaState &p);
// One part of a header or footer: 'text', page, date, time, file'name',
// each with +b and +i when bold or italic.
std::string Describe(const std::vector<mwhost::HeaderFooterPiece> &part);

class LineSink : public mwhost::EventSink {
public:
    std::vector<std::string> lines;
    // Leaves out the section and the font table (the same for every document).
    void DocumentBegin(const mwhost::DocumentInfo &d) override { lines.push_back("begin " + d.container); }
    void ParagraphBegin(const mwhost::ParaState &p) override { lines.push_back("para " + Describe(p)); }
    void Text(std::string_view t, const mwhost::CharState &s) override {
        lines.push_back("text '" + std::string(t) + "' " + Describe(s));
    }
    void Tab(const mwhost::CharState &) override { lines.push_back("tab"); }
    void Hidden(uint32_t code) override { lines.push_back("hidden " + std::to_string(code)); }
    void ParagraphEnd(const mwhost::ParaState &) override { lines.push_back("end-para"); }
    void PageBreak() override { lines.push_back("page"); }
    void HeaderFooter(const mwhost::HeaderFooter &h) override;
    void Failure(std::string_view) override { lines.push_back("failure"); }
    void Warning(std::string_view m) override { lines.push_back("warning " + std::string(m)); }
    void DocumentEnd(const mwhost::DocumentSummary &s) override {
        lines.push_back("end paragraphs=" + std::to_string(s.paragraphs) + (s.damaged ? " damaged" : ""));
    }
};

// The event lines of a document given as bytes.
std::vector<std::string> Events(const mwdoc::Bytes &bytes);
inline std::vector<std::string> Events(const mwdoc::DocBuilder &doc) { return Events(doc.bytes()); }

} // namespace hosttest

#endif
