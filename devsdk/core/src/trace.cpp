/*
 * Formats a trace line and passes it to one process-wide sink; without a sink nothing is
 * formatted, and text beyond 1023 characters is cut.
 */
#include "sorvik/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace sorvik {
namespace {
std::atomic<TraceSink> g_sink{nullptr};
}

void SetTraceSink(TraceSink sink) { g_sink.store(sink); }

void Trace(const char* format, ...) {
    const TraceSink sink = g_sink.load(std::memory_order_relaxed);
    if (!sink) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(line);
}

}  // namespace sorvik
