// A grown site in a program folder, for the whole-program tests and benchmarks at size: the
// client's database filled by SeedBigSite (big_site.h) once the first user registered, device
// passwords stored protected as the client stores them (so that a sign-in reads them as it
// does every day, with nothing to convert), the stand-in's world of the devices that answer,
// and the trees of the main window that show the site, read from outside (TreeReader).
#pragma once
#include <windows.h>

#include <wincrypt.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

struct Row {
    int depth;
    std::wstring text;
    bool operator==(const Row& o) const { return depth == o.depth && text == o.text; }
};

// A tree of the client read from outside. Each message to another process costs a round trip
// through the system, so items are found by walking child and next links only as deep as asked,
// and their texts are read many at once.
class TreeReader {
public:
    TreeReader(DWORD pid, HWND tree) : tree_(tree), buf_(pid, kBatch * kSlot) {}

    struct Item {
        HTREEITEM item;
        int depth;
    };
    // The items depth first: every one, or (channels false) the areas and devices, whose
    // channels are not opened.
    std::vector<Item> Items(bool channels) const {
        std::vector<Item> out;
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item; item = Next(item, TVGN_NEXT)) {
                out.push_back({item, depth});
                if (channels || ItemImage(tree_, item, buf_) == kAreaImage) walk(Next(item, TVGN_CHILD), depth + 1);
            }
        };
        walk(Next(nullptr, TVGN_ROOT), 0);
        return out;
    }
    std::vector<Row> Rows(bool channels) const {
        const std::vector<Item> items = Items(channels);
        std::vector<Row> rows;
        for (size_t from = 0; from < items.size(); from += kBatch) {
            const size_t n = std::min(kBatch, items.size() - from);
            std::vector<char> block(n * kSlot, 0);
            for (size_t i = 0; i < n; ++i) {
                TVITEMW tv = {};
                tv.mask = TVIF_TEXT;
                tv.hItem = items[from + i].item;
                tv.pszText = reinterpret_cast<LPWSTR>(buf_.At(i * kSlot + sizeof tv));
                tv.cchTextMax = kTextChars;
                std::memcpy(&block[i * kSlot], &tv, sizeof tv);
            }
            buf_.Put(0, block.data(), block.size());
            for (size_t i = 0; i < n; ++i) SendMessageW(tree_, TVM_GETITEMW, 0, LPARAM(buf_.At(i * kSlot)));
            buf_.Get(0, block.data(), block.size());
            for (size_t i = 0; i < n; ++i) {
                const auto* text = reinterpret_cast<const wchar_t*>(&block[i * kSlot + sizeof(TVITEMW)]);
                rows.push_back({items[from + i].depth, std::wstring(text, wcsnlen(text, kTextChars - 1))});
            }
        }
        return rows;
    }
    // The children of an item, with their texts.
    std::vector<std::pair<HTREEITEM, std::wstring>> Children(HTREEITEM parent) const {
        std::vector<std::pair<HTREEITEM, std::wstring>> out;
        for (HTREEITEM c = Next(parent, TVGN_CHILD); c; c = Next(c, TVGN_NEXT))
            out.push_back({c, ItemText(tree_, c, buf_)});
        return out;
    }
    HWND Tree() const { return tree_; }

private:
    static constexpr int kAreaImage = 0;
    static constexpr size_t kTextChars = 64, kSlot = sizeof(TVITEMW) + kTextChars * sizeof(wchar_t), kBatch = 256;
    HTREEITEM Next(HTREEITEM item, UINT how) const {
        return HTREEITEM(SendMessageW(tree_, TVM_GETNEXTITEM, how, LPARAM(item)));
    }
    HWND tree_;
    RemoteBuffer buf_;
};

}  // namespace e2e
