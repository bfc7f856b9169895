// The configuration exports of Dremlib.dll through dremlib.h: records on a
// DevType 0 and a DevType 2 device, the bracket, faults, held network tests,
// the speed test, the device test and the upgrade, with their log lines.
#include "dremlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dremlib_test_kit.h"
#include "winrig.h"

using dremtest::Control;
using dremtest::Logged;

namespace {

// The login ids posted with 201 to a message-only window.
struct LoginWindow {
    // Declared before hwnd, because members are initialised in declaration order and hwnd is read
    // from the sink. Swapping the two would read a sink that is not yet constructed.
    rig::MessageSink sink;
    HWND hwnd = sink.hwnd();
    std::vector<LONG> ids;

    // The callback captures this, so a LoginWindow has to stay where it was constructed. A copy or
    // a move would leave the callback writing to the old object's ids.
    LoginWindow() {
        sink.onMessage = [this](const rig::MessageSink::Message& m) {
            // The id is read out of the login block that lParam points to, so a message with a
            // null lParam is passed over, not dereferenced.
            if (m.msg == WM_DEVICE_EVENT && m.wParam == DVR_EVENT_LOGIN_OK && m.lParam)
                ids.push_back(reinterpret_cast<DvrLoginBlock*>(m.lParam)->loginId);
        };
    }
};

// The tests check numbers taken from here: model code 4660, "view" as user 1 of NVR, two cruise
// lines for its channel 1, 16 channels and 4 alarm inputs on DVR, and channels 5 and 6 on IPC.
// Changing a value here means changing the expectations as well.
const char* kWorld = R"({"op":"world","world":{"devices":[
  {"name":"NVR","type":2,"address":"192.0.2.30","port":6000,"users":[{"name":"admin","password":"pw"},
   {"name":"view","password":"v","rights":"0001"}],"channels":6,"alarm_in":3,"alarm_out":2,
   "model_code":4660,"cruise_lines":[0,2]},
  {"name":"DVR","type":0,"address":"192.0.2.31","port":8000,"users":[{"name":"admin","password":"pw"}],
   "channels":16,"alarm_in":4,"alarm_out":1},
  {"name":"IPC","type":3,"address":"192.0.2.32","port":9000,"users":[{"name":"admin","password":"pw"}],
   "channels":2,"first_channel":5,"alarm_in":1,"alarm_out":1},
  {"name":"Yard","type":1,"address":"192.0.2.33","port":5000,"users":[{"name":"admin","password":"pw"},
   {"name":"guard","password":"s3cret"}],"channels":4}
]}})";

std::string HexOf(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        char b[3];
        // The cast to uint8_t stops a char above 0x7F from being sign-extended to eight digits.
        // Two digits and the terminator fill b exactly, so "pw" gives "7077".
        std::snprintf(b, sizeof b, "%02x", unsigned(uint8_t(*p)));
        out += b;
    }
    return out;
}

class DremlibConfigTest : public ::testing::Test {
protected:
    // The order matters: the library is initialised, then the world is loaded, then the logins
    // look for devices in that world. A failed ASSERT here skips the test body, while TearDown
    // still runs the cleanup.
    void SetUp() override {
        ASSERT_TRUE(DVR_Init("a", "b", "c", "d"));
        LONG r = 0;
        std::string reply = Control(kWorld, &r);
        ASSERT_GE(r, 0) << reply;
        nvr = Login(2, "192.0.2.30", 6000, &newInfo, 1, nvrBlock);
        dvr = Login(0, "192.0.2.31", 8000, &oldInfo, 0, dvrBlock);
        // Drops the lines of the two logins, so what a test finds with Logged comes from its own
        // calls.
        Control("{\"op\":\"clear_log\"}");
    }
    void TearDown() override { DVR_Cleanup(); }

    // Logs in as admin and pumps messages until the login window has recorded a new id. It returns
    // that id, or 0 when none arrives within 5 seconds, so callers check for 0 before going on.
    // The block's own address goes in as userData, and the block has to outlive the wait because
    // the posted message is read through a pointer to a login block.
    LONG Login(int type, const char* address, int port, void* info, LONG flag, DvrLoginBlock& b) {
        std::memset(&b, 0, sizeof b);
        std::strcpy(b.address, address);
        b.port = port;
        std::strcpy(b.userName, "admin");
        std::strcpy(b.password, "pw");
        b.notifyWnd = events.hwnd;
        b.userData = &b;
        b.flag = flag;
        b.deviceInfo = info;
        // Counted before the call, so the wait ends on an id that this login added and not on one
        // left by an earlier login.
        size_t before = events.ids.size();
        EXPECT_EQ(DVR_Login(DVR_GetInstance(type), &b), 1);
        EXPECT_TRUE(rig::PumpUntil([&] { return events.ids.size() > before; }, 5000));
        return events.ids.size() > before ? events.ids.back() : 0;
    }

