// trace: one line per output call of the filter, exactly as it made it (the
// format of mwmac_host/trace_line.h, shared with the filter's tests). A
// call takes at least one input byte, bar the few with which every read
// begins, so the trace of a whole document is at most about 25 bytes per
// input byte (a tab stop's line for its two bytes). A record cut by the
// end of the file is the exception: its reader goes on past the end, and
// a paragraph record announcing sixteen thousand tab entries then yields
// that many tab stops from nothing. So the trace is bounded: past
// kBytesPerInputByte for every input byte plus kFixedBytes, the calls are
// counted instead of written, and one last line says how many there were.
#include "writer.h"

#include <cstdint>

namespace {

class TraceWriter final : public mwhost::EventSink {
public:
    static constexpr uint64_t kBytesPerInputByte = 32;
    static constexpr uint64_t kFixedBytes = 4096;

    explicit TraceWriter(std::ostream &out) : out_(out) {}
    bool WantsCalls() const override { return true; }
    void DocumentBegin(const mwhost::DocumentInfo &info) override {
        budget_ = kBytesPerInputByte * info.size + kFixedBytes;
    }
    void Call(std::string_view line) override {
        if (left_ == 0 && written_ + line.size() + 1 <= budget_) {
            written_ += line.size() + 1;
            std::string &text = out_.text();
            text += line;
            text += '\n';
            out_.Commit();
            return;
        }
        ++left_;
    }
    void DocumentEnd(const mwhost::DocumentSummary &) override {
        if (left_ > 0) {
            // A comment, not a call: no call's name begins with '#'.
            out_.text() += "# " + std::to_string(left_) + " more calls left out: a trace holds at most " +
                           std::to_string(kBytesPerInputByte) + " bytes per input byte plus " +
                           std::to_string(kFixedBytes) + "\n";
        }
        out_.Finish();
    }
    bool ShouldStop() const override { return !out_.good(); }

private:
    mwcli::BlockOutput out_;
    uint64_t budget_ = kFixedBytes; // until the document's size is known
    uint64_t written_ = 0;
    uint64_t left_ = 0;
};

} // namespace

MWMAC_WRITER(mwcli::WriterFormat{"trace", {".trace"}, "the filter's output calls, one line each",
                                 [](std::ostream &out, const mwcli::WriterOptions &) { return std::make_unique<TraceWriter>(out); }});
