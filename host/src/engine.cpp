// The engine: registers the thirteen output routines, keeps the paragraph
// and character state they describe, and tells an EventSink.
//
// Readings of the filter's calls that are the host's to choose:
//   - attribute codes (OutProperty 8): 2 bold, 3 italic, 4 underline,
//     7 outline, 8 shadow, 10 subscript, 11 superscript (the classic
//     Macintosh style bits in order); other codes are ignored;
//   - tab stops: tabType 1 left, 2 right, 3 centre, 4 aligned on tabChar
//     (a decimal tab on '.'); tabFill is the leader character, 32 meaning
//     none. A tab list replaces the previous one. A paragraph record
//     without tab entries sends no tab list; when it reports a change of
//     spacing, alignment or indents, the stream position (VwStreamTell)
//     matches the document map's list of such records, and the engine drops
//     the tabs. A record without tab entries that changes nothing makes no
//     call at all, and the tabs stay in force;
//   - OutSpecial 1 is a tab, 4 a page break, 255 a mark without a visible
//     form (Hidden);
//   - stored lines: the document map knows how many pieces (characters,
//     tabs, specials 255) each text record yields, so the body's pieces,
//     counted as they come, tell which line the filter reads; at each
//     paragraph end the stream position (VwStreamTell), which then stands
//     at the end of the text record that ends the paragraph, places the
//     engine on the map's line again (else the count of paragraph ends
//     does). A paragraph's right position is the one its first line's
//     paragraph record stores;
//   - pictures: the document map places each picture at the stored line its
//     top falls in; the engine tells it when it stands on that line (before the line's first
//     piece, after its LineStart), reading its PICT from the source then
//     into one buffer that the next picture reuses. A picture whose line
//     the filter never reaches (a damaged document), or a document without
//     lines, has it told before the document's end;
//   - header and footer texts: a setup record tells its texts as
//     characters ended by OutBreak (1, 0) after an OutProperty (13, 0, 0, 0),
//     which the calls alone cannot tell from a body paragraph. When that
//     property arrives outside the announcement, the engine matches the
//     stream position against the document map's setup records: inside one,
//     past its measures, the next break closes the header text (when the map
//     says it has one) and the one after it the footer text (likewise). The
//     filter's calls for such a text are kept out of the body and dropped;
//     the event is built from the text's stored bytes in the map (its three
//     parts, page number, date, time and file name codes). The body's state
//     is untouched.
#include "mwmac_host/engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <exception>
#include <initializer_list>

#include "mwmac_host/charmap.h"
#include "mwmac_host/pict.h"
#include "mwmac_host/safe_text.h"
#include "mwmac_host/trace_line.h"

#  define MWHOST_NOINLINE __attribute__((noinline))

namespace mwhost {

namespace {

constexpr uintptr_t kUserCheck = 0x4D57484Fu; // "MWHO"
constexpr size_t kRunLimit = 4096;            // a long run is told in pieces


// The UTF-8 form of every byte in one encoding; length 0 for a byte
// without a visible form. Built once: the text path copies four bytes
// instead of mapping and encoding each character.
struct alignas(8) Utf8Form {
    char bytes[4] = {};
    uint8_t length = 0;  // eight bytes a form: the table's index is a shift
    uint8_t shown = 0;   // 1 for a visible form: counted without a branch
};
using Utf8Table = std::array<Utf8Form, 256>;

Utf8Table MakeUtf8Table(Encoding encoding) {
    Utf8Table table{};
    for (unsigned b = 0; b < 256; ++b) {
        char32_t u = ToUnicode(static_cast<uint8_t>(b), encoding);
        if (u == 0) continue;
        std::string s;
        AppendUtf8(s, u);
        table[b].length = static_cast<uint8_t>(s.size());
        table[b].shown = 1;
        std::memcpy(table[b].bytes, s.data(), s.size());
    }
    return table;
}

const Utf8Table &Utf8TableOf(uint16_t fontNumber) {
    static const Utf8Table roman = MakeUtf8Table(Encoding::MacRoman);
    static const Utf8Table symbol = MakeUtf8Table(Encoding::Symbol);
    static const Utf8Table dingbats = MakeUtf8Table(Encoding::Dingbats);
    switch (EncodingOfFont(fontNumber)) {
    case Encoding::Symbol: return symbol;
    case Encoding::Dingbats: return dingbats;
    case Encoding::MacRoman: break;
    }
    return roman;
}

class Engine {
public:
    Engine(const FilterLibrary &filter, ByteSource &source, EventSink &sink)
        : filter_(filter), source_(source), sink_(sink), calls_(sink.WantsCalls()), lines_(sink.WantsLines()),
          formats_(sink.WantsCharacterFormats()) {}

    ReadResult Run(const ReadOptions &options);

    // ---- the routines; user1 is the engine, user2 the check word
    // Every routine but the inline paths below runs through here, and only
    // these calls change what the characters' path depends on: its one
    // limit is worked out again after each of them.
    template <typename F> int32_t Guard(F &&f) {
        if (broken_) return 1;
        int32_t status = 1;
        try {
            status = f();
        } catch (const std::exception &e) {
            Break(e.what());
        } catch (...) {
            Break("unknown error");
        }
        RefreshFastLimit();
        return status;
    }
    void Break(const char *what) {
        broken_ = true;
        error_ = std::string("host error: ") + what;
    }
    // The line is formatted only for a sink that wants the raw calls: for
    // any other sink formatting it would cost more than everything else.
    template <typename Format> void Trace(Format &&format) {
        if (calls_) sink_.Call(format().view());
    }
    // A line of numbers, in the trace format ("OutProperty 13 720 1200 0").
    // The test is inline; the formatting stays out of line so that the
    // character path keeps no stack frame for it.
    template <typename... Numbers> void TraceNumbers(std::string_view name, Numbers... numbers) {
        if (calls_) CallLine(name, {static_cast<long long>(numbers)...});
    }
    MWHOST_NOINLINE void CallLine(std::string_view name, std::initializer_list<long long> numbers) {
        TraceLine line(name);
        for (long long n : numbers)
            line.Number(n);
        sink_.Call(line.view());
    }