    LoginWindow events;
    NewDeviceInfo newInfo{};
    LoginDeviceInfo oldInfo{};
    DvrLoginBlock nvrBlock{}, dvrBlock{};
    LONG nvr = 0, dvr = 0;
    // These initialisers run when the fixture is constructed, before SetUp calls DVR_Init. The
    // tests then pair them with login ids obtained after it, so an instance value has to stay the
    // same across DVR_Init.
    LONG i2 = DVR_GetInstance(2), i0 = DVR_GetInstance(0);
};

}  // namespace

TEST_F(DremlibConfigTest, RecordsReadWriteAndTheBracket) {
    ASSERT_NE(nvr, 0);
    ASSERT_NE(dvr, 0);
    // -7 is an answer no check here expects, so a call that leaves r unset shows up as a failure.
    LONG r = -7;
    DWORD got = 0;
    // The model code and a user record from the world.
    unsigned char code[4] = {};
    BALANCED(r = DVR_GetDVRConfig(i2, nvr, 0xF01, -1, code, 4, &got));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(got, 4u);
    // The code is stored low byte first: 4660 is 0x1234, so code[0] is 0x34 and code[1] is 0x12.
    EXPECT_EQ(code[0] | code[1] << 8, 4660);
    std::vector<unsigned char> user(476);
    BALANCED(r = DVR_GetDVRConfig(i2, nvr, 0x701, 1, user.data(), 476, &got));
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(user.data() + 24), "view");
    // The world gives "view" the rights "0001", which appear here as the two bytes 00 and 01.
    EXPECT_EQ(user[288], 0);
    EXPECT_EQ(user[289], 1);

    // A newer write needs the bracket; it reads back through the control entry.
    std::vector<unsigned char> ports(28, 0);
    ports[8] = 0x51;  // http port 0x1F51 = 8017
    ports[9] = 0x1F;
    // With no Enter before it, this write is refused with 0 and leaves a log line. The same write
    // succeeds below once the bracket is open.
    BALANCED(r = DVR_SetDVRConfig(i2, nvr, 0x602, -1, ports.data(), 28));
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Logged("outside DVR_EnterDVRConfig"));
    BALANCED(r = DVR_EnterDVRConfig(i2, nvr));
    EXPECT_EQ(r, 0);
    // Enter answers 0 on success and -1 when the bracket is already open. The refused call does
    // not close the bracket, as the write after it still goes through.
    BALANCED(r = DVR_EnterDVRConfig(i2, nvr));
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Logged("second Enter"));
    BALANCED(r = DVR_SetDVRConfig(i2, nvr, 0x602, -1, ports.data(), 28));
    EXPECT_EQ(r, 1);
    BALANCED(r = DVR_ExitDVRConfig(i2, nvr));
    EXPECT_EQ(r, TRUE);
    // Exit has nothing left to close the second time and answers FALSE, so Enter and Exit pair one
    // to one.
    BALANCED(r = DVR_ExitDVRConfig(i2, nvr));
    EXPECT_EQ(r, FALSE);
    // The control entry takes the command in decimal: 1538 is 0x602.
    std::string reply = Control(R"({"op":"cfg_read","name":"NVR","command":1538,"channel":-1})");
    // Eight zero bytes make 16 digits, then come bytes 8 and 9 as 51 1f. This shows that the
    // device kept the record, not just that the call answered 1.
    EXPECT_NE(reply.find("\"hex\":\"0000000000000000511f0000"), std::string::npos) << reply;
    EXPECT_TRUE(Logged("DVR_SetDVRConfig(" + std::to_string(i2) + ", " + std::to_string(nvr) + ", 0x602, -1,"));
    EXPECT_TRUE(Logged("= 1 (crc="));

    // Classic: read N, write N + 1, channels from 1; a wrong size leaves the buffer.
    std::vector<unsigned char> pic(7752, 0xEE);
    // Channel 0 lies below the first channel of a DevType 0 device. The 0xEE fill makes it visible
    // if a refused read touches the buffer.
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1002, 0, pic.data(), 7752, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(pic[0], 0xEE);
    // The channel is valid here and the size is one byte short, so the refusal comes from the size
    // alone.
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1002, 16, pic.data(), 7751, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(pic[0], 0xEE);
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1002, 16, pic.data(), 7752, &got));
    EXPECT_EQ(r, 1);
    EXPECT_STREQ(reinterpret_cast<char*>(pic.data() + 4), "CH16");
    std::vector<unsigned char> dev(180);
    // The returned length is optional: a null pointer is passed and the record still arrives.
    // Bytes 116 and 124 match the world's 4 alarm inputs and 16 channels.
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1100, 0, dev.data(), 180, nullptr));
    EXPECT_EQ(dev[116], 4);
    EXPECT_EQ(dev[124], 16);
    // Eight bytes are the seven letters and the terminator, so nothing of the old name shows after
    // the new one. The rest of the record goes back as it was read.
    std::memcpy(dev.data() + 4, "Renamed", 8);
    BALANCED(r = DVR_SetDVRConfig(i0, dvr, 1101, 0, dev.data(), 180));
    EXPECT_EQ(r, 1);
    reply = Control(R"({"op":"cfg_read","name":"DVR","command":1100,"channel":0})");
    EXPECT_NE(reply.find("\"hex\":\"0000000052656e616d656400"), std::string::npos) << reply;
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 4242, 0, dev.data(), 180, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DVR_GetLastError(i0), DVR_ERR_NOT_SUPPORTED);

    // A fault fails exactly the next read.
    Control(R"({"op":"cfg_fault","call":"get","name":"DVR","command":1100})");
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1100, 0, dev.data(), 180, &got));
    EXPECT_EQ(r, 0);
    BALANCED(r = DVR_GetDVRConfig(i0, dvr, 1100, 0, dev.data(), 180, &got));
    EXPECT_EQ(r, 1);
    // A scripted Enter answer.
    Control(R"({"op":"enter_answer","value":-3})");
    BALANCED(r = DVR_EnterDVRConfig(i2, nvr));
    EXPECT_EQ(r, -3);
    EXPECT_TRUE(Logged("DVR_GetDVRConfig(" + std::to_string(i0) + ", " + std::to_string(dvr) + ", 1100, 0,"));
}

