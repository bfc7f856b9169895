// A grown site in a program folder, for the whole-program tests and benchmarks at size: the
// client's database filled by SeedBigSite (big_site.h) once the first user registered, device
// passwords stored protected as the client stores them (so that a sign-in reads them as it
// does every day, with nothing to convert), the stand-in's world of the devices that answer,
// and the trees of the main window that show the site, read from outside.
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include <string>
#include <vector>

#include "big_site.h"
#include "e2e_helpers.h"

namespace e2e {

// A device password in the client's stored form ("dpapi:" and Base64 of the data protected for
// this Windows user, which the client started from here shares); "" when protection failed.
inline std::string ProtectedDevicePassword(const std::wstring& clear) {
    DATA_BLOB in = {DWORD(clear.size() * sizeof(wchar_t)), reinterpret_cast<BYTE*>(const_cast<wchar_t*>(clear.data()))};
    DATA_BLOB out = {};
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
    DWORD chars = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    std::string text;
    if (CryptBinaryToStringA(out.pbData, out.cbData, flags, nullptr, &chars)) {
        std::vector<char> buffer(chars + 1);
        if (CryptBinaryToStringA(out.pbData, out.cbData, flags, buffer.data(), &chars))
            text = "dpapi:" + std::string(buffer.data());
    }
    LocalFree(out.pbData);
    return text;
}

// The folder's database (RegisterAdmin made it) filled with a site of that shape; its devices'
// password is the demo account's, stored protected.
inline bool SeedSite(const ProgramFolder& folder, vistrel::localdb::BigSiteShape shape,
                     vistrel::localdb::SeededSite* site, std::string* error) {
    shape.storedPassword = ProtectedDevicePassword(L"57395184");
    if (shape.storedPassword.empty()) return *error = "the device password could not be protected", false;
    auto conn = folder.OpenDatabase(error);
    return conn && vistrel::localdb::SeedBigSite(conn.get(), shape, site, error);
}

// A device of the stand-in's world that differs from its stored rows.
struct WorldChange {
    size_t device;  // index in the seeded site
    int channels;   // what it reports at login
};

// The stand-in's world: the first `answering` devices of the site answer at their address and
// port (DevType 0, the demo account), each with its shape's channel count unless changed.
inline std::string SiteWorld(const vistrel::localdb::SeededSite& site, const vistrel::localdb::BigSiteShape& shape,
                             size_t answering, const std::vector<WorldChange>& changes = {}) {
    std::string devices;
    for (size_t i = 0; i < site.devices.size() && i < answering; ++i) {
        int channels = shape.channels;
        for (const WorldChange& c : changes)
            if (c.device == i) channels = c.channels;
        const auto& d = site.devices[i];
        if (!devices.empty()) devices += ",";
        devices += R"({"name": ")" + d.name + R"(", "type": )" + std::to_string(shape.devType) + R"(, "address": ")" +
                   d.address + R"(", "port": )" + std::to_string(shape.port) + R"(, "channels": )" +
                   std::to_string(channels) + R"(, "users": [{"name": "admin", "password": "57395184"}]})";
    }
    return R"({"devices": [)" + devices + "]}";
}

// The main window's trees that show the site: the live preview's device tree and its copies (the
// e-map's device tree, the remote playback page's channel tree) and the poll-group tree.
const int kMapDeviceTree = 1018, kPreGroupTree = 1318;
struct SiteTree {
    int id;
    const char* name;
};
const SiteTree kSiteTrees[] = {{kDeviceTree, "preview device tree"},
                               {kMapDeviceTree, "e-map device tree"},
                               {kPbTree, "remote playback tree"},
                               {kPreGroupTree, "poll-group tree"}};

// The client's tree view with this id, shown or not; null when there is none (yet).
inline HWND AnyTreeOf(HWND main, int id) {
    for (HWND w : Descendants(main))
        if (GetDlgCtrlID(w) == id && rig::ClassOf(w) == WC_TREEVIEWW) return w;
    return nullptr;
}

// The items a tree holds; -1 when its thread does not answer within `ms`.
inline int TreeCount(HWND tree, UINT ms = 200) {
    DWORD_PTR count = 0;
    if (!SendMessageTimeoutW(tree, TVM_GETCOUNT, 0, 0, SMTO_NORMAL, ms, &count)) return -1;
    return int(count);
}

// How many items each tree of kSiteTrees holds once the site is loaded: every area, device and
// channel in the device trees; the root, the groups and their entries in the poll-group tree.
inline int SiteTreeItems(const vistrel::localdb::SeededSite& site, const vistrel::localdb::BigSiteShape& shape,
                         int treeId) {
    if (treeId == kPreGroupTree) return 1 + site.pollGroups + site.pollEntries;
    return 1 + int(site.areas.size()) + int(site.devices.size()) * (1 + shape.channels);
}

}  // namespace e2e
