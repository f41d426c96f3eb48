/*
 * Passes a document's events on to another writer and, on the way, saves its pictures as files in
 * a folder. The font table is copied as it goes by, because the SVG drawings made later look up
 * their fonts in it. A picture goes to the wrapped writer first; then its files are written, the
 * folder being made ahead of the first of them. Problems are collected as messages and do not stop
 * the events.
 */
#include "picture_files.h"

#include <system_error>

#include "output_names.h"
#include "pictures/pict_render.h"

namespace fs = std::filesystem;

namespace mwcli {

std::string PictureStem(const std::string &input) {
    if (input == "-") return "document";
    std::string stem = fs::path(input).stem().string();
    // A path that ends in a slash has no file name and so no stem. Otherwise one extension goes:
    // "a/report.v2.doc" gives "report.v2".
    return stem.empty() ? "document" : stem;
}

PictureFiles::PictureFiles(mwhost::EventSink &writer, PictureFileOptions options)
    : writer_(writer), options_(std::move(options)) {}

void PictureFiles::FontTableDone(const mwhost::FontTable &f) {
    fonts_ = f;
    writer_.FontTableDone(f);
}

// A check runs only while why is still empty, so the first reason found is the one reported, and
// nothing is opened once there is one.
bool PictureFiles::Write(const fs::path &path, std::string_view head, std::string_view body) {
    Target where = ClassifyTarget(path);
    std::string why = options_.inputs ? RefusedOutput(path, where, *options_.inputs, true) : std::string();
    if (why.empty() && where.kind != TargetKind::New && where.kind != TargetKind::Existing)
        why = path.string() + ": refused, not a regular file";
    if (why.empty() && where.kind == TargetKind::Existing && !options_.replace)
        why = path.string() + " exists (use --force to replace it)";
    if (why.empty() && where.throughLink) why = path.string() + ": refused, a symbolic link";
    if (!why.empty()) {
        errors_.push_back(why);
        return false;
    }
    OutputFile file(*options_.temporaries);
    std::string error;
    if (!file.Open(where, 0666, &error)) {
        errors_.push_back(path.string() + ": " + error);
        return false;
    }
    for (const std::string_view piece : {head, body})
        if (!piece.empty()) file.stream().write(piece.data(), static_cast<std::streamsize>(piece.size()));
    if (!file.Commit(options_.replace, &error)) {
        errors_.push_back(path.string() + ": " + error);
        return false;
    }
    // Reached only after Commit succeeded, so written() never lists a file that failed on the way.
    written_.push_back(path);
    return true;
}

void PictureFiles::Picture(const mwhost::PlacedPicture &p) {
    writer_.Picture(p);
    if (dirFailed_) return;
    // Done at the first picture, so a document without pictures makes no folder. A failure is
    // remembered: it is reported once, and later pictures go to the writer alone.
    if (!dirReady_) {
        std::error_code ec;
        fs::create_directories(options_.dir, ec);
        if (ec || !fs::is_directory(options_.dir, ec)) {
            errors_.push_back("cannot make the pictures' folder " + options_.dir.string() +
                              (ec ? ": " + ec.message() : ": not a folder"));
            dirFailed_ = true;
            return;
        }
        dirReady_ = true;
        nameMax_ = NameMaxAt(options_.dir);
    }
    // A long document name leaves its pictures' names too long as well.
    const std::string name = options_.stem + "-" + std::to_string(p.index + 1);
    static const std::string kZeros(kPictFileHeader, '\0');
    Write(options_.dir / FitName(name + ".pict", nameMax_), kZeros,
          std::string_view(reinterpret_cast<const char *>(p.pict.data()), p.pict.size()));
    if (p.drawing) {
        pictures::SvgOptions svg;
        svg.fonts = &fonts_;
        svg.xmlDeclaration = true;
        Write(options_.dir / FitName(name + ".svg", nameMax_), {}, pictures::RenderSvg(*p.drawing, svg));
    }
}

} // namespace mwcli