TEST_F(DremlibConfigTest, ProtocolsAndCruise) {
    std::vector<unsigned char> list(4016);
    LONG r = 0;
    BALANCED(r = DVR_GetPTZProtocol(i0, dvr, list.data()));
    EXPECT_EQ(r, TRUE);
    EXPECT_EQ(list[4004], 4);
    EXPECT_STREQ(reinterpret_cast<char*>(list.data() + 8), "PROTO-1");
    std::vector<unsigned char> table(1024);
    LONG lines = -1;
    BALANCED(r = DVR_GetCruise(i2, nvr, 1, &lines, table.data()));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(lines, 2);
    EXPECT_STREQ(reinterpret_cast<char*>(table.data() + 48 + 8), "Line 2");
    // With six channels, 0 to 5 are valid and 6 is the first one refused.
    BALANCED(r = DVR_GetCruise(i2, nvr, 6, &lines, table.data()));
    EXPECT_EQ(r, 0);
}

TEST_F(DremlibConfigTest, HeldNetworkTestOnAWorker) {
    // Set before the worker starts, otherwise the test could finish before anyone sees it waiting.
    Control(R"({"op":"hold_tests"})");
    unsigned char payload[16] = {1, 0, 0, 0, 192, 0, 2, 30};
    LONG answer = -7;
    // The worker holds references to answer and payload, so join has to run before this function
    // returns. Until then the checks are EXPECT and not ASSERT: an early return would destroy a
    // joinable thread, which ends the process.
    std::thread worker([&] { answer = DVR_TestNetWork(i2, nvr, 0, payload, 16); });
    bool waiting = rig::PumpUntil([] { return Control(R"({"op":"held_tests"})") == R"({"waiting":1})"; }, 5000);
    EXPECT_TRUE(waiting);
    // Still the starting value, so the call has not returned while the test is held.
    EXPECT_EQ(answer, -7);
    // The stand-in stays usable while the test waits.
    unsigned char code[4];
    DWORD got = 0;
    EXPECT_EQ(DVR_GetDVRConfig(i2, nvr, 0xF01, -1, code, 4, &got), 1);
    Control(R"({"op":"release_tests"})");
    worker.join();
    EXPECT_EQ(answer, 1);
    EXPECT_TRUE(Logged("type=0 length=16 crc="));
    // The payload is kept byte for byte: 192, 0, 2, 30 is c000021e, and the bytes not listed in
    // the initialiser are zero.
    EXPECT_EQ(Control(R"({"op":"net_tests"})"), R"({"tests":[{"hex":"01000000c000021e0000000000000000","type":0}]})");

    LONG r = 0;
    // The fault names no device and hits the next NTP call. The one after it succeeds, so the
    // fault is used up by a single call.
    Control(R"({"op":"cfg_fault","call":"ntp"})");
    BALANCED(r = DVR_SyncTimeWithNtp(i2, nvr, "pool.example"));
    EXPECT_EQ(r, 0);
    BALANCED(r = DVR_SyncTimeWithNtp(i2, nvr, "pool.example"));
    EXPECT_EQ(r, 1);
    // The log is searched as JSON text, where a quote inside a line is written as a backslash and
    // a quote. That is why the pattern has both.
    EXPECT_TRUE(Logged("server=\\\"pool.example\\\""));
}

