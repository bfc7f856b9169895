/*
 * Keeps the table of live players with their windows and draw callbacks, keyed by handle. The
 * device type given to Add decides how the stream is read, whether the player starts out playing
 * and which callback slots exist. Type 0 players can also be found by a separate index. These
 * methods take no lock, so callers on several threads have to serialise their use.
 */
#include "dremsim/players.h"

#include <algorithm>

namespace dremsim {

const char* FormName(DrawForm form) {
    switch (form) {
    case DrawForm::None: return "none";
    case DrawForm::PlayerDc: return "player,hdc,user";
    case DrawForm::DcSize: return "hdc,width,height,user";
    case DrawForm::WordDcSize: return "word,hdc,width,height,user";
    }
    return "?";
}

// Chooses the callback's argument form by device type and slot. Slot 1 is accepted for any type
// but has no form, and why is written only on failure.
bool DrawFormFor(int devType, int slot, DrawForm& form, std::string& why) {
    if (slot == 1) {
        form = DrawForm::None;
        return true;
    }
    if (slot == 0 && (devType == 0 || devType == 3))
        form = DrawForm::PlayerDc;
    else if (devType == 2 && (slot == 0 || slot == 2 || slot == 3 || slot == 4))
        form = DrawForm::DcSize;
    else if (devType == 3 && slot == 2)
        form = DrawForm::WordDcSize;
    else {
        why = "no draw callback for device type " + std::to_string(devType) + " in slot " + std::to_string(slot);
        return false;
    }
    return true;
}

bool SubStreamOf(int devType, uint32_t stream) {
    switch (devType) {
    case 0:
    // These types match one exact value, while type 2 treats anything but zero as the sub stream.
    case 3: return stream == 0x80000000u;
    case 2: return stream != 0;
    default: return false;
    }
}

// An existing player under the same handle is replaced, along with its windows and callbacks.
Player& PlayerTable::Add(const PlayRequest& req, int32_t handle, int32_t index) {
    Player p;
    p.handle = handle;
    p.index = index;
    p.devType = req.devType;
    p.loginId = req.loginId;
    p.channel = req.channel;
    p.sub = SubStreamOf(req.devType, req.stream);
    p.playing = req.devType != 1;
    if (req.videoWindow) p.windows.push_back({req.slot, req.videoWindow});
    return players_[handle] = std::move(p);
}

bool PlayerTable::Remove(int32_t handle) { return players_.erase(handle) > 0; }

Player* PlayerTable::Find(int32_t handle) {
    auto it = players_.find(handle);
    return it == players_.end() ? nullptr : &it->second;
}

const Player* PlayerTable::Find(int32_t handle) const {
    auto it = players_.find(handle);
    return it == players_.end() ? nullptr : &it->second;
}

bool PlayerTable::IndexInUse(int32_t index) const {
    for (const auto& [h, p] : players_)
        if (p.devType == 0 && p.index == index) return true;
    return false;
}

// A handle wins over an index when the same number is both.
const Player* PlayerTable::FindByHandleOrIndex(int32_t id) const {
    if (const Player* p = Find(id)) return p;
    for (auto& [h, p] : players_)
        if (p.devType == 0 && p.index == id) return &p;
    return nullptr;
}

bool PlayerTable::SetWindow(int32_t handle, uintptr_t window, bool add, int slot) {
    Player* p = Find(handle);
    if (!p) return false;
    // A window is matched together with its slot, so the same window may be listed under two
    // slots.
    auto it = std::find(p->windows.begin(), p->windows.end(), std::make_pair(slot, window));
    if (add) {
        // Adding a pair already present succeeds without listing it twice, whereas removing an
        // absent one fails.
        if (it == p->windows.end()) p->windows.push_back({slot, window});
        return true;
    }
    if (it == p->windows.end()) return false;
    p->windows.erase(it);
    return true;
}

int PlayerTable::WindowCount(int32_t handle) const {
    const Player* p = Find(handle);
    return p ? int(p->windows.size()) : 0;
}

bool PlayerTable::Register(int32_t handle, int slot, uintptr_t callback, uintptr_t user, std::string& why) {
    Player* p = Find(handle);
    if (!p) {
        why = "not a player handle";
        return false;
    }
    DrawForm form;
    if (!DrawFormFor(p->devType, slot, form, why)) return false;
    // Reports success without storing anything, so a callback given for slot 1 is not kept.
    if (form == DrawForm::None) return true;
    // A zero callback removes the one registered in that slot.
    if (callback)
        p->hooks[slot] = DrawHook{form, callback, user};
    else
        p->hooks.erase(slot);
    return true;
}

std::vector<int32_t> PlayerTable::Handles(int32_t loginId) const {
    std::vector<int32_t> out;
    for (const auto& [h, p] : players_)
        if (!loginId || p.loginId == loginId) out.push_back(h);
    return out;
}

std::vector<int32_t> PlayerTable::RemoveLogin(int32_t loginId) {
    // The handles are gathered first, because erasing while walking the table would invalidate the
    // iterator. A loginId of 0 removes every player.
    std::vector<int32_t> out = Handles(loginId);
    for (int32_t h : out) players_.erase(h);
    return out;
}

}  // namespace dremsim
