/*
 * Shows the record stream settings one channel at a time, although the stream tables hold all
 * channels together. OnInitDialog lays the rows' lists over one another and ShowChannel makes one
 * row visible. m_record holds the audio record of a single channel and is replaced or disowned
 * when the selection changes; m_nRecordChannel says whose it is, so it is not written to another
 * channel. Steps takes the controls into m_record and m_tables, compares them with what was read
 * and writes the changed parts, the record first.
 */
#include "v2_stream_page.h"

#include <cstring>
#include <memory>

#include "lang_ids.h"
#include "new_alarm_pages.h"
#include "new_combo.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::newsetup;

namespace {

constexpr DWORD kRecordCommand = 0x502;

}  // namespace

IMPLEMENT_DYNAMIC(CDlgDvrCfgPageRecordCodeStream, CDlgDvrsetupNewRecordCodeStream)

BEGIN_MESSAGE_MAP(CDlgDvrCfgPageRecordCodeStream, CDlgDvrsetupNewRecordCodeStream)
    ON_CBN_SELCHANGE(IDC_V2_RSTREAM_CHANNEL, &CDlgDvrCfgPageRecordCodeStream::OnSelchangeChannel)
    ON_WM_SIZE()
END_MESSAGE_MAP()

CDlgDvrCfgPageRecordCodeStream::CDlgDvrCfgPageRecordCodeStream() = default;

// Naming CNewSetupPage passes over CDlgDvrsetupNewRecordCodeStream, so a resize does not run that
// class's own layout over the positions set in OnInitDialog.
void CDlgDvrCfgPageRecordCodeStream::OnSize(UINT nType, int cx, int cy) { CNewSetupPage::OnSize(nType, cx, cy); }
CDlgDvrCfgPageRecordCodeStream::~CDlgDvrCfgPageRecordCodeStream() = default;

// Without a device the count is 0, so no channel counts as having audio and a Set leaves the audio
// record alone.
int CDlgDvrCfgPageRecordCodeStream::AudioChannels() {
    _SERVER_INFO__* d = Device();
    return d ? d->NewDevInfo.count1 : 0;  // the audio channel count
}