TEST_F(DremlibConfigTest, SpeedDeviceTestAndUpgrade) {
    LONG r = 0;
    LONGLONG first = 0, last = 0;
    // Without a started speed test there is nothing to receive, and the call answers 0.
    BALANCED(r = DVR_RecvDataForSpeed(i2, nvr, &first, &last));
    EXPECT_EQ(r, 0);
    // One scripted step feeds one receive: bytes becomes the return value, while first and last go
    // to the two out parameters.
    Control(R"({"op":"speed_script","steps":[{"bytes":5000,"first":100,"last":140}]})");
    BALANCED(r = DVR_StartTestNetSpeed(i2, nvr));
    EXPECT_EQ(r, TRUE);
    BALANCED(r = DVR_RecvDataForSpeed(i2, nvr, &first, &last));
    EXPECT_EQ(r, 5000);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 140);
    BALANCED(r = DVR_StopTestNetSpeed(i2, nvr));
    EXPECT_EQ(r, TRUE);
    BALANCED(r = DVR_StopTestNetSpeed(i2, nvr));
    EXPECT_EQ(r, FALSE);

    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    BALANCED(r = DVR_TestDVR(i0, dvr, 1, bytes, 8));
    EXPECT_EQ(r, TRUE);
    EXPECT_TRUE(Logged("bytes=0102030405060708"));
    // Null data is accepted together with length 0.
    BALANCED(r = DVR_TestDVR(i0, dvr, 2, nullptr, 0));
    EXPECT_EQ(r, TRUE);

    std::wstring dir = rig::ProgramDir();
    std::wstring file = dir + L"dremlib_upgrade_test.bin";
    // Mode "wb" empties a file left behind by a run that stopped at an ASSERT before the removal
    // at the end.
    FILE* f = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    std::fputs("firmware", f);
    std::fclose(f);
    char path[MAX_PATH] = {};
    // DVR_Upgrade takes a narrow path, so the wide one is converted to the ANSI code page. The
    // length -1 makes the conversion include the terminator.
    WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, path, MAX_PATH, nullptr, nullptr);
    char missing[MAX_PATH] = "C:\\no-such-dir\\fw.bin";
    // A file that cannot be found gives 0, which is why a real handle has to be greater than 0.
    BALANCED(r = DVR_Upgrade(i2, nvr, missing));
    EXPECT_EQ(r, 0);
    LONG h = 0;
    BALANCED(h = DVR_Upgrade(i2, nvr, path));
    ASSERT_GT(h, 0);
    std::vector<LONG> seen;
    // There is no wait between the reads, so progress is expected to move 20 per read and not with
    // the clock.
    for (int k = 0; k < 5; ++k) {
        BALANCED(r = DVR_GetUpgradeProgress(i2, h));
        seen.push_back(r);
    }
    EXPECT_EQ(seen, (std::vector<LONG>{20, 40, 60, 80, 100}));
    BALANCED(r = DVR_CloseUpgradeHandle(i2, h));
    EXPECT_EQ(r, TRUE);
    // The handle is gone after the first close. The second one answers FALSE and leaves the log
    // line checked below.
    BALANCED(r = DVR_CloseUpgradeHandle(i2, h));
    EXPECT_EQ(r, FALSE);
    EXPECT_TRUE(Logged("DVR_CloseUpgradeHandle: no upgrade"));
    _wremove(file.c_str());
}

TEST_F(DremlibConfigTest, RemoteRecordsOfADevType3Device) {
    LoginDeviceInfo info{};
    DvrLoginBlock block{};
    LONG ipc = Login(3, "192.0.2.32", 9000, &info, 0, block);
    ASSERT_NE(ipc, 0);
    EXPECT_EQ(info.startChannel, 5);
    EXPECT_EQ(info.channelCount, 2);
    LONG i3 = DVR_GetInstance(3), r = -7;
    DWORD got = 0;
    // One byte larger than the 132-byte record, so that the request for 133 bytes below still has
    // room in the buffer.
    std::vector<unsigned char> dev(133, 0xEE);
    // Another size or an unknown command: 0, never 101, last error 23, the buffer untouched.
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 101, 0, dev.data(), 131, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_NOT_SUPPORTED);
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 101, 0, dev.data(), 133, &got));
    EXPECT_EQ(r, 0);
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 4242, 0, dev.data(), 132, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_NOT_SUPPORTED);
    // Compares the whole buffer after three refused reads, so a partial write at any position
    // would be caught.
    EXPECT_EQ(dev, std::vector<unsigned char>(133, 0xEE));
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 101, 0, dev.data(), 132, &got));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(got, 132u);
    // A successful read resets the last error that the refused reads had set.
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_NONE);
    EXPECT_STREQ(reinterpret_cast<char*>(dev.data() + 4), "IPC");
    EXPECT_EQ(dev[123], 3);
    EXPECT_EQ(dev[125], 5);
    // Channel records take first channel + position.
    std::vector<unsigned char> rec(508);
    // Channel 0 is refused because this device starts at 5. With two channels the valid range is 5
    // to 5 + 2 - 1 = 6.
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 105, 0, rec.data(), 508, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_PARAMETER);
    EXPECT_TRUE(Logged("channel must lie in 5..6"));
    BALANCED(r = DVR_GetDVRConfig(i3, ipc, 105, 6, rec.data(), 508, &got));
    EXPECT_EQ(r, 1);
    // 158 is only read; a set of it is not supported.
    std::vector<unsigned char> disks(1160);
    // On this device a set command is the read command plus 100, as with 115 and 215 below, so 258
    // would be the set of 158.
    BALANCED(r = DVR_SetDVRConfig(i3, ipc, 258, 0, disks.data(), 1160));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_NOT_SUPPORTED);
    // A scripted failure with its own last error, always until cleared.
    Control(R"({"op":"cfg_fault","call":"set","command":215,"error":7,"always":true})");
    std::vector<unsigned char> dst(68);
    for (int i = 0; i < 2; ++i) {
        BALANCED(r = DVR_SetDVRConfig(i3, ipc, 215, 0, dst.data(), 68));
        EXPECT_EQ(r, 0);
        // The error number given with the fault is reported as it stands. The second pass shows
        // that "always" keeps the fault alive after it has been used.
        EXPECT_EQ(DVR_GetLastError(i3), 7);
    }
    Control(R"({"op":"cfg_clear_faults"})");
    dst[20] = 1;
    BALANCED(r = DVR_SetDVRConfig(i3, ipc, 215, 0, dst.data(), 68));
    EXPECT_EQ(r, 1);
    std::string reply = Control(R"({"op":"cfg_read","name":"IPC","command":115,"channel":0})");
    // 20 zero bytes make 40 digits, and then byte 20 appears as 01. The set is read back under
    // 115.
    EXPECT_NE(reply.find("\"hex\":\"000000000000000000000000000000000000000001000000"), std::string::npos) << reply;
}

