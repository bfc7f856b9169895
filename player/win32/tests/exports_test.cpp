// QDPlay.dll through its exports, loaded as a caller loads it: every listed name resolves, each
// call keeps the stack balanced through its declared type, and each export's result for every
// instance type and for handles that name no instance.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qdplay/net_frame.h"
#include "qdplay/qdplay.h"
#include "stack_check.h"

namespace {

// The DLL and its export list, read together once. `names` keeps the exported names in list order,
// while `decorated` lets the tests ask for an export by its plain C++ name. The module is not
// freed again, so function addresses taken from it stay valid until the process ends.
struct Dll {
    HMODULE module = nullptr;
    std::vector<std::string> names;                // as listed
    std::map<std::string, std::string> decorated;  // plain name -> exported name
    Dll() {
        module = LoadLibraryW(L"QDPlay.dll");
        std::ifstream list(QDPLAY_EXPORT_LIST);
        std::string line;
        while (std::getline(list, line)) {
            if (line.empty() || line[0] == '#') continue;
            // The name is the text before the first tab. Without a tab, find gives npos and substr
            // returns the whole line.
            std::string name = line.substr(0, line.find('\t'));
            names.push_back(name);
            // A C++ name starts with '?' and its plain part ends at the first "@@". For
            // "?Foo@@YGHXZ" find gives 4, so substr(1, 3) yields "Foo". Names without '?', such as
            // plain C exports, map to themselves. Two overloads would share one key, and the later
            // line would win.
            decorated[name[0] == '?' ? name.substr(1, name.find("@@") - 1) : name] = name;
        }
    }
};

Dll& D() {
    // Loaded at the first use from whichever test runs first, then shared by all of them. State
    // left in the DLL by one test is therefore seen by the next.
    static Dll dll;
    return dll;
}

template <class F>
F Get(const char* plain) {
    // Looks the plain name up in the list first, so an export missing from the list gives nullptr
    // even if the DLL has it. A listed name that the DLL lacks gives nullptr too, through
    // GetProcAddress.
    auto it = D().decorated.find(plain);
    if (it == D().decorated.end()) return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(D().module, it->second.c_str())));
}

// The export of the DLL with the type its declaration gives.
#define QD(name) Get<decltype(&name)>(#name)

// Calls an stdcall export and checks the stack; the result widened to 64 bits.
template <class R, class... A, class... B>
int64_t Call(R(__stdcall* fn)(A...), B&&... args) {
    // A missing export is recorded as a failure and answered with a fixed value instead of a call
    // through null, so the remaining rows of a table still run.
    EXPECT_NE(fn, nullptr);
    if (!fn) return 0x7EADBEEF;
    bool balanced = false;
    int64_t r = 0;
    // An export returning void leaves r at 0, so its row expects 0 like a call that succeeded.
    if constexpr (std::is_void_v<R>) {
        rig::CallStdcall(fn, &balanced, std::forward<B>(args)...);
    } else if constexpr (std::is_same_v<R, HWND>) {
        // A window handle is widened through uintptr_t and so without a sign. The integer branch
        // below converts by value: a signed -1 stays -1, while an unsigned 0xFFFFFFFF would become
        // 4294967295.
        r = int64_t(reinterpret_cast<uintptr_t>(rig::CallStdcall(fn, &balanced, std::forward<B>(args)...)));
    } else {
        r = int64_t(rig::CallStdcall(fn, &balanced, std::forward<B>(args)...));
    }
    EXPECT_TRUE(balanced);
    return r;
}

// Held as 64 bits, the type Call returns, so it can stand in the result columns of the table.
constexpr int64_t N = qdplay::kNotImpl;
// Just a non-null value, not the result of creating a window. The exports are expected to accept
// it without asking whether such a window exists.
const HWND kWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));

TEST(QDPlayExports, EveryListedNameResolves) {
    // Stops the test here when the DLL did not load, as the lookups below need a module.
    ASSERT_NE(D().module, nullptr);
    // Guards the loop below: a list that could not be opened gives no names, and the loop would
    // then pass without checking anything. The number has to follow the list whenever a name is
    // added or removed.
    ASSERT_EQ(D().names.size(), 74u);
    for (const std::string& name : D().names) EXPECT_NE(GetProcAddress(D().module, name.c_str()), nullptr) << name;
}

// One call with its expected answers. `call` is a plain function pointer, so the lambdas in the
// table cannot capture anything and must bring their own arguments.
struct Row {
    const char* name;
    int64_t (*call)(unsigned int h);
    // The index is the type number given to QDPlayCreatePlayInstance, so the order of the columns
    // is fixed. Column 3 also serves as the expected answer for handles without an instance.
    int64_t byType[5];  // CLocalFilePlay, CNetFilePlay, CNetStreamPlay, CDualTalk, SyncPlay
    // Used for handle 0 only, ahead of `dead` and column 3. For "CloseSound" a destroyed handle
    // gives N from column 3, while handle 0 gives kFail.
    std::optional<int64_t> zeroHandle = std::nullopt;  // when it differs from the default
    // A handle that names no instance, when the talk instance has its own answer.
    std::optional<int64_t> dead = std::nullopt;
};

