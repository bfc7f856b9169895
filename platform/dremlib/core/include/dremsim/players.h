// Live players of the stand-in: what DVR_RealPlay starts and the calls on a
// running player change (windows per slot, draw callbacks, picture region,
// display type, stream, audio). Pure state, kept by the engine under its lock;
// the shell renders from copies. Windows, callbacks and user values are opaque
// words here.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dremsim {

// How a draw callback is called, by (device type, window slot).
enum class DrawForm {
    None,        // slot 1: registers nothing
    PlayerDc,    // (player, HDC in window pixels, user)
    DcSize,      // (HDC of the picture, picture width, picture height, user)
    WordDcSize,  // (player, HDC of a picture-sized surface, width, height, user), returns int
};
const char* FormName(DrawForm form);
// False (and why) for a pair the library does not know.
bool DrawFormFor(int devType, int slot, DrawForm& form, std::string& why);

struct DrawHook {
    DrawForm form = DrawForm::None;
    uintptr_t callback = 0;
    uintptr_t user = 0;
};

struct Region {
    bool whole = true;  // null, empty or full rectangles show the whole picture
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PlayRequest {
    int devType = 0;
    int32_t loginId = 0;
    int channel = 0;      // 0-based
    uint32_t stream = 0;  // the stream argument as given
    uintptr_t videoWindow = 0;
    int slot = 0;  // the video window's slot
    uintptr_t notifyWindow = 0;
};

// D1 or CIF from the stream argument: types 0 and 3 take 0x80000000 as the
// sub stream, type 2 any nonzero value, type 1 always the main stream.
bool SubStreamOf(int devType, uint32_t stream);

struct Player {
    int32_t handle = 0;
    int32_t index = 0;  // type 0: the player index (DVR_GetRealPlayerIndex)
    int devType = 0;
    int32_t loginId = 0;
    int channel = 0;
    bool sub = false;
    bool playing = true;                             // type 1: false until DVR_PlayRealStream
    std::vector<std::pair<int, uintptr_t>> windows;  // (slot, window) in order of adding
    std::map<int, DrawHook> hooks;                   // by slot
    Region region;
    int displayType = 0;
    bool audioOpen = false;     // DVR_OpenAudioStream on the player (types 0, 3)
    bool audioPlaying = false;  // DVR_StartPlayAudio (type 2)
    int volume = -1;            // last volume set, -1 none
};

class PlayerTable {
public:
    // A new player for a checked request; handle and index from the caller.
    Player& Add(const PlayRequest& req, int32_t handle, int32_t index);
    bool Remove(int32_t handle);
    Player* Find(int32_t handle);
    const Player* Find(int32_t handle) const;
    // Whether a type-0 player has that player index.
    bool IndexInUse(int32_t index) const;
    // Player by handle or, for type 0, by player index.
    const Player* FindByHandleOrIndex(int32_t handleOrIndex) const;
    // Adds (once) or removes a window of a slot; false when removing one that is not there.
    bool SetWindow(int32_t handle, uintptr_t window, bool add, int slot);
    int WindowCount(int32_t handle) const;
    // Registers or (callback 0) removes the slot's callback. False and why
    // for a pair without a form or a player that is not there.
    bool Register(int32_t handle, int slot, uintptr_t callback, uintptr_t user, std::string& why);
    // Players of a login id, or all.
    std::vector<int32_t> Handles(int32_t loginId = 0) const;
    // Removes every player of the login id; the handles removed.
    std::vector<int32_t> RemoveLogin(int32_t loginId);
    void Clear() { players_.clear(); }

private:
    std::map<int32_t, Player> players_;
};

}  // namespace dremsim