TEST_F(DremlibConfigTest, DevType3AdjustmentsAbilitiesFormatAndReboot) {
    LoginDeviceInfo info{};
    DvrLoginBlock block{};
    LONG ipc = Login(3, "192.0.2.32", 9000, &info, 0, block);
    ASSERT_NE(ipc, 0);
    LONG i3 = DVR_GetInstance(3), r = -7;
    // Adjustments: 128 at first, per channel, the channel checked, values 0-255.
    LONG v[4] = {-1, -1, -1, -1};
    BALANCED(r = DVR_GetVideoEffect_V2(i3, ipc, 6, &v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(r, 1);
    EXPECT_EQ((std::vector<LONG>(v, v + 4)), (std::vector<LONG>{128, 128, 128, 128}));
    BALANCED(r = DVR_SetVideoEffect_V2(i3, ipc, 6, 1, 2, 3, 255));
    EXPECT_EQ(r, 1);
    // 256 is one above the range and refuses the whole call. The read below still finds 1, 2, 3,
    // 255, so the three valid values were not applied on their own.
    EXPECT_EQ(DVR_SetVideoEffect_V2(i3, ipc, 6, 1, 2, 3, 256), 0);
    // Channel 4 is just below the device's first channel, 5.
    EXPECT_EQ(DVR_GetVideoEffect_V2(i3, ipc, 4, &v[0], &v[1], &v[2], &v[3]), 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_PARAMETER);
    EXPECT_EQ(DVR_GetVideoEffect_V2(i3, ipc, 6, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ((std::vector<LONG>(v, v + 4)), (std::vector<LONG>{1, 2, 3, 255}));
    // Channel 5 still has its starting values, so the set on channel 6 did not spill over.
    EXPECT_EQ(DVR_GetVideoEffect_V2(i3, ipc, 5, &v[0], &v[1], &v[2], &v[3]), 1);
    EXPECT_EQ(v[0], 128);

    // Abilities: the default has six kinds, two stream types, the custom entry last.
    std::vector<unsigned char> reply(DVR_COMPRESSION_ABILITY_SIZE, 0xEE);
    LONG channel = 5;
    // The input is the channel number, 4 bytes long, and the reply has to be given its full size:
    // the same request with 1000 bytes is refused below.
    BALANCED(r = DVR_GetDeviceAbility(i3, ipc, DVR_ABILITY_COMPRESSION, &channel, 4, reply.data(),
                                      DVR_COMPRESSION_ABILITY_SIZE));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(reply[4], 6);
    EXPECT_EQ(reply[8], 0);
    EXPECT_EQ(reply[8 + 36], 2);
    EXPECT_STREQ(reinterpret_cast<char*>(reply.data() + 8 + 44), "Main stream");
    // Kinds start at byte 8 and take 13352 bytes each, so the sixth starts at 8 + 5 * 13352 =
    // 66768.
    size_t last = 8 + 5 * 13352;
    EXPECT_EQ(reply[last], 6);
    uint32_t custom = 0;
    // The list at byte 40 of a kind has 52-byte entries, so its sixth entry is at 40 + 5 * 52 =
    // 300. memcpy reads the value without relying on the alignment of that address.
    std::memcpy(&custom, &reply[last + 40 + 5 * 52], 4);
    EXPECT_EQ(custom, 0xFFFFFFFFu);
    channel = 7;
    EXPECT_EQ(
        DVR_GetDeviceAbility(i3, ipc, DVR_ABILITY_COMPRESSION, &channel, 4, reply.data(), DVR_COMPRESSION_ABILITY_SIZE),
        0);
    channel = 5;
    EXPECT_EQ(DVR_GetDeviceAbility(i3, ipc, DVR_ABILITY_COMPRESSION, &channel, 4, reply.data(), 1000), 0);
    Control(R"({"op":"cfg_fault","call":"ability","error":9})");
    EXPECT_EQ(
        DVR_GetDeviceAbility(i3, ipc, DVR_ABILITY_COMPRESSION, &channel, 4, reply.data(), DVR_COMPRESSION_ABILITY_SIZE),
        0);
    EXPECT_EQ(DVR_GetLastError(i3), 9);

    // Formatting: an unknown disk or a fault gives -1; disk 2 becomes normal and empty.
    EXPECT_EQ(DVR_FormatDisk(i3, ipc, 9), -1);
    Control(R"({"op":"cfg_fault","call":"format","result":-1})");
    EXPECT_EQ(DVR_FormatDisk(i3, ipc, 2), -1);
    // Puts 1 in the state of disk 2, at 8 + 144 + 12 = 164. Without this the state might already
    // be 0, and the check after formatting would prove nothing.
    Control(R"({"op":"cfg_write","name":"IPC","command":158,"channel":0,"offset":164,"hex":"01000000"})");
    BALANCED(r = DVR_FormatDisk(i3, ipc, 2));
    EXPECT_EQ(r, 0);
    std::string disks = Control(R"({"op":"cfg_read","name":"IPC","command":158,"channel":0})");
    // Entry 2 at byte 152: number 2, capacity 953869 (0x000E8E0D) twice, state 0.
    EXPECT_NE(disks.find("020000000d8e0e000d8e0e0000000000", 2 * (8 + 144) + 8), std::string::npos) << disks;

    // A reboot loses the connection and brings it back with the same login id.
    Control(R"({"op":"clear_log"})");
    BALANCED(r = DVR_RebootDVR(i3, ipc));
    EXPECT_EQ(r, 1);
    std::string id = "login_id=" + std::to_string(ipc);
    // Waits for 204, then checks 203 without waiting, so 203 has to be logged before 204. Both
    // carry the id from before the reboot.
    EXPECT_TRUE(rig::PumpUntil([&] { return Logged("event 204 " + id); }, 5000));
    EXPECT_TRUE(Logged("event 203 " + id));
}

TEST_F(DremlibConfigTest, DevType3WorldFieldsUnsupportedReadsAndRawAbilities) {
    LONG r = 0;
    std::string reply = Control(R"({"op":"world","world":{"devices":[
  {"name":"IPC","type":3,"address":"192.0.2.32","port":9000,"users":[{"name":"admin","password":"pw"}],
   "channels":2,"first_channel":5,"unsupported_commands":[158],"format_ms":0,
   "compression_ability":"0000000002000000"}]}})",
                                &r);
    ASSERT_GE(r, 0) << reply;
    LoginDeviceInfo info{};
    DvrLoginBlock block{};
    LONG ipc = Login(3, "192.0.2.32", 9000, &info, 0, block);
    ASSERT_NE(ipc, 0);
    LONG i3 = DVR_GetInstance(3);
    std::vector<unsigned char> disks(1160);
    DWORD got = 0;
    // The size and channel are right for 158, so the refusal comes from the world's
    // unsupported_commands.
    EXPECT_EQ(DVR_GetDVRConfig(i3, ipc, 158, 0, disks.data(), 1160, &got), 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_NOT_SUPPORTED);
    // This fault gives no error number. The read below is otherwise valid, so the parameter error
    // is the one a fault reports by default.
    Control(R"({"op":"cfg_fault","call":"get","command":105})");
    std::vector<unsigned char> rec(508);
    EXPECT_EQ(DVR_GetDVRConfig(i3, ipc, 105, 5, rec.data(), 508, &got), 0);
    EXPECT_EQ(DVR_GetLastError(i3), DVR_ERR_PARAMETER);
    // The world's raw reply, zero-filled to its size.
    std::vector<unsigned char> ab(DVR_COMPRESSION_ABILITY_SIZE, 0xEE);
    LONG channel = 6;
    EXPECT_EQ(
        DVR_GetDeviceAbility(i3, ipc, DVR_ABILITY_COMPRESSION, &channel, 4, ab.data(), DVR_COMPRESSION_ABILITY_SIZE),
        1);
    std::vector<unsigned char> expected(DVR_COMPRESSION_ABILITY_SIZE, 0);
    expected[4] = 2;
    EXPECT_EQ(ab, expected);

    // Each entry breaks one field: a negative time, a string in place of a list, and text that is
    // not hex. The world has to be refused with a negative result.
    for (const char* bad : {R"("format_ms":-1)", R"("unsupported_commands":"158")", R"("compression_ability":"xyz")"}) {
        std::string world = std::string(R"({"op":"world","world":{"devices":[{"name":"IPC","type":3,)") +
                            R"("address":"192.0.2.32","port":9000,)" + bad + "}]}}";
        Control(world, &r);
        EXPECT_LT(r, 0) << bad;
    }
}

