// A top-level parent window that records the messages its controls post, and
// the test program's set-up of the client (application object, GDI+, skin).
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "afxwin.h"
#include "winrig.h"

namespace ctltest {

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
};

// The window is a framework window, so that notifications and owner drawing
// are reflected to the controls as in a dialog.
class Parent {
public:
    Parent(int cx = 400, int cy = 200);
    ~Parent();
    HWND hwnd() const { return m_hwnd; }
    CWnd* wnd() { return &m_wnd; }
    // Pumps, then returns and forgets the posted messages recorded so far.
    std::vector<Posted> Take();
    // A plain child control of a system class, to be subclassed by a test.
    HWND Child(const wchar_t* cls, DWORD style, int id, int x, int y, int cx, int cy, const wchar_t* text = L"");
    // Also record WM_COMMAND notifications (as sent, in order with the posts).
    bool recordCommands = false;
    // Called for every WM_COMMAND that reaches the window.
    std::function<void(WPARAM, LPARAM)> onCommand;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    CWnd m_wnd;
    std::vector<Posted> m_posted;
};

// A COLORREF as the 0x00RRGGBB of rig::Image.
inline unsigned Px(COLORREF c) { return unsigned(GetRValue(c)) << 16 | unsigned(GetGValue(c)) << 8 | GetBValue(c); }

// Folder with the skin pictures made for the tests, and the tests' own pictures.
std::wstring SkinDir();
std::wstring TestPicture(const wchar_t* name);

// Dispatches this thread's pending messages through the framework's
// pre-translation, as a dialog's message loop does.
void PumpThroughFramework();
// Moves the mouse pointer to a screen point and waits until the system reports it
// there and, when a window is given, finds that window under it.
bool PointerAt(int x, int y, HWND expected = nullptr);
// Puts text on the clipboard as Unicode text.
bool SetClipboardText(const std::wstring& text);
std::wstring GetClipboardText();
// Sets or clears the key-down bit of keys in this thread's keyboard state.
void SetKeys(std::initializer_list<int> keys, bool down);

// A dialog template built in memory: class names and texts as strings.
class DialogTemplate {
public:
    DialogTemplate(DWORD style, short cx, short cy) {
        Dword(style | DS_SETFONT);
        Dword(0);
        m_countAt = m_words.size();
        m_words.push_back(0);
        for (short v : {short(0), short(0), cx, cy}) m_words.push_back(WORD(v));
        m_words.push_back(0);  // no menu
        m_words.push_back(0);  // standard class
        String(L"");
        m_words.push_back(8);
        String(L"MS Shell Dlg");
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* cls, const wchar_t* text) {
        if (m_words.size() % 2) m_words.push_back(0);
        Dword(style | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short v : {x, y, cx, cy}) m_words.push_back(WORD(v));
        m_words.push_back(id);
        String(cls);
        String(text);
        m_words.push_back(0);
        ++m_words[m_countAt];
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

private:
    void Dword(DWORD v) {
        m_words.push_back(LOWORD(v));
        m_words.push_back(HIWORD(v));
    }
    void String(const wchar_t* s) {
        while (*s) m_words.push_back(*s++);
        m_words.push_back(0);
    }
    std::vector<WORD> m_words;
    size_t m_countAt;
};

}  // namespace ctltest