// A non-null target for QDPlayCapturePictureBuf. Its 64 bytes are enough only because that row
// expects the call to fail for every type, with no picture to copy.
unsigned char g_buffer[64];
// This and the next four functions do nothing. They give the register and start calls a real
// address with the declared signature and calling convention.
void __stdcall DrawFun(HDC, unsigned int, unsigned int, void*) {}
void __stdcall BmpFun(int, const char*, void*) {}
int __stdcall DecFun(int, unsigned char*, int, FRAME_INFO_NEWSDK*, unsigned int) { return 0; }
void __stdcall ProgressFun(unsigned short, const char*, unsigned int, unsigned int, void*) {}
int __stdcall DualFun(int, unsigned char*, unsigned int) { return 0; }

// Written out in 64 bits because the comparison is in 64 bits: the upper half must be all ones, as
// when a negative 32-bit value is sign-extended. A result of 0x0000000080004001 would not match.
// The same holds for the next constant.
const int64_t kLastIFrameDefault = int64_t(0xFFFFFFFF80004001ull);
const int64_t kLastIFrameNoFile = int64_t(0xFFFFFFFF80004005ull);

// Each answer is that of an instance just created, so no row depends on what another row set. A
// row that needs `dead` but not `zeroHandle` has to fill the place between with std::nullopt.
const Row kRows[] = {
    {"AddSyncPlayInstance", [](unsigned h) { return Call(QD(QDPlayAddSyncPlayInstance), h, 0u); },
     {N, N, N, N, qdplay::kInvalidArg}},
    // The paced CNetFilePlay fails: the library is not started, so its timer record is refused.
    {"StartPlay", [](unsigned h) { return Call(QD(QDPlayStartPlay), h); },
     {qdplay::kFail, qdplay::kFail, 0, N, qdplay::kAccessDenied}},
    {"StopPlay", [](unsigned h) { return Call(QD(QDPlayStopPlay), h); }, {0, 0, 0, N, 0}},
    {"SetPlayWnd", [](unsigned h) { return Call(QD(QDPlaySetPlayWnd), h, kWindow, 0); }, {0, 0, 0, N, 0}},
    {"InsertPlayWnd", [](unsigned h) { return Call(QD(QDPlayInsertPlayWnd), h, kWindow, 1, 1); }, {0, 0, 0, 0, 0}},
    {"GetPlayWndCount", [](unsigned h) { return Call(QD(QDPlayGetPlayWndCount), h); }, {0, 0, 0, 0, 0}},
    {"GetPlayWnd", [](unsigned h) { return Call(QD(QDPlayGetPlayWnd), h); }, {0, 0, 0, 0, 0}},
    {"GetPlayPicSize",
     [](unsigned h) {
         // Both pointers are valid, so the kFail expected below comes from having no picture and
         // not from a null argument.
         int w = 0, ht = 0;
         return Call(QD(QDPlayGetPlayPicSize), h, &w, &ht);
     },
     {qdplay::kFail, qdplay::kFail, qdplay::kFail, N, qdplay::kFail}},
    {"AdjustViewArea", [](unsigned h) { return Call(QD(QDPlayAdjustViewArea), h, 0, 10, 0, 10); }, {0, 0, 0, N, 0}},
    {"SetRenderEffect", [](unsigned h) { return Call(QD(QDPlaySetRenderEffect), h, 1); }, {0, 0, 0, N, 0}},
    {"RenderActualProportion",
     [](unsigned h) { return Call(QD(QDPlayRenderActualProportion), h, 1); },
     {0, 0, 0, 0, 0}},
    {"SetDisplayType", [](unsigned h) { return Call(QD(QDPlaySetDisplayType), h, 1, 0); }, {1, 1, 1, N, 1}},
    {"RePaint", [](unsigned h) { return Call(QD(QDPlayRePaint), h); }, {0, 0, 0, 0, 0}},
    {"SetOsdString",
     [](unsigned h) { return Call(QD(QDPlaySetOsdString), h, 0, (__osd_info_t*)nullptr); },
     {qdplay::kInvalidArg, qdplay::kInvalidArg, qdplay::kInvalidArg, N, qdplay::kInvalidArg}},
    {"RemoveOsdstring", [](unsigned h) { return Call(QD(QDPlayRemoveOsdstring), h, 0); }, {0, 0, 0, N, 0}},
    {"RegisterDrawFun",
     [](unsigned h) { return Call(QD(QDPlayRegisterDrawFun), h, &DrawFun, (void*)nullptr, 0); },
     {0, 0, 0, N, 0}},
    {"CapturePicture", [](unsigned h) { return Call(QD(QDPlayCapturePicture), h, "x.bmp"); }, {qdplay::kFail, qdplay::kFail, qdplay::kFail, N, qdplay::kFail}},
    {"CapturePicture NULL",
     [](unsigned h) { return Call(QD(QDPlayCapturePicture), h, (const char*)nullptr); },
     {1, 1, 1, 1, 1},
     1},
    {"CapturePictureBuf", [](unsigned h) { return Call(QD(QDPlayCapturePictureBuf), h, g_buffer); }, {qdplay::kFail, qdplay::kFail, qdplay::kFail, N, qdplay::kFail}},
    {"CapturePictureBuf NULL",
     [](unsigned h) { return Call(QD(QDPlayCapturePictureBuf), h, (unsigned char*)nullptr); },
     {1, 1, 1, 1, 1},
     1},
    {"RegisterBmpCapCallbackFun",
     [](unsigned h) { return Call(QD(QDPlayRegisterBmpCapCallbackFun), h, &BmpFun, (void*)nullptr); },
     {0, 0, 0, N, 0}},
    {"InputNetFrame NULL",
     [](unsigned h) { return Call(QD(QDPlayInputNetFrame), h, (unsigned char*)nullptr, 0); },
     {0, 0, 0, qdplay::kFail, 0}, std::nullopt, N},
    {"SetNetPlayBufNum", [](unsigned h) { return Call(QD(QDPlaySetNetPlayBufNum), h, 10); }, {N, N, 0, N, 0}},
    {"GetNetPlayBufNum", [](unsigned h) { return Call(QD(QDPlayGetNetPlayBufNum), h); }, {800, 800, 50, -1, 50}},
    {"GetListFrameNum", [](unsigned h) { return Call(QD(QDPlayGetListFrameNum), h); }, {0, 0, 0, -1, 0}},
    {"SetCallbackMessage",
     [](unsigned h) { return Call(QD(QDPlaySetCallbackMessage), h, kWindow, 0x400u, (void*)nullptr); },
     {0, 0, 0, N, 0}},
    {"SetCushionRange", [](unsigned h) { return Call(QD(QDPlaySetCushionRange), h, 1, 200); }, {0, 0, 0, N, 0}},
    {"RegisterDecCallback",
     [](unsigned h) { return Call(QD(QDPlayRegisterDecCallback), h, &DecFun, 0u); },
     {N, N, N, N, N}},
    {"SetPlayMode", [](unsigned h) { return Call(QD(QDPlaySetPlayMode), h, 4); }, {0, 0, 0, N, 0}},
    {"GetPlayMode", [](unsigned h) { return Call(QD(QDPlayGetPlayMode), h); }, {1, 1, 1, -1, 1}},
    {"GetCurPlayedTime", [](unsigned h) { return Call(QD(QDPlayGetCurPlayedTime), h); }, {0, 0, 0, 0, 0}},
    {"GetCurrentFrameNo", [](unsigned h) { return Call(QD(QDPlayGetCurrentFrameNo), h); }, {qdplay::kFail, 0, 0, -1, 0}},
    {"SetBackwardFlag", [](unsigned h) { return Call(QD(QDPlaySetBackwardFlag), h, 1); }, {0, 0, 0, 0, 0}},
    {"SetCurPlayedTime",
     [](unsigned h) { return Call(QD(QDPlaySetCurPlayedTime), h, 0x123456789ull); },
     {qdplay::kFail, N, N, N, qdplay::kAccessDenied}},
    {"SetCurPlayFrameNo", [](unsigned h) { return Call(QD(QDPlaySetCurPlayFrameNo), h, 3); }, {0, 0, 0, 0, 0}},
    {"OpenPlayFile", [](unsigned h) { return Call(QD(QDPlayOpenPlayFile), h, "x.avi", short(1)); }, {qdplay::kFail, N, N, N, N}},
    {"ClosePlayFile", [](unsigned h) { return Call(QD(QDPlayClosePlayFile), h); }, {0, N, N, N, N}},
    {"GetPlayFileTimeRange",
     [](unsigned h) {
         // Two different marker values. Call forwards them as lvalues, so an export taking
         // references would write into these very variables. With no file open they must come back
         // as 5 and 6, for every type and for dead handles as well.
         unsigned __int64 s = 5, e = 6;
         int64_t r = Call(QD(QDPlayGetPlayFileTimeRange), h, s, e);
         EXPECT_EQ(s, 5u);
         EXPECT_EQ(e, 6u);
         return r;
     },
     {qdplay::kFail, N, N, N, N}},
    {"GetPlayFileIFrameCount", [](unsigned h) { return Call(QD(QDPlayGetPlayFileIFrameCount), h); },
     {qdplay::kFail, N, N, N, N}},
    {"GetPlayFileTimeLastIFrame",
     [](unsigned h) { return Call(QD(QDPlayGetPlayFileTimeLastIFrame), h); },
     {kLastIFrameNoFile, kLastIFrameDefault, kLastIFrameDefault, kLastIFrameDefault, kLastIFrameDefault}},
    {"Startlocalrecord kind 3",
     [](unsigned h) { return Call(QD(QDPlayStartlocalrecord), h, "a.avi", 3u, 0u); },
     {qdplay::kOutOfMemory, qdplay::kOutOfMemory, qdplay::kOutOfMemory, N, qdplay::kOutOfMemory}},
    {"Startlocalrecord index 2",
     [](unsigned h) { return Call(QD(QDPlayStartlocalrecord), h, "a.avi", 2u, 2u); },
     {qdplay::kInvalidArg, qdplay::kInvalidArg, qdplay::kInvalidArg, N, qdplay::kInvalidArg}},
    {"SwitchRecordFile",
     [](unsigned h) { return Call(QD(QDPlaySwitchRecordFile), h, "b.avi", 2u, 0u); },
     {0, 0, 0, N, 0}},
    {"Stoplocalrecord", [](unsigned h) { return Call(QD(QDPlayStoplocalrecord), h, 0u); }, {0, 0, 0, N, 0}},
    {"StartH264ToAvi",
     [](unsigned h) { return Call(QD(QDPlayStartH264ToAvi), h, "a.264", &ProgressFun, 0u, "a.avi"); },
     {0, 0, 0, 0, 0}},
    {"StopH264ToAvi", [](unsigned h) { return Call(QD(QDPlayStopH264ToAvi), h); }, {1, 1, 1, 1, 1}, 0},
    {"CloseSound", [](unsigned h) { return Call(QD(QDPlayCloseSound), h); }, {0, 0, 0, N, 0}, qdplay::kFail},
    {"SetPlayVolume_s 101",
     [](unsigned h) { return Call(QD(QDPlaySetPlayVolume_s), h, 101); },
     {qdplay::kInvalidArg, qdplay::kInvalidArg, qdplay::kInvalidArg, N, qdplay::kInvalidArg}},
    {"SetPlayVolume_s -1",
     [](unsigned h) { return Call(QD(QDPlaySetPlayVolume_s), h, -1); },
     {qdplay::kInvalidArg, qdplay::kInvalidArg, qdplay::kInvalidArg, N, qdplay::kInvalidArg}},
    {"GetPlayVolume_s", [](unsigned h) { return Call(QD(QDPlayGetPlayVolume_s), h); }, {50, 50, 50, 0, 50}},
    {"GetMute_s", [](unsigned h) { return Call(QD(QDPlayGetMute_s), h); }, {0, 0, 0, 0, 0}},
    {"StartDualTalk",
     [](unsigned h) { return Call(QD(QDPlayStartDualTalk), h, (AudioTalkConfig_t*)nullptr); },
     {N, N, N, qdplay::kInvalidArg, N}, std::nullopt, N},
    {"StopDualTalk", [](unsigned h) { return Call(QD(QDPlayStopDualTalk), h); }, {N, N, N, 0, N}, std::nullopt, N},
    {"RegisterSetDualCallback",
     [](unsigned h) { return Call(QD(QDPlayRegisterSetDualCallback), h, &DualFun, 0u); },
     {N, N, N, qdplay::kFail, N}, std::nullopt, N},
};

