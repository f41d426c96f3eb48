/*
 * Opens a shared library with dlopen, has its VwGetRtns export fill a table of routine pointers,
 * and copies those into the typed members of a FilterLibrary. Load gives back either an object
 * that passed the entry check or null with a message in *error. The object owns the library handle
 * and closes it when destroyed, so the copied pointers can be called only while it lives.
 */
#include "mwmac_host/filter.h"

#  include <dlfcn.h>

namespace mwhost {

namespace {

void *OpenLibrary(const std::string &path, std::string *error) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror clears the pending message as it returns it, so it is called once and the result
        // kept.
        const char *message = dlerror();
        *error = message ? message : "cannot load";
    }
    return handle;
}

void *Symbol(void *handle, const char *name) {
    return dlsym(handle, name);
}

void CloseLibrary(void *handle) {
    dlclose(handle);
}

// A null routine stays null through the cast, which the entry check in Load relies on.
template <typename Fn> Fn As(MwRoutine routine) { return reinterpret_cast<Fn>(routine); }

} // namespace

std::string FilterFileName() {
#if defined(__APPLE__)
    return "libmwmac.dylib";
#else
    return "libmwmac.so";
#endif
}

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string &path, std::string *error) {
    std::string why;
    void *handle = OpenLibrary(path, &why);
    if (handle == nullptr) {
        *error = "filter " + path + ": " + why;
        return nullptr;
    }
    auto getRtns = reinterpret_cast<VwGetRtnsFn>(Symbol(handle, "VwGetRtns"));
    // No object owns the handle yet, so this path has to close it by hand.
    if (getRtns == nullptr) {
        CloseLibrary(handle);
        *error = "filter " + path + ": no VwGetRtns entry point";
        return nullptr;
    }
    // Zero-filled, so a slot that the library leaves alone reads as null.
    MwRoutine table[MWMAC_ENTRY_MAX] = {};
    getRtns(table, MWMAC_ENTRY_MAX);
    std::unique_ptr<FilterLibrary> lib(new FilterLibrary());
    lib->handle_ = handle;
    lib->path_ = path;
    lib->streamOpen = As<VwStreamOpenFn>(table[MWMAC_ENTRY_STREAM_OPEN]);
    lib->streamSection = As<VwStreamSectionFn>(table[MWMAC_ENTRY_STREAM_SECTION]);
    lib->streamRead = As<VwStreamReadFn>(table[MWMAC_ENTRY_STREAM_READ]);
    lib->streamTell = As<VwStreamTellFn>(table[MWMAC_ENTRY_STREAM_TELL]);
    lib->streamSeek = As<VwStreamSeekFn>(table[MWMAC_ENTRY_STREAM_SEEK]);
    lib->getInfo = As<VwGetInfoFn>(table[MWMAC_ENTRY_GET_INFO]);
    lib->getData = As<VwGetDataFn>(table[MWMAC_ENTRY_GET_DATA]);
    lib->setData = As<VwSetDataFn>(table[MWMAC_ENTRY_SET_DATA]);
    lib->localUp = As<VwLocalUpFn>(table[MWMAC_ENTRY_LOCAL_UP]);
    lib->localDown = As<VwLocalDownFn>(table[MWMAC_ENTRY_LOCAL_DOWN]);
    lib->allocProc = As<VwAllocProcFn>(table[MWMAC_ENTRY_ALLOC_PROC]);
    lib->freeProc = As<VwFreeProcFn>(table[MWMAC_ENTRY_FREE_PROC]);
    lib->setUser = As<VwSetUserFn>(table[MWMAC_ENTRY_SET_USER]);
    lib->setSoRtn = As<VwSetSoRtnFn>(table[MWMAC_ENTRY_SET_SO_RTN]);
    // streamSeek, getInfo, getData and setData are not tested, so they can be null in a library
    // that loaded.
    if (!lib->streamOpen || !lib->streamSection || !lib->streamRead || !lib->streamTell || !lib->localUp ||
        !lib->localDown || !lib->allocProc || !lib->freeProc || !lib->setUser || !lib->setSoRtn) {
        *error = "filter " + path + ": its entry table is incomplete";
        return nullptr; // the destructor closes the library
    }
    return lib;
}

FilterLibrary::~FilterLibrary() {
    if (handle_ != nullptr) CloseLibrary(handle_);
}

} // namespace mwhost
