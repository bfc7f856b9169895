// CVistrelApp: the client's application object, the hub every part reaches through
// theApp: program paths, the settings, the language string table, the one database
// connection and the client user. Also the small path helpers start-up uses.
// The program's start-up (main frame, splash) is handed in by the shell through
// ClientStartUp(), so that this header stays below the pages.
#pragma once
#include <afxwin.h>

#include <memory>
#include <string>

#include "client_db.h"
#include "language_table.h"

class CVistrelApp : public CWinApp {
public:
    CVistrelApp();

    // The start-up handed in (ClientStartUp().initInstance), FALSE without one; FALSE
    // ends the client (ExitInstance still runs).
    BOOL InitInstance() override;
    // GDI+ shut down, then the device library's clean-up (unless m_bLibraryStillUsed).
    int ExitInstance() override;
    // The handed-in filter first (the splash); wheel turns go to the window under the pointer.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    afx_msg void OnAboutCommand();

    CString m_strLoginUser;
    int m_nLanguage = 0;
    CString m_strLangFile;
    LanguageTable m_arrLangStrings;
    CString m_strAppDir;
    CString m_strDbPath;
    CString m_strSettingsPath;
    CString m_strSkinDir;
    // These three change through SetMediaPaths only; other threads read the snapshots.
    CString m_strSavePath;
    CString m_strCapturePath;
    CString m_strVideoPath;
    CString m_strVersionInfo;
    int m_bEnableTutk = 0;
    char m_szTutkServer[4][64] = {};  // TutkServer1..4, code page 936
    CString m_strAlarmVoiceDir;
    CString m_strVoiceFile[2];
    int m_nReserveSize = 256;
    int m_nRecFileSize = 30;
    int m_nDefaultCodeStream = 1;
    int m_bDefaultAlarmEnable = 0;
    CString m_strCurUser;
    std::unique_ptr<vistrel::db::Connection> m_pConnection;
    volatile LONG m_bExiting = 0;
    // Set by the exit when a thread is still inside the device library: ExitInstance then
    // leaves the library's clean-up undone rather than pull it from under that thread.
    bool m_bLibraryStillUsed = false;
    int m_bPersia = 0;
    int m_bTestNetSpeed = 0;
    CString m_strDbPassword;
    // A new device's password and address (installation settings; never logged).
    CString m_strDefaultDevicePsw = L"57395184";
    CString m_strDefaultDeviceIP = L"192.168.1.10";

    // Program folder and the paths derived from it.
    void SetAppDirectory(const CString& appDir);
    // The picture and recording folders, swapped in whole under a lock (user-interface thread).
    void SetMediaPaths(const CString& capturePath, const CString& videoPath);
    // The same with the save folder they are under.
    void SetMediaPaths(const CString& savePath, const CString& capturePath, const CString& videoPath);
    // Copies of the folders, taken under that lock: for the library's and the alarm threads.
    std::wstring SavePathSnapshot() const;
    std::wstring CapturePathSnapshot() const;
    std::wstring VideoPathSnapshot() const;
    // Reads the settings file into the members (what was read before a stop stays).
    void LoadSettings();
    // Replaces the language table with the file's entries; a file that cannot be loaded leaves it
    // as it was (false).
    bool LoadLanguageFile(const CString& path);
    CString GetLanguageFilePath(const CString& fileName) const;
    // Start-up's language: the chosen file (m_strLangFile) when it reads, else the first other
    // language file of the folder that does (LanguageFilesToTry); the path of the one loaded,
    // empty when none reads (the table stays empty). Another file than the chosen one becomes
    // m_strLangFile, with its entry of the settings' list (-1 none) as m_nLanguage: in memory
    // only, so that the choice returns once its file reads again.
    CString LoadStartLanguage();
    // Creates the database file with its tables and default rows (built aside, moved
    // into place when complete); 1 on success, 0 on any failure (nothing left behind).
    int CreateDatabaseFile(const CString& path);
    // The tables are made with the file; kept for the start-up sequence: 1 when the
    // file holds them.
    int CreateDatabaseSchema();
    // Opens the working connection with the database password after the whole file's check
    // (OpenClientDatabase); false with the operator's reason, naming the file (and the password
    // file when its password does not open the database). A refused file is left as it was.
    bool OpenConnection(CString* error);
    // Makes the helpers read the Persia and save-folder settings of this object.
    void InstallHelperEnvironment();

    DECLARE_MESSAGE_MAP()
};

extern CVistrelApp theApp;
// GDI+'s token while it runs (start-up sets it, ExitInstance shuts GDI+ down).
extern ULONG_PTR g_gdiplusToken;

// What the program's shell hands in before the application runs (Vistrel.exe's main
// file); tests leave both unset and build their windows themselves.
struct ClientStartUpHooks {
    // Start-up in its fixed order: TRUE with the main window shown, FALSE ends the client.
    BOOL (*initInstance)(CVistrelApp& app) = nullptr;
    // TRUE when the message was taken (the splash's keys and clicks).
    BOOL (*preTranslateMessage)(MSG* msg) = nullptr;
};
ClientStartUpHooks& ClientStartUp();

// Entry index of the language string table; empty text outside the table.
CString GetLangString(int index);
// Folder of the running program, with its trailing backslash.
CString GetAppDirectory();
// Creates every folder level up to the last backslash (errors are ignored).
void CreateDirectoryPath(const CString& path);
// A number that only the whole-program tests set, in the environment variable VISTREL_TEST_<name>,
// to shorten waits and work their checks are not about; fallback when unset or outside lo..hi.
int TestSetting(const wchar_t* name, int lo, int hi, int fallback);