// Each row on a fresh instance of each type, on handle 0 and on a destroyed handle; handles
// that name no instance get the interface's default (the CDualTalk column, unless the row
// says otherwise).
TEST(QDPlayExports, DefaultResultsOfEveryTypeAndOfDeadHandles) {
    // Every row makes eleven calls: one on a live and one on a destroyed handle for each of the
    // five types, then one on handle 0.
    for (const Row& row : kRows) {
        for (int type = 0; type < 5; ++type) {
            unsigned int h = unsigned(Call(QD(QDPlayCreatePlayInstance), type));
            ASSERT_NE(h, 0u) << type;
            EXPECT_EQ(row.call(h), row.byType[type]) << row.name << " type " << type;
            EXPECT_EQ(Call(QD(QDPlayDestroyPlayInstance), h), 0);
            // The handle is used again on purpose after its instance is gone. For "StopDualTalk"
            // type 3 answers 0 while alive, but N from `dead` once destroyed. A row without
            // `dead`, such as "StopPlay", falls back to N from column 3.
            EXPECT_EQ(row.call(h), row.dead.value_or(row.byType[3])) << row.name << " on destroyed handle";
        }
        // Outside the inner loop, since handle 0 has no type. The order is zeroHandle, then dead,
        // then column 3: "StopH264ToAvi" gives 1 on a destroyed handle and 0 here.
        EXPECT_EQ(row.call(0), row.zeroHandle.value_or(row.dead.value_or(row.byType[3]))) << row.name << " on handle 0";
    }
}

