// Windows: handle maps, creation, message maps and their inheritance,
// command routing, notification reflection and owner-draw items.
#include <gtest/gtest.h>

#include <algorithm>

#include "testkit.h"
#include "winrig.h"

using mfctest::Note;
using mfctest::TheLog;
using Lines = std::vector<std::string>;

namespace {

std::string Pt(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// ---- creation, handle maps, destruction ----

const UINT kRegistered = ::RegisterWindowMessageW(L"VistrelMfcTestMessage");

// Each handler logs on entry, so one list comparison checks both which handlers ran and in what
// order. A new Note here changes the exact list expected by the tests that use this class.
class CRecordWnd : public CWnd {
public:
    // Set only on objects made with new: PostNcDestroy then deletes the object. On a stack object
    // it would lead to a second destruction at the end of the scope.
    bool m_heap = false;
    ~CRecordWnd() override { Note("dtor"); }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs) {
        Note("create " + mfctest::Narrow(cs->lpszName));
        return CWnd::OnCreate(cs);
    }
    afx_msg void OnSize(UINT type, int cx, int cy) {
        Note("size " + std::to_string(type) + " " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    afx_msg void OnLButtonDown(UINT flags, CPoint p) { Note("lbutton " + Pt(p) + " flags " + std::to_string(flags)); }
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
        Note("wheel " + std::to_string(delta) + " at " + Pt(p) + " flags " + std::to_string(flags));
        return TRUE;
    }
    afx_msg void OnMouseHWheel(UINT, short delta, CPoint p) { Note("hwheel " + std::to_string(delta) + " at " + Pt(p)); }
    afx_msg void OnKeyDown(UINT ch, UINT rep, UINT flags) {
        Note("key " + std::to_string(ch) + " x" + std::to_string(rep) + " flags " + std::to_string(flags));
    }
    afx_msg void OnTimer(UINT_PTR id) {
        Note("timer " + std::to_string(id));
        // Stopping the timer on its first tick keeps "timer 1" in the log once; a 10 ms timer left
        // running could add more lines before the window goes.
        KillTimer(id);
    }
    afx_msg LRESULT OnApp(WPARAM wp, LPARAM lp) {
        Note("app " + std::to_string(wp) + " " + std::to_string(lp));
        // The product travels back as the result of SendMessage, so 3 and 4 must give 12. This
        // proves that both parameters and the return value pass through the map.
        return LRESULT(wp * lp);
    }
    afx_msg LRESULT OnRegistered(WPARAM wp, LPARAM) {
        Note("registered " + std::to_string(wp));
        return 1;
    }
    afx_msg void OnDestroy() {
        Note("destroy");
        CWnd::OnDestroy();
    }
    afx_msg void OnNcDestroy() {
        // Logged before the base call because CWnd::OnNcDestroy ends in PostNcDestroy, which may
        // delete this object. Nothing may touch a member after that call.
        Note("ncdestroy");
        CWnd::OnNcDestroy();
    }
    void PostNcDestroy() override {
        // Reads m_hWnd at this moment to show that the handle was already cleared when the object
        // got its last call.
        Note(std::string("postncdestroy ") + (m_hWnd ? "attached" : "detached"));
        // Must stay the last statement, since the object is gone afterwards. The destructor then
        // logs "dtor" as the final line.
        if (m_heap) delete this;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRecordWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSEHWHEEL()
    ON_WM_KEYDOWN()
    ON_WM_TIMER()
    ON_MESSAGE(WM_APP + 1, &CRecordWnd::OnApp)
    ON_REGISTERED_MESSAGE(kRegistered, &CRecordWnd::OnRegistered)
    ON_WM_DESTROY()
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

TEST(WindowTest, CreateExDispatchesThroughTheMapAndSelfDeletes) {
    TheLog().Clear();
    auto* w = new CRecordWnd;
    w->m_heap = true;
    LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(COLOR_WINDOW + 1));
    // EXPECT_EQ compares the two pointers here, not the text, so the same style, cursor and brush
    // must yield the very same name string.
    EXPECT_EQ(cls, AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), HBRUSH(COLOR_WINDOW + 1)));
    ASSERT_TRUE(w->CreateEx(0, cls, L"rec", WS_OVERLAPPEDWINDOW, 10, 10, 200, 120, nullptr, nullptr));
    // Kept apart from the object because w is deleted along with its window, and the checks at the
    // end need the handle.
    HWND h = w->m_hWnd;
    EXPECT_EQ(CWnd::FromHandlePermanent(h), w);
    EXPECT_EQ(CWnd::FromHandle(h), w);
    ASSERT_FALSE(TheLog().lines.empty());
    EXPECT_EQ(TheLog().lines[0], "create rec");  // the object had the window before WM_CREATE

    // Only the first line of creation is checked above. Whatever else creation logged is dropped,
    // so that the full comparison below starts from a known point.
    TheLog().Clear();
    ::SendMessageW(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(100, 50));
    ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 7));
    ::SendMessageW(h, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, -120), MAKELPARAM(-20, 30));  // screen points may be negative
    ::SendMessageW(h, WM_MOUSEHWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(1, 2));
    ::SendMessageW(h, WM_KEYDOWN, VK_DOWN, MAKELPARAM(3, 0x150));
    EXPECT_EQ(::SendMessageW(h, WM_APP + 1, 3, 4), 12);
    EXPECT_EQ(::SendMessageW(h, kRegistered, 9, 0), 1);
    w->SetTimer(1, 10);
    // The messages above are sent and handled at once, but WM_TIMER arrives through the queue, so
    // a message loop has to run until its line is the last one.
    EXPECT_TRUE(rig::PumpUntil([] { return !TheLog().lines.empty() && TheLog().lines.back() == "timer 1"; }));
    w->DestroyWindow();  // deletes w
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
    // The key line unpacks MAKELPARAM(3, 0x150): the low word is the repeat count 3, the high word
    // 0x150 is 336, and VK_DOWN is 40. The wheel's flags 8 are MK_CONTROL, with -120 taken as
    // signed from the high word.
    EXPECT_EQ(TheLog().lines, (Lines{"size 0 100x50", "lbutton 5,7 flags 1", "wheel -120 at -20,30 flags 8",
                                     "hwheel 240 at 1,2", "key 40 x3 flags 336", "app 3 4", "registered 9", "timer 1",
                                     "destroy", "ncdestroy", "postncdestroy detached", "dtor"}));
}