    // A character of body text inside a paragraph, the common case, takes
    // the inline path: nothing on it can throw, so it needs no guard, and
    // everything else goes to Char through the guard.
    int32_t CharFast(uint32_t c) {
        if (piece_ >= fastLimit_ || c > 0xFF) return CharGuarded(c, this);
        ++piece_;
        const Utf8Form &form = (*utf8_)[c];
        summary_.characters += form.shown;
        // Held in a register: the store into the run may alias anything.
        // A form without a visible one copies four zero bytes into the
        // run's spare room and adds nothing to it.
        const size_t end = textLength_ + form.length;
        std::memcpy(text_.data() + textLength_, form.bytes, sizeof form.bytes);
        textLength_ = end;
        if (end >= kRunLimit) return FlushGuarded(c, this);
        return 0;
    }
    // The character's own routine's arguments in their order (the
    // character, then the engine) so the fast path hands them on as they
    // came.
    static MWHOST_NOINLINE int32_t CharGuarded(uint32_t c, Engine *e) {
        return e->Guard([&] { return e->Char(c); });
    }
    static MWHOST_NOINLINE int32_t FlushGuarded(uint32_t, Engine *e) {
        return e->Guard([&] {
            e->FlushText();
            return 0;
        });
    }
    // The changes of the characters' format a run begins with (its font,
    // its size, its attributes) take an inline path too when nothing is
    // to be told first: no trace line, no text waiting for a sink that
    // wants it ended, nothing to resolve or count anew. That path changes
    // nothing the characters' fast path depends on and cannot throw;
    // anything else goes the full way through the guard.
    bool FormatChangeTellsNothing() const {
        return !(broken_ | calls_ | (formats_ & (textLength_ != 0)));
    }
    int32_t HeightFast(uint32_t h) {
        if (!FormatChangeTellsNothing()) return HeightGuarded(h, this);
        announcing_ = false; // the character announcement ends with the height
        Chars().halfPoints = static_cast<uint16_t>(h);
        return 0;
    }
    int32_t FontFast(uint32_t number) {
        if (!FormatChangeTellsNothing() || Capturing()) return FontGuarded(number, this);
        const ResolvedFont *was = Kept(char_.fontNumber);
        const ResolvedFont *now = Kept(static_cast<uint16_t>(number));
        const bool counted = summary_.characters == charactersAtFontChange_ || (was != nullptr && was->named);
        if (now == nullptr || !counted) return FontGuarded(number, this);
        charactersAtFontChange_ = summary_.characters;
        char_.fontNumber = static_cast<uint16_t>(number);
        bodyFontNameStale_ = true;
        utf8_ = now->utf8;
        return 0;
    }
    int32_t PropertyFast(uint32_t kind, int32_t a, int32_t b, int32_t c) {
        if (kind != MWMAC_PROPERTY_ATTRIBUTE || !FormatChangeTellsNothing()) return PropertyGuarded(kind, a, b, c, this);
        SetAttribute(Chars(), a, b != 0);
        return 0;
    }
    static MWHOST_NOINLINE int32_t HeightGuarded(uint32_t h, Engine *e) {
        return e->Guard([&] { return e->Height(h); });
    }
    static MWHOST_NOINLINE int32_t FontGuarded(uint32_t number, Engine *e) {
        return e->Guard([&] { return e->Font(number); });
    }
    static MWHOST_NOINLINE int32_t PropertyGuarded(uint32_t kind, int32_t a, int32_t b, int32_t c, Engine *e) {
        return e->Guard([&] { return e->Property(kind, a, b, c); });
    }
    static void SetAttribute(CharState &cs, int32_t attribute, bool on) {
        switch (attribute) {
        case MWMAC_ATTRIBUTE_BOLD: cs.bold = on; break;
        case MWMAC_ATTRIBUTE_ITALIC: cs.italic = on; break;
        case MWMAC_ATTRIBUTE_UNDERLINE: cs.underline = on; break;
        case MWMAC_ATTRIBUTE_OUTLINE: cs.outline = on; break;
        case MWMAC_ATTRIBUTE_SHADOW: cs.shadow = on; break;
        case MWMAC_ATTRIBUTE_SUBSCRIPT: cs.subscript = on; break;
        case MWMAC_ATTRIBUTE_SUPERSCRIPT: cs.superscript = on; break;
        default: break;
        }
    }
    int32_t Char(uint32_t c);
    int32_t Special(uint32_t code);
    int32_t Height(uint32_t h);
    int32_t TabStopCall(const ::TabStop *tab);
    int32_t BreakCall(uint32_t kind, uint32_t zero);
    int32_t SectionStart(uint32_t a, uint32_t b, uint32_t c);
    int32_t FailureCall(uint32_t code);
    int32_t Font(uint32_t number);
    int32_t Spacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2);
    int32_t FontTableBegin();
    int32_t FontTableEntry(uint32_t number, uint32_t family, const char *name);
    int32_t FontTableEnd();
    int32_t Property(uint32_t kind, int32_t a, int32_t b, int32_t c);

private:
    // Where the filter's characters go: the body, or a setup record's texts
    // (the one being collected and the one still to come after it).
    enum class Capture : uint8_t {
        Body,
        HeaderThenFooter,  // the header text, then the footer text
        Header,            // the header text; the record has no footer text
        Footer,            // the footer text
    };
    CharState &Chars() { return Capturing() ? captureChar_ : char_; }
    // The body's state with its font's name brought up to date.
    const CharState &BodyChars() {
        if (bodyFontNameStale_) {
            char_.fontName = Resolve(char_.fontNumber).name;
            bodyFontNameStale_ = false;
        }
        return char_;
    }
    ParaState &Para() { return Capturing() ? capturePara_ : para_; }
    void FlushText();
    // `line`: the map's line where the paragraph begins or ends, or kNoLine.
    void BeginParagraph(size_t line);
    void EndParagraph(size_t line = kNoLine);
    // ---- where the filter stands among the map's lines
    static constexpr size_t kNoLine = static_cast<size_t>(-1);
    // Counts one piece of the body; a `shown` one begins the paragraph when
    // none is open and is preceded by the LineStart of its line.
    void BodyPiece(bool shown);
    // The line the piece numbered `piece` belongs to, or kNoLine.
    size_t LineOfPiece(uint64_t piece) const;
    // The line that ends the paragraph the filter is ending, or kNoLine.
    size_t ParagraphEndLine();
    // Tells the lines not yet told up to `line`, and stands on it.
    void StandOnLine(size_t line);
    // Tells the open paragraph's lines still untold at its end.
    void TellRestOfParagraph();
    // Tells the pictures anchored at lines up to `line` not yet told (all
    // of them for kNoLine).
    void TellPicturesUpTo(size_t line);
    void TellPicture(const MapPicture &picture);
    int32_t RightPositionOf(size_t line) const;
    void CloseCapture();
    void StartCaptureText();
    // The texts a setup record at the stream's position will tell (Body
    // for none), or false when the stream does not stand in a setup record.
    bool SetupRecordAtStream(Capture *texts);
    // Drops the tab stops when the stream stands right after a paragraph
    // record without tab entries (see the readings above).
    void TabsOfAPlainParagraphRecord();
    // What a font number resolves to while the font table and the
    // pictures' names stand: its name, whether anything names it and its
    // characters' table. A document changes font at almost every run and
    // uses a handful of numbers, so each is resolved once and kept.
    struct ResolvedFont {
        uint16_t number;
        bool named;
        const Utf8Table *utf8;
        std::string name;
    };
    static constexpr size_t kResolvedFontLimit = 64; // beyond it, resolved at each use
    const ResolvedFont &Resolve(uint16_t number) {
        const ResolvedFont *kept = Kept(number);
        return kept != nullptr ? *kept : ResolveAnew(number);
    }
    MWHOST_NOINLINE const ResolvedFont &ResolveAnew(uint16_t number);
    // The kept resolution of a number, or null when it has none yet.
    const ResolvedFont *Kept(uint16_t number) const {
        const uint8_t slot = resolvedSlot_[number & 0xFF];
        return slot != 0 && resolved_[slot - 1].number == number ? &resolved_[slot - 1] : nullptr;
    }
    // Called whenever the font table or the pictures' names change.
    void ForgetResolvedFonts() {
        resolved_.clear();
        resolvedSlot_.fill(0);
    }
    // The body characters since the last change of the body's font go to
    // that font's count when nothing names it: no classic family of that
    // number, no entry of the font table and no picture's name for it.
    void CountUnnamedFontCharacters() {
        const uint64_t count = summary_.characters - charactersAtFontChange_;
        charactersAtFontChange_ = summary_.characters;
        if (count != 0 && !Resolve(char_.fontNumber).named) unnamedFontCharacters_[char_.fontNumber] += count;
    }
    // One warning per such font, with its count of characters.
    void WarnUnnamedFonts();
    // The names the document's pictures give font numbers (their fontName
    // records), for the numbers nothing else names.
    void NameFontsFromPictures();

