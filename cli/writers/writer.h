// The converter's output formats. Each format is one file in this
// directory that registers itself with MWMAC_WRITER; the converter finds it
// by name (-t) or by the output file's extension. A writer is an
// mwhost::EventSink that writes to a stream as the events come.
#ifndef MWMAC_CLI_WRITER_H
#define MWMAC_CLI_WRITER_H

#include <charconv>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mwmac_host/events.h"

namespace mwcli {

// What the converter's options tell a writer.
struct WriterOptions {
    std::string lang = "und"; // the document's language (a BCP 47 tag); "und": not known
    // The moment of the conversion, for a header's or footer's date and
    // time where a writer cannot leave them to the printing (seconds since
    // 1970); -1: the clock when the writer is made.
    int64_t now = -1;
    // The date and time told in UTC rather than local time: a fixed moment
    // (SOURCE_DATE_EPOCH) reads the same in every time zone.
    bool utc = false;
    // --keep-lines: every line break the document stores is kept, and in
    // the HTML and RTF every page start it stores starts a page; otherwise
    // the text flows in the author's column.
    bool keepLines = false;
};

// 9999-12-31T23:59:59Z, the last moment a four-digit year can name.
constexpr int64_t kLatestMoment = 253402300799;

// The moment SOURCE_DATE_EPOCH gives (the reproducible-builds convention:
// seconds since 1970, decimal digits only): true and `seconds` for a valid
// value, false for a malformed one or one past kLatestMoment.
bool SourceDateEpoch(std::string_view value, int64_t *seconds);

struct WriterFormat {
    std::string name;                    // as given to -t (any case), in lower case
    std::vector<std::string> extensions; // lower case, with the dot; the first is added in batch mode
    std::string description;             // one line for --help
    // The writer for one output (a writer that has no use for the options
    // ignores them).
    std::function<std::unique_ptr<mwhost::EventSink>(std::ostream &out, const WriterOptions &options)> make;
};

// The writer of a format for one output, with the options.
std::unique_ptr<mwhost::EventSink> MakeWriter(const WriterFormat &format, std::ostream &out,
                                              const WriterOptions &options);
// True for a language tag the converter accepts: 1 to 8 letters, then
// parts of 1 to 8 letters or digits after '-' (35 characters at most).
bool ValidLanguageTag(std::string_view tag);

// Registration happens while the program starts; lookups after that.
bool RegisterWriter(WriterFormat format);
const std::vector<WriterFormat> &Writers();
const WriterFormat *FindWriter(const std::string &name);
// The format for a file name's last extension (any case), or null.
const WriterFormat *WriterForPath(const std::string &path);

// The output format from -t (case-blind) and the output path's extension
// (case-blind). Null with a message in error when neither gives one; a
// warning when -t overrides a different extension.
const WriterFormat *ChooseFormat(const std::string &to, const std::string &output, std::string *warning,
                                 std::string *error);

// A number in decimal, appended to out (no locale, no allocation).
// Appends utf8 as a JSON string: quotes, backslashes and control
// characters escaped, the rest as it stands. The JSON writer and the
// manifest both write with it.
void AppendJsonString(std::string &out, std::string_view utf8);

template <typename Number> void AppendNumber(std::string &out, Number n) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// Output put together on the stack and appended to a string in one piece
// (or a few, when more comes than the stack holds) when it goes or on
// Flush(): a string append costs about what copying fifty bytes does, and
// a writer's events are made of short pieces.
class StackText {
public:
    explicit StackText(std::string &out) : out_(out) {}
    ~StackText() { Flush(); }
    StackText(const StackText &) = delete;
    StackText &operator=(const StackText &) = delete;

    void Add(std::string_view piece) {
        if (piece.size() > kSize - size_) {
            Flush();
            if (piece.size() > kSize) {
                out_ += piece;
                return;
            }
        }
        std::memcpy(text_ + size_, piece.data(), piece.size());
        size_ += piece.size();
    }
    template <typename Number> void AddNumber(Number n) {
        if (kSize - size_ < 24)
            Flush();
        size_ = static_cast<size_t>(std::to_chars(text_ + size_, text_ + kSize, n).ptr - text_);
    }
    void Flush() {
        out_.append(text_, size_);
        size_ = 0;
    }

private:
    static constexpr size_t kSize = 480;
    std::string &out_;
    char text_[kSize];
    size_t size_ = 0;
};

// A writer's output, collected in memory and handed to the stream in
// blocks of about 64 KB: one stream call per block instead of one or more
// per event. A writer appends to text() and calls Commit() where its output
// is complete enough to be seen; what stands before the last Commit()
// reaches the stream at the latest when the writer goes, so a run that
// ends early (a host error) leaves what it always left.
class BlockOutput {
public:
    explicit BlockOutput(std::ostream &out) : out_(out) { text_.reserve(kBlock + kBlock / 4); }
    ~BlockOutput() { Write(committed_); }
    BlockOutput(const BlockOutput &) = delete;
    BlockOutput &operator=(const BlockOutput &) = delete;

    std::string &text() { return text_; }
    void Commit() {
        committed_ = text_.size();
        if (committed_ >= kBlock) Write(committed_);
    }
    // The document's end: everything out, and the stream flushed.
    void Finish() {
        Write(text_.size());
        out_.flush();
    }
    bool good() const { return out_.good(); }

private:
    static constexpr size_t kBlock = 65536;
    void Write(size_t count) {
        if (count == 0) return;
        out_.write(text_.data(), static_cast<std::streamsize>(count));
        text_.erase(0, count);
        committed_ = 0;
    }

    std::ostream &out_;
    std::string text_;
    size_t committed_ = 0;
};

} // namespace mwcli

#define MWMAC_WRITER_CONCAT2(a, b) a##b
#define MWMAC_WRITER_CONCAT(a, b) MWMAC_WRITER_CONCAT2(a, b)
#define MWMAC_WRITER(...)                                                                              \
    static const bool MWMAC_WRITER_CONCAT(mwmacWriterRegistered, __LINE__) =                           \
        ::mwcli::RegisterWriter(__VA_ARGS__)

#endif
