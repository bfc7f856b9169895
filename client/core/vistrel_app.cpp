/*
 * Runs the client's application object from start-up to exit and holds the state other parts read.
 * SetAppDirectory comes first, since the settings, language and database calls build on the paths
 * it sets; LoadSettings then supplies the chosen language file that LoadStartLanguage tries. The
 * three media folders are shared with other threads, and their setters and snapshots meet on one
 * lock. The main window itself comes from the hooks in ClientStartUp, which the message filter
 * asks as well.
 */
#include "vistrel_app.h"

#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include <gdiplus.h>

#include "client_db.h"
#include "db_messages.h"
#include "dremlib.h"
#include "install_settings.h"
#include "settings_core.h"
#include "settings_file.h"
#include "vistrel/helper_env.h"
#include "vistrel/text_convert.h"

namespace {

// The settings the helpers read, taken from the application object at each call.
class AppHelperEnvironment : public vistrel::HelperEnvironment {
public:
    explicit AppHelperEnvironment(const CVistrelApp* app) : app_(app) {}
    bool Persia() const override { return app_->m_bPersia != 0; }
    std::wstring SavePath() const override { return app_->SavePathSnapshot(); }

private:
    const CVistrelApp* app_;
};

#define IDD_ABOUTBOX 100

class CAboutDlg : public CDialog {
public:
    CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
};

}  // namespace

ULONG_PTR g_gdiplusToken = 0;

// A static inside the function exists from the first call on, so hooks can be set even while other
// globals are still being constructed.
ClientStartUpHooks& ClientStartUp() {
    static ClientStartUpHooks hooks;
    return hooks;
}

BEGIN_MESSAGE_MAP(CVistrelApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, &CVistrelApp::OnAboutCommand)
    ON_COMMAND(ID_FILE_NEW, &CWinApp::OnFileNew)
END_MESSAGE_MAP()

void CVistrelApp::OnAboutCommand() {
    CAboutDlg dlg;
    dlg.DoModal();
}

BOOL CVistrelApp::InitInstance() {
    if (ClientStartUp().initInstance && ClientStartUp().initInstance(*this)) return TRUE;
    ShowGatheredDbErrors();  // no message loop shows them now
    return FALSE;
}

int CVistrelApp::ExitInstance() {
    // The token doubles as the running flag. GDI+ objects must be deleted before this point, so
    // whatever holds pictures has to go first.
    if (g_gdiplusToken) {
        Gdiplus::GdiplusShutdown(g_gdiplusToken);
        g_gdiplusToken = 0;
    }
    if (!m_bLibraryStillUsed) DVR_Cleanup();
    return CWinApp::ExitInstance();
}

namespace {

// Whether a wheel turn may be re-addressed to w: a window of this thread that takes input,
// it and every window it sits in enabled (a lock or a modal dialog holds a disabled one).
bool TakesWheelHere(HWND w) {
    if (::GetWindowThreadProcessId(w, nullptr) != ::GetCurrentThreadId()) return false;
    for (; w; w = ::GetParent(w)) {
        if (!::IsWindowEnabled(w)) return false;
        // The walk ends at the first window that is not a child. For a dialog GetParent would go
        // on to its owner, which a modal dialog keeps disabled, and the wheel would be refused
        // over the dialog itself.
        if (!(::GetWindowLongPtrW(w, GWL_STYLE) & WS_CHILD)) return true;
    }
    return false;
}

}  // namespace

BOOL CVistrelApp::PreTranslateMessage(MSG* pMsg) {
    if (ClientStartUp().preTranslateMessage && ClientStartUp().preTranslateMessage(pMsg)) return TRUE;
    if (pMsg->message == WM_MOUSEWHEEL || pMsg->message == WM_MOUSEHWHEEL) {
        POINT pt;
        ::GetCursorPos(&pt);
        HWND under = ::WindowFromPoint(pt);
        if (under && TakesWheelHere(under)) pMsg->hwnd = under;
    }
    return CWinApp::PreTranslateMessage(pMsg);
}

CVistrelApp::CVistrelApp() {
    m_strVoiceFile[0] = L"AlarmVoice_1.WAV";
    m_strVoiceFile[1] = L"AlarmVoice_2.WAV";
}

void CVistrelApp::SetAppDirectory(const CString& appDir) {
    m_strAppDir = appDir;
    m_strDbPath = appDir + L"Vistrel.mdb";
    m_strSettingsPath = appDir + L"Vistrel.xml";
    m_strSkinDir = appDir + L"Skin_file01\\";
    m_strAlarmVoiceDir = appDir + L"AlarmVoice\\";
}

