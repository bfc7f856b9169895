// The library's debug trace: lines for a developer's debugger output, never for a user.
// Nothing is formatted while no sink is set.
#pragma once

namespace sorvik {

using TraceSink = void (*)(const char* text);

void SetTraceSink(TraceSink sink);

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void Trace(const char* format, ...);

}  // namespace sorvik