TEST_F(DremlibConfigTest, DevType3UsersOnlineFromTheWorldAtMostSixteen) {
    LONG r = 0;
    std::string users = R"([{"name":"admin","time":7,"local":true},{"name":"a-name-longer-than-its-thirty-two-bytes",)"
                        R"("address":"192.0.2.9"})";
    // Together with the two users above this makes 17, one more than the call writes.
    for (int k = 0; k < 15; ++k) users += R"(,{"name":"u"})";
    std::string reply = Control(R"({"op":"world","world":{"devices":[
  {"name":"IPC","type":3,"address":"192.0.2.32","port":9000,"users":[{"name":"admin","password":"pw"}],
   "online_count":20,"online_users":)" +
                                    users + "]}]}}",
                                &r);
    ASSERT_GE(r, 0) << reply;
    LoginDeviceInfo info{};
    DvrLoginBlock block{};
    LONG ipc = Login(3, "192.0.2.32", 9000, &info, 0, block);
    ASSERT_NE(ipc, 0);
    LONG i3 = DVR_GetInstance(3);
    std::vector<OnlineUserEntry> list(17);
    // A known pattern in all 17 entries shows later whether the last one was touched.
    std::memset(list.data(), 0x5A, list.size() * sizeof list[0]);
    LONG count = 0;
    ASSERT_TRUE(DVR_GetLoginUserInfo(i3, ipc, &count, list.data()));
    // The count is the world's online_count, not the number of entries written. A caller that
    // loops up to it would run past the 16 entries it was given.
    EXPECT_EQ(count, 20);
    EXPECT_STREQ(list[0].userName, "admin");
    EXPECT_EQ(list[0].loginTime, 7u);
    EXPECT_NE(list[0].loginMode, 0u);
    // The name field has 32 bytes: 31 characters are kept and the last byte is the terminator.
    EXPECT_EQ(std::string(list[1].userName), std::string("a-name-longer-than-its-thirty-t"));
    EXPECT_EQ(list[1].loginMode, 0u);
    EXPECT_STREQ(list[1].address, "192.0.2.9");
    EXPECT_STREQ(list[15].userName, "u");
    EXPECT_EQ(static_cast<unsigned char>(list[16].userName[0]), 0x5A) << "a 17th entry is never written";
    Control(R"({"op":"cfg_fault","call":"online"})");
    // A single fault makes one call fail, and the next one succeeds again.
    EXPECT_FALSE(DVR_GetLoginUserInfo(i3, ipc, &count, list.data()));
    EXPECT_TRUE(DVR_GetLoginUserInfo(i3, ipc, &count, list.data()));
    for (const char* bad : {R"("online_users":{})", R"("online_users":[{"nick":"x"}])", R"("online_count":-1)",
                            R"("online_users":[{"time":"now"}])"}) {
        std::string world = std::string(R"({"op":"world","world":{"devices":[{"name":"IPC","type":3,)") +
                            R"("address":"192.0.2.32","port":9000,)" + bad + "}]}}";
        Control(world, &r);
        EXPECT_LT(r, 0) << bad;
    }
}

