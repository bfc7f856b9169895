/*
 * Stands in for the Windows wave and mixer devices with plain memory, so that audio code can run
 * in a test without sound hardware. Playback buffers are appended to a byte log and marked done
 * within the write call. Capture buffers wait in a queue, which InAdd fills and Capture or InReset
 * drains; a mutex guards that queue and the event to signal, since the test and the capturing code
 * may run on different threads. Mixer queries read the test's own table of lines and controls, and
 * changes are written back to it.
 */
#include "fake_wave.h"

#include <cstring>

namespace qdplay {

// Control ids: line index * 16 + control index + 1.
FakeWave::Control* FakeWave::ById(DWORD id) {
    if (id == 0) return nullptr;
    const size_t line = (id - 1) / 16, control = (id - 1) % 16;
    if (line >= lines.size() || control >= lines[line].controls.size()) return nullptr;
    return &lines[line].controls[control];
}

FakeWave::Control* FakeWave::Find(DWORD lineType, DWORD controlType) {
    for (Line& l : lines)
        if (l.componentType == lineType)
            for (Control& c : l.controls)
                if (c.type == controlType) return &c;
    return nullptr;
}

MMRESULT FakeWave::OutOpen(HWAVEOUT* out, const WAVEFORMATEX* format) {
    *out = reinterpret_cast<HWAVEOUT>(this);
    lastOutFormat = *format;
    ++outOpens;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::OutPrepare(HWAVEOUT, WAVEHDR* hdr) {
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

// Played at once: the buffer is given back done.
MMRESULT FakeWave::OutWrite(HWAVEOUT, WAVEHDR* hdr) {
    played.insert(played.end(), hdr->lpData, hdr->lpData + hdr->dwBufferLength);
    hdr->dwFlags |= WHDR_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::OutUnprepare(HWAVEOUT, WAVEHDR* hdr) {
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::InOpen(HWAVEIN* in, const WAVEFORMATEX*, HANDLE event) {
    // A refused open leaves the caller's handle and the stored event untouched.
    if (inOpenFails) return MMSYSERR_BADDEVICEID;
    *in = reinterpret_cast<HWAVEIN>(this);
    std::lock_guard<std::mutex> lock(m_);
    event_ = event;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::InPrepare(HWAVEIN, WAVEHDR* hdr) {
    hdr->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::InAdd(HWAVEIN, WAVEHDR* hdr) {
    std::lock_guard<std::mutex> lock(m_);
    // Clears the done mark before queueing, so a reused buffer doesn't still look filled. The
    // queue keeps the caller's pointer, so the header must outlive its stay there.
    hdr->dwFlags &= ~WHDR_DONE;
    inQueue_.push_back(hdr);
    return MMSYSERR_NOERROR;
}

// Blocks until all of pcm is delivered, so buffers must be added from another thread once the
// queue runs dry. With 320-byte buffers, 400 samples (800 bytes) go out as 320, 320 and 160.
void FakeWave::Capture(const std::vector<int16_t>& pcm) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
    size_t at = 0;
    const size_t total = pcm.size() * 2;
    while (at < total) {
        WAVEHDR* hdr = nullptr;
        HANDLE event = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!inQueue_.empty()) {
                hdr = inQueue_.front();
                inQueue_.pop_front();
                event = event_;
            }
        }
        if (!hdr) {  // the capture thread has not added the buffer back yet
            // Sleeps with the mutex released, so InAdd can get in.
            Sleep(1);
            continue;
        }
        const size_t n = std::min<size_t>(hdr->dwBufferLength, total - at);
        std::memcpy(hdr->lpData, bytes + at, n);
        at += n;
        hdr->dwBytesRecorded = DWORD(n);
        hdr->dwFlags |= WHDR_DONE;
        // Signalled last, so the woken thread finds the data, its length and the done mark in
        // place.
        SetEvent(event);
    }
}

MMRESULT FakeWave::InReset(HWAVEIN) {
    std::lock_guard<std::mutex> lock(m_);
    // Hands back unfilled buffers without signalling the event or changing dwBytesRecorded.
    for (WAVEHDR* h : inQueue_) h->dwFlags |= WHDR_DONE;
    inQueue_.clear();
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::InUnprepare(HWAVEIN, WAVEHDR* hdr) {
    hdr->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::InClose(HWAVEIN) {
    std::lock_guard<std::mutex> lock(m_);
    event_ = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::MixerOpen(HMIXER* mixer) {
    if (!mixerPresent) return MMSYSERR_BADDEVICEID;
    *mixer = reinterpret_cast<HMIXER>(this);
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::MixerLineInfo(HMIXER, MIXERLINEW* line, DWORD flags) {
    // The low four bits select the kind of query; higher bits are ignored.
    if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_NOTSUPPORTED;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].componentType != line->dwComponentType) continue;
        // Line ids start at 1, which lets MixerLineControls reject 0.
        line->dwLineID = DWORD(i + 1);
        line->cControls = DWORD(lines[i].controls.size());
        wcsncpy(line->szName, lines[i].name.c_str(), MIXER_LONG_NAME_CHARS - 1);
        return MMSYSERR_NOERROR;
    }
    return MIXERR_INVALLINE;
}

MMRESULT FakeWave::MixerLineControls(HMIXER, MIXERLINECONTROLSW* lc, DWORD flags) {
    if (lc->dwLineID == 0 || lc->dwLineID > lines.size()) return MIXERR_INVALLINE;
    Line& line = lines[lc->dwLineID - 1];
    auto fill = [&](size_t i, MIXERCONTROLW* out) {
        // The inverse of ById: line id 2 with i = 1 gives 18.
        out->dwControlID = DWORD((lc->dwLineID - 1) * 16 + i + 1);
        out->dwControlType = line.controls[i].type;
        out->Bounds.dwMaximum = line.controls[i].maximum;
        out->cMultipleItems = DWORD(line.controls[i].items.size());
    };
    if ((flags & 0xF) == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        for (size_t i = 0; i < line.controls.size(); ++i)
            if (line.controls[i].type == lc->dwControlType) {
                fill(i, lc->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        return MIXERR_INVALCONTROL;
    }
    // The caller's array must have room for every control; otherwise nothing is written.
    if (lc->cControls < line.controls.size()) return MMSYSERR_INVALPARAM;
    for (size_t i = 0; i < line.controls.size(); ++i) fill(i, lc->pamxctrl + i);
    return MMSYSERR_NOERROR;
}

MMRESULT FakeWave::MixerGetDetails(HMIXER, MIXERCONTROLDETAILS* d, DWORD flags) {
    Control* c = ById(d->dwControlID);
    if (!c) return MIXERR_INVALCONTROL;
    if ((flags & 0xF) == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        auto* texts = static_cast<MIXERCONTROLDETAILS_LISTTEXTW*>(d->paDetails);
        for (size_t i = 0; i < c->items.size() && i < d->cMultipleItems; ++i)
            wcsncpy(texts[i].szName, c->items[i].c_str(), MIXER_LONG_NAME_CHARS - 1);
        return MMSYSERR_NOERROR;
    }
    // Checked after the list texts, so an unreadable control still names its items.
    if (!c->readable) return MMSYSERR_ERROR;
    if (!c->items.empty()) {
        auto* values = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(d->paDetails);
        // Indexed by items, so itemValues must be at least as long.
        for (size_t i = 0; i < c->items.size() && i < d->cMultipleItems; ++i) values[i].fValue = LONG(c->itemValues[i]);
        return MMSYSERR_NOERROR;
    }
    static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails)->dwValue = c->value;
    return MMSYSERR_NOERROR;
}

// Ignores readable and maximum: a value is stored as given, even on a control that can't be read.
MMRESULT FakeWave::MixerSetDetails(HMIXER, MIXERCONTROLDETAILS* d, DWORD) {
    Control* c = ById(d->dwControlID);
    if (!c) return MIXERR_INVALCONTROL;
    if (!c->items.empty()) {
        auto* values = static_cast<MIXERCONTROLDETAILS_BOOLEAN*>(d->paDetails);
        for (size_t i = 0; i < c->items.size() && i < d->cMultipleItems; ++i) c->itemValues[i] = DWORD(values[i].fValue);
        return MMSYSERR_NOERROR;
    }
    c->value = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(d->paDetails)->dwValue;
    return MMSYSERR_NOERROR;
}

}  // namespace qdplay
