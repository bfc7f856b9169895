// The fixture of the wall window's tools against the Dremlib stand-in: a wall of the
// live wall fixture's devices with its media folders below the temporary folder, the
// free disk space as the test sets it, the notices the window shows, and helpers for
// recordings and faults. For the test programs of the wall's tools.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alarm_reactions.h"
#include "core_helpers.h"
#include "live_wall_fixture.h"
#include "recordings.h"
#include "remote_config.h"
#include "vistrel_app.h"

using namespace walltest;

namespace {

struct Notice {
    int kind;
    std::wstring message, path;
};

float g_freeMB = 1e6f;

inline std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW f;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.cFileName);
    } while (::FindNextFileW(h, &f));
    ::FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

inline uint64_t Bytes(const std::wstring& path) { return FileSizeOf(path.c_str()); }

inline void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW f;
    HANDLE h = ::FindFirstFileW((folder + L"\\*").c_str(), &f);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = f.cFileName;
            if (name == L"." || name == L"..") continue;
            if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + L"\\" + name);
            else
                ::DeleteFileW((folder + L"\\" + name).c_str());
        } while (::FindNextFileW(h, &f));
        ::FindClose(h);
    }
    ::RemoveDirectoryW(folder.c_str());
}

class WallToolsTest : public LiveWallTest {
protected:
    std::string WorldJson() override {
        return World(R"("record_padding":100000,)", R"(,"talk":true,"version":"2.6.25","build":"2421.1",)"
                                                    R"("model_code":7400)");
    }
    void SetUp() override {
        LiveWallTest::SetUp();
        wchar_t tmp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, tmp);
        root_ = std::wstring(tmp) + L"wt" + std::to_wstring(::GetCurrentProcessId());
        theApp.m_strCapturePath = (root_ + L"\\Capture").c_str();
        theApp.m_strVideoPath = (root_ + L"\\Video").c_str();
        theApp.m_nReserveSize = 256;
        theApp.m_nRecFileSize = 30;
        g_freeMB = 1e6f;
        ChannelRecordings().calls.freeSpaceMB = [] { return g_freeMB; };
        CDlgPreVideo::s_nCaptureNoticeDelay = 0;
        frame_.onShowInfo = [this](int kind, const CString& message, const CString& path) {
            notices_.push_back({kind, message.GetString(), path.GetString()});
        };
    }
    void TearDown() override {
        for (int i = 0; i < CDlgPreVideoMng::kWindows; ++i)
            if (W(i).Channel() && W(i).Channel()->Recording) W(i).StopRecording();
        LiveWallTest::TearDown();
        ChannelRecordings().calls.freeSpaceMB = SaveFolderFreeSpaceMB;
        Fault("disk_full", false);
        RemoteConfigEntryPoints() = saved_;
        CDlgPreVideo::s_nSizeCheckPeriod = 2000;
        RemoveTree(root_);
    }
    // A motion alarm of the channel records and does nothing else.
    static void OnlyRecordOnMotion(_CHANNEL_INFO__* ch) {
        ch->AlarmEnableM = ch->AlarmRecordM = 1;
        ch->AlarmFlickerM = ch->AlarmVoiceM = ch->AlarmVideoM = ch->AlarmCaptureM = 0;
    }
    // The channel's motion alarm on and its recording growing: the recording's path.
    void StartAlarmRecording(_SERVER_INFO__* d, _CHANNEL_INFO__* ch, std::wstring* path) {
        OnlyRecordOnMotion(ch);
        HandleChannelAlarm(nullptr, d->DevID, ch->ChannelID, 1, 0);
        ASSERT_EQ(ch->AlarmRecording, 1);
        *path = ch->AlarmRecordPath;
        ASSERT_TRUE(rig::PumpUntil([&] { return Bytes(*path) >= 64 * 1024; }));
    }
    // The channel's motion alarm ends, and its reactions are off again.
    static void EndMotionAlarm(_SERVER_INFO__* d, _CHANNEL_INFO__* ch) {
        HandleChannelAlarm(nullptr, d->DevID, ch->ChannelID, 0, 0);
        ch->AlarmEnableM = ch->AlarmRecordM = 0;
    }
    // Opens the channel and waits for its picture.
    void Play(int position, int devId, int chNo) {
        Open(position, devId, chNo);
        ASSERT_TRUE(rig::PumpUntil([&] {
            Settle();
            return W(position).IsPlaying() && W(position).Channel()->LiveHandle != -1;
        }));
    }
    std::wstring RecordFolder(const wchar_t* device) {
        return root_ + L"\\Video\\Preview Record\\" + device + L"_07000";
    }
    // A capture takes the picture shown last: each player's first one must be drawn.
    bool AllDrawn() {
        return rig::PumpUntil(
            [&] { return Control("{\"op\":\"players\"}").find("\"frames_drawn\":0") == std::string::npos; });
    }
    bool Grown(_CHANNEL_INFO__* ch, uint64_t bytes) {
        return rig::PumpUntil([&] { return Bytes(ch->RecordFileName) >= bytes; });
    }
    void Fault(const char* key, bool on) {
        Control(std::string("{\"op\":\"fault\",\"") + key + "\":" + (on ? "true" : "false") + "}");
    }
    std::wstring BackText() { return Texts().empty() ? std::wstring() : Texts().back(); }

    std::wstring root_;
    std::vector<Notice> notices_;
    RemoteConfigEntries saved_ = RemoteConfigEntryPoints();
};

}  // namespace
