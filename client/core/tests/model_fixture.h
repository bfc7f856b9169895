// Fixture of the model tests: a fresh database in a temporary folder as the
// operations' connection, and an empty model that is emptied again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client_db.h"
#include "device_model.h"
#include "local_db.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

// Base for tests that need the database and the in-memory model together. The Add helpers below
// fill the model alone; a test that needs matching database rows inserts them itself.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The test's name and the process id keep the folders of tests in parallel runs apart.
        // Widening the name character by character suits the plain ASCII of test names.
        dir_ = CString(tmp) + L"vistrel_model_" + CString(std::wstring(test.begin(), test.end())) + L"_" +
               CString(std::to_wstring(GetCurrentProcessId())) + L"\\";
        CreateDirectoryW(dir_, nullptr);
        db_ = dir_ + L"Vistrel.mdb";
        DeleteFileW(db_);
        std::string error;
        // A failed assertion leaves SetUp at once and skips the test body, but TearDown still
        // runs, so it has to cope with a connection that was never opened.
        ASSERT_TRUE(vistrel::localdb::CreateDatabase(vistrel::WideToUtf8(db_.str()), "k", "s1", "s2", &error)) << error;
        conn_ = vistrel::db::Connection::Open(vistrel::WideToUtf8(db_.str()), "k",
                                              vistrel::db::Connection::Mode::OpenExisting, &error);
        ASSERT_TRUE(conn_) << error;
        SetDbConnection(conn_.get());
        // Errors land in shown_ instead of a message box, so a test can assert that none came. The
        // sink captures this and must be cleared before the fixture goes.
        SetDbErrorSink([this](const CString& m) { shown_.push_back(m); });
        RemoveAllModelRecords();
    }
    // The order matters: the operations lose the connection before it is destroyed, and it is
    // closed before the file is deleted, since the folder can be removed only once empty.
    void TearDown() override {
        RemoveAllModelRecords();
        SetDbConnection(nullptr);
        SetDbErrorSink(nullptr);
        conn_.reset();
        DeleteFileW(db_);
        RemoveDirectoryW(dir_);
    }

    // The stored channel count and the one the device reports are set apart so that tests can make
    // them differ. The reported count is cut to a byte, so keep it within 0 to 255. P2PGroupID -1
    // puts the device in no group.
    _SERVER_INFO__* AddDevice(int devId, int storedChannels, int reportedChannels, int loggedIn = 1) {
        _SERVER_INFO__* s = NewServerInfo();
        s->DevID = devId;
        s->ChannelRows = storedChannels;
        s->DevInfo.channelCount = BYTE(reportedChannels);
        s->LoggedIn = loggedIn;
        s->P2PGroupID = -1;
        AddServerInfo(s);
        return s;
    }
    _CHANNEL_INFO__* AddChannel(int channelId, int devId, int chNo) {
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = channelId;
        c->DevID = devId;
        c->ChNo = chNo;
        AddChannelInfo(c);
        return c;
    }
    _GROUP_CHN_INFO_* AddEntry(int entryId, int groupId, int channelId, int devId) {
        _GROUP_CHN_INFO_* e = NewGroupChannel();
        e->EntryID = entryId;
        e->GroupID = groupId;
        e->ChannelID = channelId;
        e->DevID = devId;
        AddGroupChannel(e);
        return e;
    }

    CString dir_, db_;
    std::unique_ptr<vistrel::db::Connection> conn_;
    std::vector<CString> shown_;
};
