// The client's own dialogs: the modal message box every part of the client talks
// through, the information pop-up that reports new files, the login dialog with its
// notice dialog, and the registration / password change dialog; with the language
// list and client password helpers they share.
#pragma once
#include <afxwin.h>

#include <functional>
#include <initializer_list>
#include <memory>

#include "dialog_controls.h"
#include "dialog_logic.h"
#include "dialogs_res.h"

// ---- message box ----

// Modal message box: OK and Cancel for style MB_OKCANCEL (1) or MB_OKCANCEL|MB_ICONQUESTION
// (0x21), OK alone for any other style. A null or empty caption gives language string 0.
// IDOK, IDCANCEL, or -1 when the box cannot be created.
int ShowMessageBox(LPCWSTR text, LPCWSTR caption, UINT style);
// Database errors are shown from now on with ShowMessageBox (their own text, no caption).
void UseMessageBoxForDbErrors();

class CQDMsgBox : public CDialog {
public:
    CQDMsgBox(LPCWSTR text, LPCWSTR caption, UINT style);
    BOOL OnInitDialog() override;

protected:
    void ArrangeButtons();
    // Grows the box (text, then buttons below it) until the text fits: wrapped at words, no wider
    // than two thirds of the screen.
    void FitText();
    CString m_strText;
    CString m_strCaption;
    UINT m_nStyle;
};

// ---- information pop-up ----

class CDlgInfo : public CDialog {
public:
    CDlgInfo();
    ~CDlgInfo() override;
    // Creates the pop-up (modeless, resource 183) and parks it hidden with zero height at
    // the bottom right of the work area. It shows only while it has a height, topmost.
    BOOL CreateInfo(CWnd* parent);
    // kind 1 picture captured, 2 recording finished, 3 download finished.
    void ShowInfo(int kind, CString message, CString picturePath);
    void HideInfo();

    // State, for the owner and tests.
    int GetKind() const { return m_nKind; }
    int GetLineCount() const { return m_nLines; }
    int GetSlideOffset() const { return m_slide.offset(); }
    bool IsTimerRunning(int id) const { return m_slide.running(id); }
    bool IsPictureShown() const { return m_bPictureShown != 0; }
    CString GetPicturePath() const { return m_strPicturePath; }
    CRect GetPictureRect() const { return m_rcPicture; }
    COLORREF GetMessageColour() const { return m_stcMessage.m_crTextColor; }
    // Where the work area is and where the cursor rests (tests replace both).
    static void SetScreenSeam(std::function<CRect()> workArea, std::function<CPoint()> cursor);
    // What a click opens (tests record it instead of ShellExecute).
    static void SetOpenSeam(std::function<void(const CString&)> open);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnClose();
    void OnOK() override {}
    void OnCancel() override {}
    DECLARE_MESSAGE_MAP()

private:
    struct WindowTimers : vistrel::dialogs::InfoSlide::Timers {
        CDlgInfo* owner = nullptr;
        void Start(int id, unsigned ms) override;
        void Stop(int id) override;
    };
    CRect TextArea() const;
    CRect PictureRectOnScreen() const;
    void PlaceAt(int offset, int height);
    void Raise();

    DlgColorStatic m_stcMessage;
    DlgColorStatic m_stcSecond;
    CString m_strPicturePath;
    int m_nKind = 0;
    CRect m_rcPicture;
    CRect m_rcClient;
    CRect m_rcWindow;
    int m_nLines = 0;
    void* m_picture = nullptr;  // Gdiplus::Image of a kind 1 notice
    int m_bPictureShown = 0;
    WindowTimers m_timers;
    vistrel::dialogs::InfoSlide m_slide;
};

// ---- login ----

class CDlgLoginError : public CDialog {
public:
    CDlgLoginError(CWnd* pParent = nullptr);
    void SetMessage(CString text) { m_strMessage = text; }
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    CBitmap m_bmpBack;
    DlgColorStatic m_stcMessage;
    DlgColorStatic m_stcTitle;
    DlgPngButton m_btnOK;
    CString m_strMessage;
};

