/*
 * Registers a window class whose procedure attaches a heap-allocated CIPAddrCtl to a new window at
 * WM_NCCREATE, so a dialog template can make the control by class name; the object deletes itself
 * once the window is gone. The edits pass keys to the control: they find their own index with
 * FieldIndexOf and have it move the focus, paste across fields or act on the dialog. The code is
 * held in the edits alone, and the IPAC_ messages read, fill, lock and copy it. RegisterWndClass
 * must run before a window of the class is created.
 */
#include "code_entry.h"

#include <string>

namespace {

const wchar_t kClassName[] = L"IPAddr";

bool IsAsciiAlnum(unsigned c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// #32770 is the system's window class for dialogs. A null handle gives false, so callers can pass
// the result of GetParent as it is.
bool IsDialog(HWND hwnd) {
    wchar_t cls[16] = {};
    return hwnd && ::GetClassNameW(hwnd, cls, 16) && wcscmp(cls, L"#32770") == 0;
}

CString WindowText(HWND hwnd) {
    CString s;
    CWnd::FromHandle(hwnd)->GetWindowText(s);
    return s;
}

// Clipboard text (ANSI form, from the thread's code page) cut at its end or its
// allocation, whichever comes first.
std::wstring ClipboardText(HWND owner) {
    std::wstring out;
    if (!::OpenClipboard(owner)) return out;
    if (HANDLE h = ::GetClipboardData(CF_TEXT)) {
        SIZE_T room = ::GlobalSize(h);
        if (const char* p = static_cast<const char*>(::GlobalLock(h))) {
            size_t n = strnlen(p, room);
            if (n > 0 && n < 0x7FFFFFFF) {
                int wide = ::MultiByteToWideChar(CP_THREAD_ACP, 0, p, int(n), nullptr, 0);
                out.resize(size_t(wide > 0 ? wide : 0));
                if (wide > 0) ::MultiByteToWideChar(CP_THREAD_ACP, 0, p, int(n), &out[0], wide);
            }
            ::GlobalUnlock(h);
        }
    }
    ::CloseClipboard();
    return out;
}

LRESULT CALLBACK IPAddrWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE comes before WM_CREATE, so subclassing here lets OnCreate run for the new
    // window. A window that already has a permanent CWnd keeps it. Returning FALSE makes the
    // creation fail.
    if (msg == WM_NCCREATE && !CWnd::FromHandlePermanent(hwnd)) {
        auto* ctl = new CIPAddrCtl;
        if (!ctl->SubclassWindow(hwnd)) {
            delete ctl;
            return FALSE;
        }
        // SubclassWindow has swapped the window procedure, but this message has already arrived
        // here, so it is handed to MFC explicitly; later ones go there directly.
        return ::CallWindowProcW(AfxWndProc, hwnd, msg, wParam, lParam);
    }
    return ::DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

// ---- CIPAddrEdit ----

BEGIN_MESSAGE_MAP(CIPAddrEdit, CEdit)
    ON_WM_CHAR()
    ON_WM_KEYDOWN()
    ON_WM_RBUTTONDOWN()
    ON_MESSAGE(WM_PASTE, &CIPAddrEdit::OnPaste)
END_MESSAGE_MAP()

BOOL CIPAddrEdit::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'V' && ::GetKeyState(VK_CONTROL) < 0) {
        if (m_pParent) m_pParent->PasteFrom(m_pParent->FieldIndexOf(m_hWnd));
        return TRUE;
    }
    return CEdit::PreTranslateMessage(pMsg);
}

void CIPAddrEdit::OnChar(UINT nChar, UINT, UINT) {
    CIPAddrCtl* ctl = m_pParent;
    int k = ctl ? ctl->FieldIndexOf(m_hWnd) : -1;
    if (k < 0) {
        Default();
        return;
    }
    switch (nChar) {
    case 0x16:  // Ctrl+V: pasted before translation
    case 0x1B:  // Escape: handled at key-down
    case '\n':  // Ctrl+Enter would break the field's line
    case '.':
        return;
    case '-':
    case ' ':
        if (k + 1 < CIPAddrCtl::kFields) ctl->FocusField(k + 1, true);
        return;
    case '\t':
        ctl->TabOut(::GetKeyState(VK_SHIFT) < 0);
        return;
    case '\r':
        ctl->PressDefaultButton();
        return;
    default:
        break;
    }
    // Control characters such as backspace and Ctrl+C go on to the edit; other characters outside
    // A-Z, a-z and 0-9 beep and are dropped.
    bool control = nChar < 0x20 || nChar == 0x7F;
    if (!IsAsciiAlnum(nChar) && !control) {
        ::MessageBeep(0);
        return;
    }
    Default();
    // Read after Default, so the new character is counted: typing C after AB gives length 3 and
    // the focus goes to the next field. The last field holds 2 and keeps the focus.
    int length = GetWindowTextLength();
    if (nChar == 8) {
        if (length == 0 && k > 0 && !ctl->m_bReadOnly) {
            CIPAddrEdit& prev = ctl->Field(k - 1);
            CString text = WindowText(prev.m_hWnd);
            if (!text.IsEmpty()) prev.SetWindowText(text.Left(text.GetLength() - 1));
            ctl->FocusField(k - 1, false, -1);
        }
    } else if (length == 3 && k + 1 < CIPAddrCtl::kFields) {
        ctl->FocusField(k + 1, true);
    }
}

