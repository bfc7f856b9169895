// Dialogs: modal results, nested modal loops, child pages, the
// PreTranslateMessage walk, data exchange, message boxes through the seam,
// dialogs on worker threads, the same template run by the system, and a DLL
// with its own module state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <new>

#include "resource.h"
#include "testdll/testdll.h"
#include "testkit.h"
#include "winrig.h"

using mfctest::FindDialog;
using mfctest::Note;
using mfctest::PostClick;
using mfctest::PostKey;
using mfctest::Script;
using mfctest::TheLog;
using Lines = std::vector<std::string>;

namespace {

// The program's application object: commands dialogs leave end up here.
class CTestApp : public CWinApp {
public:
    CTestApp() : CWinApp(L"MfcTests") {}

protected:
    afx_msg void OnAppCommand() { Note("app command"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_APP_COMMAND, &CTestApp::OnAppCommand)
END_MESSAGE_MAP()

CTestApp theApp;

struct AppEnvironment : testing::Environment {
    void SetUp() override { AfxWinInit(::GetModuleHandleW(nullptr), nullptr, const_cast<LPTSTR>(L""), SW_SHOW); }
};
testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new AppEnvironment);

bool Contains(const Lines& lines, const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) != lines.end();
}

// ---- modal results ----

class CInnerDlg : public CDialog {
public:
    explicit CInnerDlg(CWnd* pParent = nullptr) : CDialog(IDD_INNER, pParent) {}
    BOOL OnInitDialog() override {
        Note("inner init");
        return CDialog::OnInitDialog();
    }

protected:
    afx_msg void OnSpecial() { EndDialog(555); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CInnerDlg, CDialog)
    ON_BN_CLICKED(IDC_SPECIAL, &CInnerDlg::OnSpecial)
END_MESSAGE_MAP()

TEST(MfcDialog, ModalResultsFromButtonsKeysAndClose) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
        INT_PTR result;
    } cases[] = {
        {"special", [](HWND d) { PostClick(d, IDC_SPECIAL); }, 555},
        {"ok", [](HWND d) { PostClick(d, IDOK); }, IDOK},
        {"enter", [](HWND d) { PostKey(d, VK_RETURN); }, IDOK},
        {"escape", [](HWND d) { PostKey(d, VK_ESCAPE); }, IDCANCEL},
        {"close", [](HWND d) { ::PostMessageW(d, WM_CLOSE, 0, 0); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        CInnerDlg dlg;
        INT_PTR r = 0;
        Script s;
        s.Then([] { return FindDialog(L"Inner") != nullptr; }, [&] { c.act(FindDialog(L"Inner")); });
        s.Run([&] { r = dlg.DoModal(); });
        EXPECT_FALSE(s.TimedOut()) << c.what;
        EXPECT_EQ(r, c.result) << c.what;
        EXPECT_EQ(dlg.m_hWnd, nullptr) << c.what;
    }
}

TEST(MfcDialog, EndDialogDuringInitSkipsTheLoop) {
    class CQuick : public CInnerDlg {
        BOOL OnInitDialog() override {
            CInnerDlg::OnInitDialog();
            EndDialog(77);
            return TRUE;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), 77);
    CDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);  // no such template
}

// ---- nested modal loops and routing to the application ----

class COuterDlg : public CDialog {
public:
    COuterDlg() : CDialog(IDD_OUTER) {}
    BOOL OnInitDialog() override {
        Note("outer init");
        return CDialog::OnInitDialog();
    }

protected:
    afx_msg void OnOpenInner() {
        CInnerDlg inner(this);
        INT_PTR r = inner.DoModal();
        Note("inner returned " + std::to_string(r));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COuterDlg, CDialog)
    ON_BN_CLICKED(IDC_OPEN_INNER, &COuterDlg::OnOpenInner)
END_MESSAGE_MAP()

TEST(MfcDialog, ModalInsideModalDisablesTheOuterAndRoutesCommandsToTheApp) {
    TheLog().Clear();
    COuterDlg outer;
    INT_PTR r = 0;
    Script s;
    s.Then([] { return FindDialog(L"Outer") != nullptr; }, [] { PostClick(FindDialog(L"Outer"), IDC_OPEN_INNER); })
        .Then([] { return FindDialog(L"Inner") != nullptr; },
              [] {
                  Note(::IsWindowEnabled(FindDialog(L"Outer")) ? "outer enabled" : "outer disabled");
                  HWND owner = ::GetWindow(FindDialog(L"Inner"), GW_OWNER);
                  Note(owner == FindDialog(L"Outer") ? "owned by outer" : "other owner");
                  PostClick(FindDialog(L"Inner"), IDC_SPECIAL);
              })
        .Then([] { return !FindDialog(L"Inner") && Contains(TheLog().lines, "inner returned 555"); },
              [] {
                  Note(::IsWindowEnabled(FindDialog(L"Outer")) ? "outer enabled" : "outer disabled");
                  PostClick(FindDialog(L"Outer"), ID_APP_COMMAND);
              })
        .Then([] { return Contains(TheLog().lines, "app command"); }, [] { PostClick(FindDialog(L"Outer"), IDOK); });
    s.Run([&] { r = outer.DoModal(); });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(TheLog().lines, (Lines{"outer init", "inner init", "outer disabled", "owned by outer", "inner returned 555",
                                     "outer enabled", "app command"}));
}

// A modal started from inside a pop-up that a top-level window owns disables that top-level
// window as well as its own owner, and gives both back as they were when it ends: the top
// level window stays disabled when something else had disabled it already.
TEST(MfcDialog, ModalOfAnOwnedPopUpDisablesTheTopLevelWindowToo) {
    struct Case {
        const char* name;
        bool parentInside;  // the dialog's parent: a child of the pop-up, or none (the main window's last pop-up)
        bool topDisabledBefore;
    } cases[] = {
        {"parent inside the pop-up", true, false},
        {"no parent", false, false},
        {"top level already disabled", true, true},
    };
    for (const Case& c : cases) {
        HWND top = ::CreateWindowExW(0, L"STATIC", L"top", WS_OVERLAPPED | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                                     nullptr, nullptr, nullptr);
        HWND popup = ::CreateWindowExW(0, L"STATIC", L"page", WS_POPUP | WS_VISIBLE, 20, 40, 300, 200, top, nullptr,
                                       nullptr, nullptr);
        HWND inside = ::CreateWindowExW(0, L"STATIC", L"tree", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, popup, nullptr,
                                        nullptr, nullptr);
        ASSERT_TRUE(top && popup && inside) << c.name;
        ::SetActiveWindow(popup);  // the pop-up was used last
        CWnd mainWnd;
        mainWnd.Attach(top);
        CWnd* oldMain = theApp.m_pMainWnd;
        theApp.m_pMainWnd = &mainWnd;
        if (c.topDisabledBefore) ::EnableWindow(top, FALSE);

        CInnerDlg dlg(c.parentInside ? CWnd::FromHandle(inside) : nullptr);
        BOOL topDuring = TRUE, popupDuring = TRUE;
        HWND ownerDuring = nullptr;
        Script s;
        s.Then([] { return FindDialog(L"Inner") != nullptr; },
               [&] {
                   topDuring = ::IsWindowEnabled(top);
                   popupDuring = ::IsWindowEnabled(popup);
                   ownerDuring = ::GetWindow(FindDialog(L"Inner"), GW_OWNER);
                   PostClick(FindDialog(L"Inner"), IDOK);
               });
        s.Run([&] { dlg.DoModal(); });
        EXPECT_FALSE(s.TimedOut()) << c.name;
        EXPECT_EQ(ownerDuring, popup) << c.name;
        EXPECT_FALSE(popupDuring) << c.name;
        EXPECT_FALSE(topDuring) << c.name;
        EXPECT_TRUE(::IsWindowEnabled(popup)) << c.name;
        EXPECT_EQ(::IsWindowEnabled(top) != FALSE, !c.topDisabledBefore) << c.name;

        // A message box of the application goes to the same owner and holds the same window.
        struct Box {
            HWND top, owner = nullptr;
            BOOL topEnabled = TRUE;
        } box{top};
        AfxSetMessageBoxHandler(
            [](HWND owner, LPCTSTR, LPCTSTR, UINT, void* ctx) {
                auto* b = static_cast<Box*>(ctx);
                b->owner = owner;
                b->topEnabled = ::IsWindowEnabled(b->top);
                return IDOK;
            },
            &box);
        AfxMessageBox(L"text", MB_OK);
        AfxSetMessageBoxHandler(nullptr, nullptr);
        EXPECT_EQ(box.owner, popup) << c.name;
        EXPECT_FALSE(box.topEnabled) << c.name << ": message box";
        EXPECT_EQ(::IsWindowEnabled(top) != FALSE, !c.topDisabledBefore) << c.name << ": message box";

        theApp.m_pMainWnd = oldMain;
        mainWnd.Detach();
        ::DestroyWindow(top);
    }
}

// ---- child pages inside a modal frame; the PreTranslateMessage walk ----

class CPageDlg : public CDialog {
public:
    bool m_swallowEnter = false;
    std::string m_name;
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN) {
            Note(m_name + " pretranslate " + std::to_string(pMsg->wParam));
            if (m_swallowEnter && pMsg->wParam == VK_RETURN) {
                Note(m_name + " swallowed enter");
                return TRUE;
            }
        }
        return CDialog::PreTranslateMessage(pMsg);
    }
};

