// The single-document start chain (command line, template, frame, document,
// view), a tool bar hosting a dialog, command routing through the frame, the
// frame's end, and a scroll view inside a child frame inside a dialog.
#include <gtest/gtest.h>

#include "resource.h"
#include "testkit.h"
#include "winrig.h"

using mfctest::Note;
using mfctest::TheLog;
using Lines = std::vector<std::string>;

namespace {

// Drives live windows and checks them mostly through the shared log: the small document, view and
// frame classes call Note at their milestones, and the tests compare or search those lines. The
// start-chain test hands the three runtime classes to a template, lets the shell command build the
// objects, then checks layout, command routing, menu state and closing on the same frame, so each
// part relies on the one before. The dialog test reuses the view class without a document. Tests
// that read the log clear it first, because it is one object shared by the whole process.
bool Has(const std::string& s) {
    for (const auto& l : TheLog().lines)
        if (l == s) return true;
    return false;
}

class CSdiDoc : public CDocument {
    // The template creates the object from its runtime class, so the class must stay
    // default-constructible; the same holds for the view and the frame.
    DECLARE_DYNCREATE(CSdiDoc)
public:
    ~CSdiDoc() override { Note("doc deleted"); }
    BOOL OnNewDocument() override {
        Note("doc new");
        return CDocument::OnNewDocument();
    }

protected:
    afx_msg void OnDocCmd() { Note("doc cmd"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSdiDoc, CDocument)
BEGIN_MESSAGE_MAP(CSdiDoc, CDocument)
    ON_COMMAND(ID_MENU_PLAIN, &CSdiDoc::OnDocCmd)
END_MESSAGE_MAP()

class CSdiView : public CScrollView {
    DECLARE_DYNCREATE(CSdiView)
public:
    ~CSdiView() override { Note("view deleted"); }
    void OnInitialUpdate() override {
        Note("view initial update");
        // MM_TEXT makes one logical unit one pixel, which is why the scroll test can subtract
        // client pixels directly from these sizes.
        SetScrollSizes(MM_TEXT, CSize(2000, 1500));
        CScrollView::OnInitialUpdate();
    }
    void OnDraw(CDC* pDC) override { pDC->FillSolidRect(0, 0, 2000, 1500, RGB(250, 250, 240)); }

protected:
    afx_msg void OnViewCmd() { Note("view cmd"); }
    // Runs when the frame asks about the item before its pop-up opens; the test later reads the
    // check set here as MF_CHECKED without MF_GRAYED.
    afx_msg void OnUpdateViewCmd(CCmdUI* pCmdUI) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(1);
    }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSdiView, CScrollView)
BEGIN_MESSAGE_MAP(CSdiView, CScrollView)
    ON_COMMAND(ID_VIEW_CMD, &CSdiView::OnViewCmd)
    ON_UPDATE_COMMAND_UI(ID_VIEW_CMD, &CSdiView::OnUpdateViewCmd)
END_MESSAGE_MAP()

class CSdiFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CSdiFrame)
public:
    ~CSdiFrame() override { Note("frame deleted"); }
    CToolBar m_bar;
    // Declared after m_bar and therefore destroyed before it, so the child dialog's object goes
    // before the object of its parent bar.
    CDialog m_barDlg;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override {
        Note("frame precreate");
        cs.style &= ~FWS_PREFIXTITLE;
        return CFrameWnd::PreCreateWindow(cs);
    }

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
        // The order follows parentage: the frame's own creation first, then the bar as its child,
        // then the dialog as a child of the bar. Returning -1 from WM_CREATE makes the creation of
        // the frame window fail.
        if (CFrameWnd::OnCreate(lpcs) == -1) return -1;
        if (!m_bar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP)) return -1;
        if (!m_barDlg.Create(IDD_BARDLG, &m_bar)) return -1;
        m_barDlg.ShowWindow(SW_SHOW);
        Note("frame created");
        return 0;
    }
    afx_msg void OnFrameCmd() { Note("frame cmd"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CSdiFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(CSdiFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_FRAME_CMD, &CSdiFrame::OnFrameCmd)
END_MESSAGE_MAP()

// Pumps until cond holds; remembers whether WM_QUIT came by.
bool PumpSeeingQuit(const std::function<bool()>& cond, bool* sawQuit) {
    DWORD start = ::GetTickCount();
    // The condition is tested before the queue is read, so a condition that already holds returns
    // at once and removes no message.
    while (!cond()) {
        MSG msg;
        // Empties the queue before the condition is tested again, so a WM_QUIT caused by a message
        // dispatched here is still noticed in the same round.
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) *sawQuit = true;
            else {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        // Unsigned subtraction gives the right elapsed time even when the tick count wraps to
        // zero. Giving up after 5000 ms keeps a window that never closes from hanging the run.
        if (::GetTickCount() - start > 5000) return false;
        ::Sleep(10);
    }
    return true;
}

// One row pairs a raw command line with the shell command, file name and splash flag that parsing
// it must give.
struct CmdLineCase {
    const wchar_t* line;
    int command;
    const wchar_t* file;
    BOOL splash;
};

TEST(DocViewTest, CommandLineParsing) {
    CWinApp* app = AfxGetApp();
    // Kept because the loop points m_lpCmdLine into a CString that dies at the end of each round;
    // without the restore the application would hold a dangling pointer.
    LPTSTR saved = app->m_lpCmdLine;
    // The quoted row must lose its quotes but keep the blank in the path. In the /pt row the first
    // plain argument becomes the file name and the three after it must not replace it. Both switch
    // characters occur, and only the two automation switches turn the splash off while leaving the
    // command at FileNew.
    const CmdLineCase cases[] = {
        {L"", CCommandLineInfo::FileNew, L"", TRUE},
        {L"C:\\maps\\one.vsm", CCommandLineInfo::FileOpen, L"C:\\maps\\one.vsm", TRUE},
        {L"\"C:\\with space\\two.vsm\"", CCommandLineInfo::FileOpen, L"C:\\with space\\two.vsm", TRUE},
        {L"/Embedding", CCommandLineInfo::FileNew, L"", FALSE},
        {L"-Automation", CCommandLineInfo::FileNew, L"", FALSE},
        {L"/p doc.txt", CCommandLineInfo::FilePrint, L"doc.txt", TRUE},
        {L"/pt doc.txt printer driver port", CCommandLineInfo::FilePrintTo, L"doc.txt", TRUE},
        {L"/unregserver", CCommandLineInfo::AppUnregister, L"", TRUE},
        {L"/dde", CCommandLineInfo::FileDDE, L"", TRUE},
    };
    for (const auto& c : cases) {
        CString line(c.line);
        // The pointer is good only until ReleaseBuffer, so the parse has to happen between the two
        // calls.
        app->m_lpCmdLine = line.GetBuffer();
        CCommandLineInfo info;
        app->ParseCommandLine(info);
        line.ReleaseBuffer();
        EXPECT_EQ(info.m_nShellCommand, c.command) << mfctest::Narrow(c.line);
        EXPECT_EQ(info.m_strFileName, CString(c.file)) << mfctest::Narrow(c.line);
        EXPECT_EQ(info.m_bShowSplash, c.splash) << mfctest::Narrow(c.line);
    }
    app->m_lpCmdLine = saved;
}

TEST(DocViewTest, SdiStartChainBuildsFrameDocumentAndViewWithAToolBarDialog) {
    TheLog().Clear();
    CWinApp* app = AfxGetApp();
    // The start chain fills in the main window itself, so one left over from an earlier test would
    // make the later checks meaningless.
    ASSERT_EQ(app->m_pMainWnd, nullptr);
    app->AddDocTemplate(new CSingleDocTemplate(IDR_SDI, RUNTIME_CLASS(CSdiDoc), RUNTIME_CLASS(CSdiFrame),
                                               RUNTIME_CLASS(CSdiView)));
    AfxEnableControlContainer();
    // An untouched CCommandLineInfo stands for FileNew, as the empty row of the parsing test
    // shows, so the shell command opens a new, untitled document.
    CCommandLineInfo info;
    ASSERT_TRUE(app->ProcessShellCommand(info));
    auto* frame = DYNAMIC_DOWNCAST(CSdiFrame, app->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    // The frame object deletes itself when its window ends, so after closing only this copied
    // handle may still be asked about.
    HWND hFrame = frame->m_hWnd;
    rig::Pump();
    // The exact order matters: the frame window exists before the document is initialised, and the
    // view gets its initial update last, when the document is ready.
    EXPECT_EQ(TheLog().lines, (Lines{"frame precreate", "frame created", "doc new", "view initial update"}));

    auto* view = DYNAMIC_DOWNCAST(CSdiView, frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    auto* doc = DYNAMIC_DOWNCAST(CSdiDoc, frame->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    // Layout gives the space left over by the bars to the child with this id, so a view with
    // another id would not be resized.
    EXPECT_EQ(view->GetDlgCtrlID(), AFX_IDW_PANE_FIRST);
    EXPECT_EQ(view->GetParentFrame(), frame);
    EXPECT_EQ(rig::Text(hFrame), L"Untitled - SdiTest");
    ASSERT_NE(frame->GetMenu(), nullptr);
    EXPECT_EQ(frame->GetMenu()->GetSubMenu(0)->GetMenuItemID(0), UINT(ID_FILE_NEW));

    // After RecalcLayout the bar spans the top and holds the dialog; the view fills the rest.
    frame->RecalcLayout();
    CRect client, bar, dlg, pane;
    frame->GetClientRect(&client);
    frame->m_bar.GetWindowRect(&bar);
    // Window rectangles come in screen coordinates; all are moved into the frame's client area so
    // that they can be compared with each other and with zero.
    frame->ScreenToClient(&bar);
    frame->m_barDlg.GetWindowRect(&dlg);
    frame->ScreenToClient(&dlg);
    view->GetWindowRect(&pane);
    frame->ScreenToClient(&pane);
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.Width(), client.Width());
    EXPECT_GE(bar.Height(), dlg.Height());
    EXPECT_TRUE(CRect().IntersectRect(&bar, &dlg));
    EXPECT_GE(dlg.top, bar.top);
    EXPECT_LE(dlg.bottom, bar.bottom);
    EXPECT_EQ(pane.top, bar.bottom);
    EXPECT_EQ(pane.bottom, client.bottom);
    EXPECT_EQ(frame->m_barDlg.GetParent(), &frame->m_bar);

    // A bigger frame grows the view, not the bar.
    CRect wr;
    frame->GetWindowRect(&wr);
    // The resize is handled inside this call, so the new layout can be measured without pumping.
    // All 60 extra pixels of height must go to the view: a pane 300 high becomes 360.
    frame->SetWindowPos(nullptr, 0, 0, wr.Width() + 40, wr.Height() + 60, SWP_NOMOVE | SWP_NOZORDER);
    CRect pane2, bar2;
    view->GetWindowRect(&pane2);
    frame->m_bar.GetWindowRect(&bar2);
    EXPECT_EQ(pane2.Height(), pane.Height() + 60);
    EXPECT_EQ(bar2.Height(), bar.Height());

    // Commands: the view, its document, the frame, then the application.
    TheLog().Clear();
    // A zero high word and no control handle make these look like menu commands. Each id is mapped
    // by just one of the targets, so the log shows how far along the route each command had to
    // travel.
    frame->SendMessage(WM_COMMAND, ID_VIEW_CMD);
    frame->SendMessage(WM_COMMAND, ID_MENU_PLAIN);
    frame->SendMessage(WM_COMMAND, ID_FRAME_CMD);
    frame->SendMessage(WM_COMMAND, ID_APP_COMMAND);
    EXPECT_EQ(TheLog().lines, (Lines{"view cmd", "doc cmd", "frame cmd", "app command"}));

    // Opening the pop-up asks the targets: checked by the view's update handler,
    // enabled where a handler exists, greyed where none does.
    CMenu* file = frame->GetMenu()->GetSubMenu(0);
    frame->SendMessage(WM_INITMENUPOPUP, WPARAM(file->m_hMenu), MAKELPARAM(0, FALSE));
    // For an id that is not in the menu GetMenuState returns all bits set, which leaves both flags
    // after the mask and so matches none of the values expected below.
    auto state = [&](UINT id) { return file->GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED); };
    EXPECT_EQ(state(ID_VIEW_CMD), UINT(MF_CHECKED));
    EXPECT_EQ(state(ID_FRAME_CMD), 0u);
    EXPECT_EQ(state(ID_UNHANDLED), UINT(MF_GRAYED));
    EXPECT_EQ(state(ID_APP_EXIT), UINT(MF_GRAYED));  // the test application maps no exit command

    // Closing the main window takes view and document along and ends the loop.
    TheLog().Clear();
    bool quit = false;
    // Posted rather than sent, so that the close arrives through the message loop as it would from
    // a user.
    frame->PostMessage(WM_CLOSE);
    ASSERT_TRUE(PumpSeeingQuit([&] { return !::IsWindow(hFrame); }, &quit));
    PumpSeeingQuit([] { return true; }, &quit);
    EXPECT_TRUE(quit);
    EXPECT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_TRUE(Has("view deleted"));
    EXPECT_TRUE(Has("doc deleted"));
    EXPECT_TRUE(Has("frame deleted"));
}

TEST(DocViewTest, StandardProfileSettings) {
    CWinApp* app = AfxGetApp();
    // The names are kept in copies: SetRegistryKey rewrites the application's own strings.
    static CString keyCopy, profileCopy;
    // Whether each name was null is remembered separately, since a CString cannot tell null from
    // empty.
    bool hadKey = app->m_pszRegistryKey != nullptr, hadProfile = app->m_pszProfileName != nullptr;
    keyCopy = hadKey ? app->m_pszRegistryKey : L"";
    profileCopy = hadProfile ? app->m_pszProfileName : L"";
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VistrelMfcStd");
    app->SetRegistryKey(L"VistrelMfcStd");
    // The numbering has gaps on purpose. With a limit of 4, File1 and File3 are taken, the absent
    // File2 and File4 leave no empty entries, and File5 lies past the limit, so two names end up
    // at indexes 0 and 1.
    app->WriteProfileString(L"Recent File List", L"File1", L"C:\\maps\\a.bmp");
    app->WriteProfileString(L"Recent File List", L"File3", L"C:\\maps\\c.bmp");
    app->WriteProfileString(L"Recent File List", L"File5", L"C:\\maps\\beyond.bmp");
    app->WriteProfileInt(L"Settings", L"PreviewPages", 2);
    app->LoadStdProfileSettings(4);
    ASSERT_EQ(app->m_recentFiles.GetSize(), 2);
    EXPECT_EQ(app->m_recentFiles[0], CString(L"C:\\maps\\a.bmp"));
    EXPECT_EQ(app->m_recentFiles[1], CString(L"C:\\maps\\c.bmp"));
    EXPECT_EQ(app->m_nNumPreviewPages, 2u);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VistrelMfcStd");
    // The application now points into the static copies, which is why they must outlive this test.
    app->m_pszRegistryKey = hadKey ? static_cast<LPCTSTR>(keyCopy) : nullptr;
    app->m_pszProfileName = hadProfile ? static_cast<LPCTSTR>(profileCopy) : nullptr;
}

class CMapHostDlg : public CDialog {
public:
    CMapHostDlg() : CDialog(IDD_MAPHOST) {}
    // Not owned here: a CFrameWnd deletes itself once its window is destroyed, so the dialog must
    // not delete it.
    CFrameWnd* m_pFrame = nullptr;
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CRect r;
        GetDlgItem(IDC_HOLDER)->GetWindowRect(&r);
        // The placeholder's rectangle is in screen coordinates, while a child window is created in
        // its parent's client coordinates.
        ScreenToClient(&r);
        CCreateContext ctx;
        // Naming only a view class makes the frame create that view with no document attached.
        ctx.m_pNewViewClass = RUNTIME_CLASS(CSdiView);
        m_pFrame = new CFrameWnd;
        if (!m_pFrame->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, r, this, nullptr, 0, &ctx)) return FALSE;
        // Sends the view its initial update, where it sets its scroll sizes; without this call the
        // scroll area would stay undefined.
        m_pFrame->InitialUpdateFrame(nullptr, TRUE);
        return TRUE;
    }
};

TEST(DocViewTest, ScrollViewInsideAChildFrameInsideADialog) {
    TheLog().Clear();
    CMapHostDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_MAPHOST));
    dlg.ShowWindow(SW_SHOW);
    rig::Pump();
    ASSERT_NE(dlg.m_pFrame, nullptr);
    auto* view = DYNAMIC_DOWNCAST(CSdiView, dlg.m_pFrame->GetActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(Has("view initial update"));
    EXPECT_EQ(view->GetTotalSize(), CSize(2000, 1500));

    view->ScrollToPosition(CPoint(100, 200));
    EXPECT_EQ(view->GetScrollPosition(), CPoint(100, 200));
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 200);
    view->SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_GT(view->GetScrollPosition().y, 200);
    // SB_TOP has the same value as SB_LEFT, so in a horizontal message it means the left edge.
    view->SendMessage(WM_HSCROLL, SB_TOP);
    EXPECT_EQ(view->GetScrollPosition().x, 0);
    view->ScrollToPosition(CPoint(100000, 100000));  // clamped to the end
    CRect client;
    view->GetClientRect(&client);
    // The furthest position leaves the last client-sized part in sight: with a client width of
    // 300, x stops at 2000 - 300 = 1700.
    EXPECT_EQ(view->GetScrollPosition(), CPoint(2000 - client.Width(), 1500 - client.Height()));

    // The dialog going away takes the child frame and its view.
    dlg.DestroyWindow();
    EXPECT_TRUE(Has("view deleted"));
}

}  // namespace