void CIPAddrEdit::OnKeyDown(UINT nChar, UINT, UINT) {
    CIPAddrCtl* ctl = m_pParent;
    int k = ctl ? ctl->FieldIndexOf(m_hWnd) : -1;
    if (k < 0) {
        Default();
        return;
    }
    int start = 0, end = 0;
    GetSel(start, end);
    switch (nChar) {
    case VK_LEFT:
        // Only a bare caret at the very start crosses to the field on the left, landing after its
        // last character; with a selection the edit handles the key itself.
        if (start == 0 && end == 0 && k > 0) {
            ctl->FocusField(k - 1, false, -1);
            return;
        }
        break;
    case VK_RIGHT:
        if (start == end && end == GetWindowTextLength() && k + 1 < CIPAddrCtl::kFields) {
            ctl->FocusField(k + 1, false, 0);
            return;
        }
        break;
    case VK_ESCAPE:
        ctl->CancelOuterDialog();
        return;
    case VK_RETURN:
    case VK_TAB:
        return;  // as characters
    case VK_INSERT:
        if (::GetKeyState(VK_SHIFT) < 0 && ::GetKeyState(VK_CONTROL) >= 0) {
            ctl->PasteFrom(k);  // Shift+Insert: the same paste as Ctrl+V
            return;
        }
        break;
    default:
        break;
    }
    Default();
}

void CIPAddrEdit::OnRButtonDown(UINT, CPoint) {}

// Replaces the edit's own paste, which would put text into this one field only, with the paste
// that spreads over the fields.
LRESULT CIPAddrEdit::OnPaste(WPARAM, LPARAM) {
    if (m_pParent) m_pParent->PasteFrom(m_pParent->FieldIndexOf(m_hWnd));
    return 0;
}

// ---- CIPAddrCtl ----

IMPLEMENT_DYNCREATE(CIPAddrCtl, CWnd)

BEGIN_MESSAGE_MAP(CIPAddrCtl, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_ENABLE()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_SETFONT, &CIPAddrCtl::OnSetFont)
    ON_MESSAGE(IPAC_GETFIELDS, &CIPAddrCtl::OnGetFields)
    ON_MESSAGE(IPAC_SETFIELDS, &CIPAddrCtl::OnSetFields)
    ON_MESSAGE(IPAC_SETREADONLY, &CIPAddrCtl::OnSetReadOnly)
    ON_MESSAGE(IPAC_COPY, &CIPAddrCtl::OnCopyCode)
END_MESSAGE_MAP()

CIPAddrCtl::CIPAddrCtl() = default;
CIPAddrCtl::~CIPAddrCtl() = default;

BOOL CIPAddrCtl::RegisterWndClass() {
    WNDCLASSW wc{};
    HINSTANCE inst = AfxGetInstanceHandle();
    if (!inst) inst = ::GetModuleHandleW(nullptr);
    if (::GetClassInfoW(inst, kClassName, &wc)) return TRUE;
    wc = WNDCLASSW{};
    // CS_GLOBALCLASS lets other modules of the process create the control by class name, not just
    // the one that registers it.
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = IPAddrWndProc;
    wc.hInstance = inst;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_IBEAM);
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpszClassName = kClassName;
    return ::RegisterClassW(&wc) != 0;
}

// Frees the object made in the window procedure. An instance must therefore come from new, never
// from the stack or a member.
void CIPAddrCtl::PostNcDestroy() { delete this; }

int CIPAddrCtl::FieldIndexOf(HWND edit) const {
    for (int i = 0; i < kFields; ++i)
        if (m_fields[i].m_hWnd == edit) return i;
    return -1;
}