class CDlgLogin : public CDialog {
public:
    CDlgLogin(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    DlgColorStatic m_stcUser;
    DlgColorStatic m_stcPassword;
    DlgColorStatic m_stcLanguage;
    DlgColorStatic m_stcTitle;
    CComboBox m_cmbUser;
    CEdit m_edtPassword;
    CComboBox m_cmbLanguage;
    DlgPngButton m_btnOK;
    DlgPngButton m_btnExit;
    int m_nMode = 0;  // 0 start-up, 1 unlock, 2 exit
    CString m_strUser;
    int m_nLanguageSel = -1;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShiftRowsDown();
    void SetButtonTexts();
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnSelchangeLanguage();
    DECLARE_MESSAGE_MAP()

    CBitmap m_bmpBack;
    HICON m_hIcon = nullptr;
};

class CDlgRegist : public CDialog {
public:
    CDlgRegist(CWnd* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    int m_nMode = -1;  // 0 first user, 1 add a user, 2 change a password
    int m_nLanguageSel = -1;
    int m_nUserID = -1;
    CString m_strUser;
    CEdit m_edtUser;
    CEdit m_edtPassword;
    CEdit m_edtConfirm;
    CComboBox m_cmbLanguage;
    DlgColorStatic m_stcTitle;
    DlgColorStatic m_stcUser;
    DlgColorStatic m_stcPassword;
    DlgColorStatic m_stcConfirm;
    DlgColorStatic m_stcLanguage;
    DlgPngButton m_btnOK;
    DlgPngButton m_btnExit;
    CString m_strEditUser;  // mode 2: the user whose password is changed

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void ShiftRowsDown();
    void SetButtonTexts(int fontHeight);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnSelchangeLanguage();
    DECLARE_MESSAGE_MAP()

    CBitmap m_bmpBack;
    HICON m_hIcon = nullptr;
};

// ---- shared by login and registration ----

// Icon 128 of the program at that size (shared: never destroyed by its users).
HICON LoadAppIcon(int size);
// The skinned look: background bitmap stretched over the client area, rounded top corners.
void PaintDialogSkin(CWnd* dialog, CBitmap& background);
void SetDialogShape(CWnd* dialog);
// Fills a language combo from the settings file (stops silently at the first failure).
void FillLanguageCombo(CComboBox& combo);
// Moves windows of a dialog down by dy pixels (the hidden-row layouts).
void ShiftWindowsDown(CWnd* dialog, std::initializer_list<CWnd*> windows, int dy);
// Loads the language file of the combo's chosen entry into theApp; an entry whose file
// name is not a plain name in the language folder leaves the table as it is. A file that
// does not read leaves it too, says so, and chooses the entry of the language in use again.
void LoadChosenLanguage(CComboBox& combo);
// Language file name for a shown language name, ".xml" appended.
CString GetLanguageFileName(CString shown);
// Stored form of a client password (salted hash), and the check against either form.
CString HashClientPassword(CString password);
bool VerifyClientPassword(CString typed, CString stored);
// A stored hash of fewer iterations than this is made again with today's count at its next
// successful login; 0, the default, is today's count. Tests whose logins stay quick lower it.
void SetClientPasswordRehashBelow(unsigned iterations);
// A UserMng row has exactly this UserName (case-sensitive).
bool UserExists(CString name);
bool IsValidPasswordText(CString text);
// Start-up's write-back of the language choice: "cursel" of the first "Language"
// element = index + 1. false when the file could not be loaded, changed or saved.
bool WriteLanguageChoice(const CString& settingsPath, int languageIndex);

// Start-up's sign-in: the login dialog (mode 0) when UserMng has a row, otherwise the
// registration of the first user followed by the wall-size row (VideoInfo, 4 windows).
// On OK the logged-in user and the language index are taken over; a changed language
// choice is then written back to the settings file, and a failed write-back leaves the
// chosen language in use for this run. false when the operator cancelled.
bool RunStartupSignIn();
