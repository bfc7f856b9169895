// What a page of the main frame asks of the frame that holds it: the page's own
// full-screen switch and the frame's information pop-up. The frame hands each page
// its host at construction (CMainFrame keeps one per page); a test hands a fake.
// User-interface thread only.
#pragma once
#include <afxwin.h>

class PageHost {
public:
    // Switches the page to full screen, or back.
    virtual void ToggleFullScreen() = 0;
    // The information pop-up after a capture (kind 1), a recording (2) or a download (3):
    // the message (a folder) and the file.
    virtual void ShowInfo(int kind, const CString& message, const CString& path) = 0;

protected:
    ~PageHost() = default;
};