void CIPAddrCtl::FocusField(int index, bool select, int caret) {
    if (index < 0 || index >= kFields) return;
    CIPAddrEdit& f = m_fields[index];
    f.SetFocus();
    if (select) {
        f.SetSel(0, -1);
    } else {
        int pos = caret < 0 ? f.GetWindowTextLength() : caret;
        f.SetSel(pos, pos);
    }
}

void CIPAddrCtl::PasteFrom(int index) {
    if (index < 0 || m_bReadOnly || !m_bEnabled) return;
    std::wstring code;
    // Dashes, spaces and line breaks fall out here, so AB1-CD2 becomes AB1CD2 and fills two
    // fields.
    for (wchar_t c : ClipboardText(m_hWnd))
        if (IsAsciiAlnum(c)) code += c;
    int placed = 0, last = index;
    // The step of 3 works for the short field too, because it comes last: 20 characters from field
    // 0 give six groups of 3 and then 2 from position 18. Text past the last field is dropped, and
    // fields beyond the pasted text keep theirs.
    for (size_t pos = 0; pos < code.size() && index < kFields; pos += 3, ++index) {
        // Cut here because SetLimitText holds back typing but not SetWindowText.
        std::wstring group = code.substr(pos, size_t(FieldLimit(index)));
        m_fields[index].SetWindowText(group.c_str());
        last = index;
        ++placed;
    }
    if (placed > 1) FocusField(last, true);
}

void CIPAddrCtl::TabOut(bool previous) {
    HWND dlg = ::GetParent(m_hWnd);
    // The search starts from the control, not from the field with the focus, so Tab leaves all
    // seven fields at once.
    HWND next = dlg ? ::GetNextDlgTabItem(dlg, m_hWnd, previous) : nullptr;
    if (!next) return;
    // WM_NEXTDLGCTL also lets the dialog keep its default button in step, which SetFocus alone
    // would not do.
    if (IsDialog(dlg))
        ::SendMessageW(dlg, WM_NEXTDLGCTL, WPARAM(next), TRUE);
    else
        ::SetFocus(next);
}

void CIPAddrCtl::PressDefaultButton() {
    HWND dlg = ::GetParent(m_hWnd);
    if (!dlg) return;
    LRESULT def = ::SendMessageW(dlg, DM_GETDEFID, 0, 0);
    if (HIWORD(def) != DC_HASDEFID) return;
    int id = LOWORD(def);
    ::SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dlg, id)));
}

void CIPAddrCtl::CancelOuterDialog() {
    HWND parent = ::GetParent(m_hWnd);
    HWND outer = parent ? ::GetParent(parent) : nullptr;
    // Acts only when the parent and its parent are both dialogs, as with a page inside a dialog;
    // otherwise Escape is dropped.
    if (IsDialog(parent) && IsDialog(outer))
        ::SendMessageW(outer, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(::GetDlgItem(outer, IDCANCEL)));
}

int CIPAddrCtl::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_dwStyleBit = GetStyle() & 1;
    m_bEnabled = (GetStyle() & WS_DISABLED) == 0;
    ModifyStyleEx(0, WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, SWP_FRAMECHANGED);
    for (int i = 0; i < kFields; ++i) {
        m_fields[i].m_pParent = this;
        DWORD style = WS_CHILD | WS_VISIBLE | ES_CENTER | ES_MULTILINE | (m_bEnabled ? 0 : WS_DISABLED);
        if (!m_fields[i].Create(style, CRect(0, 0, 0, 0), this, UINT(i + 1))) return -1;
        m_fields[i].SetLimitText(UINT(FieldLimit(i)));
    }
    return 0;
}

void CIPAddrCtl::OnSize(UINT, int cx, int cy) {
    CClientDC dc(this);
    HGDIOBJ oldFont = m_hFont ? dc.SelectObject(m_hFont) : nullptr;
    int d = dc.GetTextExtent(L"-", 1).cx;
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc.m_hDC, &tm);
    if (oldFont) dc.SelectObject(oldFont);
    int edge = ::GetSystemMetrics(SM_CYEDGE);
    // Seven fields and six dashes share the width. With cx 300 and a dash of 6, f is 264 / 7 = 37:
    // the first dash spans 37 to 43, field 1 starts at 43 and 5 pixels stay free at the right.
    int f = (cx - 6 * d) / 7;
    if (f < 0) f = 0;
    // The dash stands on the fields' first text line.
    int dashBottom = edge + tm.tmHeight < cy ? edge + tm.tmHeight : cy;
    for (int k = 0; k < kFields; ++k) {
        m_rcFields[k] = CRect(k * (f + d), edge, k * (f + d) + f, cy);
        if (m_fields[k].m_hWnd) m_fields[k].MoveWindow(&m_rcFields[k]);
    }
    for (int k = 0; k < kFields - 1; ++k) m_rcDashes[k] = CRect(f + k * (f + d), 0, (k + 1) * (f + d), dashBottom);
}

