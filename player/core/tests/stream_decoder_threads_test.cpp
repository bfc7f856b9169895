// Decoders made on one thread while another ends or starts the library, which replaces the
// decoders' FFmpeg look-up under the decoder lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "qdplay/stream_decoder.h"

namespace qdplay {
namespace {

// Each decoder made meanwhile finds the look-up whole or not at all: it is read under the same
// lock (the library's end may be clearing it while an instance is made).
TEST(StreamDecoderThreads, ADecoderMadeWhileTheFfmpegLookUpIsReplacedReadsItUnderTheDecoderLock) {
    DecoderEnv env;
    std::atomic<int> lookUps{0};
    const auto lookUp = [&lookUps](const char*) -> void* {
        ++lookUps;
        return nullptr;
    };
    env.ffmpegSymbol = lookUp;
    std::atomic<bool> made{false};
    std::thread library([&] {
        // Ends and starts as the library does, until decoders have been made meanwhile.
        for (int i = 0; i < 200 || !made; ++i) {
            std::lock_guard<std::mutex> lock(env.decoderLock);
            env.ffmpegSymbol = i % 2 ? std::function<void*(const char*)>() : lookUp;
        }
    });
    for (int i = 0; i < 200; ++i) {
        StreamDecoder decoder(env);
        EXPECT_FALSE(decoder.hasFfmpegContext());
    }
    made = true;
    library.join();
}

}  // namespace
}  // namespace qdplay
