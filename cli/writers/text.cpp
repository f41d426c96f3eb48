// text: UTF-8, one line per paragraph, TAB for a tab, a form feed for a
// page break, each header and footer text on a line of its own where the
// document has it.
#include "writer.h"

namespace {

class TextWriter final : public mwhost::EventSink {
public:
    explicit TextWriter(std::ostream &out) : out_(out) {}
    void Text(std::string_view utf8, const mwhost::CharState &) override { out_ << utf8; }
    void Tab(const mwhost::CharState &) override { out_ << '\t'; }
    void ParagraphEnd(const mwhost::ParaState &) override { out_ << '\n'; }
    void PageBreak() override { out_ << '\f'; }
    void HeaderFooter(const mwhost::HeaderFooter &text) override { out_ << text.PlainText() << '\n'; }
    void DocumentEnd(const mwhost::DocumentSummary &) override { out_.flush(); }
    bool ShouldStop() const override { return !out_.good(); }

private:
    std::ostream &out_;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"text", {".txt", ".text"}, "plain UTF-8 text, one line per paragraph",
                                 [](std::ostream &out) { return std::make_unique<TextWriter>(out); }});