namespace {
std::mutex& MediaPathLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void CVistrelApp::SetMediaPaths(const CString& capturePath, const CString& videoPath) {
    CString capture = capturePath, video = videoPath;  // built outside the lock
    std::lock_guard<std::mutex> hold(MediaPathLock());
    m_strCapturePath = std::move(capture);
    m_strVideoPath = std::move(video);
}

void CVistrelApp::SetMediaPaths(const CString& savePath, const CString& capturePath, const CString& videoPath) {
    CString save = savePath, capture = capturePath, video = videoPath;
    std::lock_guard<std::mutex> hold(MediaPathLock());
    m_strSavePath = std::move(save);
    m_strCapturePath = std::move(capture);
    m_strVideoPath = std::move(video);
}

// The copy is made before the lock guard goes out of scope. Each snapshot locks for itself, so two
// taken in a row may straddle a change of folders.
std::wstring CVistrelApp::SavePathSnapshot() const {
    std::lock_guard<std::mutex> hold(MediaPathLock());
    return m_strSavePath.str();
}

std::wstring CVistrelApp::CapturePathSnapshot() const {
    std::lock_guard<std::mutex> hold(MediaPathLock());
    return m_strCapturePath.str();
}

std::wstring CVistrelApp::VideoPathSnapshot() const {
    std::lock_guard<std::mutex> hold(MediaPathLock());
    return m_strVideoPath.str();
}

void CVistrelApp::LoadSettings() {
    AppSettings s;  // starts from the members' current values
    s.m_bEnableTutk = m_bEnableTutk;
    // AppSettings numbers the servers from 1 and this object from 0, so row 0 here is row 1 there;
    // the copy back after the load shifts the other way.
    for (int i = 0; i < 4; ++i) memcpy(s.m_szTutkServer[i + 1], m_szTutkServer[i], sizeof m_szTutkServer[i]);
    s.m_bPersia = m_bPersia;
    s.m_bTestNetSpeed = m_bTestNetSpeed;
    s.m_strVersionInfo = m_strVersionInfo.str();
    // Read without the lock, which holds good only on the thread that calls SetMediaPaths.
    s.m_strSavePath = m_strSavePath.str();
    s.m_strCapturePath = m_strCapturePath.str();
    s.m_strVideoPath = m_strVideoPath.str();
    s.m_nReserveSize = m_nReserveSize;
    s.m_nRecFileSize = m_nRecFileSize;
    s.m_nDefaultCodeStream = m_nDefaultCodeStream;
    s.m_bDefaultAlarmEnable = m_bDefaultAlarmEnable;
    s.m_nLanguage = m_nLanguage;
    s.m_strLangFile = m_strLangFile.str();

    ::LoadSettings(m_strSettingsPath.str(), m_strAppDir.str(), &s);

    m_bEnableTutk = s.m_bEnableTutk;
    for (int i = 0; i < 4; ++i) memcpy(m_szTutkServer[i], s.m_szTutkServer[i + 1], sizeof m_szTutkServer[i]);
    m_bPersia = s.m_bPersia;
    m_bTestNetSpeed = s.m_bTestNetSpeed;
    m_strVersionInfo = s.m_strVersionInfo;
    SetMediaPaths(CString(s.m_strSavePath), CString(s.m_strCapturePath), CString(s.m_strVideoPath));
    m_nReserveSize = s.m_nReserveSize;
    m_nRecFileSize = s.m_nRecFileSize;
    m_nDefaultCodeStream = s.m_nDefaultCodeStream;
    m_bDefaultAlarmEnable = s.m_bDefaultAlarmEnable;
    m_nLanguage = s.m_nLanguage;
    m_strLangFile = s.m_strLangFile;
}

bool CVistrelApp::LoadLanguageFile(const CString& path) { return m_arrLangStrings.Load(path.str()); }

CString CVistrelApp::GetLanguageFilePath(const CString& fileName) const {
    return m_strAppDir + L"Language\\" + fileName;
}

CString CVistrelApp::LoadStartLanguage() {
    const std::wstring dir = GetLanguageFilePath(CString()).str();
    std::vector<std::wstring> inFolder;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((dir + L"*.xml").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) inFolder.push_back(found.cFileName);
        } while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
    // A failed load does not disturb the table, so the next candidate can simply be tried; the
    // first that loads ends the search.
    for (const std::wstring& path : LanguageFilesToTry(m_strLangFile.str(), dir, inFolder)) {
        if (!LoadLanguageFile(CString(path))) continue;
        // Another file in use: the lists show it, and the choice in the settings file stays.
        if (CString(path).CompareNoCase(m_strLangFile) != 0) {
            m_strLangFile = CString(path);
            // The list is searched by bare file name: dir ends in a backslash, so cutting its
            // length off C:\Vistrel\Language\en.xml leaves en.xml. A candidate other than the
            // chosen file must therefore begin with dir.
            m_nLanguage = ListedLanguageIn(m_strSettingsPath.str(), path.substr(dir.size()));
        }
        return CString(path);
    }
    return CString();
}