// The call log goes to a file and ships: the user and network records of a DevType 1 device
// appear with their passwords zeroed, and a record whose passwords cannot be placed only by
// its checksum.
TEST_F(DremlibConfigTest, LoggedRecordsHoldNoPasswords) {
    DvrLoginBlock block{};
    // The login uses port 5002, two above the port 5000 in the world, and has to succeed. It also
    // passes no device info.
    const LONG yard = Login(1, "192.0.2.33", 5002, nullptr, 1, block);
    ASSERT_NE(yard, 0);
    const LONG i1 = DVR_GetInstance(1);
    LONG r = 0;
    DWORD got = 0;
    std::vector<unsigned char> users(720);
    BALANCED(r = DVR_GetDVRConfig(i1, yard, 6, -1, users.data(), 720, &got));
    ASSERT_EQ(r, 1);
    // User entries take 48 bytes with the password at byte 12, so the second user's password is at
    // 60. The masking concerns the log and must not reach the caller's buffer.
    ASSERT_STREQ(reinterpret_cast<char*>(&users[48 + 12]), "s3cret") << "the caller gets the record whole";
    std::strcpy(reinterpret_cast<char*>(&users[48 + 12]), "n3wpass");
    BALANCED(r = DVR_SetDVRConfig(i1, yard, 6, -1, users.data(), 720));
    EXPECT_EQ(r, 1);
    // The mail password of a network record of each layout, and one of a size no layout has.
    for (size_t size : {484u, 848u, 600u}) {
        std::vector<unsigned char> net(size, 0);
        // The password sits at 356 in the 484-byte layout and at 608 in the 848-byte one. For 600
        // bytes no layout says where it is, so any position will do.
        std::strcpy(reinterpret_cast<char*>(&net[size == 484 ? 356 : size == 848 ? 608 : 300]), "m4ilpw");
        // The answer is not checked, because what matters here is the line each write leaves in
        // the log.
        BALANCED(DVR_SetDVRConfig(i1, yard, 4, -1, net.data(), DWORD(size)));
    }
    // A network test's data: the DDNS password typed on the page, tested before it is saved.
    std::vector<unsigned char> ddns(404, 0);
    std::strcpy(reinterpret_cast<char*>(&ddns[136]), "dd4spw");
    BALANCED(r = DVR_TestNetWork(i2, nvr, 2, ddns.data(), LONG(ddns.size())));
    EXPECT_EQ(r, 1);
    const std::string tests = Control(R"({"op":"net_tests"})");
    EXPECT_NE(tests.find(HexOf("dd4spw")), std::string::npos) << "the test's data stays at hand for tests";
    const std::string log = Control("{\"op\":\"log\"}");
    for (const char* secret : {"s3cret", "n3wpass", "m4ilpw", "dd4spw"}) {
        // The log shows records as hex, so each password is looked for in that form as well as in
        // plain text.
        EXPECT_EQ(log.find(HexOf(secret)), std::string::npos) << secret << " in " << log;
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in " << log;
    }
    EXPECT_TRUE(Logged("DVR_TestNetWork(")) << log;
    // The first 20 bytes of the record: 01000000, then "admin" in 8 bytes, then the password from
    // byte 12. Unmasked, "pw" would show there as 7077.
    EXPECT_TRUE(Logged("bytes=0100000061646d696e0000000000000000000000")) << "admin's entry, password zeroed";
    EXPECT_TRUE(Logged("DVR_SetDVRConfig(" + std::to_string(i1) + ", " + std::to_string(yard) + ", 4, -1"));
    const size_t odd = log.find(", 600) = ");
    // Has to stop the test when nothing is found, since substr would throw on npos.
    ASSERT_NE(odd, std::string::npos);
    // Cuts from the size to the next quote, which ends this log line in the JSON text. The two
    // checks below then cannot match another line.
    const std::string line = log.substr(odd, log.find('"', odd) - odd);
    EXPECT_NE(line.find("crc="), std::string::npos) << line;
    EXPECT_EQ(line.find("bytes="), std::string::npos) << line;
}