class CFrameDlg : public CDialog {
public:
    CFrameDlg() : CDialog(IDD_FRAME) {}
    CPageDlg m_pages[2];
    CRect m_holder;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetDlgItem(IDC_HOLDER)->GetWindowRect(&m_holder);
        ScreenToClient(&m_holder);
        for (int i = 0; i < 2; ++i) {
            m_pages[i].m_name = "page" + std::to_string(i);
            m_pages[i].m_swallowEnter = true;
            if (!m_pages[i].Create(IDD_PAGE, this)) return FALSE;
            m_pages[i].SetWindowPos(nullptr, m_holder.left, m_holder.top, m_holder.Width(), m_holder.Height(),
                                    SWP_NOZORDER | (i == 0 ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        }
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN) Note("frame pretranslate " + std::to_string(pMsg->wParam));
        return CDialog::PreTranslateMessage(pMsg);
    }
};

TEST(MfcDialog, ChildPagesFilterKeysBeforeTheFrameSeesThem) {
    TheLog().Clear();
    CFrameDlg frame;
    INT_PTR r = 0;
    HWND pageEdit = nullptr;
    Script s;
    s.Then([] { return FindDialog(L"Frame") != nullptr; },
           [&] {
               HWND f = FindDialog(L"Frame");
               CPageDlg& p = frame.m_pages[0];
               Note(::GetParent(p.m_hWnd) == f && (p.GetStyle() & WS_CHILD) ? "page is a child" : "page is not a child");
               Note(p.IsWindowVisible() && !frame.m_pages[1].IsWindowVisible() ? "first page shown" : "pages wrong");
               pageEdit = ::GetDlgItem(p.m_hWnd, IDC_PAGE_EDIT);
               PostKey(pageEdit, VK_RETURN);
           })
        .Then([] { return Contains(TheLog().lines, "page0 swallowed enter"); },
              [&] {
                  frame.m_pages[0].ShowWindow(SW_HIDE);
                  frame.m_pages[1].ShowWindow(SW_SHOW);
                  PostKey(FindDialog(L"Frame"), VK_RETURN);  // straight to the frame: its default button
              });
    s.Run([&] { r = frame.DoModal(); });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, IDOK);
    std::string enter = std::to_string(VK_RETURN);
    EXPECT_EQ(TheLog().lines, (Lines{"page is a child", "first page shown", "page0 pretranslate " + enter,
                               "page0 swallowed enter", "frame pretranslate " + enter}));
    EXPECT_EQ(frame.m_pages[0].m_hWnd, nullptr);  // destroyed with the frame
}