TEST(QDPlayExports, InstanceEdgeCases) {
    // Types run from 0 to 4, so 5 and -1 are the nearest values outside. The answer 0 is the
    // handle that names no instance.
    EXPECT_EQ(Call(QD(QDPlayCreatePlayInstance), 5), 0);
    EXPECT_EQ(Call(QD(QDPlayCreatePlayInstance), -1), 0);
    EXPECT_EQ(Call(QD(QDPlayDestroyPlayInstance), 0u), 0);

    unsigned int h = unsigned(Call(QD(QDPlayCreatePlayInstance), 2));
    EXPECT_EQ(Call(QD(QDPlaySetPlayWnd), h, kWindow, 0), 0);
    EXPECT_EQ(Call(QD(QDPlayGetPlayWnd), h), 0) << "NULL for every type, even after SetPlayWnd";
    EXPECT_EQ(Call(QD(QDPlayGetPlayWndCount), h), 1);
    // A null window and index 3 are both refused, and neither may change the count: the steps
    // further down start from the one window set above.
    EXPECT_EQ(Call(QD(QDPlaySetPlayWnd), h, (HWND) nullptr, 0), qdplay::kInvalidArg);
    EXPECT_EQ(Call(QD(QDPlaySetPlayWnd), h, kWindow, 3), qdplay::kInvalidArg);
    // Window settings: indexes outside 0 to 2 and records out of range.
    unsigned char osd[180] = {};
    // A slot out of range is ignored with the answer 0 here, unlike SetPlayWnd, which refuses a
    // bad index with kInvalidArg. The zeroed array only provides a record to point at.
    EXPECT_EQ(Call(QD(QDPlaySetOsdString), h, 5, reinterpret_cast<__osd_info_t*>(osd)), 0) << "slot 5: nothing";
    EXPECT_EQ(Call(QD(QDPlaySetOsdString), h, 0, reinterpret_cast<__osd_info_t*>(osd)), 0);
    // The answer tells an ignored index from a used one: index 0 gives 1 in the table of rows,
    // while 3 and -1 give 0.
    EXPECT_EQ(Call(QD(QDPlaySetDisplayType), h, 1, 3), 0);
    EXPECT_EQ(Call(QD(QDPlaySetDisplayType), h, 1, -1), 0);
    EXPECT_EQ(Call(QD(QDPlayRegisterDrawFun), h, &DrawFun, (void*)nullptr, 3), qdplay::kInvalidArg);
    // A null function is accepted for a valid index, whereas the line above is refused for its
    // index alone.
    EXPECT_EQ(Call(QD(QDPlayRegisterDrawFun), h, (QDDrawFun) nullptr, (void*)nullptr, 0), 0);
    EXPECT_EQ(Call(QD(QDPlayAdjustViewArea), h, 10, 10, 20, 30), 0);
    // InsertPlayWnd keeps the count equal to the windows set.
    struct Step {
        // The steps build on each other, starting at one window. Adding at index 1 gives 2, and
        // adding there again replaces the window, so it stays 2. Removing the empty index 2 and
        // adding at 3 or -1 change nothing. Removing 1 and then 0 leads to 1 and 0, and a further
        // removal does not go below 0.
        int add, index, count;
    } steps[] = {{1, 1, 2}, {1, 1, 2}, {0, 2, 2}, {1, 3, 2}, {1, -1, 2}, {0, 1, 1}, {0, 0, 0}, {0, 0, 0}};
    for (const Step& s : steps) {
        // The answer is not compared, as only the count shows whether a step took effect. Call
        // still checks the stack.
        Call(QD(QDPlayInsertPlayWnd), h, kWindow, s.add, s.index);
        EXPECT_EQ(Call(QD(QDPlayGetPlayWndCount), h), s.count) << "add " << s.add << " at " << s.index;
    }

    // Created while the first instance still lives, so the two handles must differ.
    unsigned int other = unsigned(Call(QD(QDPlayCreatePlayInstance), 2));
    EXPECT_NE(other, h);
    Call(QD(QDPlayDestroyPlayInstance), h);
    Call(QD(QDPlayDestroyPlayInstance), h);  // twice: nothing happens
    // The second destroy must not have reached the other instance: it still answers 50, the value
    // of a fresh type 2 in the table.
    EXPECT_EQ(Call(QD(QDPlayGetNetPlayBufNum), other), 50);
    Call(QD(QDPlayDestroyPlayInstance), other);
}

