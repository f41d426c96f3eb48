// Where an output goes and how it is written so that nothing is destroyed:
// what stands at the path (file, link, device, directory), the refusal of
// an output that is one of the inputs, a temporary file written through the
// descriptor that made it and moved into place, the registry of those
// temporaries, and the signal watch that removes them when the run is
// interrupted.
#ifndef MWMAC_CLI_OUTPUT_H
#define MWMAC_CLI_OUTPUT_H

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "file_id.h"
#include "writer.h"

namespace mwcli {

// The run's inputs by identity, so that no output replaces one of them.
class InputFiles {
public:
    // Standard input ("-") counts when it is a regular file.
    void Add(const std::string &input);
    // An input whose identity is known already (from the walk's lstat).
    void Add(const FileId &id, const std::string &input) { files_.emplace(id, input); }
    // The path of the input that is the file id, or null.
    const std::string *Find(const FileId &id) const;

private:
    std::map<FileId, std::string> files_; // the first path given for each file
};

// A folder held open by its descriptor: every name in it is used relative
// to the descriptor, so a folder on the way swapped for a link afterwards
// changes nothing.
class Folder {
public:
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder();
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};
using FolderRef = std::shared_ptr<const Folder>;

// The folder given by path, followed as the user named it (-o's folder).
FolderRef OpenFolder(const std::filesystem::path &path, std::string *error);

// The output folder, opened once, and the folders below it, each made and
// opened relative to its parent's descriptor with O_NOFOLLOW: no symbolic
// link on the way is followed, whenever it appears. Each folder is
// resolved once and kept (a few hundred at most; those no job holds are
// let go past that).
class OutputFolders {
public:
    bool Open(const std::filesystem::path &root, std::string *error);
    FolderRef Root() const { return root_; }
    // The folder at relative below the root ("" for the root), made where
    // missing with the permission bits modeOf gives for its path (relative
    // too); null and a message when a part is a link or not a folder.
    FolderRef Get(const std::filesystem::path &relative,
                  const std::function<unsigned(const std::filesystem::path &)> &modeOf, std::string *error);

private:
    std::mutex lock_;
    FolderRef root_;
    std::map<std::string, FolderRef> open_;
};

enum class TargetKind {
    New,       // nothing there: a new file
    Existing,  // a regular file: replaced, its permission bits kept
    Stream,    // a character device, FIFO or socket: written straight through
    Directory, // refused: one output per input into a directory is --outdir
    Refused,   // anything else that cannot be written (see problem)
};

struct Target {
    TargetKind kind = TargetKind::New;
    std::filesystem::path place; // where the bytes land: a link's resolved target, or the path itself
    bool throughLink = false;    // the path is a symbolic link (which stays, unless replacesLink)
    bool replacesLink = false;   // a link that leads out of the output folder: replaced, never followed
    bool known = false;          // id, mode, uid and gid are set (Existing and Stream)
    // A name for one of the process's own descriptors (/dev/stdout,
    // /dev/fd/N, /proc/self/fd/N, or a link to one): that descriptor is
    // written (a Stream), as a shell's redirection would, so that an output
    // appended to by the caller is appended to, not replaced.
    int descriptor = -1;
    FileId id;
    unsigned mode = 0, uid = 0, gid = 0;
    std::string problem;         // for Refused and Directory
    // Where a file (New or Existing) lands: this name in this folder. Set
    // for outputs under the output folder; for -o, the folder of place is
    // opened when the output is.
    FolderRef folder;
    std::string name;
};

// What stands at name in folder (under the output folder), without
// following a link for the decision: a link there is followed only while
// it stays inside the output folder (resolved by descriptors, relative
// folder rel), else the output replaces the link itself.
Target ClassifyIn(OutputFolders &folders, const FolderRef &folder, const std::filesystem::path &rel,
                  const std::string &name);

// Looks at what stands at path (without following a link for the decision
// itself) and says how an output there is written.
Target ClassifyTarget(const std::filesystem::path &path);

// Standard output as a target: written straight through descriptor 1.
Target StandardOutput();

class Temporaries;

// A pipe (or socket) whose reader has gone ends the run the way it ends
// cat or grep: nothing said, every temporary removed, the outputs already
// in place kept, exit 128 + SIGPIPE.
[[noreturn]] void EndByClosedPipe(Temporaries &temporaries);

// The temporary files of the run that are not yet in place. Every create,
// move into place and removal is registered under its lock (a name before
// the file is made, and until it is moved or removed); the file system
// calls themselves run outside it, so that jobs do not wait for each other,
// and an interruption waits for those under way before it removes each
// temporary exactly once. None appears or moves into place after it.
// A temporary output: an unnamed file (O_TMPFILE) where the file system
// makes one, else a name of our own pattern in its folder.
struct Temporary {
    FolderRef folder;
    std::string name; // empty: unnamed
    explicit operator bool() const { return folder != nullptr; }
};

class Temporaries {
public:
    // A fresh file in folder for the output name, opened for writing with
    // the given permission bits; -1 and a message when it cannot be made.
    int Create(const FolderRef &folder, const std::string &name, unsigned mode, Temporary *temp, std::string *error);
    // Puts temp, still the file that fd wrote, at name in folder; with
    // replace false an existing name is left alone and refused.
    bool Commit(const Temporary &temp, int fd, const FolderRef &folder, const std::string &name, bool replace,
                std::string *error);
    void Discard(const Temporary &temp);
    // An output written straight through a device or pipe, finished.
    void NoteFinished();
    size_t finished() const;
    // Removes every temporary and keeps the lock for good: for the
    // process's last moments. Returns the number removed; finished is
    // the number of outputs that were complete.
    size_t RemoveAllAndHold(size_t *finished);

private:
    // A step that makes or moves a temporary outside the lock begins and
    // ends here; once the run is ending, none begins again.
    void Begin(std::unique_lock<std::mutex> &held);
    void End(std::unique_lock<std::mutex> &held);
    bool Registered(const Temporary &temp) const;
    void Unregister(const Temporary &temp);

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::vector<Temporary> named_; // the named ones not yet in place
    size_t finished_ = 0;
    size_t underWay_ = 0;
    bool ending_ = false;
};

// A stream buffer over a file descriptor; it owns the descriptor.
class FdBuffer : public std::streambuf {
public:
    FdBuffer() = default;
    ~FdBuffer() override;
    FdBuffer(const FdBuffer &) = delete;
    FdBuffer &operator=(const FdBuffer &) = delete;
    void Attach(int fd);
    int fd() const { return fd_; }
    // Everything written out; false (and error() set) when a write failed.
    bool Flush();
    // Flushes and closes; false when either failed.
    bool Close();
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int sync() override;

private:
    bool WriteAll(const char *data, size_t size);
    int fd_ = -1;
    int error_ = 0;
    std::vector<char> buffer_;
};

// One output file: a temporary moved into place at the end, or a device,
// FIFO or socket written straight through. Nothing is opened twice by name.
class OutputFile {
public:
    explicit OutputFile(Temporaries &temporaries) : temporaries_(temporaries), stream_(&buffer_) {}
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // mode: the permission bits of a new file (the umask applies).
    bool Open(const Target &target, unsigned mode, std::string *error);
    std::ostream &stream() { return stream_; }
    // The reader of the pipe or socket written straight through has gone.
    bool ClosedPipe() const { return straight_ && buffer_.error() == EPIPE; }
    // The output complete: moved into place (replace false refuses an
    // existing file) or flushed through; false with a message when not.
    bool Commit(bool replace, std::string *error);
    void Discard();

private:
    Temporaries &temporaries_;
    FdBuffer buffer_;
    std::ostream stream_;
    std::filesystem::path place_;
    FolderRef folder_;
    std::string name_;
    Temporary temp_;
    bool straight_ = false;
    bool replacing_ = false;
};

// Why an output at path must not be written at all (a directory, a block
// device, one of the inputs), or "" when it may. In batch mode a directory
// is just that, not a hint to use --outdir.
std::string RefusedOutput(const std::filesystem::path &path, const InputFiles &inputs, bool batch = false);
// The same for a target already classified.
std::string RefusedOutput(const std::filesystem::path &path, const Target &where, const InputFiles &inputs,
                          bool batch = false);

// Watches SIGINT, SIGTERM and SIGHUP on a thread of its own: when one
// comes, every temporary is removed, the report is called with the signal
// and the number of outputs finished, and the process ends with 128 + the
// signal number. It must be made before any other thread starts (they
// inherit the blocked signals). SIGPIPE is ignored, so that a closed pipe
// comes back as EPIPE from the write and ends the run by EndByClosedPipe,
// with the same cleanup, instead of a death that leaves temporaries.
class SignalWatch {
public:
    explicit SignalWatch(Temporaries &temporaries);
    ~SignalWatch();
    // What is said when a signal comes; until it is set, a plain line.
    void SetReport(std::function<void(int signal, size_t finished)> report);
    SignalWatch(const SignalWatch &) = delete;
    SignalWatch &operator=(const SignalWatch &) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace mwcli

#endif