// A window the creation hook leaves alone (its class is an input-method helper's
// name) is made but never attached: CreateEx fails, the window is not left behind,
// and the self-deleting object is deleted once, before CreateEx returns.
TEST(WindowTest, AWindowNeverAttachedFailsCreateExAndGoes) {
    mfctest::RegisterHooklessClass();
    TheLog().Clear();
    auto* w = new CRecordWnd;
    w->m_heap = true;
    // The object may already be deleted when this returns, so w is not used again, not even to
    // read m_hWnd.
    EXPECT_FALSE(w->CreateEx(0, L"IME", L"never attached", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    EXPECT_EQ(::FindWindowW(L"IME", L"never attached"), nullptr) << "the window outlived its failed create";
    // No "create", "destroy" or "ncdestroy" line appears: the window's messages did not reach the
    // object's map, and only the clean-up call and the destructor ran.
    EXPECT_EQ(TheLog().lines, (Lines{"postncdestroy detached", "dtor"}));
}

// m_heap stays false, so the end of the scope ends the object, and its destructor has to take the
// window with it. The handle is copied out first to be checked afterwards.
TEST(WindowTest, ObjectGoingOutOfScopeDestroysItsWindow) {
    HWND h;
    {
        CRecordWnd w;
        ASSERT_TRUE(w.CreateEx(0, nullptr, L"scoped", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
        h = w.m_hWnd;
        WNDCLASSW wc;
        // CreateEx was given a null class name; this checks that the default window class is
        // registered by the time such a window exists.
        EXPECT_TRUE(::GetClassInfoW(AfxGetInstanceHandle(), AFX_WND_CLASS, &wc));
    }
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(CWnd::FromHandlePermanent(h), nullptr);
}

class CSubclassed : public CWnd {
protected:
    // Logging the control id shows that the handle is attached before this hook is called: without
    // a window there would be no 77 to read.
    void PreSubclassWindow() override { Note("presubclass " + std::to_string(GetDlgCtrlID())); }
    afx_msg void OnLButtonDown(UINT, CPoint p) {
        Note("sub lbutton " + Pt(p));
        // Passes the press to the button's own procedure, so the control still sees a matching
        // pair of button down and button up.
        Default();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSubclassed, CWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(WindowTest, TemporaryObjectsAttachDetachAndSubclassing) {
    HWND parent = ::CreateWindowW(L"STATIC", L"p", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND btn = ::CreateWindowW(L"BUTTON", L"b", WS_CHILD | BS_PUSHBUTTON, 0, 0, 50, 20, parent, HMENU(77), nullptr,
                               nullptr);
    // Read before any CWnd is involved. Later comparisons with it tell plain attaching, which
    // leaves the procedure alone, from subclassing, which replaces it.
    LONG_PTR original = ::GetWindowLongPtrW(btn, GWLP_WNDPROC);

    // With no permanent object for the button, FromHandle makes a temporary one. A second call
    // must return the same object, while the permanent map still has no entry.
    CWnd* temp = CWnd::FromHandle(btn);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandle(btn), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(btn), nullptr);
    EXPECT_EQ(temp->GetDlgCtrlID(), 77);
    EXPECT_EQ(temp->GetParent()->m_hWnd, parent);
    // Frees the temporary objects, including the one behind GetParent, so temp must not be used
    // below this line.
    CWnd::DeleteTempMap();

    CWnd attached;
    ASSERT_TRUE(attached.Attach(btn));
    EXPECT_EQ(CWnd::FromHandle(btn), &attached);
    EXPECT_EQ(::GetWindowLongPtrW(btn, GWLP_WNDPROC), original);  // attaching does not subclass
    CWnd other;
    EXPECT_FALSE(other.Attach(btn));  // one permanent object per window
    // Detaching frees the button for the subclassing below and leaves the local object without a
    // window to destroy when it goes out of scope.
    EXPECT_EQ(attached.Detach(), btn);
    {
        HWND extra = ::CreateWindowW(L"BUTTON", L"x", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
        CWnd only;
        ASSERT_TRUE(only.Attach(extra));
        EXPECT_TRUE(only.DestroyWindow());  // attached without subclassing: still leaves the map
        EXPECT_EQ(only.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(extra), nullptr);
    }

    TheLog().Clear();
    CSubclassed sub;
    ASSERT_TRUE(sub.SubclassWindow(btn));
    EXPECT_NE(::GetWindowLongPtrW(btn, GWLP_WNDPROC), original);
    ::SendMessageW(btn, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 4));
    ::SendMessageW(btn, WM_LBUTTONUP, 0, MAKELPARAM(3, 4));
    // Puts the button's own procedure back and detaches sub. The second press, at 1,1, therefore
    // reaches only the button and leaves no line in the log.
    EXPECT_EQ(sub.UnsubclassWindow(), btn);
    EXPECT_EQ(::GetWindowLongPtrW(btn, GWLP_WNDPROC), original);
    ::SendMessageW(btn, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    ::SendMessageW(btn, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(TheLog().lines, (Lines{"presubclass 77", "sub lbutton 3,4"}));

    CSubclassed byId;
    CWnd parentWnd(parent);
    // Looks up the child of the parent by its id, 77, and subclasses it. The next line asks for
    // 78, which no child has, so it must fail.
    EXPECT_TRUE(byId.SubclassDlgItem(77, &parentWnd));
    EXPECT_FALSE(CSubclassed().SubclassDlgItem(78, &parentWnd));
    // Clearing the member by hand leaves parentWnd's destructor nothing to destroy, since the
    // parent is destroyed through its raw handle next.
    parentWnd.m_hWnd = nullptr;
    ::DestroyWindow(parent);  // the subclassed child detaches itself in WM_NCDESTROY
    EXPECT_EQ(byId.m_hWnd, nullptr);
}

// Default() hands the current message on: the text really changes.
class CTextWnd : public CWnd {
protected:
    afx_msg LRESULT OnSetText(WPARAM, LPARAM lp) {
        Note("settext " + mfctest::Narrow(reinterpret_cast<LPCWSTR>(lp)));
        return Default();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTextWnd, CWnd)
    ON_MESSAGE(WM_SETTEXT, &CTextWnd::OnSetText)
END_MESSAGE_MAP()

TEST(WindowTest, DefaultPassesTheCurrentMessageOn) {
    TheLog().Clear();
    CTextWnd w;
    // The log was cleared before this call, so the single line expected below also shows that
    // creating the control does not go through OnSetText.
    ASSERT_TRUE(w.CreateEx(0, L"EDIT", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr));
    w.SetWindowText(L"abc");
    CString s;
    w.GetWindowText(s);
    EXPECT_STREQ(s, L"abc");
    EXPECT_EQ(TheLog().lines, (Lines{"settext abc"}));
}

// ---- exceptions from paint handlers ----

// Paints itself; made to throw one of the layer's exceptions before or after it
// took its paint DC.
class CFailingPaintWnd : public CWnd {
public:
    enum class Throw { Never, BeforeDC, AfterDC };
    Throw m_throw = Throw::Never;
    // Counts every entry to OnPaint, including those that throw, since it is raised before either
    // throw.
    int m_entries = 0;
    // The DC of the last paint that got as far as its CPaintDC; it lets a test tell the sender's
    // DC from that of a real paint.
    HDC m_paintedWith = nullptr;

    BOOL Make() {
        return CreateEx(0, nullptr, L"failing paint", WS_POPUP | WS_VISIBLE, 0, 0, 80, 60, nullptr, nullptr);
    }

protected:
    afx_msg void OnPaint() {
        ++m_entries;
        // Thrown before CPaintDC exists, so BeginPaint has not run and the update region is still
        // pending. This is the case that could make the window paint again.
        if (m_throw == Throw::BeforeDC) AfxThrowInvalidArgException();
        CPaintDC dc(this);
        m_paintedWith = dc.m_hDC;
        // Here dc already exists, so unwinding runs its destructor before the exception reaches
        // whoever catches it.
        if (m_throw == Throw::AfterDC) AfxThrowInvalidArgException();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFailingPaintWnd, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

// The report of a failed paint is a message box whose loop dispatches the pending
// paints: the window is validated before it opens, so the paint does not run again.
TEST(PaintFailureTest, TheReportOfAFailedPaintDoesNotPaintAgain) {
    mfctest::MessageBoxSeam seam;
    seam.pumps = true;
    CFailingPaintWnd w;
    ASSERT_TRUE(w.Make());
    // Lets the first paint of the new visible window finish while m_throw is still Never. The
    // count is then zeroed, so only the failing paint is measured.
    rig::PumpUntil([&] { return !::GetUpdateRect(w.m_hWnd, nullptr, FALSE); });
    w.m_throw = CFailingPaintWnd::Throw::BeforeDC;
    w.m_entries = 0;
    w.Invalidate();
    // Sends WM_PAINT at once instead of waiting for the queue, so the throw and its report are
    // both over when this returns.
    w.UpdateWindow();
    EXPECT_EQ(w.m_entries, 1);
    EXPECT_EQ(seam.texts.size(), 1u);
    EXPECT_FALSE(::GetUpdateRect(w.m_hWnd, nullptr, FALSE));
}

// A paint for WM_PRINTCLIENT that throws leaves neither the print state nor the
// sender's DC changed: the next real paint begins and validates as usual.
TEST(PaintFailureTest, AFailedPrintClientLeavesLaterPaintsAlone) {
    mfctest::MessageBoxSeam seam;
    CFailingPaintWnd w;
    ASSERT_TRUE(w.Make());
    HDC screen = ::GetDC(w.m_hWnd);
    HDC mem = ::CreateCompatibleDC(screen);
    ::ReleaseDC(w.m_hWnd, screen);
    w.m_throw = CFailingPaintWnd::Throw::AfterDC;
    // The paint must go to the DC in wParam, so CPaintDC takes mem here instead of beginning a
    // real paint.
    w.SendMessage(WM_PRINTCLIENT, WPARAM(mem), PRF_CLIENT);
    EXPECT_EQ(w.m_paintedWith, mem);
    EXPECT_EQ(seam.texts.size(), 1u);
    // SaveDC returns the depth of the saved state. The first save on a DC gives 1; a state left
    // over from the failed paint would make it 2.
    EXPECT_EQ(::SaveDC(mem), 1) << "the DC state saved for the paint was not restored";
    ::DeleteDC(mem);

    w.m_throw = CFailingPaintWnd::Throw::Never;
    // Reset so that the check for a non-null DC below cannot pass on the value left by the print.
    // A result equal to mem would mean that the print state had survived.
    w.m_paintedWith = nullptr;
    w.Invalidate();
    w.UpdateWindow();
    EXPECT_NE(w.m_paintedWith, nullptr);
    EXPECT_NE(w.m_paintedWith, mem);
    EXPECT_FALSE(::GetUpdateRect(w.m_hWnd, nullptr, FALSE));
}

// ---- inheritance of message maps ----

class CBaseWnd : public CWnd {
protected:
    afx_msg void OnLButtonDown(UINT, CPoint) { Note("base lbutton"); }
    afx_msg void OnRButtonDown(UINT, CPoint) { Note("base rbutton"); }
    afx_msg LRESULT OnApp(WPARAM, LPARAM) {
        Note("base app");
        return 5;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_MESSAGE(WM_APP, &CBaseWnd::OnApp)
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
protected:
    afx_msg void OnRButtonDown(UINT f, CPoint p) {
        Note("derived rbutton");
        // The derived entry hides the base one in the map search, so "base rbutton" is logged only
        // because of this explicit call.
        CBaseWnd::OnRButtonDown(f, p);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

TEST(WindowTest, DerivedMapOverridesOneHandlerAndInheritsTheOthers) {
    // The left button and WM_APP have no entry in the derived map, so the search goes on to
    // CBaseWnd's map. The right button stops at the derived entry.
    TheLog().Clear();
    CDerivedWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, L"derived", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
    w.SendMessage(WM_LBUTTONDOWN);
    w.SendMessage(WM_RBUTTONDOWN);
    EXPECT_EQ(w.SendMessage(WM_APP), 5);
    EXPECT_EQ(TheLog().lines, (Lines{"base lbutton", "derived rbutton", "base rbutton", "base app"}));
}

// ---- routing and reflection ----

enum : int { kBtn = 200, kReflect = 201, kReflectEx = 202, kEdit = 203, kCombo = 204, kList = 205,
             kNotifyCtl = 206, kNotifyEx = 207, kColor = 208, kPlain = 209, kOwnerBtn = 210, kOwnerList = 211,
             kRangeFirst = 220, kRangeLast = 229 };

class CReflectButton : public CButton {
protected:
    // A void reflected handler counts as handled, so the parent's OnReflect stays silent for this
    // button.
    afx_msg void OnClicked() { Note("child clicked"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectButton, CButton)
    ON_CONTROL_REFLECT(BN_CLICKED, &CReflectButton::OnClicked)
END_MESSAGE_MAP()

class CReflectExButton : public CButton {
protected:
    afx_msg BOOL OnClicked() {
        Note("child ex clicked");
        return FALSE;  // the parent gets it too
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectExButton, CButton)
    ON_CONTROL_REFLECT_EX(BN_CLICKED, &CReflectExButton::OnClicked)
END_MESSAGE_MAP()

class CNotifyCtl : public CStatic {
protected:
    // The 42 stored through r becomes the reply to the parent's WM_NOTIFY, and the notification
    // goes no further.
    afx_msg void OnClick(NMHDR* h, LRESULT* r) {
        Note("child notify " + std::to_string(h->idFrom));
        *r = 42;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotifyCtl, CStatic)
    ON_NOTIFY_REFLECT(NM_CLICK, &CNotifyCtl::OnClick)
END_MESSAGE_MAP()

class CNotifyExCtl : public CStatic {
protected:
    afx_msg BOOL OnClick(NMHDR*, LRESULT*) {
        Note("child notify ex");
        // FALSE lets the parent handle it too, so the reply is the 7 that the parent's range
        // handler stores.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CNotifyExCtl, CStatic)
    ON_NOTIFY_REFLECT_EX(NM_CLICK, &CNotifyExCtl::OnClick)
END_MESSAGE_MAP()

class CColorStatic : public CStatic {
public:
    // A member, because the handle returned from CtlColor is still used after the handler has
    // returned.
    CBrush m_brush{RGB(255, 0, 0)};

protected:
    afx_msg HBRUSH CtlColor(CDC* dc, UINT type) {
        Note("child ctlcolor " + std::to_string(type));
        // Set on the sender's DC, where the test reads it back with GetTextColor once the message
        // has returned.
        dc->SetTextColor(RGB(0, 0, 255));
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class COwnerButton : public CButton {
public:
    void DrawItem(LPDRAWITEMSTRUCT d) override {
        Note("drawitem " + std::to_string(d->CtlID));
        ::FillRect(d->hDC, &d->rcItem, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    }
};

class COwnerList : public CListBox {
public:
    void MeasureItem(LPMEASUREITEMSTRUCT m) override {
        Note("measureitem " + std::to_string(m->CtlID));
        // The list asks for this while it is being created. GetItemHeight then has to report 23,
        // which shows that the parent passed the request on to the child.
        m->itemHeight = 23;
    }
    void DrawItem(LPDRAWITEMSTRUCT) override {}
};

// Acts as the parent for every routing case. Parent and child handlers write to the same log, so
// the order of lines shows who was offered a message first.
class CRouter : public CWnd {
public:
    CReflectButton m_reflect;
    CReflectExButton m_reflectEx;
    CButton m_btn;
    CEdit m_edit;
    CComboBox m_combo;
    CListBox m_list;
    CNotifyCtl m_notify;
    CNotifyExCtl m_notifyEx;
    CColorStatic m_color;
    CStatic m_plain;
    COwnerButton m_owner;
    COwnerList m_ownerList;

    BOOL Build() {
        // The parent window has to exist before the children, which are created inside it. The
        // chain below stops at the first control that fails, and Build then returns FALSE.
        if (!CreateEx(0, nullptr, L"router", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr)) return FALSE;
        CRect r(0, 0, 40, 20);
        return m_btn.Create(L"b", WS_VISIBLE, r, this, kBtn) && m_reflect.Create(L"r", 0, r, this, kReflect) &&
               m_reflectEx.Create(L"x", 0, r, this, kReflectEx) && m_edit.Create(0, r, this, kEdit) &&
               m_combo.Create(CBS_DROPDOWNLIST, CRect(0, 0, 40, 100), this, kCombo) &&
               m_list.Create(0, r, this, kList) && m_notify.Create(L"n", 0, r, this, kNotifyCtl) &&
               m_notifyEx.Create(L"e", 0, r, this, kNotifyEx) && m_color.Create(L"c", 0, r, this, kColor) &&
               m_plain.Create(L"p", 0, r, this, kPlain) &&
               m_owner.Create(L"o", WS_VISIBLE | BS_OWNERDRAW, CRect(50, 50, 90, 70), this, kOwnerBtn) &&
               m_ownerList.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 100, 80, 200), this, kOwnerList);
    }

protected:
    afx_msg void OnBtn() { Note("parent clicked " + std::to_string(kBtn)); }
    afx_msg void OnReflect() { Note("parent clicked reflect"); }
    afx_msg void OnReflectEx() { Note("parent clicked reflect ex"); }
    afx_msg void OnMenu() { Note("menu 300"); }
    // The range entry passes on the id that matched: 303 lies within 301 to 305 and is logged,
    // while 306 lies outside and finds no handler.
    afx_msg void OnMenuRange(UINT id) { Note("menu range " + std::to_string(id)); }
    afx_msg void OnCtlRange(UINT id) { Note("control range " + std::to_string(id)); }
    afx_msg void OnEditChange() { Note("edit change"); }
    afx_msg void OnEditKill() { Note("edit killfocus"); }
    afx_msg void OnComboSel() { Note("combo selchange"); }
    afx_msg void OnListSel() { Note("list selchange"); }
    // Expected to stay silent: the child's reflected handler takes NM_CLICK from this control
    // first.
    afx_msg void OnNotifyParent(NMHDR*, LRESULT*) { Note("parent notify"); }
    afx_msg void OnNotifyRange(UINT id, NMHDR* h, LRESULT* r) {
        // The code is unsigned in NMHDR while the NM_ values are negative, so the cast makes
        // NM_CLICK print as -2 instead of a huge positive number.
        Note("parent notify range " + std::to_string(id) + " code " + std::to_string(int(h->code)));
        *r = 7;
    }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* w, UINT type) {
        Note("parent ctlcolor " + std::to_string(w->GetDlgCtrlID()));
        // The base call offers the message to the child, so "parent ctlcolor" comes before "child
        // ctlcolor", and the child's brush is the one returned.
        return CWnd::OnCtlColor(dc, w, type);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CRouter, CWnd)
    ON_BN_CLICKED(kBtn, &CRouter::OnBtn)
    ON_BN_CLICKED(kReflect, &CRouter::OnReflect)
    ON_BN_CLICKED(kReflectEx, &CRouter::OnReflectEx)
    ON_COMMAND(300, &CRouter::OnMenu)
    ON_COMMAND_RANGE(301, 305, &CRouter::OnMenuRange)
    ON_CONTROL_RANGE(BN_DOUBLECLICKED, kRangeFirst, kRangeLast, &CRouter::OnCtlRange)
    ON_EN_CHANGE(kEdit, &CRouter::OnEditChange)
    ON_EN_KILLFOCUS(kEdit, &CRouter::OnEditKill)
    ON_CBN_SELCHANGE(kCombo, &CRouter::OnComboSel)
    ON_LBN_SELCHANGE(kList, &CRouter::OnListSel)
    ON_NOTIFY(NM_CLICK, kNotifyCtl, &CRouter::OnNotifyParent)
    ON_NOTIFY_RANGE(NM_CLICK, kNotifyEx, kNotifyEx, &CRouter::OnNotifyRange)
    ON_NOTIFY_RANGE(NM_DBLCLK, kRangeFirst, kRangeLast, &CRouter::OnNotifyRange)
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

TEST(RoutingTest, CommandsNotificationsAndReflectionReachTheRightHandler) {
    CRouter w;
    TheLog().Clear();
    ASSERT_TRUE(w.Build());
    HWND h = w.m_hWnd;
    EXPECT_EQ(TheLog().lines, (Lines{"measureitem " + std::to_string(kOwnerList)}));  // during the list's creation
    EXPECT_EQ(w.m_ownerList.GetItemHeight(0), 23);

    TheLog().Clear();
    rig::Click(w.m_btn.m_hWnd);                       // a real click
    rig::Command(h, kReflect, BN_CLICKED);            // the child takes it
    rig::Command(h, kReflectEx, BN_CLICKED);          // the child, then the parent
    ::SendMessageW(h, WM_COMMAND, 300, 0);            // menu
    ::SendMessageW(h, WM_COMMAND, 303, 0);            // menu range
    ::SendMessageW(h, WM_COMMAND, 306, 0);            // nobody
    // A control of the range (any window handle: without one it would be a menu command).
    ::SendMessageW(h, WM_COMMAND, MAKEWPARAM(kRangeFirst + 4, BN_DOUBLECLICKED), LPARAM(w.m_plain.m_hWnd));
    w.m_edit.SetWindowText(L"typed");                 // EN_CHANGE from the control itself
    rig::Command(h, kEdit, EN_KILLFOCUS);
    w.m_combo.AddString(L"one");
    w.m_combo.AddString(L"two");
    // AddString selects nothing, so the selection change is sent by hand; the same goes for the
    // list below.
    rig::Command(h, kCombo, CBN_SELCHANGE);
    rig::Command(h, kList, LBN_SELCHANGE);
    EXPECT_EQ(rig::Notify(h, w.m_notify.m_hWnd, NM_CLICK), 42);
    EXPECT_EQ(rig::Notify(h, w.m_notifyEx.m_hWnd, NM_CLICK), 7);
    // The sender's own control id counts, not what idFrom claims.
    HWND ranged = ::CreateWindowW(L"STATIC", L"", WS_CHILD, 0, 0, 5, 5, h, HMENU(kRangeFirst + 1), nullptr, nullptr);
    // idFrom claims 209, but the window's own id is 221. Only a lookup by 221 falls into the range
    // 220 to 229 and yields 7, as 209 has no NM_DBLCLK entry.
    NMHDR hdr{ranged, UINT_PTR(kPlain), UINT(NM_DBLCLK)};
    EXPECT_EQ(::SendMessageW(h, WM_NOTIFY, hdr.idFrom, LPARAM(&hdr)), 7);

    Lines routed;  // painting the visible button asks for colours: not part of this
    for (const auto& l : TheLog().lines)
        if (l.find("ctlcolor") == std::string::npos) routed.push_back(l);
    EXPECT_EQ(routed, (Lines{"parent clicked 200", "child clicked", "child ex clicked",
                                     "parent clicked reflect ex", "menu 300", "menu range 303", "control range 224",
                                     "edit change", "edit killfocus", "combo selchange", "list selchange",
                                     "child notify 206", "child notify ex",
                                     "parent notify range 207 code " + std::to_string(int(NM_CLICK)),
                                     "parent notify range 221 code " + std::to_string(int(NM_DBLCLK))}));

    TheLog().Clear();
    HDC dc = ::GetDC(w.m_color.m_hWnd);
    // Sent by hand with a DC the test owns, so both the returned brush and the text colour left in
    // the DC can be examined.
    LRESULT brush = ::SendMessageW(h, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(w.m_color.m_hWnd));
    EXPECT_EQ(HBRUSH(brush), HBRUSH(w.m_color.m_brush));
    EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 255));
    ::ReleaseDC(w.m_color.m_hWnd, dc);
    dc = ::GetDC(w.m_plain.m_hWnd);
    brush = ::SendMessageW(h, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(w.m_plain.m_hWnd));
    EXPECT_NE(HBRUSH(brush), HBRUSH(w.m_color.m_brush));
    ::ReleaseDC(w.m_plain.m_hWnd, dc);
    EXPECT_EQ(TheLog().lines, (Lines{"parent ctlcolor " + std::to_string(kColor),
                                     "child ctlcolor " + std::to_string(CTLCOLOR_STATIC),
                                     "parent ctlcolor " + std::to_string(kPlain)}));

    TheLog().Clear();
    w.m_owner.Invalidate();
    w.m_owner.UpdateWindow();  // the system asks the parent to draw the button
    // A reference to the live log, not a copy. It is searched rather than compared whole, because
    // painting may log colour requests as well.
    const auto& lines = TheLog().lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "drawitem " + std::to_string(kOwnerBtn)), lines.end());
    // Destroyed while w is still in scope, so the child objects can be asked afterwards whether
    // they let go of their handles.
    w.DestroyWindow();
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(w.m_btn.m_hWnd, nullptr);  // children detached as they went
}

TEST(RoutingTest, NotificationsRaisedDuringUpdateDataAreIgnored) {
    // Has no message map of its own, so messages go through CRouter's, and OnEditChange would log
    // a change if it were called.
    class CExchangeWnd : public CRouter {
    public:
        CString m_text = L"from data";
        // UpdateData(FALSE) copies m_text into the edit control. That changes its text and makes
        // it raise EN_CHANGE in the middle of the exchange.
        void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, kEdit, m_text); }
    } w;
    ASSERT_TRUE(w.Build());
    TheLog().Clear();
    EXPECT_TRUE(w.UpdateData(FALSE));
    CString s;
    w.m_edit.GetWindowText(s);
    EXPECT_STREQ(s, L"from data");
    EXPECT_TRUE(TheLog().lines.empty());  // no "edit change"
    // The counter-check: the same control reports a change again once the exchange is over, so the
    // silence above was not a missing handler.
    w.m_edit.SetWindowText(L"after");
    EXPECT_EQ(TheLog().lines, (Lines{"edit change"}));
}

}  // namespace
