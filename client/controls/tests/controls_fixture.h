// A top-level parent window that records the messages its controls post.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace ctltest {

struct Posted {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted& o) const { return msg == o.msg && wParam == o.wParam && lParam == o.lParam; }
};

class Parent {
public:
    Parent(int cx = 400, int cy = 200);
    ~Parent();
    HWND hwnd() const { return m_hwnd; }
    // Pumps, then returns and forgets the posted messages recorded so far.
    std::vector<Posted> Take();
    // A plain child control of a system class, to be subclassed by a test.
    HWND Child(const wchar_t* cls, DWORD style, int id, int x, int y, int cx, int cy, const wchar_t* text = L"");

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
    std::vector<Posted> m_posted;
};

// Folder with the skin pictures made for the tests.
std::wstring SkinDir();

}  // namespace ctltest