TEST(QDPlayExports, VersionAndErrorTextsAreNotOffered) {
    unsigned char buffer[16];
    // The fill pattern lets the loop at the end show that neither call wrote a single byte, even
    // though both were handed a usable buffer.
    std::memset(buffer, 0xCC, sizeof buffer);
    EXPECT_EQ(Call(QD(QDPlayGetSDKVesion), (unsigned char*)nullptr), 1);
    EXPECT_EQ(Call(QD(QDPlayGetSDKVesion), buffer), N);
    EXPECT_EQ(Call(QD(QDPlayGetLastError), 0u, (unsigned char*)nullptr), 1);
    EXPECT_EQ(Call(QD(QDPlayGetLastError), 0u, buffer), N);
    for (unsigned char b : buffer) EXPECT_EQ(b, 0xCC);
}

TEST(QDPlayExports, LibraryWideCallsKeepTheStackBalanced) {
    // Must be matched by the QDPlayDeinitPlayLib at the end, because the DLL is shared by the
    // whole process and the "StartPlay" row counts on a library that is not started.
    EXPECT_EQ(Call(QD(QDPlayInitPlayLib)), 0);
    // The mixer's answers depend on the machine (the sound tests check them); here the calls
    // keep the stack balanced and answer within their ranges.
    const int64_t volume = Call(QD(QDPlayGetPlayVolume)), micVolume = Call(QD(QDPlayGetMicPlayVolume));
    // Besides 0 to 100, -1 is allowed, so the test also passes on a machine where no volume can be
    // read.
    EXPECT_TRUE(volume >= -1 && volume <= 100) << volume;
    EXPECT_TRUE(micVolume >= -1 && micVolume <= 100) << micVolume;
    // The calls in a braced list run from left to right, so all four are made before the first
    // result is checked.
    for (int64_t r : {Call(QD(QDPlaySetPlayVolume), 50), Call(QD(QDPlaySetMute), 0),
                      Call(QD(QDPlaySetMicPlayVolume), 50), Call(QD(QDPlaySetMicMute), 0)})
        EXPECT_TRUE(r == 0 || r == qdplay::kFail) << r;
    for (int64_t r : {Call(QD(QDPlayGetMute)), Call(QD(QDPlayGetMicMute))}) EXPECT_TRUE(r == 0 || r == 1) << r;
    // The mode is switched on and then off again, which both covers the two answers of
    // QDShowWaterMark and leaves the shared DLL with the mode off for later tests.
    Call(QD(QDUseWaterMarkDecorder), 1);
    EXPECT_EQ(Call(QD(QDShowWaterMark)), 0) << "nothing decoded yet";
    Call(QD(QDUseWaterMarkDecorder), 0);
    EXPECT_EQ(Call(QD(QDShowWaterMark)), 0);
    EXPECT_EQ(Call(QD(QDPlayDeinitPlayLib)), 0);
}