// ---- data exchange ----

class CDdxDlg : public CDialog {
public:
    CDdxDlg() : CDialog(IDD_DDX) {}
    CString m_name = L"cam 1";
    int m_count = 5;
    UINT m_size = 7;
    DWORD m_mask = 0xFFFFFFFF;
    int m_flag = 1;
    int m_kind = 1;
    CComboBox m_combo;

    BOOL OnInitDialog() override {
        for (const wchar_t* s : {L"zero", L"one", L"two"}) SendDlgItemMessage(IDC_KIND, CB_ADDSTRING, 0, LPARAM(s));
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_KIND, m_combo);
        DDX_Text(pDX, IDC_NAME, m_name);
        DDV_MaxChars(pDX, m_name, 8);
        DDX_Text(pDX, IDC_COUNT, m_count);
        DDV_MinMaxInt(pDX, m_count, 0, 100);
        DDX_Text(pDX, IDC_AMOUNT, m_size);
        DDX_Text(pDX, IDC_MASK, m_mask);
        DDX_Check(pDX, IDC_FLAG, m_flag);
        DDX_CBIndex(pDX, IDC_KIND, m_kind);
    }
};

TEST(MfcDialog, DataExchangeRoundTripRefusesBadNumbers) {
    mfctest::MessageBoxSeam seam;
    CDdxDlg dlg;
    Lines seen;
    auto D = [] { return FindDialog(L"Exchange"); };
    auto Set = [&](int id, const wchar_t* text) { ::SetDlgItemTextW(D(), id, text); };
    auto TryOk = [&](size_t prompts) {
        return [&, prompts] { return seam.texts.size() == prompts; };
    };
    Script s;
    s.Then([&] { return D() != nullptr; },
           [&] {
               for (int id : {IDC_NAME, IDC_COUNT, IDC_AMOUNT, IDC_MASK}) seen.push_back(mfctest::Narrow(rig::Text(D(), id).c_str()));
               seen.push_back(std::to_string(::IsDlgButtonChecked(D(), IDC_FLAG)));
               seen.push_back(std::to_string(::SendDlgItemMessageW(D(), IDC_KIND, CB_GETCURSEL, 0, 0)));
               seen.push_back(dlg.m_combo.m_hWnd == ::GetDlgItem(D(), IDC_KIND) ? "combo subclassed" : "no combo");
               Set(IDC_COUNT, L"12x");
               seen.push_back(dlg.UpdateData(TRUE) ? "update accepted" : "update refused");
               seen.push_back(std::to_string(dlg.m_count) + " " + mfctest::Narrow(dlg.m_name));  // the bad field keeps its old value
               PostClick(D(), IDOK);
           })
        .Then(TryOk(2),
              [&] {
                  seen.push_back(::GetFocus() == ::GetDlgItem(D(), IDC_COUNT) ? "focus on count" : "focus elsewhere");
                  Set(IDC_COUNT, L" 50 ");
                  Set(IDC_AMOUNT, L"-3");
                  PostClick(D(), IDOK);
              })
        .Then(TryOk(3),
              [&] {
                  Set(IDC_AMOUNT, L"42");
                  Set(IDC_COUNT, L"500");
                  PostClick(D(), IDOK);
              })
        .Then(TryOk(4),
              [&] {
                  Set(IDC_COUNT, L"99");
                  Set(IDC_MASK, L"4294967296");
                  PostClick(D(), IDOK);
              })
        .Then(TryOk(5),
              [&] {
                  Set(IDC_MASK, L"+12");
                  Set(IDC_NAME, L"much too long");
                  PostClick(D(), IDOK);
              })
        .Then(TryOk(6), [&] {
            Set(IDC_NAME, L"new");
            ::CheckDlgButton(D(), IDC_FLAG, BST_UNCHECKED);
            ::SendDlgItemMessageW(D(), IDC_KIND, CB_SETCURSEL, 2, 0);
            PostClick(D(), IDOK);
        });
    INT_PTR r = 0;
    s.Run([&] { r = dlg.DoModal(); });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(seen, (Lines{"cam 1", "5", "7", "4294967295", "1", "1", "combo subclassed", "update refused",
                           "5 cam 1", "focus on count"}));
    EXPECT_EQ(seam.texts, (std::vector<std::wstring>{L"Please enter an integer.", L"Please enter an integer.",
                                                     L"Please enter a positive integer.",
                                                     L"Please enter an integer between 0 and 100.",
                                                     L"Please enter a positive integer.",
                                                     L"Please enter no more than 8 characters."}));
    EXPECT_STREQ(dlg.m_name, L"new");
    EXPECT_EQ(dlg.m_count, 99);
    EXPECT_EQ(dlg.m_size, 42u);
    EXPECT_EQ(dlg.m_mask, 12u);
    EXPECT_EQ(dlg.m_flag, 0);
    EXPECT_EQ(dlg.m_kind, 2);
}