BOOL CDlgDvrCfgPageRecordCodeStream::OnInitDialog() {
    CDlgDvrsetupNewRecordCodeStream::OnInitDialog();
    m_bStreamModel = 1;
    m_comboChannel.SubclassDlgItem(IDC_V2_RSTREAM_CHANNEL, this);
    m_checkAudio.SubclassDlgItem(IDC_V2_RSTREAM_AUDIO, this);
    SetDlgItemText(IDC_V2_RSTREAM_AUDIO_LABEL, GetLangString(lang::kAudioRecordingRecordPageLabel804));
    m_checkAudio.SetWindowText(GetLangString(lang::kEnableMotionPageLabel));
    CFont* font = GetFont();
    auto place = [this](int id, int top, int width = 100) {
        if (CWnd* w = GetDlgItem(id)) {
            w->MoveWindow(25, top, width, 25);
            w->ShowWindow(SW_SHOW);
        }
    };
    place(IDC_NEW_RSTREAM_CHANNEL_LABEL, 16);
    // The height of 300 covers the opened drop-down list, not the closed field.
    m_comboChannel.MoveWindow(126, 16, 120, 300);
    m_comboChannel.ShowWindow(SW_SHOW);
    // Labels count from 1 but positions from 0: the entry ending in 01 has index 0, which serves
    // as both the channel number and the table row. With no channels the list stays empty and
    // Selected() gives -1.
    for (int c = 1; c <= Channels(); ++c) {
        CString t;
        t.Format(L"%s%02d", GetLangString(lang::kChannelNamePrefixS).GetString(), c);
        m_comboChannel.AddString(t);
    }
    m_comboChannel.SetCurSel(0);
    place(IDC_NEW_RSTREAM_QUALITY_LABEL, 56);
    place(IDC_V2_RSTREAM_AUDIO_LABEL, 96);
    m_checkAudio.MoveWindow(126, 96, 90, 25);
    m_checkAudio.ShowWindow(SW_SHOW);
    const int labels[] = {1923, 1924, 1925, 1927};
    const int columns[] = {CStreamLists::kResolution, CStreamLists::kFrameRate, CStreamLists::kEncoding,
                           CStreamLists::kBitRate};
    // Four captions at tops 136, 176, 216 and 256; the lists moved in the loop below use the same
    // formula, so the order of labels and columns must match.
    for (int i = 0; i < 4; ++i) place(labels[i], 136 + 40 * i);
    for (int r = 0; r < CStreamLists::kRows; ++r) {
        // The label ids have a gap: row 5 is 1933 and row 6 is 1940. This comes before the Rows()
        // test so that labels of rows without lists are hidden too.
        if (CWnd* label = GetDlgItem(r < 6 ? 1928 + r : 1934 + r)) label->ShowWindow(SW_HIDE);
        if (r >= Rows()) continue;  // no lists for channels the device lacks
        // All level lists share one rectangle and are created without WS_VISIBLE; ShowChannel
        // brings up the one that belongs to the selected channel.
        m_comboLevel[r].Create(WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | WS_DISABLED,
                               CRect(126, 56, 246, 156), this, UINT(LevelId(r)));
        m_comboLevel[r].SetFont(font);
        const int texts[] = {lang::kLowQualityCode5, lang::kMediumQualityCode4, lang::kHighQualityCode3};
        // Added as low, medium, high with no sorting style, so list index and item data are both
        // 0, 1, 2. ShowAll selects by index and the take step reads the item data, so the two must
        // stay equal.
        for (int v = 0; v < 3; ++v) m_comboLevel[r].SetItemData(m_comboLevel[r].AddString(GetLangString(texts[v])), v);
        for (int i = 0; i < 4; ++i) {
            CComboBox& list = m_lists.m_combo[r][columns[i]];
            if (!list.GetSafeHwnd()) continue;
            list.MoveWindow(126, 136 + 40 * i, 120, 300);
            list.EnableWindow(FALSE);
            list.ShowWindow(SW_HIDE);
        }
        if (m_lists.Has(r, CStreamLists::kQuality)) m_lists.m_combo[r][CStreamLists::kQuality].ShowWindow(SW_HIDE);
    }
    ShowChannel(0);
    return TRUE;
}

void CDlgDvrCfgPageRecordCodeStream::ShowChannel(int row) {
    const int columns[] = {CStreamLists::kResolution, CStreamLists::kFrameRate, CStreamLists::kEncoding,
                           CStreamLists::kBitRate};
    for (int r = 0; r < CStreamLists::kRows; ++r) {
        const int show = r == row ? SW_SHOW : SW_HIDE;
        if (m_comboLevel[r].GetSafeHwnd()) m_comboLevel[r].ShowWindow(show);
        for (int c : columns)
            if (m_lists.Has(r, c)) m_lists.m_combo[r][c].ShowWindow(show);
    }
}

bool CDlgDvrCfgPageRecordCodeStream::ReadRecord(int channel) {
    // Disowned before the read, so after a failure m_nRecordChannel stays -1 and a Set cannot send
    // back a buffer that was not filled.
    m_nRecordChannel = -1;
    if (channel < 0 || !NewCfgGet(Device(), kRecordCommand, channel, m_record, kRecordBytes)) return false;
    std::memcpy(m_recordShadow, m_record, kRecordBytes);
    m_nRecordChannel = channel;
    m_checkAudio.SetCheck(m_record[kAudioSwitch] == 1 ? BST_CHECKED : BST_UNCHECKED);
    return true;
}

// The stream tables and the selected channel's record; a failed table read
// fails the whole read, so no Save sends tables that were never read.
bool CDlgDvrCfgPageRecordCodeStream::ReadAll() {
    // Both reads run before the results are combined; joining the calls with && would skip the
    // record whenever the tables fail.
    const bool tables = ReadTables();
    const bool record = ReadRecord(Selected());
    return tables && record;
}

