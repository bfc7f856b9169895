// The local settings frame's test fixture: a program folder of its own with the shipped
// settings file, the English texts and a fresh database; the seams of the pages set to
// recorders, and script steps that answer the client's message box.
#pragma once
#include <gtest/gtest.h>

#include <afxdlgs.h>
#include <shlobj.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "../../../../platform/db/tests/sleep_hook.h"
#include "client_db.h"
#include "client_seams.h"
#include "device_model.h"
#include "lang_ids.h"
#include "local_setup_seams.h"
#include "localsetup.h"
#include "model_queries.h"
#include "record_tree_ctrl.h"
#include "settings_file.h"
#include "testkit.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"
#include "winrig.h"

using mfctest::PostClick;
using mfctest::PostKey;
using mfctest::Script;

namespace {

inline std::wstring ReadFileText(const CString& path) {
    std::ifstream f(path.GetString(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string s = ss.str();
    return std::wstring(CA2W(s.c_str(), CP_UTF8));
}

bool g_polling = false;
inline bool PollingNow() { return g_polling; }

std::vector<CString> g_opened;
inline void RecordOpen(const CString& folder) { g_opened.push_back(folder); }

// A program folder of its own with the shipped settings file, the English texts
// and a fresh database.
class LocalSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_.Format(L"%slocalsetup_%lu_%S\\", tmp, ::GetCurrentProcessId(), test.c_str());
        ::CreateDirectoryW(dir_, nullptr);
        theApp.SetAppDirectory(dir_);
        ASSERT_TRUE(::CopyFileW(GetAppDirectory() + L"Vistrel.xml", theApp.m_strSettingsPath, FALSE));
        theApp.LoadSettings();
        theApp.LoadLanguageFile(GetAppDirectory() + L"Language\\English.xml");
        theApp.m_strDbPassword = L"qorda";
        ASSERT_EQ(theApp.CreateDatabaseFile(theApp.m_strDbPath), 1);
        CString error;
        ASSERT_TRUE(theApp.OpenConnection(&error)) << CW2A(error);
        SetDbErrorSink([](const CString& m) { ADD_FAILURE() << "database: " << CW2A(m, CP_UTF8); });
        SetPollingStateQuery(PollingNow);
        SetShellOpenHandler(RecordOpen);
        g_polling = false;
        g_opened.clear();
    }
    void TearDown() override {
        SetPollingStateQuery(nullptr);
        SetDbErrorSink(nullptr);
        SetShellOpenHandler(nullptr);
        theApp.m_pConnection.reset();
        ::DeleteFileW(theApp.m_strDbPath);
        ::DeleteFileW(theApp.m_strSettingsPath);
        ::RemoveDirectoryW(dir_);
        ::CoUninitialize();
    }
    CString dir_;
};

// The client's message box when it is up: its window, else nullptr.
inline HWND MessageBoxUp() {
    HWND box = mfctest::FindDialog(GetLangString(lang::kVistrel));
    return box && ::GetDlgItem(box, 1942) ? box : nullptr;
}

// Script steps that wait for the message box, note its text and answer it.
inline void AnswerBox(Script& s, std::vector<std::wstring>* texts, int answer = IDOK) {
    s.Then([] { return MessageBoxUp() != nullptr; }, [texts, answer] {
        HWND box = MessageBoxUp();
        texts->push_back(rig::Text(box, 1942));
        PostClick(box, answer);
    });
}

}  // namespace