// Builds a header followed by `length` filler bytes. The payload holds no start code and no
// picture, so it suits tests of queueing and of length checks, not of decoding.
std::vector<unsigned char> Frame(uint8_t type, uint32_t length) {
    qdplay::NetFrameHeader h = qdplay::MakeFrameHeader(type, length);
    std::vector<unsigned char> f(qdplay::kFrameHeaderSize + length, 0x42);
    std::memcpy(f.data(), &h, sizeof h);
    return f;
}

TEST(QDPlayExports, FramesGoThroughTheInputExport) {
    unsigned int h = unsigned(Call(QD(QDPlayCreatePlayInstance), 2));
    std::vector<unsigned char> f = Frame('I', 100);
    // A frame that is dropped for lack of a window still answers 0, so only the list count on the
    // next line shows that it was not kept.
    EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), int(f.size())), 0) << "no window: not queued";
    EXPECT_EQ(Call(QD(QDPlayGetListFrameNum), h), 0);
    Call(QD(QDPlaySetPlayWnd), h, kWindow, 0);
    Call(QD(QDPlaySetPlayMode), h, 3);  // paused: the frames wait in the list
    EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), int(f.size())), 0);
    EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), 0), 0) << "length 0: unknown";
    // 139 leaves room for the header but not for the whole payload of 100 bytes, and 39 does not
    // even cover the header.
    EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), 139), qdplay::kInvalidArg);
    EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), 39), qdplay::kInvalidArg);
    // Of the five frames offered, two are in the list: the one with its exact length and the one
    // with length 0. The first had no window, and the last two were refused.
    EXPECT_EQ(Call(QD(QDPlayGetListFrameNum), h), 2);
    // 260 characters need 261 bytes with the terminator, one more than a MAX_PATH buffer holds.
    const std::string longPath(260, 'x');
    EXPECT_EQ(Call(QD(QDPlayStartlocalrecord), h, longPath.c_str(), 2u, 0u), qdplay::kInvalidArg);
    // No recording is running, as the long path was refused, yet the first switch answers 0. Only
    // the repeated one fails.
    EXPECT_EQ(Call(QD(QDPlaySwitchRecordFile), h, "b.avi", 2u, 0u), 0);
    EXPECT_EQ(Call(QD(QDPlaySwitchRecordFile), h, "c.avi", 2u, 0u), qdplay::kFail) << "second switch";
    EXPECT_EQ(Call(QD(QDPlayStoplocalrecord), h, 2u), qdplay::kInvalidArg);
    Call(QD(QDPlayDestroyPlayInstance), h);
}