    const FilterLibrary &filter_;
    ByteSource &source_;
    EventSink &sink_;
    bool calls_;
    bool lines_;  // the sink wants LineStart
    bool formats_;  // a change of the characters' format ends a run
    bool placing_ = false;  // the document has pictures: lines are followed for them too
    FilterStream *stream_ = nullptr;

    FontTable fonts_;
    std::vector<ResolvedFont> resolved_;
    // By the number's low byte, 1 + the index of the last number resolved
    // with that byte (0 for none): the common lookup is one comparison.
    std::array<uint8_t, 256> resolvedSlot_{};
    ResolvedFont unkept_{};                  // the answer for a number past the limit
    CharState char_;
    bool bodyFontNameStale_ = false;         // char_.fontName is not yet its number's
    ParaState para_;
    std::vector<TabStop> tabsBuilding_;
    bool tabListOpen_ = false;
    bool announcing_ = false;
    bool inParagraph_ = false;
    uint64_t piece_ = 0;                     // the body's pieces so far
    uint64_t nextLinePiece_ = UINT64_MAX;    // where the line after line_ begins (for a sink that wants lines)
    // The characters' fast path places pieces below this number: the next
    // line's first piece inside an open body paragraph, else 0, so that a
    // sink that wants the calls, a header or footer text being collected,
    // no paragraph open or a broken engine all send the character the
    // full way with one test.
    uint64_t fastLimit_ = 0;
    void RefreshFastLimit() {
        // Bitwise: after every routine, four tests without a branch.
        const bool slow = broken_ | calls_ | !inParagraph_ | Capturing();
        fastLimit_ = slow ? 0 : nextLinePiece_;
    }
    size_t line_ = kNoLine;                  // the line of the last piece placed
    size_t linesTold_ = 0;                   // lines before this one are told (or passed)
    uint64_t paragraphEnds_ = 0;             // body paragraphs ended
    // The map's pictures by anchor line, the next to tell, and the buffer
    // their PICTs are read into.
    std::vector<uint32_t> pictureOrder_;
    size_t nextPicture_ = 0;
    std::vector<uint8_t> pict_;
    pict::Picture drawing_;
    // What the decoder could not draw: each message once, with the number
    // of pictures and the first of them (counted from 1).
    struct PictureFault {
        uint32_t pictures = 0;
        uint32_t first = 0;
    };
    std::map<std::string, PictureFault> pictureFaults_;
    void WarnPictureFaults();
    // The run being collected (UTF-8), flushed at kRunLimit bytes.
    std::array<char, kRunLimit + 4> text_;
    size_t textLength_ = 0;
    const Utf8Table *utf8_ = &Utf8TableOf(0);