BOOL CIPAddrCtl::OnEraseBkgnd(CDC* pDC) {
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, ::GetSysColor(m_bEnabled && !m_bReadOnly ? COLOR_WINDOW : COLOR_BTNFACE));
    return TRUE;
}

void CIPAddrCtl::OnPaint() {
    CPaintDC dc(this);
    HGDIOBJ oldFont = m_hFont ? dc.SelectObject(m_hFont) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(m_bEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    for (CRect& gap : m_rcDashes) dc.DrawText(L"-", 1, &gap, DT_CENTER | DT_SINGLELINE | DT_BOTTOM);
    if (oldFont) dc.SelectObject(oldFont);
}

void CIPAddrCtl::OnEnable(BOOL bEnable) {
    if (bool(bEnable) != bool(m_bEnabled)) {
        m_bEnabled = bEnable ? 1 : 0;
        for (CIPAddrEdit& f : m_fields) f.EnableWindow(bEnable);
    }
    Invalidate();
}

void CIPAddrCtl::OnSetFocus(CWnd*) { FocusField(0, true); }

LRESULT CIPAddrCtl::OnSetFont(WPARAM wParam, LPARAM lParam) {
    // The handle is kept but not owned: the sender must keep the font alive while the control uses
    // it.
    m_hFont = HFONT(wParam);
    for (CIPAddrEdit& f : m_fields) f.SendMessage(WM_SETFONT, wParam, lParam);
    CRect rc;
    GetClientRect(&rc);
    OnSize(SIZE_RESTORED, rc.Width(), rc.Height());
    if (LOWORD(lParam)) Invalidate();
    return 0;
}

LRESULT CIPAddrCtl::OnGetFields(WPARAM, LPARAM lParam) {
    auto* block = reinterpret_cast<AddrFieldBlock*>(lParam);
    if (!block) return 0;
    // Zeroed first, so unfilled places read as zero and a short group ends at its first zero, as
    // OnSetFields expects.
    memset(block, 0, sizeof *block);
    for (int k = 0; k < kFields; ++k) {
        CString text = WindowText(m_fields[k].m_hWnd);
        wchar_t* dst = k < 6 ? block->m_szGroup[k] : block->m_szLast;
        for (int i = 0; i < FieldLimit(k) && i < text.GetLength(); ++i) dst[i] = text[i];
    }
    return 1;
}

LRESULT CIPAddrCtl::OnSetFields(WPARAM, LPARAM lParam) {
    const auto* block = reinterpret_cast<const AddrFieldBlock*>(lParam);
    if (!block) return 0;
    for (int k = 0; k < kFields; ++k) {
        const wchar_t* src = k < 6 ? block->m_szGroup[k] : block->m_szLast;
        CString text;
        // The limit is tested before src[i], as a full group has no zero to stop at.
        for (int i = 0; i < FieldLimit(k) && src[i]; ++i) text += src[i];
        m_fields[k].SetWindowText(text);
    }
    return 1;
}

LRESULT CIPAddrCtl::OnSetReadOnly(WPARAM wParam, LPARAM) {
    m_bReadOnly = wParam ? 1 : 0;
    for (CIPAddrEdit& f : m_fields) f.SetReadOnly(m_bReadOnly);
    Invalidate();
    return 1;
}

LRESULT CIPAddrCtl::OnCopyCode(WPARAM, LPARAM) {
    CString code;
    for (CIPAddrEdit& f : m_fields) code += WindowText(f.m_hWnd);
    code = code.Left(kCodeLength);
    if (!::OpenClipboard(m_hWnd)) return 0;
    bool ok = false;
    if (::EmptyClipboard()) {
        SIZE_T bytes = (size_t(code.GetLength()) + 1) * sizeof(wchar_t);
        if (HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
            memcpy(::GlobalLock(mem), static_cast<LPCWSTR>(code), bytes);
            ::GlobalUnlock(mem);
            // On success the system owns the memory, so it is freed here only when
            // SetClipboardData fails. Windows also offers this text as CF_TEXT, the format
            // PasteFrom reads.
            ok = ::SetClipboardData(CF_UNICODETEXT, mem) != nullptr;
            if (!ok) ::GlobalFree(mem);
        }
    }
    ::CloseClipboard();
    return ok ? 1 : 0;
}
