// The device tree's talk command and its switch of live channels between the
// main and the sub stream.
#include "client_messages.h"
#include "device_tree_rules.h"
#include "event_log.h"
#include "lang_ids.h"
#include "live_tools.h"
#include "model_queries.h"
#include "pre_device.h"
#include "video_wall.h"
#include "vistrel_app.h"

using namespace vistrel::model;

// ---- talk ----

void CDlgPreDevice::OnTalk() {
    _SERVER_INFO__* s = RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER);
    // Without a device record behind the current item there is nothing to toggle.
    if (!s) return;
    // A set TalkHandle means talk is running, so one command serves as start and stop.
    if (s->TalkHandle)
        StopTalk(s);
    else
        StartTalk(s);
}

// ---- stream switch ----

namespace {

// The channel shows the stream: on the wall, or (the sub stream) in a map's pop-up.
bool ShowsStream(const _CHANNEL_INFO__* c, int stream) {
    // The wall counts for either stream, the pop-up only for stream 1. With LiveHandle -1 and an
    // open MapVideoHandle, stream 0 gives false and stream 1 gives true.
    return c->LiveHandle != -1 || (stream == 1 && c->MapVideoHandle != -1);
}

}  // namespace

void CDlgPreDevice::OnMainStreamAll() { SwitchDeviceStreams(RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER), 0); }
void CDlgPreDevice::OnSubStreamAll() { SwitchDeviceStreams(RecordOf<_SERVER_INFO__>(m_hCurItem, NODE_SERVER), 1); }

void CDlgPreDevice::OnChannelMainStream() {
    SwitchChannelStream(ServerOfChannel(m_hCurItem), RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL), 0);
}
void CDlgPreDevice::OnChannelSubStream() {
    SwitchChannelStream(ServerOfChannel(m_hCurItem), RecordOf<_CHANNEL_INFO__>(m_hCurItem, NODE_CHANNEL), 1);
}

void CDlgPreDevice::SwitchDeviceStreams(_SERVER_INFO__* s, int stream) {
    if (!s) return;
    for (int n = 0; n < KnownChannelRows(s); ++n) {
        _CHANNEL_INFO__* c = FindChannelOfServer(s, n);
        // Rows without a record, or already on this stream, cost neither a database write nor a
        // switch.
        if (!c || c->SaveCodeStream == stream) continue;
        c->SaveCodeStream = stream;
        UpdateChannelCodeStream(stream, c->ChannelID);
        if (c->LiveHandle != -1) SwitchLiveStream(s, c);
    }
}

void CDlgPreDevice::SwitchChannelStream(_SERVER_INFO__* s, _CHANNEL_INFO__* c, int stream) {
    if (!s || !c) return;
    // Only the save depends on a change. Choosing the stored stream again still sends the switch
    // below to a shown channel.
    if (c->SaveCodeStream != stream) {
        c->SaveCodeStream = stream;
        UpdateChannelCodeStream(stream, c->ChannelID);
    }
    if (ShowsStream(c, stream)) SwitchLiveStream(s, c);
}

void CDlgPreDevice::SwitchLiveStream(_SERVER_INFO__* s, _CHANNEL_INFO__* c) {
    if (!s->LoggedIn) {
        // The id waits, not the record, so a channel freed meanwhile is noticed. SaveCodeStream
        // already holds the wanted stream.
        m_streamSwitchesWaiting.insert(c->ChannelID);
        return;
    }
    CDlgPreVideoMng* wall = Wall();
    CDlgPreVideo* w = wall ? wall->Window(c->WallIndex) : nullptr;
    // WallIndex alone is not enough: the window must be playing this very record.
    const bool plays = w && w->IsPlaying() && w->Channel() == c;
    if (vistrel::model::KindOf(s->DevType).live.reopenOnSwitch) {
        if (plays) w->ReopenChannel(s, c);
        return;
    }
    // Posted, so the window handles it from the message loop and not inside this call.
    if (plays && c->Recording) w->PostMessage(WM_RECORD_ROLLOVER, 0, 0);
    DVR_ChangeCodeStream(s->Instance, s->LoginID, c->ChNo, wallcore::CodeStreamArgument(c->SaveCodeStream));
    if (plays && w->RegionZoomed()) w->RestorePicture();
}

void CDlgPreDevice::SwitchWaitingStreams(_SERVER_INFO__* s) {
    for (auto it = m_streamSwitchesWaiting.begin(); it != m_streamSwitchesWaiting.end();) {
        _CHANNEL_INFO__* c = FindChannelInfo(*it);
        if (c && c->DevID != s->DevID) {
            ++it;
            continue;
        }
        // Erased before the switch, because SwitchLiveStream may insert the id again when the
        // device is not logged in.
        it = m_streamSwitchesWaiting.erase(it);
        if (c && ShowsStream(c, c->SaveCodeStream)) SwitchLiveStream(s, c);
    }
}
