// Whether anybody sees a window, for the renderers that leave out windows nobody sees (they
// decode on, so that no key frame is missed, but neither convert nor present). Windows only;
// any thread.
#pragma once
#include <windows.h>

namespace vistrel {

// True when nobody sees the window's client area: the window or a parent is hidden, its
// top-level window is minimised, or a visible, opaque top-level window above its own holds
// the whole client area (as a maximised window does; layered and transparent ones let it
// show, and so do cloaked ones: kept off the screen by the compositor, as a window on another
// virtual desktop is, while keeping their place and style, and shaped ones). A window holds
// what its frame holds, without the borders only the mouse sees. False for a handle that is no
// window, and when the windows above cannot be listed (out of memory).
bool WindowUnseen(HWND window);

// Whether the compositor keeps a top-level window off the screen; false where it cannot say.
using WindowCloakedFn = bool (*)(HWND window);
// Tests: asks fn in place of the compositor; null: the compositor again.
void SetWindowCloakedForTests(WindowCloakedFn fn);
// The screen a top-level window draws on, without the borders it only takes the mouse in;
// false where the compositor cannot say.
using WindowFrameFn = bool (*)(HWND window, RECT* frame);
void SetWindowFrameForTests(WindowFrameFn fn);

// WindowUnseen with fewer questions: a window last seen is asked again only after askEveryMs
// (each question is several calls to the window server), an unseen one every time, so that it
// shows again at once. The listing of the top-level windows is shared by every watch of the
// process and taken again once it is half of askEveryMs old, when the window's top-level
// window is not in it or when the window right above that one is no longer the one listed: a
// window put over a seen one elsewhere in the order is noticed within one and a half times
// askEveryMs. One per drawing loop; not shared between threads. Out of memory: seen.
class UnseenWatch {
public:
    explicit UnseenWatch(DWORD askEveryMs = 100) : every_(askEveryMs) {}
    // now: a millisecond tick (GetTickCount's).
    bool Unseen(HWND window, DWORD now);

private:
    DWORD every_;
    HWND window_ = nullptr;  // the last answer: for which window and when
    DWORD asked_ = 0;
    bool unseen_ = false;
};

}  // namespace vistrel
