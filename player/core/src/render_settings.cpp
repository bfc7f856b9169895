/*
 * Stores render settings: OSD records are checked and copied per slot, and display changes raise
 * the relayout or erase flag.
 */
#include "qdplay/render_settings.h"

#include <cstring>

namespace qdplay {

bool RenderSettings::SetOsd(int slot, const OsdInfo* record) {
    if (slot < 0 || slot >= kOsdSlots || !record) return false;
    OsdInfo& o = osd[slot];
    std::memcpy(&o, record, sizeof o);
    // The copied arrays may have no terminator, so the last byte of each is forced to zero.
    o.face[sizeof o.face - 1] = 0;
    o.text[sizeof o.text - 1] = 0;
    osdOn[slot] = true;
    return true;
}

bool RenderSettings::RemoveOsd(int slot) {
    if (slot < 0 || slot >= kOsdSlots) return false;
    osdOn[slot] = false;
    return true;
}

void RenderSettings::SetDisplayType(int type) {
    if (type == displayType) return;
    displayType = type;
    relayout = true;
}

void RenderSettings::KeepProportions(bool keep) {
    keepProportions = keep;
    erase = true;
}

}  // namespace qdplay