TEST(MfcDialog, MessageBoxesAreAnsweredThroughTheSeam) {
    mfctest::MessageBoxSeam seam(IDNO);
    EXPECT_EQ(AfxMessageBox(L"Delete the device?", MB_YESNO), IDNO);
    seam.answer = IDOK;
    EXPECT_EQ(AfxMessageBox(IDS_GREETING), IDOK);
    CWnd w;
    ASSERT_TRUE(w.CreateEx(0, nullptr, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(w.MessageBox(L"From a window"), IDOK);
    EXPECT_EQ(seam.texts, (std::vector<std::wstring>{L"Delete the device?", L"Hello from the program", L"From a window"}));
    EXPECT_STREQ(AfxGetAppName(), L"MfcTests");
}

// ---- a dialog on a worker thread ----

struct WorkerResult {
    INT_PTR result = 0;
    CWnd* mainWnd = nullptr;
    volatile LONG done = 0;
};

UINT RunDialogOnWorker(LPVOID p) {
    auto* w = static_cast<WorkerResult*>(p);
    w->mainWnd = AfxGetMainWnd();
    CInnerDlg dlg;
    w->result = dlg.DoModal();
    InterlockedExchange(&w->done, 1);
    return 0;
}

TEST(MfcDialog, ModalDialogOnAWorkerThread) {
    CWnd mainWnd;
    ASSERT_TRUE(mainWnd.CreateEx(0, nullptr, L"main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    theApp.m_pMainWnd = &mainWnd;
    WorkerResult w;
    CWinThread* t = AfxBeginThread(RunDialogOnWorker, &w);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(rig::PumpUntil([] { return FindDialog(L"Inner") != nullptr; }, 10000));
    HWND d = FindDialog(L"Inner");
    DWORD tid = ::GetWindowThreadProcessId(d, nullptr);
    EXPECT_NE(tid, ::GetCurrentThreadId());
    PostClick(d, IDC_SPECIAL);
    EXPECT_TRUE(rig::PumpUntil([&] { return w.done != 0; }, 10000));
    EXPECT_EQ(w.result, 555);
    EXPECT_EQ(w.mainWnd, &mainWnd);  // the application's main window answers on the worker too
    EXPECT_TRUE(mainWnd.IsWindowEnabled());
    theApp.m_pMainWnd = nullptr;
    mainWnd.DestroyWindow();
}

// ---- the same template run by the system and by CDialog ----

struct Layout {
    std::vector<std::pair<int, CRect>> rects;  // child id and client rectangle
    std::vector<int> tabOrder;
    int defId = 0;
    CSize size;
    bool operator==(const Layout& o) const {
        if (rects.size() != o.rects.size()) return false;
        for (size_t i = 0; i < rects.size(); ++i)
            if (rects[i].first != o.rects[i].first || !(rects[i].second == o.rects[i].second)) return false;
        return tabOrder == o.tabOrder && defId == o.defId && size == o.size;
    }
};

Layout Measure(HWND dlg) {
    Layout l;
    for (HWND c = ::GetWindow(dlg, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
        CRect r;
        ::GetWindowRect(c, &r);
        ::MapWindowPoints(nullptr, dlg, reinterpret_cast<LPPOINT>(&r), 2);
        l.rects.push_back({::GetDlgCtrlID(c), r});
    }
    HWND first = ::GetNextDlgTabItem(dlg, nullptr, FALSE);
    for (HWND c = first; c;) {
        l.tabOrder.push_back(::GetDlgCtrlID(c));
        c = ::GetNextDlgTabItem(dlg, c, FALSE);
        if (c == first || l.tabOrder.size() > 50) break;
    }
    LRESULT def = ::SendMessageW(dlg, DM_GETDEFID, 0, 0);
    l.defId = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
    CRect wr;
    ::GetWindowRect(dlg, &wr);
    l.size = wr.Size();
    return l;
}

Layout g_systemLayout;

INT_PTR CALLBACK SampleProc(HWND d, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        g_systemLayout = Measure(d);
        return TRUE;
    }
    if (msg == WM_COMMAND) {
        switch (LOWORD(wp)) {
        case IDC_SPECIAL: ::EndDialog(d, 555); return TRUE;
        case IDOK:
        case IDCANCEL: ::EndDialog(d, LOWORD(wp)); return TRUE;
        }
    }
    return FALSE;
}

class CSampleDlg : public CDialog {
public:
    CSampleDlg() : CDialog(IDD_SAMPLE) {}
    Layout m_layout;
    CRect m_mapped;
    BOOL OnInitDialog() override {
        BOOL r = CDialog::OnInitDialog();
        m_layout = Measure(m_hWnd);
        m_mapped = CRect(50, 7, 150, 21);
        MapDialogRect(&m_mapped);
        return r;
    }

protected:
    afx_msg void OnSpecial() { EndDialog(555); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
    ON_BN_CLICKED(IDC_SPECIAL, &CSampleDlg::OnSpecial)
END_MESSAGE_MAP()

TEST(MfcDialog, SampleTemplateMatchesTheSystemDialog) {
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
    } cases[] = {
        {"special", [](HWND d) { PostClick(d, IDC_SPECIAL); }},
        {"enter", [](HWND d) { PostKey(::GetDlgItem(d, IDC_NAME), VK_RETURN); }},
        {"escape", [](HWND d) { PostKey(::GetDlgItem(d, IDC_COUNT), VK_ESCAPE); }},
    };
    for (const auto& c : cases) {
        INT_PTR systemResult = 0, ourResult = 0;
        Script s1;
        s1.Then([] { return FindDialog(L"Sample") != nullptr; }, [&] { c.act(FindDialog(L"Sample")); });
        s1.Run([&] {
            systemResult = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SAMPLE), nullptr,
                                             SampleProc, 0);
        });
        CSampleDlg dlg;
        Script s2;
        s2.Then([] { return FindDialog(L"Sample") != nullptr; }, [&] { c.act(FindDialog(L"Sample")); });
        s2.Run([&] { ourResult = dlg.DoModal(); });
        EXPECT_FALSE(s1.TimedOut() || s2.TimedOut()) << c.what;
        EXPECT_EQ(ourResult, systemResult) << c.what;
        EXPECT_TRUE(dlg.m_layout == g_systemLayout) << c.what;
        auto name = std::find_if(dlg.m_layout.rects.begin(), dlg.m_layout.rects.end(),
                                 [](const std::pair<int, CRect>& p) { return p.first == IDC_NAME; });
        ASSERT_NE(name, dlg.m_layout.rects.end());
        EXPECT_TRUE(name->second == dlg.m_mapped) << c.what;
    }
    EXPECT_EQ(g_systemLayout.defId, IDOK);
    EXPECT_EQ(g_systemLayout.tabOrder,
              (std::vector<int>{IDC_NAME, IDC_COUNT, IDC_FLAG, IDC_KIND, IDC_APPLY, IDC_SPECIAL, IDOK, IDCANCEL}));
}

// ---- where a dialog opens ----

// A Sample dialog whose handler may move it.
class CPlacedDlg : public CDialog {
public:
    CPlacedDlg(CWnd* owner, const CPoint* moveTo) : CDialog(IDD_SAMPLE, owner), m_moveTo(moveTo) {}
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        if (m_moveTo) ::SetWindowPos(m_hWnd, nullptr, m_moveTo->x, m_moveTo->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return TRUE;
    }
    const CPoint* m_moveTo;
};

TEST(DialogTest, ModalDialogWithoutAPlaceIsCentredInsideTheWorkArea) {
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const CRect work(area);
    const CPoint movedTo(30, 40);
    enum Expect { kOverOwner, kOverWorkArea, kInWorkAreaCorner, kMoved, kNotCentred };
    struct Case {
        const char* what;
        CRect owner;  // empty: no owner
        bool ownerVisible;
        bool ownTemplatePlace;  // the Inner template, placed at 20, 20
        const CPoint* moveTo;
        Expect expect;
    } cases[] = {
        {"over a visible owner", CRect(100, 120, 600, 520), true, false, nullptr, kOverOwner},
        {"no owner: over the work area", CRect(), false, false, nullptr, kOverWorkArea},
        {"hidden owner: over the work area", CRect(100, 120, 600, 520), false, false, nullptr, kOverWorkArea},
        {"owner at the corner: pushed inside the work area", CRect(work.right - 60, work.bottom - 40, work.right,
                                                                   work.bottom), true, false, nullptr,
         kInWorkAreaCorner},
        {"moved by its handler: stays", CRect(100, 120, 600, 520), true, false, &movedTo, kMoved},
        {"placed by its template: stays", CRect(100, 120, 600, 520), true, true, nullptr, kNotCentred},
    };
    for (const Case& c : cases) {
        HWND owner = nullptr;
        if (!c.owner.IsRectEmpty()) {
            owner = ::CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | (c.ownerVisible ? WS_VISIBLE : 0),
                                      c.owner.left, c.owner.top, c.owner.Width(), c.owner.Height(), nullptr,
                                      nullptr, nullptr, nullptr);
            ASSERT_NE(owner, nullptr) << c.what;
        }
        CPlacedDlg placed(CWnd::FromHandle(owner), c.moveTo);
        CInnerDlg inner(CWnd::FromHandle(owner));
        CDialog& dlg = c.ownTemplatePlace ? static_cast<CDialog&>(inner) : placed;
        const wchar_t* title = c.ownTemplatePlace ? L"Inner" : L"Sample";
        CRect r;
        Script s;
        s.Then([&] { return FindDialog(title) != nullptr; }, [&] {
            ::GetWindowRect(FindDialog(title), &r);
            PostClick(FindDialog(title), IDCANCEL);
        });
        s.Run([&] { dlg.DoModal(); });
        EXPECT_FALSE(s.TimedOut()) << c.what;

        const CPoint centre = r.CenterPoint();
        const CPoint aim = c.expect == kOverWorkArea ? work.CenterPoint() : c.owner.CenterPoint();
        const bool inside = r.left >= work.left && r.top >= work.top && r.right <= work.right &&
                            r.bottom <= work.bottom;
        switch (c.expect) {
        case kOverOwner:
        case kOverWorkArea:
            EXPECT_TRUE(inside) << c.what;
            EXPECT_LE(std::abs(centre.x - aim.x), 1) << c.what;
            EXPECT_LE(std::abs(centre.y - aim.y), 1) << c.what;
            break;
        case kInWorkAreaCorner:
            EXPECT_TRUE(inside) << c.what;
            EXPECT_EQ(r.BottomRight(), work.BottomRight()) << c.what;
            break;
        case kMoved:
            EXPECT_EQ(r.TopLeft(), movedTo) << c.what;
            break;
        case kNotCentred:
            EXPECT_GT(std::abs(centre.x - aim.x) + std::abs(centre.y - aim.y), 20) << c.what;
            break;
        }
        if (owner) ::DestroyWindow(owner);
    }
}

// ---- a DLL with its own module state ----

TEST(DllModuleStateTest, ExportOpensItsOwnDialogFromItsOwnResources) {
    EXPECT_EQ(AfxGetResourceHandle(), ::GetModuleHandleW(nullptr));
    HMODULE dll = ::LoadLibraryW(L"mfc_testdll.dll");
    ASSERT_NE(dll, nullptr);
    auto info = reinterpret_cast<MfcTestDllInfoFn>(reinterpret_cast<void (*)()>(::GetProcAddress(dll, "MfcTestDllInfo")));
    auto run = reinterpret_cast<MfcTestDllRunDialogFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(dll, "MfcTestDllRunDialog")));
    ASSERT_TRUE(info && run);
    MfcTestDllInfo i{};
    info(&i);
    EXPECT_TRUE(i.initInstanceRan);
    EXPECT_EQ(i.resourceHandle, dll);
    EXPECT_EQ(i.instanceHandle, dll);
    EXPECT_STREQ(i.appName, L"TestDll");
    EXPECT_STREQ(i.greeting, L"Hello from the library");
    EXPECT_EQ(AfxGetApp(), &theApp);  // the program's own state is untouched
    EXPECT_STREQ(CString(MAKEINTRESOURCE(IDS_GREETING)), L"Hello from the program");

    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    wchar_t note[64] = {};
    std::wstring shown;
    INT_PTR r = 0;
    Script s;
    s.Then([] { return FindDialog(L"Library dialog") != nullptr; },
           [&] {
               HWND d = FindDialog(L"Library dialog");
               shown = rig::Text(d, IDC_NOTE);
               Note(::IsWindowEnabled(owner.m_hWnd) ? "owner enabled" : "owner disabled");
               PostClick(d, IDC_SPECIAL);
           });
    TheLog().Clear();
    s.Run([&] { r = run(owner.m_hWnd, note, 64); });
    EXPECT_FALSE(s.TimedOut());
    EXPECT_EQ(r, 555);
    EXPECT_EQ(shown, L"Hello from the library");
    EXPECT_STREQ(note, L"Hello from the library");
    EXPECT_EQ(TheLog().lines, (Lines{"owner disabled"}));
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
    ::FreeLibrary(dll);
}

}  // namespace

