// FFmpeg's decoding entry points, resolved from its DLLs at run time (the stand-in must load
// where they are missing, and says so when a clip is played).
#pragma once
#include <windows.h>

#include <mutex>
#include <string>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace dremshell {

// The entry points of FFmpeg's DLLs the stand-in decodes with.
struct Codec {
    decltype(&avcodec_find_decoder) findDecoder;
    decltype(&avcodec_alloc_context3) allocContext;
    decltype(&avcodec_open2) open;
    decltype(&avcodec_send_packet) sendPacket;
    decltype(&avcodec_receive_frame) receiveFrame;
    decltype(&avcodec_free_context) freeContext;
    decltype(&avcodec_flush_buffers) flushBuffers;
    decltype(&av_parser_init) parserInit;
    decltype(&av_parser_parse2) parse;
    decltype(&av_parser_close) parserClose;
    decltype(&av_packet_alloc) packetAlloc;
    decltype(&av_packet_free) packetFree;
    decltype(&av_frame_alloc) frameAlloc;
    decltype(&av_frame_free) frameFree;
    decltype(&av_frame_clone) frameClone;
};

// Loads the DLLs once, for the process's life; null with why when they or an entry are missing.
inline const Codec* LoadCodec(std::string& why) {
    static std::mutex mu;
    static Codec codec;
    static bool loaded = false;
    std::lock_guard<std::mutex> lock(mu);
    if (loaded) return &codec;
    HMODULE avutil = LoadLibraryW(L"avutil-57.dll");
    HMODULE avcodec = avutil ? LoadLibraryW(L"avcodec-59.dll") : nullptr;
    if (!avutil || !avcodec) {
        why = avutil ? "avcodec-59.dll not found" : "avutil-57.dll not found";
        if (avutil) FreeLibrary(avutil);
        return nullptr;
    }
    bool ok = true;
    auto get = [&](HMODULE m, const char* name, auto& slot) {
        FARPROC p = GetProcAddress(m, name);
        if (!p && ok) {
            ok = false;
            why = std::string("entry point ") + name + " missing";
        }
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(reinterpret_cast<void*>(p));
    };
    get(avcodec, "avcodec_find_decoder", codec.findDecoder);
    get(avcodec, "avcodec_alloc_context3", codec.allocContext);
    get(avcodec, "avcodec_open2", codec.open);
    get(avcodec, "avcodec_send_packet", codec.sendPacket);
    get(avcodec, "avcodec_receive_frame", codec.receiveFrame);
    get(avcodec, "avcodec_free_context", codec.freeContext);
    get(avcodec, "avcodec_flush_buffers", codec.flushBuffers);
    get(avcodec, "av_parser_init", codec.parserInit);
    get(avcodec, "av_parser_parse2", codec.parse);
    get(avcodec, "av_parser_close", codec.parserClose);
    get(avcodec, "av_packet_alloc", codec.packetAlloc);
    get(avcodec, "av_packet_free", codec.packetFree);
    get(avutil, "av_frame_alloc", codec.frameAlloc);
    get(avutil, "av_frame_free", codec.frameFree);
    get(avutil, "av_frame_clone", codec.frameClone);
    if (!ok) {
        FreeLibrary(avcodec);
        FreeLibrary(avutil);
        return nullptr;
    }
    loaded = true;  // kept for the process's life
    return &codec;
}

}  // namespace dremshell