// One length rule for every instance type: the refusals answer alike; what a type does with a
// frame it takes is its own (the talk instance plays only audio).
TEST(QDPlayExports, EveryInstanceTypeTakesTheFrameLengthAlike) {
    std::vector<unsigned char> f = Frame('I', 100);
    const int whole = int(f.size());
    // The lengths are tried in turn on the same instance. The negated size has the right
    // magnitude, so a check that ignored the sign would let it through.
    const struct {
        const char* name;
        int length;
        bool refused;
    } cases[] = {
        {"-1", -1, true},
        {"the whole size negated", -whole, true},
        {"below the header", 39, true},
        {"below the header and the payload", whole - 1, true},
        {"unknown", 0, false},
        {"the whole size", whole, false},
    };
    for (int type = 0; type < 5; ++type) {
        unsigned int h = unsigned(Call(QD(QDPlayCreatePlayInstance), type));
        ASSERT_NE(h, 0u) << type;
        // The talk instance answers kFail to a video frame whose length is in order. That differs
        // from kInvalidArg, so the test can still tell a frame turned down for its kind from one
        // refused for its length. No window is set here, so only the answers are compared.
        const int64_t taken = type == 3 ? qdplay::kFail : 0;
        for (const auto& c : cases)
            EXPECT_EQ(Call(QD(QDPlayInputNetFrame), h, f.data(), c.length), c.refused ? qdplay::kInvalidArg : taken)
                << "type " << type << ", length " << c.name;
        Call(QD(QDPlayDestroyPlayInstance), h);
    }
}

// The AMR_ calls: cdecl, plain names.
constexpr int kErrMode = int(0xB1222001u), kErrFormat = int(0xB1222002u), kErrState = int(0xB1222011u),
              kErrInput = int(0xB1222012u), kErrOutput = int(0xB1222013u), kErrInit = int(0xB1222101u);

// The counterpart of Call for cdecl exports. The arguments are copied, which is enough since the
// AMR calls write through pointers. The result keeps its own type, so a function returning void
// cannot be called this way.
template <class R, class... A, class... B>
R CallC(R (*fn)(A...), B... args) {
    EXPECT_NE(fn, nullptr);
    bool balanced = false;
    R r = rig::CallCdecl(fn, &balanced, args...);
    EXPECT_TRUE(balanced);
    return r;
}

TEST(QDPlayAmr, ErrorsComeInTheCheckingOrder) {
    auto encInit = QD(AMR_Encode_Init);
    auto encFrame = QD(AMR_Encode_Frame);
    auto encExit = QD(AMR_Encode_Exit);
    auto decInit = QD(AMR_Decode_Init);
    auto decFrame = QD(AMR_Decode_Frame);
    auto decExit = QD(AMR_Decode_Exit);
    EXPECT_EQ(CallC(encInit, (void**)nullptr, 0), kErrInit);
    EXPECT_EQ(CallC(decInit, (void**)nullptr), kErrInit);
    void* enc = nullptr;
    void* dec = nullptr;
    ASSERT_EQ(CallC(encInit, &enc, 0), 0);
    ASSERT_EQ(CallC(decInit, &dec), 0);
    // One frame of speech: 160 samples are 20 ms at 8000 samples a second. The 34 bytes of output
    // hold the largest frame that the round trip test below meets.
    short pcm[160] = {};
    unsigned char out[34] = {};
    struct Case {
        const char* name;
        int result, expect;
    };
    // The calls run while the array is filled, from top to bottom. Each case corrects one more
    // argument than the one before, so the error names the check that comes next: with state,
    // input and output valid, mode 9 and format 3 give kErrMode, and with mode 0 only the format
    // is left to give kErrFormat.
    const Case cases[] = {
        {"encode: null state first", CallC(encFrame, (void*)nullptr, (short*)nullptr, (unsigned char*)nullptr, 9, 3),
         kErrState},
        {"encode: null input", CallC(encFrame, enc, (short*)nullptr, (unsigned char*)nullptr, 9, 3), kErrInput},
        {"encode: null output before bad mode and format", CallC(encFrame, enc, pcm, (unsigned char*)nullptr, 9, 3),
         kErrOutput},
        {"encode: mode before format", CallC(encFrame, enc, pcm, out, 9, 3), kErrMode},
        {"encode: format", CallC(encFrame, enc, pcm, out, 0, 3), kErrFormat},
        {"decode: null state first", CallC(decFrame, (void*)nullptr, (unsigned char*)nullptr, (short*)nullptr, 3),
         kErrState},
        {"decode: null frame", CallC(decFrame, dec, (unsigned char*)nullptr, (short*)nullptr, 3), kErrInput},
        {"decode: null output before bad format", CallC(decFrame, dec, out, (short*)nullptr, 3), kErrOutput},
        {"decode: format", CallC(decFrame, dec, out, pcm, 3), kErrFormat},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expect) << c.name;
    EXPECT_EQ(CallC(encExit, &enc), 0);
    EXPECT_EQ(CallC(decExit, &dec), 0);
    // Exit takes the address of the state pointer and sets it to null, which is what makes the
    // repeated exits below harmless.
    EXPECT_EQ(enc, nullptr);
    EXPECT_EQ(dec, nullptr);
    CallC(encExit, &enc);  // pointer to null: nothing happens
    CallC(decExit, &dec);
    CallC(decExit, (void**)nullptr);
    EXPECT_EQ(dec, nullptr);
}