namespace {

// ---- a user-interface thread: main window, message loop, idle time ----

class CUiThread : public CWinThread {
    DECLARE_DYNCREATE(CUiThread)
public:
    static CUiThread* s_last;
    Lines log;
    bool tempFreed = false;
    CWnd* m_temp = nullptr;

    BOOL InitInstance() override {
        s_last = this;
        auto* w = new CSelfDeletingWnd(this);
        if (!w->CreateEx(0, nullptr, L"ui main", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr)) return FALSE;
        m_pMainWnd = w;
        log.push_back(AfxGetMainWnd() == w ? "main window is the thread's" : "main window is not the thread's");
        m_temp = CWnd::FromHandle(::GetDesktopWindow());
        return TRUE;
    }
    BOOL OnIdle(LONG lCount) override {
        BOOL more = CWinThread::OnIdle(lCount);
        if (lCount >= 1 && !tempFreed) {
            tempFreed = true;
            m_temp = CWnd::FromHandle(::GetDesktopWindow());  // a new temporary after the old ones went
            m_pMainWnd->PostMessage(WM_CLOSE);
        }
        return more;
    }
    int ExitInstance() override {
        log.push_back(m_pMainWnd ? "main window still set" : "main window cleared");
        log.push_back(tempFreed ? "idle time came" : "never idle");
        return 9;
    }

