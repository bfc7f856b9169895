// DVR_SearchDevice: the world's search answers reported by the LAN search worker.
#define DREMLIB_BUILD
#include <cstring>

#include "dremsim/lan.h"
#include "shell.h"

using namespace dremshell;

// DVR_SearchDevice copies sizeof record bytes out of each answer, so a size mismatch would read
// past it or cut it short.
static_assert(sizeof(SearchDeviceRecord) == dremsim::kSearchRecordBytes, "search record");

namespace {

// Never destroyed: its worker is not joined under the loader lock.
dremsim::LanSearch& Search() {
    static dremsim::LanSearch& search = *new dremsim::LanSearch;
    return search;
}

}  // namespace

void dremshell::StopLanSearch() { Search().Stop(); }

BOOL WINAPI DVR_SearchDevice(LONG mode, DVR_SearchCallback cb, void* user) {
    const char* name = "DVR_SearchDevice";
    const std::string args = Args(mode, cb, user);
    auto engine = CurrentEngine();
    if (!engine) return Fail(name, args, BOOL(FALSE), DVR_ERR_NOT_INIT, "DVR_Init not called");
    if (!cb) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no callback");
    const std::shared_ptr<const dremsim::World> world = engine->CurrentWorld();
    // The callback and user pointer are captured by value because the worker reports after this
    // call's locals are gone.
    auto report = [cb, user](const uint8_t* bytes) {
        // A null answer is passed on as a null record, so the callback must expect one.
        if (!bytes) {
            cb(nullptr, user);
            return;
        }
        SearchDeviceRecord record;
        // The record lives on this stack frame; the callback must copy what it wants to keep.
        std::memcpy(&record, bytes, sizeof record);
        cb(&record, user);
    };
    // One search at a time: a second start is refused.
    if (!Search().Start(world->lan, std::chrono::milliseconds(world->searchGapMs), report))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "a search is still running");
    return Done(name, args, BOOL(TRUE), std::to_string(world->lan.size()) + " devices to report");
}
