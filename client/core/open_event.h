// The open event of a device or channel record (its OpenEvent): set while none of its starts or
// stops is outstanding, reset while one is, so that a second one waits its turn. Taken and given
// on the user-interface thread; the device library's threads may ask whether it is held.
//
// A record's event is made when it is first taken: until then OpenEvent is null, which stands
// for a set event. A site's load would otherwise make a kernel object for every device and
// channel, a call into the system each (under Wine, most of a large site's load).
#pragma once
#include <windows.h>

// Takes the event when it is set (it is reset then) and says true; false while it is held. An
// event that cannot be made holds nothing back: true.
bool TakeOpenEvent(HANDLE* event);
// Sets a taken event again; nothing for one never taken.
void GiveOpenEvent(HANDLE* event);
// Whether it is held: taken and not given back yet.
bool OpenEventHeld(HANDLE* event);
