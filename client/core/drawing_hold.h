// A control's drawing held while many of its items change at once (a burst of connection
// events, a log-out of every device, an area's deletion), then drawn once, whole.
//
// WM_SETREDRAW alone stops a tree or list view from painting its items, but some versions of
// those controls still redraw their scroll bars at each change of an item that shows (under
// Wine about 10 ms each, whatever the control holds). The window's own redraw flag, which
// DefWindowProc keeps, stops those too: the hold clears both, and the release sets both again
// and has the window drawn whole (scroll bars and frame too). Only a shown window is held: a
// hidden one has nothing to draw, and stays hidden. User-interface thread only.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

class DrawingHold {
public:
    DrawingHold() = default;
    DrawingHold(const DrawingHold&) = delete;
    DrawingHold& operator=(const DrawingHold&) = delete;
    ~DrawingHold() { Release(false); }

    // Holds the window's drawing; nothing when this hold holds one already or it is not shown.
    void Hold(HWND window) {
        if (m_window || !window || !::IsWindowVisible(window)) return;
        m_window = window;
        ::SendMessageW(window, WM_SETREDRAW, FALSE, 0);
        ::DefWindowProcW(window, WM_SETREDRAW, FALSE, 0);
    }
    // The window draws again, whole: at its next paint, or now (paintNow) for a hold released
    // while more changes wait in the queue. Nothing when none is held or the window is gone.
    void Release(bool paintNow) {
        HWND window = m_window;
        m_window = nullptr;
        if (!window || !::IsWindow(window)) return;
        ::DefWindowProcW(window, WM_SETREDRAW, TRUE, 0);
        ::SendMessageW(window, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | (paintNow ? RDW_UPDATENOW : 0));
    }
    bool Held() const { return m_window != nullptr; }

private:
    HWND m_window = nullptr;
};

// Windows' drawing held through a burst of changes (connection events, log lines): Hold at each
// change; the owner's timer, set by Hold, ends the hold once the messages queued meanwhile are
// handled (the owner's OnTimer calls Release(false) for Timer()). A burst longer than kBurstMs
// draws what it changed so far and holds again, so the operator sees it go on.
class BurstDrawingHold {
public:
    static constexpr UINT kDrawMs = 30;
    static constexpr DWORD kBurstMs = 500;

    explicit BurstDrawingHold(UINT_PTR timer) : m_timer(timer) {}
    BurstDrawingHold(const BurstDrawingHold&) = delete;
    BurstDrawingHold& operator=(const BurstDrawingHold&) = delete;

    // Holds the shown ones of `windows`; owner: the window whose timer ends the hold.
    void Hold(HWND owner, const std::vector<HWND>& windows) {
        const DWORD now = ::GetTickCount();
        if (Held()) {
            if (now - m_heldAt < kBurstMs) return;
            Release(true);
        }
        for (HWND window : windows) {
            auto hold = std::make_unique<DrawingHold>();
            hold->Hold(window);
            if (hold->Held()) m_holds.push_back(std::move(hold));
        }
        if (!Held()) return;
        m_owner = owner;
        m_heldAt = now;
        ::SetTimer(owner, m_timer, kDrawMs, nullptr);
    }
    // Every held window draws again, whole (DrawingHold::Release); nothing when none is held.
    void Release(bool paintNow) {
        if (!Held()) return;
        ::KillTimer(m_owner, m_timer);
        for (auto& hold : m_holds) hold->Release(paintNow);
        m_holds.clear();
    }
    bool Held() const { return !m_holds.empty(); }
    UINT_PTR Timer() const { return m_timer; }

private:
    UINT_PTR m_timer;
    HWND m_owner = nullptr;
    DWORD m_heldAt = 0;
    std::vector<std::unique_ptr<DrawingHold>> m_holds;
};
