// DVR_H264ToAvi and DVR_StopH264ToAvi: each conversion runs dremsim::H264ToAvi
// on a thread of its own and reports to the caller's callback from there
// (code 1 at each whole percent, 2 at the end), without pacing. A stop ends
// the thread before it returns, so no callback of that conversion runs after
// it; a stop from inside the callback does not wait for itself.
#define DREMLIB_BUILD
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "dremsim/h264_to_avi.h"
#include "dremsim/numbers.h"
#include "shell.h"
#include "vistrel/text_convert.h"

using namespace dremshell;

namespace {

constexpr WORD kProgress = 1;
constexpr WORD kEnd = 2;
constexpr WORD kFailed = 3;

struct Conversion {
    LONG handle = 0;
    std::unique_ptr<vistrel::IFile> source;
    std::unique_ptr<vistrel::IFile> target;
    std::unique_ptr<dremsim::H264ToAvi> converter;
    std::string targetUtf8;
    std::string targetGbk;  // the name handed to the callback
    DVR_AviConvertCallback callback = nullptr;
    void* user = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<DWORD> threadId{0};
    std::thread thread;
};

std::mutex g_convertMu;
// Never destroyed: a conversion left running at the process's end must not be joined by an exit handler.
auto& g_conversions = *new std::map<LONG, std::shared_ptr<Conversion>>;
int32_t g_next = dremsim::kConversions.first;

void Report(Conversion& c, WORD code, LONG percent) {
    if (!c.callback || c.stop) return;
    std::vector<char> name(c.targetGbk.begin(), c.targetGbk.end());
    name.push_back('\0');
    c.callback(code, name.data(), LONG(c.targetGbk.size()), percent, c.user);
}

// Holds the conversion: a stop from its own callback leaves the thread running to its end.
void RunConversion(std::shared_ptr<Conversion> c) {
    c->threadId = GetCurrentThreadId();
    std::string why;
    const auto result = c->converter->Run(
        *c->target, [&c](int p) { Report(*c, kProgress, p); }, &c->stop, &why);
    c->target.reset();  // closed before the end is reported
    c->source.reset();
    const std::string what = "DVR_H264ToAvi: conversion " + std::to_string(c->handle) + " of " + Quoted(c->targetUtf8) +
                             ", " + std::to_string(c->converter->Frames()) + " frames";
    if (result == dremsim::H264ToAvi::Result::Done) {
        g_log.Add(what + " done");
        Report(*c, kEnd, 100);
    } else if (result == dremsim::H264ToAvi::Result::Stopped) {
        g_log.Add(what + " stopped");
    } else {
        g_log.Warn(what + " failed: " + why);
        Report(*c, kFailed, 0);
    }
}

// Ends the thread; returns when no callback of it runs, except on that thread.
void FinishConversion(const std::shared_ptr<Conversion>& c) {
    c->stop = true;
    if (!c->thread.joinable()) return;
    if (c->threadId == GetCurrentThreadId())
        c->thread.detach();
    else
        c->thread.join();
}

bool Exists(const std::string& utf8) {
    const std::wstring wide = vistrel::Utf8ToWide(utf8);
    return !wide.empty() && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

namespace dremshell {

void StopAllConversions() {
    std::map<LONG, std::shared_ptr<Conversion>> all;
    {
        std::lock_guard<std::mutex> lock(g_convertMu);
        all.swap(g_conversions);
    }
    for (auto& [handle, c] : all) {
        g_log.Warn("DVR_Cleanup: conversion " + std::to_string(handle) + " not stopped");
        FinishConversion(c);
    }
}

}  // namespace dremshell

BOOL WINAPI DVR_H264ToAvi(LONG mode, LONG* convert, const char* source, DVR_AviConvertCallback callback, void* user,
                          const char* target) {
    const char* name = "DVR_H264ToAvi";
    const std::string args = Args(mode, static_cast<const void*>(convert), source, callback, user, target);
    if (!convert) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no place for the handle");
    std::wstring wide;
    if (!PathOf(source, wide))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "path missing or not terminated");
    auto c = std::make_shared<Conversion>();
    WindowsFileSystem fs;
    c->source = fs.Open(Utf8(wide), vistrel::FileMode::Read);
    if (!c->source) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot open " + ShownPath(wide));
    c->converter = std::make_unique<dremsim::H264ToAvi>(*c->source);
    std::string why;
    if (!c->converter->Open(&why)) return Done(name, args, BOOL(FALSE), why);  // not H.264: the answer, no fault

    std::wstring targetWide;
    if (target && *target && !PathOf(target, targetWide))
        return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "target path not terminated");
    std::lock_guard<std::mutex> lock(g_convertMu);  // names of running conversions are taken too
    const LONG handle = dremsim::TakeNumber(g_next, dremsim::kConversions,
                                            [](int32_t n) { return g_conversions.count(n) != 0; });
    if (!handle) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "every conversion handle is in use");
    if (!targetWide.empty()) {
        c->targetUtf8 = Utf8(targetWide);
    } else {
        std::set<std::string> running;
        for (const auto& [h, other] : g_conversions) running.insert(other->targetUtf8);
        c->targetUtf8 =
            dremsim::AviNameFor(Utf8(wide), [&](const std::string& n) { return running.count(n) || Exists(n); });
        if (c->targetUtf8.empty()) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no free AVI name");
    }
    c->target = fs.Open(c->targetUtf8, vistrel::FileMode::CreateReadWrite);
    if (!c->target) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "cannot create " + Quoted(c->targetUtf8));
    c->targetGbk = vistrel::WideToGbk(vistrel::Utf8ToWide(c->targetUtf8));
    c->callback = callback;
    c->user = user;
    c->handle = handle;
    *convert = c->handle;
    g_conversions[c->handle] = c;
    c->thread = std::thread(RunConversion, c);
    return Done(name, args, BOOL(TRUE), "handle " + std::to_string(c->handle) + " into " + Quoted(c->targetUtf8));
}

BOOL WINAPI DVR_StopH264ToAvi(LONG mode, LONG convert) {
    const char* name = "DVR_StopH264ToAvi";
    const std::string args = Args(mode, convert);
    std::shared_ptr<Conversion> c;
    {
        std::lock_guard<std::mutex> lock(g_convertMu);
        auto it = g_conversions.find(convert);
        if (it == g_conversions.end()) return Fail(name, args, BOOL(FALSE), DVR_ERR_PARAMETER, "no such conversion");
        c = it->second;
        g_conversions.erase(it);
    }
    FinishConversion(c);
    return Done(name, args, BOOL(TRUE));
}