int CVistrelApp::CreateDatabaseFile(const CString& path) {
    std::string error;
    const bool ok =
        vistrel::localdb::CreateDatabase(vistrel::WideToUtf8(path.str()), vistrel::WideToUtf8(m_strDbPassword.str()),
                                         m_szTutkServer[0], m_szTutkServer[1], &error);
    return ok ? 1 : 0;
}

int CVistrelApp::CreateDatabaseSchema() {
    std::string error;
    auto conn = vistrel::db::Connection::Open(vistrel::WideToUtf8(m_strDbPath.str()),
                                              vistrel::WideToUtf8(m_strDbPassword.str()),
                                              vistrel::db::Connection::Mode::OpenExisting, &error);
    if (!conn) return 0;
    // Asks just for the last table of the list. The connection here is a local one, apart from
    // m_pConnection, and ends with this call.
    auto rs = conn->Query("SELECT count(*) AS n FROM sqlite_master WHERE type = 'table' AND name = ?",
                          {vistrel::db::Value(vistrel::localdb::TableName(vistrel::localdb::kTableCount - 1))});
    return rs->IsOpen() && rs->Get("n").Int() == 1 ? 1 : 0;
}

bool CVistrelApp::OpenConnection(CString* error) {
    vistrel::localdb::OpenRefusal why;
    m_pConnection = vistrel::localdb::OpenClientDatabase(vistrel::WideToUtf8(m_strDbPath.str()),
                                                         vistrel::WideToUtf8(m_strDbPassword.str()), &why);
    // The assignment above destroys an earlier connection, and m_pConnection keeps ownership of
    // the new one; the pointer handed on must be replaced here even when the opening failed and it
    // is null.
    SetDbConnection(m_pConnection.get());
    if (!m_pConnection && error) {
        const CString keyFile = m_strAppDir + kDbPasswordFile;
        *error = DbOpenRefusalText(why, m_strDbPath, keyFile, ::GetFileAttributesW(keyFile) != INVALID_FILE_ATTRIBUTES);
    }
    return m_pConnection != nullptr;
}

CString GetLangString(int index) { return CString(theApp.m_arrLangStrings.Get(index)); }

CString GetAppDirectory() {
    wchar_t path[1024] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, 1023);
    std::wstring s(path, n);
    size_t slash = s.find_last_of(L'\\');
    return slash == std::wstring::npos ? CString() : CString(s.substr(0, slash + 1));
}

int TestSetting(const wchar_t* name, int lo, int hi, int fallback) {
    wchar_t text[16] = {};
    const DWORD n = GetEnvironmentVariableW((std::wstring(L"VISTREL_TEST_") + name).c_str(), text, 16);
    // A length of 16 or more means the value did not fit the buffer; an unset or empty variable
    // gives 0.
    if (n == 0 || n >= 16) return fallback;
    wchar_t* end = nullptr;
    const long v = wcstol(text, &end, 10);
    // The number must fill the whole text: with limits 1 to 100, 50 is taken, while 50x and 500
    // give the fallback.
    return *end == 0 && v >= lo && v <= hi ? int(v) : fallback;
}

void CreateDirectoryPath(const CString& path) {
    const std::wstring& p = path.str();
    size_t first = p.find(L'\\');
    if (first == std::wstring::npos) return;
    for (size_t i = p.find(L'\\', first + 1); i != std::wstring::npos; i = p.find(L'\\', i + 1))
        CreateDirectoryW(p.substr(0, i + 1).c_str(), nullptr);
}

void CVistrelApp::InstallHelperEnvironment() {
    // Static, because its address is handed over and must stay valid after this call returns. It
    // is built once, so it stays bound to the object of the first call.
    static AppHelperEnvironment env(this);
    vistrel::SetHelperEnvironment(&env);
}
