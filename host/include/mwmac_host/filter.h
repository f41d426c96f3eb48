// The filter library, loaded at run time. The host reaches it only through
// the entry table that VwGetRtns fills, as any host would.
#ifndef MWMAC_HOST_FILTER_H
#define MWMAC_HOST_FILTER_H

#include <memory>
#include <string>

#include "mwmac.h"

namespace mwhost {

class FilterLibrary {
public:
    // Loads the library at path and fetches its entry table; on failure
    // returns null and sets *error to a message naming the path.
    static std::unique_ptr<FilterLibrary> Load(const std::string &path, std::string *error);
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary &) = delete;
    FilterLibrary &operator=(const FilterLibrary &) = delete;

    const std::string &path() const { return path_; }

    // The entry points, typed, from the entry table.
    VwStreamOpenFn streamOpen = nullptr;
    VwStreamSectionFn streamSection = nullptr;
    VwStreamReadFn streamRead = nullptr;
    VwStreamTellFn streamTell = nullptr;
    VwStreamSeekFn streamSeek = nullptr;
    VwGetInfoFn getInfo = nullptr;
    VwGetDataFn getData = nullptr;
    VwSetDataFn setData = nullptr;
    VwLocalUpFn localUp = nullptr;
    VwLocalDownFn localDown = nullptr;
    VwAllocProcFn allocProc = nullptr;
    VwFreeProcFn freeProc = nullptr;
    VwSetUserFn setUser = nullptr;
    VwSetSoRtnFn setSoRtn = nullptr;

private:
    FilterLibrary() = default;
    void *handle_ = nullptr;
    std::string path_;
};

// The file name of the filter library on this platform ("libmwmac.so").
std::string FilterFileName();

} // namespace mwhost

#endif