void CDlgDvrCfgPageRecordCodeStream::ShowAll() {
    FillAndShow();
    const bool wide = m_tables.Form() == StreamForm::Wide;
    // A step above 2 has no entry, so SetCurSel leaves the list without a selection; the take step
    // then skips that row and the step read from the device is kept.
    for (int r = 0; r < Rows(); ++r) m_comboLevel[r].SetCurSel(wide ? int(m_tables.Get(r).qualityStep) : 0);
    ShowChannel(Selected());
}

PageSteps CDlgDvrCfgPageRecordCodeStream::Steps() {
    // What one Set found in its take step, for its changed and write steps.
    struct Pending {
        int channel;
        bool ownRecord = false, streams = false, audio = false;
    };
    // Shared by the closures below, so what the take step finds reaches the later ones. The
    // channel is fixed when Steps is called: choosing another channel afterwards does not redirect
    // the write.
    const auto save = std::make_shared<Pending>(Pending{Selected()});
    return {[this] { return ReadAll(); },
            [this] {
                // Lists that never showed the device's values are not sent.
                ShowAll();
            },
            [this, save] {
                // Only the record read for the selected channel goes back to it.
                const int s = save->channel;
                // The audio count is tested here as well because ReadAll reads the selected
                // channel's record without looking at it. With 4 audio channels, index 3 passes
                // and index 4 does not.
                save->ownRecord = s >= 0 && s == m_nRecordChannel && s < AudioChannels();
                if (save->ownRecord) m_record[kAudioSwitch] = SwitchOr(m_checkAudio, m_recordShadow[kAudioSwitch]);
                const bool wide = m_tables.Form() == StreamForm::Wide;
                m_tables.SetCompareQualityStep(wide);
                // In the other forms ShowAll puts the level lists at index 0 merely as a filler,
                // so their selection must not be taken as a setting. In the wide form all rows are
                // taken, including channels not on screen.
                if (wide)
                    for (int r = 0; r < Rows(); ++r) {
                        const int sel = m_comboLevel[r].GetCurSel();
                        if (sel == CB_ERR) continue;
                        StreamFields f = m_tables.Get(r);
                        f.qualityStep = uint32_t(m_comboLevel[r].GetItemData(sel));
                        m_tables.Set(r, f);
                    }
                return true;
            },
            [this, save] {
                save->streams = m_tables.Changed(Channels());
                save->audio = save->ownRecord && m_record[kAudioSwitch] != m_recordShadow[kAudioSwitch];
                return save->streams || save->audio;
            },
            [this, save] {
                if (save->audio) {
                    if (!NewCfgSet(Device(), kRecordCommand, save->channel, m_record, kRecordBytes))
                        return int(kCfgFailure);
                    // Updated at once, so if the table write below fails, the next Set does not
                    // find the audio switch changed again.
                    std::memcpy(m_recordShadow, m_record, kRecordBytes);
                    if (!save->streams) return int(kCfgSuccess);
                    // A Set that changes both parts reports twice: here for the record, then
                    // through the last step with the result of the tables. A failed record write
                    // returns earlier and the tables are not sent.
                    PostCfgResult(this, kCfgWrite, kCfgSuccess);  // the record's write, then the tables'
                }
                const bool ok = m_tables.Write(Channels(), [this](int command, const void* record, size_t size) {
                    return NewCfgSet(Device(), DWORD(command), vistrel::devcfg::kNewDeviceWide,
                                     const_cast<void*>(record), DWORD(size)) != FALSE;
                });
                return int(ok ? kCfgSuccess : kCfgFailure);
            },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrCfgPageRecordCodeStream::OnSelchangeChannel() {
    const int s = Selected();
    ShowChannel(s);
    // Channels past the audio count have no switch to edit: the box is cleared and disabled, and
    // the record is disowned so that a Set does not write it. For the others ReadRecord replaces
    // m_record, so an audio change not yet set on the previous channel is dropped.
    if (s >= AudioChannels()) {
        m_checkAudio.SetCheck(BST_UNCHECKED);
        m_checkAudio.EnableWindow(FALSE);
        m_nRecordChannel = -1;
        return;
    }
    m_checkAudio.EnableWindow(TRUE);
    ReadRecord(s);
}
