// Fuzz target: the whole reading path through the exported entry points.
//
// Input: four control bytes, then the document.
//   byte 0  OutBreak asks to stop at every nth paragraph break (n = byte % 5;
//           0: never)
//   byte 1  the paragraph break (counted from 0) inside which the host saves
//           a point with VwStreamTell and VwGetData and asks to stop; 0xFF:
//           no save
//   byte 2  how many reads follow the first restore before the second one
//   byte 3  how many bytes each host read delivers in the second pass
//
// Checked on every input:
//   - every VwStreamRead returns 0 or -1, and a document reaches -1 within a
//     number of calls bounded by its size;
//   - the number of output calls is bounded by a small multiple of the file
//     size plus a constant;
//   - after VwStreamSeek and VwSetData with the saved values, the calls are
//     those that followed the saved point the first time (twice: after a
//     few reads, then to the end of the document);
//   - a host that delivers a few bytes per read gets exactly the calls of a
//     host that delivers whole blocks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "memory_file.h"
#include "mwmac.h"
#include "recorder.h"

namespace {

constexpr uint32_t kWholeBlocks = 0xFFFFFFFFu;
constexpr size_t kControlBytes = 4;
// A paragraph record cut by the end of the data still reports every tab
// stop its length announces (up to 16383); only one such record can come
// before the end of the document.
constexpr size_t kTabFlood = 16383;

struct Plan {
    unsigned stopEvery = 0;
    long saveAt = -1;
    unsigned readsBeforeSecondRestore = 0;
    uint32_t shortRead = 1;
};

Plan PlanFrom(const uint8_t *data) {
    Plan plan;
    plan.stopEvery = data[0] % 5;
    plan.saveAt = data[1] == 0xFF ? -1 : data[1] % 32;
    plan.readsBeforeSecondRestore = data[2] % 8;
    plan.shortRead = data[3] < 0x80 ? 1u + data[3] % 16 : 1u + (data[3] - 0x80u) * 16u;
    return plan;
}

[[noreturn]] void Fail(const std::string &what, const std::vector<std::string> &log) {
    std::fprintf(stderr, "read path invariant broken: %s\n", what.c_str());
    size_t from = log.size() > 40 ? log.size() - 40 : 0;
    for (size_t i = from; i < log.size(); ++i)
        std::fprintf(stderr, "  %zu: %s\n", i, log[i].c_str());
    std::abort();
}

// One host session over the document; every call the filter makes and every
// result of VwStreamRead ("-> 0", "-> -1") in one log.
class Host {
public:
    Host(const std::string &doc, uint32_t maxRead) : file_(doc) {
        file_.maxRead = maxRead;
        file_.logging = false;
        proc_ = VwAllocProc();
        if (!proc_)
            Fail("VwAllocProc gave no record", log_);
        VwLocalUp(file_.file(), &stream_, proc_);
        if (!stream_)
            Fail("VwLocalUp gave no stream", log_);
        recorder_.sink = [this](std::string &&line) { log_.push_back(std::move(line)); };
        recorder_.onBreak = [this](uint32_t kind, size_t) { return OnBreak(kind); };
        recorder_.Attach(proc_, &VwSetSoRtn, &VwSetUser);
    }
    ~Host() {
        HostFile *back = nullptr;
        if (VwLocalDown(stream_, &back) != file_.file() || back != file_.file())
            Fail("VwLocalDown did not hand the file back", log_);
        VwFreeProc(proc_);
    }
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    void Run(const Plan &plan, size_t docSize) {
        plan_ = plan;
        FileInfo info{};
        if (VwStreamOpen(stream_, 0, 0, &info, proc_) != MWMAC_OK)
            Fail("VwStreamOpen did not return 0", log_);
        if (VwStreamSection(stream_, proc_) != MWMAC_OK)
            Fail("VwStreamSection did not return 0", log_);

        // First pass: the whole document.
        const size_t callLimit = docSize / 3 + 4;
        size_t calls = 0;
        while (true) {
            if (++calls > callLimit)
                Fail("no end of document after " + std::to_string(callLimit) + " reads", log_);
            const MwStatus status = ReadOnce();
            if (saved_ && savedLine_ == 0)
                savedLine_ = log_.size(); // right after the read that stopped at the save
            if (status == MWMAC_END)
                break;
        }
        const size_t outputCalls = log_.size() - calls;
        const size_t bound = 6 * docSize + kTabFlood + 64;
        if (outputCalls > bound)
            Fail(std::to_string(outputCalls) + " output calls for " + std::to_string(docSize) +
                     " bytes",
                 log_);
        if (!saved_)
            return;

        // The calls that followed the saved point, and the break results the
        // host gave there, which it gives again after each restore.
        const std::vector<std::string> expected(log_.begin() + static_cast<long>(savedLine_),
                                                log_.end());
        replay_.assign(decisions_.begin() + plan.saveAt + 1, decisions_.end());

        Restore(plan.readsBeforeSecondRestore, false, expected);
        Restore(callLimit, true, expected);
    }

