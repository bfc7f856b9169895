// A client database in a folder of the test's own, seeded through the client's
// database layer, with the message box answered by a script of answers: what the
// device tree's tests and its dialogs' tests start from.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../core/tests/fresh_database.h"
#include "client_db.h"
#include "client_seams.h"
#include "device_model.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"
#include "winrig.h"

namespace treetest {

struct Box {
    std::wstring text;
    UINT style;
};
// Message boxes shown, and the answers still to give (IDOK when none is left).
inline std::vector<Box> g_boxes;
inline std::deque<int> g_answers;
inline std::vector<std::wstring> g_dbErrors;

inline int RecordBox(const CString& text, const CString&, UINT style) {
    g_boxes.push_back({text.GetString(), style});
    if (g_answers.empty()) return IDOK;
    int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

// A login event of the device as the library sends it to the window: a copy of the
// device's block made for the answer (the client takes no block of its own for one).
inline LRESULT SendLoginEvent(CWnd& window, int code, const _SERVER_INFO__* device) {
    const auto answer = std::make_unique<DvrLoginBlock>(device->LoginBlock);
    return window.SendMessage(WM_DEVICE_EVENT, WPARAM(code), LPARAM(answer.get()));
}

inline CString Num(int v) {
    CString s;
    s.Format(L"%d", v);
    return s;
}

class DatabaseFixture : public ::testing::Test {
protected:
    // The language file the windows of a test are made in.
    static inline CString languageFile_ = L"English.xml";

    void SetUp() override {
        static const bool once = [] {
            // A run that keeps a database for the sqlcipher shell derives its key as the shell does.
            if (!::GetEnvironmentVariableW(L"VISTREL_KEEP_TREE_DB", nullptr, 0) &&
                !::GetEnvironmentVariableW(L"VISTREL_KEEP_DEVCFG_DB", nullptr, 0))
                UseQuickKeyDerivation();
            return true;
        }();
        (void)once;
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the language file is read through MSXML
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(test.begin(), test.end(), '/', '_');  // a parameterised test's name
        dir_.Format(L"%sdevtree_%lu_%S\\", tmp, ::GetCurrentProcessId(), test.c_str());
        rig::RemoveFolderTree(dir_.GetString());  // what an earlier process of the same id left
        ::CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        theApp.m_strSkinDir = GetAppDirectory() + L"Skin_file01\\";
        ASSERT_TRUE(::CopyFileW(GetAppDirectory() + L"Vistrel.xml", theApp.m_strSettingsPath, FALSE));
        theApp.LoadSettings();
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\" + languageFile_);
        theApp.m_strDbPassword = L"qorda";
        ASSERT_TRUE(CopyFreshDatabase(theApp.m_strDbPath, L"devtree"));
        CString error;
        ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
        // A test's database need not outlive a crash of the machine: commits skip the flush to
        // the disk, which cost more than the rest of most writes.
        ASSERT_TRUE(theApp.m_pConnection->Execute("PRAGMA synchronous = OFF"));
        g_dbErrors.clear();
        SetDbErrorSink([](const CString& m) { g_dbErrors.push_back(m.GetString()); });
        theApp.m_strCurUser = L"admin";
        ClientDialogs().showMessageBox = RecordBox;
        g_boxes.clear();
        g_answers.clear();
    }
    void TearDown() override {
        RemoveAllModelRecords();
        SetDbErrorSink(nullptr);
        theApp.m_pConnection.reset();
        ::DeleteFileW(theApp.m_strDbPath);
        ::DeleteFileW(theApp.m_strSettingsPath);
        rig::RemoveFolderTree(dir_.GetString());
        ::CoUninitialize();
    }

    static int AddArea(const wchar_t* name, const CString& parent) {
        return int(ExecuteInsert(L"INSERT INTO DevAreaMng (AreaName, ParentAreaID) VALUES (?, ?)", {name, parent}));
    }
    static int AddDevice(const CString& area, const wchar_t* name, const wchar_t* user = L"admin",
                         const CString& password = L"pw", int devType = 2) {
        return int(
            ExecuteInsert(L"INSERT INTO DeviceInfoMng (UserName, ServerName, DevIP, DevPort, LoginName, "
                          L"LoginPsw, AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) "
                          L"VALUES (?, ?, '192.0.2.7', '8000', 'op', ?, ?, '1', ?, '0', '', '', -1)",
                          {user, name, password, area, Num(devType)}));
    }
    static int AddChannel(int devId, int chNo, const wchar_t* name) {
        return int(ExecuteInsert(
            L"INSERT INTO CarmeraInfoMng (DevID, ChNo, ChName, SaveCodeStream, AlarmEnableM, AlarmFlickerM, "
            L"AlarmVoiceM, VoiceFileIndexM, AlarmVideoM, AlarmRecordM, AlarmCaptureM, AlarmEnableL, AlarmFlickerL, "
            L"AlarmVoiceL, VoiceFileIndexL, AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS) "
            L"VALUES (?, ?, ?, '1', '1', '0', '1', '1', '0', '1', '0', '0', '1', '0', '0', '1', '1', '0', '1')",
            {devId, Num(chNo), name}));
    }
    static int AddPin(int devId, int channelId) {
        return int(
            ExecuteInsert(L"INSERT INTO MapHotPointMng (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) "
                          L"VALUES (1, '1', '1', ?, 'pin', ?, '0')",
                          {channelId, devId}));
    }
    static int AddGroupRow(int group, int channelId, int devId) {
        return int(
            ExecuteInsert(L"INSERT INTO GroupPollChnMng (ChannelName, GroupDirID, ChannelID, DevID) "
                          L"VALUES ('g', ?, ?, ?)",
                          {group, channelId, devId}));
    }
    static int AddGroup(const wchar_t* name) {
        return int(ExecuteInsert(
            L"INSERT INTO GroupPollDirMng (GroupDirName, DelayTime, UserName) VALUES (?, 5, 'admin')", {name}));
    }
    // Rows of a table whose column equals value.
    static int Rows(LPCWSTR table, LPCWSTR column, int value) {
        CString sql;
        sql.Format(L"SELECT * FROM [%s] WHERE [%s] = ?", table, column);
        return CountRows(sql, {value});
    }
    static CString Column(LPCWSTR table, LPCWSTR column, LPCWSTR key, int value) {
        return GetFieldWhere(table, column, key, value);
    }

    CString dir_;
};

}  // namespace treetest