    // Closing the main window ends the thread's loop.
    class CSelfDeletingWnd : public CWnd {
    public:
        explicit CSelfDeletingWnd(CUiThread* t) : m_thread(t) {}
        CUiThread* m_thread;
        void PostNcDestroy() override {
            m_thread->log.push_back("main window gone");
            delete this;
        }
    };
};
IMPLEMENT_DYNCREATE(CUiThread, CWinThread)
CUiThread* CUiThread::s_last = nullptr;

TEST(ThreadWindowTest, ClosingTheMainWindowEndsTheThreadsLoop) {
    CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CUiThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(::WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 9u);
    EXPECT_STREQ(t->GetRuntimeClass()->m_lpszClassName, "CUiThread");
    EXPECT_EQ(CUiThread::s_last->log, (Lines{"main window is the thread's", "main window gone", "main window cleared",
                                             "idle time came"}));
    delete t;
}

// Temporary wrappers made inside an export are freed when the call leaves the
// DLL: a DLL never runs the idle loop that frees them in a program.
TEST(DllModuleStateTest, SessionsLeaveNoTemporaryWrappers) {
    HMODULE dll = ::LoadLibraryW(L"mfc_testdll.dll");
    ASSERT_NE(dll, nullptr);
    auto session = reinterpret_cast<MfcTestDllSessionFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(dll, "MfcTestDllSession")));
    auto count = reinterpret_cast<MfcTestDllTempCountFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(dll, "MfcTestDllTempCount")));
    ASSERT_TRUE(session && count);
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, L"owner", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    std::vector<int> after;
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(session(owner.m_hWnd), 2) << "call " << k << ": the wrappers in use survive an inner scope";
        after.push_back(count());
    }
    EXPECT_EQ(after, (std::vector<int>{0, 0, 0}));
    owner.DestroyWindow();
    ::FreeLibrary(dll);
}