    const std::vector<std::string> &log() const { return log_; }

private:
    MwStatus ReadOnce() {
        const MwStatus status = VwStreamRead(stream_, proc_);
        if (status != MWMAC_OK && status != MWMAC_END)
            Fail("VwStreamRead returned " + std::to_string(status), log_);
        log_.push_back("-> " + std::to_string(status));
        return status;
    }

    int32_t OnBreak(uint32_t kind) {
        if (kind != MWMAC_BREAK_PARAGRAPH)
            return 0;
        const size_t index = paragraphBreaks_++;
        int32_t result;
        if (replaying_) {
            result = replayNext_ < replay_.size() ? replay_[replayNext_++] : 0;
        } else {
            result = plan_.stopEvery && (index + 1) % plan_.stopEvery == 0 ? 1 : 0;
            if (static_cast<long>(index) == plan_.saveAt) {
                uint32_t position = 0;
                if (VwStreamTell(stream_, &position) != 0)
                    Fail("VwStreamTell did not return 0", log_);
                savedPosition_ = position;
                VwGetData(savedBlock_, proc_);
                savedEdge_ = proc_->rightEdge;
                saved_ = true;
                result = 1;
            }
            decisions_.push_back(result);
        }
        return result;
    }

    // Back to the saved point; reads at most `reads` calls (stopping at -1)
    // and compares what came with what followed the saved point: all of it
    // when `toEnd`, else a beginning of it.
    void Restore(size_t reads, bool toEnd, const std::vector<std::string> &expected) {
        uint32_t position = savedPosition_;
        VwStreamSeek(stream_, &position);
        VwSetData(savedBlock_, proc_);
        // The page measures are no part of the saved state: a setup record
        // read after the saved point leaves its right edge in force.
        const bool comparable = proc_->rightEdge == savedEdge_;
        replaying_ = true;
        replayNext_ = 0;
        const size_t from = log_.size();
        for (size_t i = 0; i < reads; ++i)
            if (ReadOnce() == MWMAC_END)
                break;
        const std::vector<std::string> got(log_.begin() + static_cast<long>(from), log_.end());
        if (!comparable)
            return;
        if (got.size() > expected.size() ||
            !std::equal(got.begin(), got.end(), expected.begin()))
            Fail("after a restore the calls differ from those after the saved point (" +
                     std::to_string(got.size()) + " lines, " + std::to_string(expected.size()) +
                     " expected)",
                 log_);
        if (toEnd && got.size() != expected.size())
            Fail("the reading after a restore ended early", log_);
    }

    mwtest::MemoryFile file_;
    FilterProc *proc_ = nullptr;
    FilterStream *stream_ = nullptr;
    mwtest::Recorder recorder_;
    std::vector<std::string> log_;
    Plan plan_;
    size_t paragraphBreaks_ = 0;
    std::vector<int32_t> decisions_;
    std::vector<int32_t> replay_;
    size_t replayNext_ = 0;
    bool replaying_ = false;
    bool saved_ = false;
    size_t savedLine_ = 0;
    uint32_t savedPosition_ = 0;
    uint8_t savedBlock_[MWMAC_SAVE_BLOCK_SIZE] = {};
    int32_t savedEdge_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kControlBytes)
        return 0;
    const Plan plan = PlanFrom(data);
    const std::string doc(reinterpret_cast<const char *>(data) + kControlBytes,
                          size - kControlBytes);

    Host whole(doc, kWholeBlocks);
    whole.Run(plan, doc.size());
    Host pieces(doc, plan.shortRead);
    pieces.Run(plan, doc.size());
    if (pieces.log() != whole.log())
        Fail("reads of " + std::to_string(plan.shortRead) +
                 " bytes give other calls than whole blocks",
             pieces.log());
    return 0;
}