// A world of 5,000 numbered devices: a config read of a login id reaches that login's
// device, whichever it is, and a login id logged out reaches none.
TEST_F(DremlibConfigTest, ReadsOfAFiveThousandDeviceWorldReachTheirOwnDevice) {
    LONG r = 0;
    std::string reply = Control(R"({"op":"world","world":{"devices":[{"name":"Site {n}","type":2,
        "address":"10.0.0.1","port":6000,"users":[{"name":"admin","password":"pw"}],"channels":16,"count":5000}]}})",
                                &r);
    ASSERT_GE(r, 0) << reply;
    // The first, one in the middle and the last two, so a lookup that is off by one would land on
    // a neighbour.
    const int numbers[] = {1, 2500, 4999, 5000};
    DvrLoginBlock blocks[4] = {};
    LONG ids[4] = {};
    std::string addresses[4];
    for (int k = 0; k < 4; ++k) {
        const int n = numbers[k];  // number 1 is at 10.0.0.1
        addresses[k] = "10.0." + std::to_string(n >> 8) + "." + std::to_string(n & 255);
        ids[k] = Login(2, addresses[k].c_str(), 6000, &newInfo, 1, blocks[k]);
        ASSERT_NE(ids[k], 0) << numbers[k];
    }
    // A second loop, so all four logins are open while reading. A lookup that simply returned the
    // latest login would fail on the first three.
    for (int k = 0; k < 4; ++k) {
        std::vector<unsigned char> net(492, 0xEE);
        DWORD got = 0;
        BALANCED(r = DVR_GetDVRConfig(i2, ids[k], 0x601, -1, net.data(), 492, &got));
        ASSERT_EQ(r, 1) << numbers[k];
        char shown[16];
        std::snprintf(shown, sizeof shown, "%u.%u.%u.%u", net[8], net[9], net[10], net[11]);
        // The addresses differ between devices, so bytes 8 to 11 tell which device answered. The
        // user name checked below is the same on all of them.
        EXPECT_EQ(shown, addresses[k]) << "device number " << numbers[k];
        std::vector<unsigned char> user(476);
        BALANCED(r = DVR_GetDVRConfig(i2, ids[k], 0x701, 0, user.data(), 476, &got));
        EXPECT_EQ(r, 1);
        EXPECT_STREQ(reinterpret_cast<char*>(user.data() + 24), "admin");
    }
    EXPECT_NE(Control(R"({"op":"cfg_read","name":"Site 4999","command":1537,"channel":-1})").find("\"hex\":"),
              std::string::npos);

    // Logout takes the block of the login, here that of device 2500. The read after it uses the
    // same id and has to fail, although the device is still in the world.
    ASSERT_TRUE(DVR_Logout(i2, &blocks[1]));
    std::vector<unsigned char> net(492, 0xEE);
    DWORD got = 0;
    BALANCED(r = DVR_GetDVRConfig(i2, ids[1], 0x601, -1, net.data(), 492, &got));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(net[8], 0xEE) << "the buffer untouched";
    EXPECT_TRUE(Logged("login id " + std::to_string(ids[1]) + " is not logged in"));
}
