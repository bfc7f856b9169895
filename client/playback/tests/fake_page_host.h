// A frame for a playback page alone: what the page asks of it goes to the test's
// functions (unset: nothing happens).
#pragma once
#include <functional>

#include "page_host.h"

class FakePageHost : public PageHost {
public:
    void ToggleFullScreen() override {
        if (toggleFullScreen) toggleFullScreen();
    }
    void ShowInfo(int kind, const CString& message, const CString& path) override {
        if (showInfo) showInfo(kind, message, path);
    }
    std::function<void()> toggleFullScreen;
    std::function<void(int kind, const CString& message, const CString& path)> showInfo;
};
