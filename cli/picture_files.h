// --pictures DIR: every picture of a document written whole beside the
// conversion, as NAME-N.pict (512 zero bytes, then the PICT, as PICT files
// are kept on disk) and NAME-N.svg, N counting the document's pictures
// from 1. A sink that passes every event on to the writer it wraps.
#ifndef MWMAC_CLI_PICTURE_FILES_H
#define MWMAC_CLI_PICTURE_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include "mwmac_host/events.h"
#include "output.h"

namespace mwcli {

// The 512 bytes ahead of a PICT in a file of its own.
constexpr size_t kPictFileHeader = 512;

struct PictureFileOptions {
    std::filesystem::path dir;   // made when missing
    std::string stem;            // NAME
    bool replace = false;        // an existing file of that name is replaced
    const InputFiles *inputs = nullptr; // none of them is ever replaced
    Temporaries *temporaries = nullptr;
};

// The stem of the picture files of an input: its file name without the
// last extension ("document" for standard input).
std::string PictureStem(const std::string &input);

class PictureFiles final : public mwhost::EventSink {
public:
    PictureFiles(mwhost::EventSink &writer, PictureFileOptions options);

    // Files written, and what could not be written (one line each).
    const std::vector<std::filesystem::path> &written() const { return written_; }
    const std::vector<std::string> &errors() const { return errors_; }

    void DocumentBegin(const mwhost::DocumentInfo &d) override { writer_.DocumentBegin(d); }
    void PageSetupKnown(const mwhost::PageSetup &p) override { writer_.PageSetupKnown(p); }
    void SectionStart() override { writer_.SectionStart(); }
    void FontTableDone(const mwhost::FontTable &f) override;
    void ParagraphBegin(const mwhost::ParaState &p) override { writer_.ParagraphBegin(p); }
    void LineStart(const mwhost::StoredLine &l) override { writer_.LineStart(l); }
    bool WantsLines() const override { return writer_.WantsLines(); }
    void Text(std::string_view t, const mwhost::CharState &c) override { writer_.Text(t, c); }
    bool WantsCharacterFormats() const override { return writer_.WantsCharacterFormats(); }
    void Tab(const mwhost::CharState &c) override { writer_.Tab(c); }
    void Hidden(uint32_t code) override { writer_.Hidden(code); }
    void ParagraphEnd(const mwhost::ParaState &p) override { writer_.ParagraphEnd(p); }
    void PageBreak() override { writer_.PageBreak(); }
    void HeaderFooter(const mwhost::HeaderFooter &h) override { writer_.HeaderFooter(h); }
    void Picture(const mwhost::PlacedPicture &p) override;
    void Failure(std::string_view m) override { writer_.Failure(m); }
    void Warning(std::string_view m) override { writer_.Warning(m); }
    void DocumentEnd(const mwhost::DocumentSummary &s) override { writer_.DocumentEnd(s); }
    bool ShouldStop() const override { return writer_.ShouldStop(); }
    bool WantsCalls() const override { return writer_.WantsCalls(); }
    void Call(std::string_view line) override { writer_.Call(line); }

private:
    bool Write(const std::filesystem::path &path, std::string_view head, std::string_view body);

    mwhost::EventSink &writer_;
    PictureFileOptions options_;
    mwhost::FontTable fonts_;
    bool dirReady_ = false;
    bool dirFailed_ = false;
    std::vector<std::filesystem::path> written_;
    std::vector<std::string> errors_;
    size_t nameMax_ = 255; // the longest name the pictures' folder takes
};

} // namespace mwcli

#endif