    Capture capture_ = Capture::Body;
    bool Capturing() const { return capture_ != Capture::Body; }
    const MapSetup *captureSetup_ = nullptr; // the record they come from
    const DocumentMap *map_ = nullptr;
    std::string fileName_;                   // for the &F code
    // What the calls of a header or footer text change instead of the
    // body's state; nothing reads it.
    CharState captureChar_;
    ParaState capturePara_;
    HeaderFooter current_;

    DocumentSummary summary_;
    // Body characters in fonts nothing names, by font number; the count of
    // body characters when the body's font last changed.
    std::map<uint16_t, uint64_t> unnamedFontCharacters_;
    uint64_t charactersAtFontChange_ = 0;
    std::vector<std::string> warnings_;
    std::string failure_;
    bool broken_ = false;
    std::string error_;
};

// ---------------------------------------------------------------- state

void Engine::FlushText() {
    if (textLength_ == 0) return;
    const std::string_view text(text_.data(), textLength_);
    textLength_ = 0;
    // A header's or footer's characters are told from its stored bytes.
    if (!Capturing()) sink_.Text(text, BodyChars());
}

const Engine::ResolvedFont &Engine::ResolveAnew(uint16_t number) {
    uint8_t &slot = resolvedSlot_[number & 0xFF];
    for (size_t i = 0; i < resolved_.size(); ++i)
        if (resolved_[i].number == number) {
            slot = static_cast<uint8_t>(i + 1);
            return resolved_[i];
        }
    if (resolved_.size() < kResolvedFontLimit) slot = static_cast<uint8_t>(resolved_.size() + 1);
    ResolvedFont &font = resolved_.size() < kResolvedFontLimit ? resolved_.emplace_back() : unkept_;
    font.number = number;
    font.named = fonts_.Named(number);
    font.utf8 = &Utf8TableOf(number);
    fonts_.AssignNameOf(font.name, number);
    return font;
}

void Engine::NameFontsFromPictures() {
    for (const MapPicture &m : map_->pictures) {
        pict_.resize(m.pictLength);
        if (!source_.ReadExact(m.pictOffset, pict_.data(), pict_.size())) continue; // told when the picture is
        pict::DecodeFontNames(pict_, drawing_);
        for (const pict::FontName &font : drawing_.fontNames) fonts_.AddPictureName(font.number, drawing_.NameOf(font));
    }
    ForgetResolvedFonts();
    drawing_.Clear();
}

void Engine::WarnUnnamedFonts() {
    CountUnnamedFontCharacters();
    for (const auto &[number, count] : unnamedFontCharacters_) {
        ++summary_.warnings;
        warnings_.push_back("font " + std::to_string(number) + " has no name in the document: its " +
                            std::to_string(count) + (count == 1 ? " character is" : " characters are") +
                            " shown in a stand-in font");
        sink_.Warning(warnings_.back());
    }
    unnamedFontCharacters_.clear();
}

void Engine::BeginParagraph(size_t line) {
    if (inParagraph_ || Capturing()) return;
    inParagraph_ = true;
    para_.rightPosition = RightPositionOf(line);
    sink_.ParagraphBegin(para_);
}

void Engine::EndParagraph(size_t line) {
    FlushText();
    if (!inParagraph_) return;
    inParagraph_ = false;
    ++summary_.paragraphs;
    if (line != kNoLine) para_.rightPosition = RightPositionOf(line);
    sink_.ParagraphEnd(para_);
}

int32_t Engine::RightPositionOf(size_t line) const {
    if (line == kNoLine) return kUnknownPosition;
    const uint32_t format = map_->lines[line].format;
    if (format == kNoParagraphRecord) return mwformat::kParaStartRightPosition * mwformat::kTwipsPerPoint;
    const MapParagraph &record = map_->paragraphs[format];
    return record.whole ? record.fields.rightPosition * mwformat::kTwipsPerPoint : kUnknownPosition;
}

// ---------------------------------------------------------------- lines

size_t Engine::LineOfPiece(uint64_t piece) const {
    const std::vector<MapLine> &lines = map_->lines;
    size_t l = line_ == kNoLine ? linesTold_ : line_;
    if (l >= lines.size()) return kNoLine;
    // Lines without pieces share the first piece of the line after them.
    while (l + 1 < lines.size() && lines[l + 1].firstPiece <= piece) ++l;
    const MapLine &line = lines[l];
    return piece >= line.firstPiece && piece - line.firstPiece < line.pieces ? l : kNoLine;
}

void Engine::StandOnLine(size_t line) {
    line_ = line;
    if (line == kNoLine) {
        nextLinePiece_ = UINT64_MAX;
        return;
    }
    const std::vector<MapLine> &lines = map_->lines;
    if (lines_ && linesTold_ <= line) {
        FlushText();
        for (size_t l = linesTold_; l <= line; ++l) {
            const MapLine &m = lines[l];
            sink_.LineStart(StoredLine{static_cast<uint32_t>(l), m.paragraph, m.height, m.columnY, m.pageStart});
            TellPicturesUpTo(l);
        }
    } else if (placing_ && linesTold_ <= line) {
        TellPicturesUpTo(line);
    }
    if (linesTold_ <= line) linesTold_ = line + 1;
    nextLinePiece_ = (lines_ || placing_) && line + 1 < lines.size() ? lines[line + 1].firstPiece : UINT64_MAX;
}

void Engine::TellPicturesUpTo(size_t line) {
    while (nextPicture_ < pictureOrder_.size()) {
        const MapPicture &p = map_->pictures[pictureOrder_[nextPicture_]];
        if (line != kNoLine && (p.flowLine == mwhost::kNoLine || p.flowLine > line)) break;
        ++nextPicture_;
        TellPicture(p);
    }
}

void Engine::TellPicture(const MapPicture &m) {
    FlushText();
    pict_.resize(m.pictLength);
    if (!source_.ReadExact(m.pictOffset, pict_.data(), pict_.size())) return; // the read error is told at the end
    PlacedPicture p;
    p.index = m.index;
    p.page = m.page;
    p.x = m.x;
    p.y = m.y;
    p.width = m.fields.Width();
    p.height = m.fields.Height();
    p.line = m.line;
    p.flowLine = m.flowLine;
    p.yInLine = m.yInLine;
    p.blankHeight = m.blankHeight;
    p.coveredParagraphs = m.coveredParagraphs;
    p.anchor.layout = m.fields.layout == mwformat::PictureLayout::Single ? PictureLayout::Single : PictureLayout::ListEntry;
    p.anchor.top = m.fields.top;
    p.anchor.left = m.fields.left;
    p.anchor.bottom = m.fields.bottom;
    p.anchor.right = m.fields.right;
    p.anchor.id = m.fields.id;
    p.anchor.anchor = m.fields.anchor;
    p.anchor.anchorWord = m.fields.anchorWord;
    p.anchor.originV = m.fields.originV;
    p.anchor.originH = m.fields.originH;
    p.pictOffset = m.pictOffset;
    p.pict = pict_;
    pict::Decode(pict_, drawing_);
    for (const std::string &w : drawing_.warnings) {
        PictureFault &fault = pictureFaults_[w];
        if (fault.pictures++ == 0) fault.first = m.index + 1;
    }
    p.drawing = &drawing_;
    ++summary_.pictures;
    sink_.Picture(p);
}

void Engine::WarnPictureFaults() {
    for (const auto &[message, fault] : pictureFaults_) {
        ++summary_.warnings;
        warnings_.push_back(fault.pictures == 1 ? "picture " + std::to_string(fault.first) + " is drawn in part: " + message
                                                : std::to_string(fault.pictures) + " pictures (the first, number " +
                                                      std::to_string(fault.first) + ") are drawn in part: " + message);
        sink_.Warning(warnings_.back());
    }
    pictureFaults_.clear();
}

void Engine::BodyPiece(bool shown) {
    const uint64_t piece = piece_++;
    if (!shown || (inParagraph_ && piece < nextLinePiece_)) return;
    const size_t line = LineOfPiece(piece);
    BeginParagraph(line);
    StandOnLine(line);
}

size_t Engine::ParagraphEndLine() {
    const std::vector<MapLine> &lines = map_->lines;
    uint32_t pos = 0;
    if (filter_.streamTell(stream_, &pos) == 0)
        if (const MapLine *line = map_->ParagraphEndAt(pos, line_ == kNoLine ? 0 : line_)) return static_cast<size_t>(line - lines.data());
    // The last line of the paragraph the count of paragraph ends has reached.
    auto after = std::upper_bound(lines.begin(), lines.end(), paragraphEnds_,
                                  [](uint64_t k, const MapLine &l) { return k < l.paragraph; });
    if (after == lines.begin()) return kNoLine;
    --after;
    return after->paragraph == paragraphEnds_ && after->endsParagraph ? static_cast<size_t>(after - lines.begin())
                                                                      : kNoLine;
}

void Engine::TellRestOfParagraph() {
    if (!inParagraph_ || line_ == kNoLine) return;
    const std::vector<MapLine> &lines = map_->lines;
    size_t last = line_;
    while (last + 1 < lines.size() && lines[last + 1].paragraph == lines[line_].paragraph) ++last;
    StandOnLine(last);
}

void Engine::CloseCapture() {
    if (!Capturing()) return;
    FlushText();
    current_ = HeaderFooter{};
    current_.kind = capture_ == Capture::Footer ? HeaderFooterKind::Footer : HeaderFooterKind::Header;
    if (captureSetup_)
        SplitHeaderFooter(current_.kind == HeaderFooterKind::Header ? captureSetup_->header : captureSetup_->footer,
                          fileName_, &current_);
    sink_.HeaderFooter(current_);
    capture_ = capture_ == Capture::HeaderThenFooter ? Capture::Footer : Capture::Body;
    StartCaptureText();
}

// The calls of a header or footer text change a state of their own, begun
// from the body's font and size; after the last text the body's character
// table is in force again.
void Engine::StartCaptureText() {
    captureChar_ = BodyChars();
    captureChar_.bold = captureChar_.italic = captureChar_.underline = false;
    captureChar_.outline = captureChar_.shadow = false;
    captureChar_.subscript = captureChar_.superscript = false;
    capturePara_ = ParaState{};
    utf8_ = Resolve(Chars().fontNumber).utf8;
}

bool Engine::SetupRecordAtStream(Capture *texts) {
    uint32_t pos = 0;
    if (filter_.streamTell(stream_, &pos) != 0) return false;
    const MapSetup *setup = map_->SetupTellingIndentsAt(pos);
    if (setup == nullptr) return false;
    captureSetup_ = setup;
    *texts = setup->hasHeader ? (setup->hasFooter ? Capture::HeaderThenFooter : Capture::Header)
             : setup->hasFooter ? Capture::Footer
                                : Capture::Body;
    return true;
}

void Engine::TabsOfAPlainParagraphRecord() {
    if (announcing_ || Capturing() || para_.tabs.empty()) return;
    uint32_t pos = 0;
    if (filter_.streamTell(stream_, &pos) == 0 && map_->PlainParagraphEndsAt(pos)) para_.tabs.clear();
}

// ---------------------------------------------------------------- routines

int32_t Engine::Char(uint32_t c) {
    TraceNumbers("OutChar", c);
    const bool shown = c <= 0xFF && (*utf8_)[c].length != 0; // else no visible form
    if (!Capturing()) {
        BodyPiece(shown);
        if (shown) ++summary_.characters;
    }
    if (!shown) return 0;
    const Utf8Form &form = (*utf8_)[c];
    std::memcpy(text_.data() + textLength_, form.bytes, sizeof form.bytes);
    textLength_ += form.length;
    if (textLength_ >= kRunLimit) FlushText();
    return 0;
}

int32_t Engine::Special(uint32_t code) {
    TraceNumbers("OutSpecial", code);
    FlushText();
    switch (code & 0xFFFF) {
    case MWMAC_SPECIAL_TAB:
        if (!Capturing()) {
            BodyPiece(true);
            sink_.Tab(BodyChars());
        }
        break;
    case MWMAC_SPECIAL_PAGE: sink_.PageBreak(); break;
    default:
        // A mark outside a paragraph stays outside it.
        if (!Capturing() && (code & 0xFFFF) == MWMAC_SPECIAL_255) BodyPiece(inParagraph_);
        sink_.Hidden(code);
        break;
    }
    return 0;
}

int32_t Engine::Height(uint32_t h) {
    TraceNumbers("OutHeight", h);
    announcing_ = false; // the character announcement ends with the height
    if (formats_) FlushText();
    Chars().halfPoints = static_cast<uint16_t>(h);
    return 0;
}

int32_t Engine::TabStopCall(const ::TabStop *tab) {
    TraceNumbers("OutTabStop", tab->tabType, tab->tabChar, tab->tabFill, tab->tabPosition);
    TabStop stop;
    switch (tab->tabType) {
    case MWMAC_TAB_RIGHT: stop.kind = TabKind::Right; break;
    case MWMAC_TAB_CENTRE: stop.kind = TabKind::Centre; break;
    case MWMAC_TAB_DECIMAL: stop.kind = TabKind::Decimal; break;
    default: stop.kind = TabKind::Left; break;
    }
    if (stop.kind == TabKind::Decimal) stop.alignOn = tab->tabChar > 0 && tab->tabChar < 256
                                                          ? ToUnicode(static_cast<uint8_t>(tab->tabChar), Encoding::MacRoman)
                                                          : U'.';
    if (tab->tabFill > MWMAC_TAB_FILL && tab->tabFill < 256)
        stop.leader = ToUnicode(static_cast<uint8_t>(tab->tabFill), Encoding::MacRoman);
    stop.position = tab->tabPosition;
    tabsBuilding_.push_back(stop);
    return 0;
}

int32_t Engine::BreakCall(uint32_t kind, uint32_t zero) {
    TraceNumbers("OutBreak", kind, zero);
    if ((kind & 0xFFFF) == MWMAC_BREAK_PARAGRAPH) {
        if (Capturing()) {
            CloseCapture();
        } else {
            const size_t line = ParagraphEndLine();
            BeginParagraph(line);
            if (line != kNoLine) {
                StandOnLine(line);
                const MapLine &end = map_->lines[line];
                piece_ = uint64_t{end.firstPiece} + end.pieces;
                paragraphEnds_ = uint64_t{end.paragraph} + 1;
            } else {
                ++paragraphEnds_;
            }
            EndParagraph(line);
        }
        return sink_.ShouldStop() ? MWMAC_BREAK_STOP : 0;
    }
    // The end of the document.
    while (Capturing()) CloseCapture();
    TellRestOfParagraph();
    EndParagraph(line_);
    return 0;
}

int32_t Engine::SectionStart(uint32_t a, uint32_t b, uint32_t c) {
    TraceNumbers("OutSectionStart", a, b, c);
    sink_.SectionStart();
    return 0;
}

int32_t Engine::FailureCall(uint32_t code) {
    TraceNumbers("OutFailure", code);
    while (Capturing()) CloseCapture();
    TellRestOfParagraph();
    EndParagraph(line_);
    summary_.damaged = true;
    failure_ = "a record header is cut short or invalid; the document is damaged and what came before is all "
               "that could be read";
    sink_.Failure(failure_);
    return 0;
}

int32_t Engine::Font(uint32_t number) {
    TraceNumbers("OutFont", number);
    if (formats_) FlushText();
    if (!Capturing()) CountUnnamedFontCharacters();
    CharState &cs = Chars();
    cs.fontNumber = static_cast<uint16_t>(number);
    const ResolvedFont &font = Resolve(cs.fontNumber);
    // The body's font name is copied only when a sink is given it: a run
    // may change font several times before it is told.
    if (Capturing()) cs.fontName = font.name;
    else bodyFontNameStale_ = true;
    utf8_ = font.utf8;
    return 0;
}

int32_t Engine::Spacing(uint32_t two, int32_t spacing, uint32_t z1, uint32_t z2) {
    TraceNumbers("OutSpacing", two, spacing, z1, z2);
    TabsOfAPlainParagraphRecord();
    Para().lineSpacing = spacing;
    return 0;
}

int32_t Engine::FontTableBegin() {
    Trace([&] { return TraceLine::OutFontTableBegin(); });
    fonts_.Clear();
    ForgetResolvedFonts();
    return 0;
}

int32_t Engine::FontTableEntry(uint32_t number, uint32_t family, const char *name) {
    Trace([&] { return TraceLine::OutFontTableEntry(number, family, name); });
    fonts_.Add(static_cast<uint16_t>(number), family,
               name ? MacRomanToUtf8(std::string_view(name, strnlen(name, 256))) : std::string());
    ForgetResolvedFonts();
    return 0;
}

int32_t Engine::FontTableEnd() {
    Trace([&] { return TraceLine::OutFontTableEnd(); });
    char_.fontName = Resolve(char_.fontNumber).name;
    bodyFontNameStale_ = false;
    sink_.FontTableDone(fonts_);
    return 0;
}

int32_t Engine::Property(uint32_t kind, int32_t a, int32_t b, int32_t c) {
    TraceNumbers("OutProperty", kind, a, b, c);
    switch (kind) {
    case MWMAC_PROPERTY_ATTRIBUTE: {
        if (formats_) FlushText();
        SetAttribute(Chars(), a, b != 0);
        break;
    }
    case MWMAC_PROPERTY_ALIGNMENT:
        TabsOfAPlainParagraphRecord();
        switch (a) {
        case MWMAC_ALIGN_LEFT: Para().alignment = Alignment::Left; break;
        case MWMAC_ALIGN_RIGHT: Para().alignment = Alignment::Right; break;
        case MWMAC_ALIGN_CENTRE: Para().alignment = Alignment::Centre; break;
        case MWMAC_ALIGN_FULL: Para().alignment = Alignment::Justify; break;
        default: break;
        }
        break;
    case MWMAC_PROPERTY_INDENTS:
        if (!announcing_ && !Capturing() && a == 0 && b == 0 && c == 0) {
            Capture texts = Capture::Body;
            if (SetupRecordAtStream(&texts)) {
                if (texts != Capture::Body) {
                    EndParagraph(line_); // a header or footer never sits inside a body paragraph
                    capture_ = texts;
                    StartCaptureText();
                }
                break; // the body's indents stay as they are
            }
        }
        TabsOfAPlainParagraphRecord();
        Para().leftIndent = a;
        Para().rightIndent = b;
        Para().firstIndent = c;
        break;
    case MWMAC_PROPERTY_TABS_BEGIN:
        tabsBuilding_.clear();
        tabListOpen_ = true;
        break;
    case MWMAC_PROPERTY_TABS_END:
        // Swapped, not copied: both lists keep their room for the next.
        if (tabListOpen_) Para().tabs.swap(tabsBuilding_);
        tabsBuilding_.clear();
        tabListOpen_ = false;
        break;
    default: break;
    }
    return 0;
}

// ---------------------------------------------------------------- glue

// Every routine first tests the check word: a call with other user words
// does nothing. The word that comes with it is the one Run gave the
// filter, the engine's address, never null.
#define MW_ENGINE(user1, user2)                                                                        \
    if ((user2) != kUserCheck) return 0;                                                               \
    Engine *const e = reinterpret_cast<Engine *>(user1)
#define MW_ROUTINE(name, call, ...)                                                                    \
    int32_t MWMAC_CALL name(__VA_ARGS__, uintptr_t user1, uintptr_t user2) {                            \
        MW_ENGINE(user1, user2);                                                                       \
        return e->Guard([&] { return e->call; });                                                      \
    }
#define MW_ROUTINE0(name, call)                                                                        \
    int32_t MWMAC_CALL name(uintptr_t user1, uintptr_t user2) {                                         \
        MW_ENGINE(user1, user2);                                                                       \
        return e->Guard([&] { return e->call; });                                                      \
    }

int32_t MWMAC_CALL RoutineChar(uint32_t c, uintptr_t user1, uintptr_t user2) {
    MW_ENGINE(user1, user2);
    return e->CharFast(c);
}
int32_t MWMAC_CALL RoutineHeight(uint32_t h, uintptr_t user1, uintptr_t user2) {
    MW_ENGINE(user1, user2);
    return e->HeightFast(h);
}
int32_t MWMAC_CALL RoutineFont(uint32_t n, uintptr_t user1, uintptr_t user2) {
    MW_ENGINE(user1, user2);
    return e->FontFast(n);
}
int32_t MWMAC_CALL RoutineProperty(uint32_t kind, int32_t a, int32_t b, int32_t c, uintptr_t user1, uintptr_t user2) {
    MW_ENGINE(user1, user2);
    return e->PropertyFast(kind, a, b, c);
}
MW_ROUTINE(RoutineSpecial, Special(code), uint32_t code)
MW_ROUTINE(RoutineTabStop, TabStopCall(tab), const ::TabStop *tab)
MW_ROUTINE(RoutineBreak, BreakCall(kind, zero), uint32_t kind, uint32_t zero)
MW_ROUTINE(RoutineSection, SectionStart(a, b, c), uint32_t a, uint32_t b, uint32_t c)
MW_ROUTINE(RoutineFailure, FailureCall(code), uint32_t code)
MW_ROUTINE(RoutineSpacing, Spacing(two, s, z1, z2), uint32_t two, int32_t s, uint32_t z1, uint32_t z2)
MW_ROUTINE0(RoutineFontTableBegin, FontTableBegin())
MW_ROUTINE(RoutineFontTableEntry, FontTableEntry(n, f, name), uint32_t n, uint32_t f, const char *name)
MW_ROUTINE0(RoutineFontTableEnd, FontTableEnd())

template <typename Fn> MwRoutine Generic(Fn fn) { return reinterpret_cast<MwRoutine>(fn); }

// The document's file name for the &F code: the last part of the path it
// was given by, as UTF-8 (a name that is not UTF-8 read as Mac Roman); none
// for standard input.
std::string FileNameOf(const std::string &path) {
    if (path == "-") return "";
    // A backslash is a character of a name here, not a separator.
    const size_t slash = path.rfind('/');
    return NameAsText(slash == std::string::npos ? path : path.substr(slash + 1));
}

ReadResult Engine::Run(const ReadOptions &options) {
    ReadResult result;
    FilterProc *proc = filter_.allocProc();
    if (proc == nullptr) {
        result.error = "the filter could not make an instance (out of memory)";
        return result;
    }
    HostFileView view(source_);
    filter_.localUp(view.file(), &stream_, proc);
    if (stream_ == nullptr) {
        filter_.freeProc(proc);
        result.error = "the filter could not make a stream (out of memory)";
        return result;
    }
    const struct {
        uint32_t number;
        MwRoutine routine;
    } routines[] = {
        {MWMAC_OUT_CHAR, Generic(&RoutineChar)},
        {MWMAC_OUT_SPECIAL, Generic(&RoutineSpecial)},
        {MWMAC_OUT_HEIGHT, Generic(&RoutineHeight)},
        {MWMAC_OUT_TAB_STOP, Generic(&RoutineTabStop)},
        {MWMAC_OUT_BREAK, Generic(&RoutineBreak)},
        {MWMAC_OUT_SECTION_START, Generic(&RoutineSection)},
        {MWMAC_OUT_FAILURE, Generic(&RoutineFailure)},
        {MWMAC_OUT_FONT, Generic(&RoutineFont)},
        {MWMAC_OUT_SPACING, Generic(&RoutineSpacing)},
        {MWMAC_OUT_FONT_TABLE_BEGIN, Generic(&RoutineFontTableBegin)},
        {MWMAC_OUT_FONT_TABLE_ENTRY, Generic(&RoutineFontTableEntry)},
        {MWMAC_OUT_FONT_TABLE_END, Generic(&RoutineFontTableEnd)},
        {MWMAC_OUT_PROPERTY, Generic(&RoutineProperty)},
    };
    for (const auto &r : routines) filter_.setSoRtn(r.number, r.routine, proc);
    filter_.setUser(reinterpret_cast<uintptr_t>(this), kUserCheck, proc);

    DocumentMap ownMap;
    if (options.map == nullptr) ownMap = MapDocument(source_);
    map_ = options.map ? options.map : &ownMap;

    FileInfo info{};
    filter_.streamOpen(stream_, 0, 0, &info, proc);
    DocumentInfo doc = options.info;
    doc.formatName.assign(info.formatName, strnlen(info.formatName, sizeof info.formatName));
    doc.size = source_.Size();
    doc.version = map_->Version();
    doc.pictures = static_cast<uint32_t>(map_->pictures.size());
    placing_ = !map_->pictures.empty();
    if (placing_) {
        pictureOrder_.resize(map_->pictures.size());
        for (uint32_t i = 0; i < pictureOrder_.size(); ++i) pictureOrder_[i] = i;
        // By the line their top falls in, in the document's order on one line; those
        // without a line last.
        std::stable_sort(pictureOrder_.begin(), pictureOrder_.end(),
                         [&](uint32_t a, uint32_t b) { return map_->pictures[a].flowLine < map_->pictures[b].flowLine; });
    }
    NameFontsFromPictures();
    std::string unreasonable;
    doc.page = PageOf(*map_, &unreasonable);
    fileName_ = FileNameOf(doc.name);
    result.started = true;
    summary_.damaged = options.damaged;
    Guard([&] {
        sink_.DocumentBegin(doc);
        sink_.PageSetupKnown(doc.page);
        std::vector<std::string> told = options.warnings;
        if (!unreasonable.empty()) told.push_back(unreasonable);
        told.insert(told.end(), map_->pictureWarnings.begin(), map_->pictureWarnings.end());
        for (const std::string &w : told) {
            ++summary_.warnings;
            warnings_.push_back(w);
            sink_.Warning(w);
        }
        return 0;
    });
    if (!broken_) filter_.streamSection(stream_, proc);
    while (!broken_) {
        announcing_ = true;
        MwStatus status = filter_.streamRead(stream_, proc);
        if (status != MWMAC_OK || sink_.ShouldStop()) break;
    }
    if (view.readError() && !broken_) {
        Guard([&] {
            ++summary_.warnings;
            summary_.damaged = true;
            warnings_.push_back("a read error cut the file short");
            sink_.Warning(warnings_.back());
            return 0;
        });
    }
    if (std::string changed = view.Changed(); !changed.empty() && !broken_) {
        Guard([&] {
            ++summary_.warnings;
            summary_.damaged = true;
            warnings_.push_back(changed);
            sink_.Warning(warnings_.back());
            return 0;
        });
    }
    Guard([&] {
        while (Capturing()) CloseCapture();
        EndParagraph(line_);
        TellPicturesUpTo(kNoLine);
        WarnPictureFaults();
        WarnUnnamedFonts();
        sink_.DocumentEnd(summary_);
        return 0;
    });
    HostFile *back = nullptr;
    filter_.localDown(stream_, &back);
    filter_.freeProc(proc);
    stream_ = nullptr;
    result.summary = summary_;
    result.version = doc.version;
    result.pictures = doc.pictures;
    map_ = nullptr;
    result.warnings = warnings_;
    result.failure = failure_;
    if (broken_) result.error = error_;
    return result;
}

} // namespace

ReadResult ReadDocument(const FilterLibrary &filter, ByteSource &source, const ReadOptions &options,
                        EventSink &sink) {
    Engine engine(filter, source, sink);
    return engine.Run(options);
}

} // namespace mwhost