// ---- a modeless dialog that deletes itself ----

class CToolDlg : public CDialog {
public:
    static int s_alive;
    CToolDlg() { ++s_alive; }
    ~CToolDlg() override { --s_alive; }
    void OnCancel() override { DestroyWindow(); }
    void PostNcDestroy() override { delete this; }
};
int CToolDlg::s_alive = 0;

TEST(MfcDialog, ModelessDialogDeletesItselfWhenClosed) {
    auto* d = new CToolDlg;
    ASSERT_TRUE(d->Create(IDD_INNER));
    d->ShowWindow(SW_SHOW);
    HWND h = d->m_hWnd;
    EXPECT_EQ(CToolDlg::s_alive, 1);
    PostKey(::GetDlgItem(h, IDOK), VK_ESCAPE);  // through our PreTranslateMessage: no modal loop here
    for (DWORD start = ::GetTickCount(); CToolDlg::s_alive && ::GetTickCount() - start < 5000;) {
        MSG m;
        if (!::PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            ::Sleep(5);
            continue;
        }
        if (!AfxPreTranslateMessage(&m)) {  // what the program's loop does
            ::TranslateMessage(&m);
            ::DispatchMessageW(&m);
        }
    }
    EXPECT_EQ(CToolDlg::s_alive, 0);
    EXPECT_FALSE(::IsWindow(h));
}

// A self-deleting dialog that fails to come up has deleted itself once when
// Create returns FALSE, whichever step failed, and left no window; the caller
// never deletes it.
TEST(MfcDialog, AFailedModelessCreateDeletesTheSelfDeletingDialogOnce) {
    struct Case {
        const char* name;
        UINT id;
    };
    mfctest::RegisterHooklessClass();
    for (const Case& c : {Case{"missing template", 4242}, Case{"control that cannot be made", IDD_BADCTL},
                          Case{"never attached", IDD_BADCLASS}, Case{"made but never attached", IDD_HOOKLESS}}) {
        ASSERT_EQ(CToolDlg::s_alive, 0) << c.name;
        auto* d = new CToolDlg;
        EXPECT_FALSE(d->Create(c.id)) << c.name;
        EXPECT_EQ(CToolDlg::s_alive, 0) << c.name;
        EXPECT_EQ(::FindWindowW(nullptr, L"Never attached"), nullptr) << c.name << ": the window outlived the create";
        if (CToolDlg::s_alive) delete d;  // keep the next case clean
    }
}