TEST(QDPlayAmr, EncodedFramesDecodeBackInEveryFormat) {
    auto encInit = QD(AMR_Encode_Init);
    auto encFrame = QD(AMR_Encode_Frame);
    auto encExit = QD(AMR_Encode_Exit);
    auto decInit = QD(AMR_Decode_Init);
    auto decFrame = QD(AMR_Decode_Frame);
    auto decExit = QD(AMR_Decode_Exit);
    // Encoder and decoder are created anew for each format, because both carry state from frame to
    // frame and must start together.
    for (int format = 0; format < 3; ++format) {
        void* enc = nullptr;
        void* dec = nullptr;
        ASSERT_EQ(CallC(encInit, &enc, 0), 0);
        ASSERT_EQ(CallC(decInit, &dec), 0);
        // A stream of frames, then decoded by stepping through it with the sizes the headers give.
        std::vector<unsigned char> stream;
        // Keeps all samples that went in, so that the decoded ones can be measured against them:
        // 25 frames of 160, or 4000 samples, half a second.
        std::vector<short> input;
        for (int k = 0; k < 25; ++k) {
            short pcm[160];
            // A 440 Hz tone whose phase runs on across frames through k * 160 + i. Frame 1 starts
            // at sample 160, 8.8 cycles into the tone; restarting at 0 in every frame would put a
            // jump at each border.
            for (int i = 0; i < 160; ++i)
                pcm[i] = short(6000 * std::sin(2 * 3.14159265 * 440 * (k * 160 + i) / 8000.0));
            input.insert(input.end(), pcm, pcm + 160);
            unsigned char out[34];
            int n = CallC(encFrame, enc, pcm, out, 7, format);
            // The error codes are negative as int, so this check catches a failed call as well as
            // an empty frame.
            ASSERT_GT(n, 0);
            stream.insert(stream.end(), out, out + n);
        }
        double energyIn = 0, energyOut = 0;
        size_t pos = 0;
        for (int k = 0; k < 25; ++k) {
            short pcm[160];
            ASSERT_EQ(CallC(decFrame, dec, stream.data() + pos, pcm, format), 0);
            // The step depends on the format alone and not on the sizes the encoder returned. That
            // makes the check of pos after the loop meaningful: 25 frames must add up to 800, 850
            // or 775 bytes.
            pos += format == 0 ? 32 : format == 1 ? 34 : 31;  // MR122 frames
            // The first five frames are decoded but not measured, which gives the codec time to
            // settle. With k below 5 the condition is false at once, so 20 frames, or 3200
            // samples, count.
            for (int i = 0; k >= 5 && i < 160; ++i) {
                energyIn += double(input[k * 160 + i]) * input[k * 160 + i];
                energyOut += double(pcm[i]) * pcm[i];
            }
        }
        EXPECT_EQ(pos, stream.size()) << format;
        // The codec is lossy, so energies are compared instead of samples. The tone gives about
        // 6000 * 6000 / 2 * 3200 = 5.76e10, and the output must lie between half and twice that.
        // Silence or a stream read at wrong offsets would be likely to miss this range.
        EXPECT_GT(energyOut, energyIn * 0.5) << format;
        EXPECT_LT(energyOut, energyIn * 2) << format;
        CallC(encExit, &enc);
        CallC(decExit, &dec);
    }
}

}  // namespace
