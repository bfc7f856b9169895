// The skin kit's start-up calls. The kit paints nothing here: windows stay
// unskinned and the client's own owner-drawn controls carry the look. The values
// given are kept so that callers can be checked.
#pragma once

namespace skinkit {

void SetApplyOptions(int options);
// Loads a style file with a colour scheme; false when the style file is missing.
bool LoadSkin(const wchar_t* styleFile, const wchar_t* colourScheme);
// Whether windows of threads started later are skinned.
void SetSkinNewThreads(bool on);

struct State {
    int applyOptions = 0;
    const wchar_t* styleFile = nullptr;  // as last given; not owned
    bool skinNewThreads = true;
};
const State& GetState();

}  // namespace skinkit