// Gives up in OnInitDialog by destroying itself, which deletes it. Its storage
// outlives the delete, filled with the handle of a hidden decoy window put where
// the dialog stood: a use of the deleted object after OnInitDialog acts on the decoy.
class CGiveUpDlg : public CDialog {
public:
    static HWND s_decoy;
    static RECT s_placed;
    static void* operator new(size_t n);
    static void operator delete(void* p);
    BOOL OnInitDialog() override {
        GetWindowRect(&s_placed);
        ::SetWindowPos(s_decoy, nullptr, s_placed.left, s_placed.top, s_placed.right - s_placed.left,
                       s_placed.bottom - s_placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
        DestroyWindow();
        return FALSE;
    }
    void PostNcDestroy() override { delete this; }
};
HWND CGiveUpDlg::s_decoy = nullptr;
RECT CGiveUpDlg::s_placed = {};
alignas(std::max_align_t) unsigned char g_giveUpBlock[sizeof(CGiveUpDlg)];
void* CGiveUpDlg::operator new(size_t n) {
    if (n > sizeof g_giveUpBlock) throw std::bad_alloc();
    return g_giveUpBlock;
}
void CGiveUpDlg::operator delete(void* p) {
    std::fill_n(static_cast<HWND*>(p), sizeof(CGiveUpDlg) / sizeof(HWND), s_decoy);
}

TEST(MfcDialog, ADialogThatDestroysItselfInOnInitDialogIsNotTouchedAfterwards) {
    // Hidden, unowned and where the dialog was: what the placing of a dialog whose
    // template leaves its place open would centre.
    HWND decoy = ::CreateWindowW(L"STATIC", L"decoy", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(decoy, nullptr);
    CGiveUpDlg::s_decoy = decoy;
    EXPECT_FALSE((new CGiveUpDlg)->Create(IDD_SAMPLE));
    EXPECT_EQ(::FindWindowW(nullptr, L"Sample"), nullptr);
    RECT now;
    ::GetWindowRect(decoy, &now);
    const RECT& placed = CGiveUpDlg::s_placed;
    EXPECT_EQ(Lines({std::to_string(now.left) + "," + std::to_string(now.top)}),
              Lines({std::to_string(placed.left) + "," + std::to_string(placed.top)}))
        << "the deleted dialog was centred";
    ::DestroyWindow(decoy);
}

TEST(MfcDialog, CreatingFromAMissingTemplateFails) {
    CDialog d;
    EXPECT_FALSE(d.Create(4242));
    EXPECT_EQ(d.m_hWnd, nullptr);
}

// ---- profile settings ----

TEST(ProfileTest, RegistryAndIniRoundTrips) {
    wchar_t tmp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tmp);
    static CString ini = CString(tmp) + L"vistrel_mfc_profile.ini";
    ::DeleteFileW(ini);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VistrelMfcTest");
    for (bool registry : {true, false}) {
        if (registry) {
            theApp.SetRegistryKey(L"VistrelMfcTest");
        } else {
            theApp.m_pszRegistryKey = nullptr;
            theApp.m_pszProfileName = ini;
        }
        SCOPED_TRACE(registry ? "registry" : "ini");
        EXPECT_EQ(theApp.GetProfileInt(L"Net", L"Port", 8000), 8000u);
        EXPECT_STREQ(theApp.GetProfileString(L"Net", L"Host", L"none"), L"none");
        EXPECT_TRUE(theApp.WriteProfileInt(L"Net", L"Port", 37777));
        EXPECT_TRUE(theApp.WriteProfileString(L"Net", L"Host", L"192.168.1.10"));
        BYTE blob[5] = {0, 1, 0x7F, 0x80, 0xFF};
        EXPECT_TRUE(theApp.WriteProfileBinary(L"Net", L"Blob", blob, sizeof(blob)));
        EXPECT_EQ(theApp.GetProfileInt(L"Net", L"Port", 0), 37777u);
        EXPECT_STREQ(theApp.GetProfileString(L"Net", L"Host"), L"192.168.1.10");
        LPBYTE data = nullptr;
        UINT n = 0;
        ASSERT_TRUE(theApp.GetProfileBinary(L"Net", L"Blob", &data, &n));
        EXPECT_EQ(n, 5u);
        EXPECT_EQ(memcmp(data, blob, 5), 0);
        delete[] data;
        EXPECT_FALSE(theApp.GetProfileBinary(L"Net", L"Missing", &data, &n));
    }
    HKEY key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\VistrelMfcTest\\MfcTests\\Net", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    ::RegCloseKey(key);
    ::DeleteFileW(ini);
}

}  // namespace

namespace {

// ---- a whole program through AfxWinMain ----

TEST(ProgramTest, StartsRunsAndEndsThroughAfxWinMain) {
    wchar_t tmp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, tmp);
    std::wstring out = std::wstring(tmp) + L"vistrel_mfc_sampleapp.txt";
    ::DeleteFileW(out.c_str());
    std::wstring cmd = L"\"" + rig::ProgramDir() + L"mfc_sampleapp.exe\" " + out;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(::WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 3u);
    FILE* f = _wfopen(out.c_str(), L"r");
    ASSERT_NE(f, nullptr);
    std::wstring text;
    wchar_t line[256];
    while (fgetws(line, 256, f)) text += line;
    fclose(f);
    EXPECT_EQ(text, L"app=Sample Application exe=mfc_sampleapp profile=mfc_sampleapp.INI\nmain=1\nidle\nexit main=0\n");
}

}  // namespace

namespace {

TEST(MfcDialog, InitDataOfTheTemplateFillsCombosAndLists) {
    class CInitDlg : public CDialog {
    public:
        CInitDlg() : CDialog(IDD_INIT) {}
        std::vector<std::wstring> combo, list;
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            CComboBox* c = static_cast<CComboBox*>(GetDlgItem(IDC_INIT_COMBO));
            for (int i = 0; i < c->GetCount(); ++i) {
                CString s;
                c->GetLBText(i, s);
                combo.push_back(s.GetString());
            }
            CListBox* l = static_cast<CListBox*>(GetDlgItem(IDC_INIT_LIST));
            for (int i = 0; i < l->GetCount(); ++i) {
                CString s;
                l->GetText(i, s);
                list.push_back(s.GetString());
            }
            EndDialog(IDOK);
            return TRUE;
        }
    } dlg;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.combo, (std::vector<std::wstring>{L"alpha", L"bet"}));
    EXPECT_EQ(dlg.list, (std::vector<std::wstring>{L"gamma"}));
}

}  // namespace
