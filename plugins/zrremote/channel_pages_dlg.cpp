/*
 * Moves device settings between records and dialog controls for three per-channel pages and a disk
 * list. RefreshPage checks the login, blanks the controls and then reads. Each channel page's
 * ReadConfig sets m_nPosition, fetches m_Record for ChannelArg and shows it through a view struct,
 * and OnSet takes the controls back into that same m_Record and sends it whole. The order matters
 * because a write is built on the last read, so a read must have succeeded for the shown channel
 * before Set is used. Handlers run on the dialog thread and share state only through the page's
 * members.
 */
#include "channel_pages_dlg.h"

#include <cstring>

#include "remote_calls.h"

using vistrel::devcfg::RecordCfg;
using vistrel::devcfg::RemoteCompressionCfg;
using vistrel::devcfg::RemoteDiskCfg;
using vistrel::devcfg::RemoteDisplayCfg;

namespace {

// The list emptied and filled with the items' names, their values as item data.
void Fill(CComboBox& list, const zrremote::AbilityList& items) {
    // Item data is set at the index AddString returns, so each value stays with its name wherever
    // the list places it. ShowStreamBlock later selects by position, so the list order must also
    // stay that of items.
    list.ResetContent();
    for (const auto& i : items) list.SetItemData(list.AddString(i.name.c_str()), DWORD_PTR(i.value));
}

}  // namespace

// ---- Channel pages -------------------------------------------------------------

LONG CChannelPage::ChannelArg() const { return LONG(DeviceInfo()[53]) + m_nPosition; }

// Enables or disables Set together with the flag. GetDlgItem gives null when the control does not
// exist, and then only the flag changes.
void CChannelPage::SetRead(bool read) {
    m_bRead = read;
    if (CWnd* set = GetDlgItem(IDC_SET)) set->EnableWindow(read);
}

// The number in the text is only a label; the device is addressed by ChannelArg, which adds
// m_nPosition to the first channel. With a count byte of 4 and first 1 the list reads Camera1 to
// Camera4, and choosing Camera3 gives position 2. With a count of 0 the list stays empty and the
// position is still 0.
void CChannelPage::FillChannels(CComboBox& list, int first) {
    list.ResetContent();
    for (int i = 0; i < DeviceInfo()[52]; ++i) {
        CString text;
        text.Format(L"Camera%d", first + i);
        list.AddString(text);
    }
    // Selecting from code sends no CBN_SELCHANGE, so OnChannel does not run and the callers start
    // the first read themselves with ReadConfig(0).
    list.SetCurSel(0);
    m_nPosition = 0;
}

// ---- Display settings ------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaDisplay, CChannelPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgChanParaDisplay::OnChannel)
    ON_BN_CLICKED(IDC_DISP_SHOW_NAME, &CDlgChanParaDisplay::OnShowName)
    ON_BN_CLICKED(IDC_DISP_SHOW_TIME, &CDlgChanParaDisplay::OnShowTime)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaDisplay::OnSet)
END_MESSAGE_MAP()

void CDlgChanParaDisplay::DoDataExchange(CDataExchange* pDX) {
    CChannelPage::DoDataExchange(pDX);
    // Only lists and sliders are bound to members; the check boxes and the name, X and Y fields
    // are reached by control ID in Show and Taken.
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
    DDX_Control(pDX, IDC_DISP_TIME_FORMAT, m_cbTimeFormat);
    DDX_Control(pDX, IDC_DISP_DATE_FORMAT, m_cbDateFormat);
    DDX_Control(pDX, IDC_DISP_BRIGHTNESS, m_Brightness);
    DDX_Control(pDX, IDC_DISP_CONTRAST, m_Contrast);
    DDX_Control(pDX, IDC_DISP_SATURATION, m_Saturation);
    DDX_Control(pDX, IDC_DISP_HUE, m_Hue);
}

BOOL CDlgChanParaDisplay::OnInitDialog() {
    // The base call comes first because it runs DoDataExchange, which attaches the list and slider
    // members used below.
    CChannelPage::OnInitDialog();
    FillCombo(m_cbTimeFormat, {L"24-hours", L"12-hours"});
    FillCombo(m_cbDateFormat, {L"XXXX-XX-XX year month day", L"XX-XX-XXXX month day year", L"XX-XX-XXXX day month year"});
    for (CSliderCtrl* s : {&m_Brightness, &m_Contrast, &m_Saturation, &m_Hue}) {
        s->SetRange(0, 255, TRUE);
        s->SetPos(128);
    }
    // The limit applies to what the user types; SetDlgItemText in Show is not bound by it.
    SendDlgItemMessage(IDC_DISP_NAME, EM_LIMITTEXT, zrremote::kChannelNameChars);
    return TRUE;
}

// Walks the direct child windows, Set included. The channel list is left out so that after a
// failed read the user can still pick another channel.
void CDlgChanParaDisplay::EnableAll(BOOL enable) {
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT))
        if (w->GetDlgCtrlID() != IDC_CHAN_LIST) w->EnableWindow(enable);
}

// The controls are blanked before the read because a failed read skips Show and would otherwise
// leave the previous device's texts on the page. The result is 0 only without a login; a failed
// read still gives 1.
int CDlgChanParaDisplay::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    FillChannels(m_cbChannel, 1);
    CheckDlgButton(IDC_DISP_SHOW_NAME, BST_UNCHECKED);
    CheckDlgButton(IDC_DISP_SHOW_TIME, BST_UNCHECKED);
    for (int id : {IDC_DISP_NAME, IDC_DISP_X, IDC_DISP_Y}) SetDlgItemText(id, L"");
    m_cbTimeFormat.SetCurSel(-1);
    m_cbDateFormat.SetCurSel(-1);
    ReadConfig(0);
    return 1;
}

void CDlgChanParaDisplay::Show(const zrremote::DisplayView& v) {
    CheckDlgButton(IDC_DISP_SHOW_NAME, v.showName ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_DISP_NAME, v.name.c_str());
    CheckDlgButton(IDC_DISP_SHOW_TIME, v.showTime ? BST_CHECKED : BST_UNCHECKED);
    m_cbTimeFormat.SetCurSel(v.timeFormat);
    m_cbDateFormat.SetCurSel(v.dateFormat);
    SetDlgItemText(IDC_DISP_X, v.x.c_str());
    SetDlgItemText(IDC_DISP_Y, v.y.c_str());
}

// The inverse of Show. A list without a selection gives -1, which is passed on as it is.
zrremote::DisplayView CDlgChanParaDisplay::Taken() {
    zrremote::DisplayView v;
    v.showName = IsDlgButtonChecked(IDC_DISP_SHOW_NAME) == BST_CHECKED;
    v.name = ItemText(this, IDC_DISP_NAME).GetString();
    v.showTime = IsDlgButtonChecked(IDC_DISP_SHOW_TIME) == BST_CHECKED;
    v.timeFormat = m_cbTimeFormat.GetCurSel();
    v.dateFormat = m_cbDateFormat.GetCurSel();
    v.x = ItemText(this, IDC_DISP_X).GetString();
    v.y = ItemText(this, IDC_DISP_Y).GetString();
    return v;
}

// The position must be set first since ChannelArg is computed from it for both reads. The record
// and the picture adjustments come from separate calls, and both must succeed for the page to stay
// usable.
void CDlgChanParaDisplay::ReadConfig(int index) {
    m_nPosition = index;
    // Undoes the disabling left by an earlier failed channel; OnShowName and OnShowTime then
    // narrow it to what the boxes allow.
    EnableAll(TRUE);
    std::memset(&m_Record, 0, sizeof m_Record);
    bool ok = remote::GetConfig(RemoteDisplayCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record) != 0;
    if (ok) {
        Show(zrremote::ShowDisplay(m_Record));
        // Checking a box from code does not raise BN_CLICKED, so the two handlers are called by
        // hand to bring the dependent fields in line.
        OnShowName();
        OnShowTime();
    }
    LONG values[4] = {};
    bool effects = remote::GetVideoEffect(ChannelArg(), &values[0], &values[1], &values[2], &values[3]) != 0;
    CSliderCtrl* sliders[4] = {&m_Brightness, &m_Contrast, &m_Saturation, &m_Hue};
    for (int i = 0; i < 4; ++i) sliders[i]->SetPos(int(values[i]));
    // Has to come last: the handlers above enable single fields again. It also disables Set, which
    // keeps a half-read page from being written.
    if (!ok || !effects) EnableAll(FALSE);
}

// GetCurSel is -1 without a selection, which is read as the first channel.
void CDlgChanParaDisplay::OnChannel() { ReadConfig(m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel()); }

void CDlgChanParaDisplay::OnShowName() {
    GetDlgItem(IDC_DISP_NAME)->EnableWindow(IsDlgButtonChecked(IDC_DISP_SHOW_NAME) == BST_CHECKED);
}

void CDlgChanParaDisplay::OnShowTime() {
    BOOL on = IsDlgButtonChecked(IDC_DISP_SHOW_TIME) == BST_CHECKED;
    for (int id : {IDC_DISP_TIME_FORMAT, IDC_DISP_DATE_FORMAT, IDC_DISP_X, IDC_DISP_Y})
        GetDlgItem(id)->EnableWindow(on);
}

// The controls are applied on top of the record from the last read. The on-screen text and the
// picture adjustments are two independent writes, so the second is sent even when the first is
// refused.
void CDlgChanParaDisplay::OnSet() {
    zrremote::ApplyDisplay(m_Record, Taken());
    if (!remote::SetConfig(RemoteDisplayCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record))
        ShowMessage(L"Set OSD config failed");
    bool ok = remote::SetVideoEffect(ChannelArg(), m_Brightness.GetPos(), m_Contrast.GetPos(), m_Saturation.GetPos(),
                                     m_Hue.GetPos()) != 0;
    ShowMessage(ok ? L"Set display config succeed" : L"Set video effect failed");
}

// ---- Video config ----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaVideo, CChannelPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgChanParaVideo::OnChannel)
    ON_CBN_SELCHANGE(IDC_VIDEO_STREAM_TYPE, &CDlgChanParaVideo::OnStreamType)
    ON_CBN_SELCHANGE(IDC_VIDEO_BITRATE_TYPE, &CDlgChanParaVideo::OnBitRateType)
    ON_CBN_SELCHANGE(IDC_VIDEO_MAX_BITRATE, &CDlgChanParaVideo::OnMaxBitRate)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaVideo::OnSet)
END_MESSAGE_MAP()

CDlgChanParaVideo::CDlgChanParaVideo()
    : CChannelPage(IDD_CHANPARA_VIDEO), m_Reply(new uint8_t[DVR_COMPRESSION_ABILITY_SIZE]()) {}

void CDlgChanParaVideo::DoDataExchange(CDataExchange* pDX) {
    CChannelPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
    DDX_Control(pDX, IDC_VIDEO_STREAM_TYPE, m_cbStreamType);
    DDX_Control(pDX, IDC_VIDEO_STREAM_MODE, m_cbStreamMode);
    DDX_Control(pDX, IDC_VIDEO_RESOLUTION, m_cbResolution);
    DDX_Control(pDX, IDC_VIDEO_FRAME_RATE, m_cbFrameRate);
    DDX_Control(pDX, IDC_VIDEO_BITRATE_TYPE, m_cbBitRateType);
    DDX_Control(pDX, IDC_VIDEO_MAX_BITRATE, m_cbMaxBitRate);
    DDX_Control(pDX, IDC_VIDEO_VIDEO_FORMAT, m_cbVideoFormat);
    DDX_Control(pDX, IDC_VIDEO_AUDIO_FORMAT, m_cbAudioFormat);
    DDX_Control(pDX, IDC_VIDEO_QUALITY, m_cbQuality);
}

BOOL CDlgChanParaVideo::OnInitDialog() {
    // Only lists with fixed items are filled below; the stream type, resolution, frame rate and
    // bit rate lists depend on the device's answer and are filled after each read.
    CChannelPage::OnInitDialog();
    FillCombo(m_cbStreamMode, {L"Video stream", L"Combined stream"});
    FillCombo(m_cbQuality, {L"Best", L"Much better", L"Better", L"Normal", L"Bad", L"Worse"});
    return TRUE;
}

int CDlgChanParaVideo::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    for (CComboBox* c : {&m_cbStreamType, &m_cbResolution, &m_cbFrameRate, &m_cbBitRateType, &m_cbMaxBitRate})
        c->ResetContent();
    m_cbStreamMode.SetCurSel(-1);
    m_cbQuality.SetCurSel(-1);
    SetDlgItemText(IDC_VIDEO_CUSTOM_RATE, L"");
    // Must be cleared together with the lists above. ReadConfig keeps earlier values for kinds the
    // reply lacks, so without this another device's choices would survive behind empty lists.
    m_Abilities = {};
    FillChannels(m_cbChannel, DeviceInfo()[53]);
    ReadConfig(0);
    return 1;
}

void CDlgChanParaVideo::ReadConfig(int index) {
    m_nPosition = index;
    // Until both reads succeed the record does not match the controls: Set stays off
    // so that a cleared record or another channel's choices are never written.
    SetRead(false);
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RemoteCompressionCfg::kGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        ShowMessage(L"Get compress config failed");
        return;
    }
    // The buffer is reused for every channel; clearing it keeps bytes of an earlier reply from
    // being decoded as part of this one.
    std::memset(m_Reply.get(), 0, DVR_COMPRESSION_ABILITY_SIZE);
    if (!remote::GetCompressionAbility(ChannelArg(), m_Reply.get())) {
        ShowMessage(L"Get compress ability failed");
        return;
    }
    SetRead(true);
    zrremote::Abilities a = zrremote::DecodeAbilities(m_Reply.get(), DVR_COMPRESSION_ABILITY_SIZE);
    // Without stream types in the reply the list and its current selection stay, so the same kind
    // of stream is shown for the new channel.
    if (a.streamTypesPresent) {
        Fill(m_cbStreamType, a.streamTypes);
        m_cbStreamType.SetCurSel(0);
    }
    if (a.frameRatesPresent) Fill(m_cbFrameRate, a.frameRates);
    if (a.bitRateTypesPresent) Fill(m_cbBitRateType, a.bitRateTypes);
    if (a.maxBitRatesPresent) Fill(m_cbMaxBitRate, a.maxBitRates);
    // Lists of kinds the reply lacks keep their items, and so their values.
    if (!a.streamTypesPresent) a.streamTypes = m_Abilities.streamTypes;
    // Selections travel as positions, so each list and its entry in m_Abilities must hold the same
    // items in the same order. The resolutions are not carried over: they are taken from this
    // reply, and ShowStreamBlock refills their list.
    if (!a.frameRatesPresent) a.frameRates = m_Abilities.frameRates;
    if (!a.bitRateTypesPresent) a.bitRateTypes = m_Abilities.bitRateTypes;
    if (!a.maxBitRatesPresent) a.maxBitRates = m_Abilities.maxBitRates;
    // Stored before ShowStreamBlock, which reads m_Abilities and not the local copy.
    m_Abilities = std::move(a);
    ShowStreamBlock();
}

int CDlgChanParaVideo::BlockIndex() {
    // The block follows from the type's value kept as item data, not from its position, since the
    // device decides which types are listed and in what order.
    int sel = m_cbStreamType.GetCurSel();
    return sel < 0 ? -1 : zrremote::StreamBlockIndex(uint32_t(m_cbStreamType.GetItemData(sel)));
}

// Shows one stream's block of m_Record; with no block selected the controls stay as they are.
// Resolution choices exist in two sets: block 0 uses set 0 and every other block uses set 1, so
// block 2 takes resolutions[1].
void CDlgChanParaVideo::ShowStreamBlock() {
    int block = BlockIndex();
    if (block < 0) return;
    const zrremote::AbilityList& resolutions = m_Abilities.resolutions[block == 0 ? 0 : 1];
    Fill(m_cbResolution, resolutions);
    zrremote::StreamView v = zrremote::ShowStream(m_Record.streams[block], resolutions, m_Abilities);
    // Selected only after Fill, because emptying the list drops its selection.
    m_cbResolution.SetCurSel(v.resolution);
    m_cbStreamMode.SetCurSel(v.streamMode);
    m_cbFrameRate.SetCurSel(v.frameRate);
    m_cbBitRateType.SetCurSel(v.bitRateType);
    m_cbQuality.EnableWindow(v.qualityEnabled);
    m_cbVideoFormat.SetCurSel(v.videoFormat);
    m_cbAudioFormat.SetCurSel(v.audioFormat);
    m_cbQuality.SetCurSel(v.quality);
    m_cbMaxBitRate.SetCurSel(v.maxBitRate);
    SetDlgItemText(IDC_VIDEO_CUSTOM_RATE, v.custom.c_str());
    GetDlgItem(IDC_VIDEO_CUSTOM_RATE)->EnableWindow(v.customEnabled);
}

// Collects positions, -1 where nothing is selected. They mean something only together with the
// ability lists that filled the controls, which is why OnSet passes those to ApplyStream.
zrremote::StreamView CDlgChanParaVideo::Taken() {
    zrremote::StreamView v;
    v.streamMode = m_cbStreamMode.GetCurSel();
    v.resolution = m_cbResolution.GetCurSel();
    v.frameRate = m_cbFrameRate.GetCurSel();
    v.bitRateType = m_cbBitRateType.GetCurSel();
    v.quality = m_cbQuality.GetCurSel();
    v.maxBitRate = m_cbMaxBitRate.GetCurSel();
    v.custom = ItemText(this, IDC_VIDEO_CUSTOM_RATE).GetString();
    return v;
}

void CDlgChanParaVideo::OnChannel() { ReadConfig(m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel()); }
// Redraws from m_Record, so changes made to the previous stream type and not yet set are dropped.
void CDlgChanParaVideo::OnStreamType() { ShowStreamBlock(); }
void CDlgChanParaVideo::OnBitRateType() { m_cbQuality.EnableWindow(m_cbBitRateType.GetCurSel() == 0); }

// The custom rate field belongs to the last item: with 10 items only position 9 enables it. The
// test for sel >= 0 matters for an empty list, where the selection is -1 and the count less one is
// -1 too.
void CDlgChanParaVideo::OnMaxBitRate() {
    int sel = m_cbMaxBitRate.GetCurSel();
    GetDlgItem(IDC_VIDEO_CUSTOM_RATE)->EnableWindow(sel >= 0 && sel == m_cbMaxBitRate.GetCount() - 1);
}

void CDlgChanParaVideo::OnSet() {
    // The block shown is the block written; with none, the record goes back as read.
    int block = BlockIndex();
    // The resolution set must be chosen exactly as in ShowStreamBlock, or the selected position
    // would be looked up in the wrong list.
    if (block >= 0)
        zrremote::ApplyStream(m_Record.streams[block], Taken(), m_Abilities.resolutions[block == 0 ? 0 : 1],
                              m_Abilities);
    ShowMessage(remote::SetConfig(RemoteCompressionCfg::kSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set compress config succeed"
                    : L"Set compress config failed");
}

// ---- Record config -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgChanParaRecord, CChannelPage)
    ON_CBN_SELCHANGE(IDC_CHAN_LIST, &CDlgChanParaRecord::OnChannel)
    ON_CBN_SELCHANGE(IDC_REC_DAY, &CDlgChanParaRecord::OnDay)
    ON_BN_CLICKED(IDC_REC_ALL_DAY, &CDlgChanParaRecord::OnAllDay)
    ON_BN_CLICKED(IDC_SET, &CDlgChanParaRecord::OnSet)
END_MESSAGE_MAP()

CComboBox& CDlgChanParaRecord::Mode(int k) {
    // Each period row takes five consecutive control IDs: four time fields, then the mode list.
    // For k = 2 the mode is at IDC_REC_PERIOD_FIRST + 14. The resource IDs must keep this layout.
    // GetDlgItem may return a temporary MFC object, so use the reference at once and do not store
    // it.
    return *static_cast<CComboBox*>(GetDlgItem(IDC_REC_PERIOD_FIRST + 5 * k + 4));
}

void CDlgChanParaRecord::DoDataExchange(CDataExchange* pDX) {
    CChannelPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHAN_LIST, m_cbChannel);
    DDX_Control(pDX, IDC_REC_DAY, m_cbDay);
    DDX_Control(pDX, IDC_REC_ALL_DAY_MODE, m_cbAllDayMode);
    DDX_Control(pDX, IDC_REC_PRE_RECORD, m_cbPreRecord);
    DDX_Control(pDX, IDC_REC_DELAY, m_cbDelay);
}

BOOL CDlgChanParaRecord::OnInitDialog() {
    CChannelPage::OnInitDialog();
    FillCombo(m_cbDay, {L"Monday", L"Tueday", L"Wednesday", L"Thursday", L"Friday", L"Saturday", L"Sunday"});
    FillCombo(m_cbAllDayMode, {L"Schedule", L"Motion Detect", L"Alarm", L"Motion | Alarm", L"Motion & Alarm"});
    for (int k = 0; k < 8; ++k)
        FillCombo(Mode(k), {L"Schedule", L"Motion Detect", L"Alarm", L"Motion | Alarm", L"Motion & Alarm"});
    FillCombo(m_cbPreRecord, {L"Never", L"5s", L"10s", L"15s", L"20s", L"25s", L"30s", L"Unlimited"});
    FillCombo(m_cbDelay, {L"5Sec", L"10Sec", L"30Sec", L"1Min", L"2Min", L"5Min", L"10Min"});
    return TRUE;
}

// The day goes back to 0 before the read because ReadConfig shows the day in m_nDay. The result is
// that of the read, so a refused read gives 0 and leaves the page blank.
int CDlgChanParaRecord::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    m_nDay = 0;
    m_cbDay.SetCurSel(0);
    CheckDlgButton(IDC_REC_ENABLE, BST_UNCHECKED);
    CheckDlgButton(IDC_REC_ALL_DAY, BST_UNCHECKED);
    for (CComboBox* c : {&m_cbAllDayMode, &m_cbPreRecord, &m_cbDelay}) c->SetCurSel(-1);
    for (int k = 0; k < 8; ++k) {
        Mode(k).SetCurSel(-1);
        for (int i = 0; i < 4; ++i) SetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * k + i, L"");
    }
    SetDlgItemText(IDC_REC_RETENTION, L"");
    FillChannels(m_cbChannel, 1);
    return ReadConfig(0);
}

// Takes the recording state from the check box and not from the record, so the box must be set
// before this is called. The all-day mode and the period controls exclude each other: at most one
// group is enabled.
void CDlgChanParaRecord::EnablePeriods(bool allDay) {
    // With scheduled recording off the day's controls stay disabled.
    bool on = IsDlgButtonChecked(IDC_REC_ENABLE) == BST_CHECKED;
    m_cbAllDayMode.EnableWindow(on && allDay);
    for (int id = IDC_REC_PERIOD_FIRST; id <= IDC_REC_PERIOD_LAST; ++id) GetDlgItem(id)->EnableWindow(on && !allDay);
}

int CDlgChanParaRecord::ReadConfig(int index) {
    m_nPosition = index;
    std::memset(&m_Record, 0, sizeof m_Record);
    if (!remote::GetConfig(RecordCfg::kRemoteGetCommand, ChannelArg(), &m_Record, sizeof m_Record)) {
        // The cleared record is never written back over the device's plan.
        SetRead(false);
        ShowMessage(L"Get record config failed");
        return 0;
    }
    SetRead(true);
    zrremote::RecordView v = zrremote::ShowRecord(m_Record, m_nDay);
    CheckDlgButton(IDC_REC_ENABLE, v.enabled ? BST_CHECKED : BST_UNCHECKED);
    // The channel list, the enable box and Set are skipped, so the user can still change channel,
    // switch recording on and write it when the plan is off.
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        int id = w->GetDlgCtrlID();
        if (id != IDC_CHAN_LIST && id != IDC_REC_ENABLE && id != IDC_SET) w->EnableWindow(v.enabled);
    }
    // Must follow the loop: the loop enables every period control of an enabled plan, and
    // EnablePeriods inside this call then disables the group the day does not use.
    ShowRecordDay();
    m_cbPreRecord.SetCurSel(v.preRecord);
    m_cbDelay.SetCurSel(v.delay);
    SetDlgItemText(IDC_REC_RETENTION, v.retention.c_str());
    return 1;
}

// Control IDs step by five per row but the view's times by four, as the modes have their own
// array. For k = 2, i = 3 the time is periods[11] in control IDC_REC_PERIOD_FIRST + 13, and the
// row's mode is modes[2] in the control after it.
void CDlgChanParaRecord::ShowRecordDay() {
    zrremote::RecordDayView d = zrremote::ShowRecordDay(m_Record, m_nDay);
    CheckDlgButton(IDC_REC_ALL_DAY, d.allDay ? BST_CHECKED : BST_UNCHECKED);
    m_cbAllDayMode.SetCurSel(d.allDayMode);
    EnablePeriods(d.allDay);
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 4; ++i)
            SetDlgItemText(IDC_REC_PERIOD_FIRST + 5 * k + i, d.periods[size_t(4 * k + i)].c_str());
        Mode(k).SetCurSel(d.modes[size_t(k)]);
    }
}

void CDlgChanParaRecord::OnChannel() { ReadConfig(m_cbChannel.GetCurSel() < 0 ? 0 : m_cbChannel.GetCurSel()); }

// m_nDay must change together with the display, since OnSet stores the shown times under it. The
// new day comes from m_Record, so times typed for the former day without Set are lost.
void CDlgChanParaRecord::OnDay() {
    m_nDay = m_cbDay.GetCurSel() < 0 ? 0 : m_cbDay.GetCurSel();
    ShowRecordDay();
}

// Changes only which controls are enabled; the choice reaches the record in OnSet.
void CDlgChanParaRecord::OnAllDay() { EnablePeriods(IsDlgButtonChecked(IDC_REC_ALL_DAY) == BST_CHECKED); }

// Gathers the shown day and the settings common to the channel, using the same index steps as
// ShowRecordDay.
void CDlgChanParaRecord::OnSet() {
    zrremote::RecordView v;
    v.enabled = IsDlgButtonChecked(IDC_REC_ENABLE) == BST_CHECKED;
    v.day.allDay = IsDlgButtonChecked(IDC_REC_ALL_DAY) == BST_CHECKED;
    v.day.allDayMode = m_cbAllDayMode.GetCurSel();
    for (int k = 0; k < 8; ++k) {
        for (int i = 0; i < 4; ++i)
            v.day.periods[size_t(4 * k + i)] = ItemText(this, IDC_REC_PERIOD_FIRST + 5 * k + i).GetString();
        v.day.modes[size_t(k)] = Mode(k).GetCurSel();
    }
    v.preRecord = m_cbPreRecord.GetCurSel();
    v.delay = m_cbDelay.GetCurSel();
    v.retention = ItemText(this, IDC_REC_RETENTION).GetString();
    // A non-null result is the text of a refusal; it is shown and nothing is sent to the device.
    if (const wchar_t* message = zrremote::ApplyRecord(m_Record, m_nDay, v)) {
        ShowMessage(message);
        return;
    }
    ShowMessage(remote::SetConfig(RecordCfg::kRemoteSetCommand, ChannelArg(), &m_Record, sizeof m_Record)
                    ? L"Set record config succeed"
                    : L"Set record config failed");
}

// ---- Disk parameter ------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDlgDiskManagementDiskPara, CRemotePage)
    ON_BN_CLICKED(IDC_DISK_FORMAT, &CDlgDiskManagementDiskPara::OnFormat)
END_MESSAGE_MAP()

void CDlgDiskManagementDiskPara::DoDataExchange(CDataExchange* pDX) {
    CRemotePage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DISK_LIST, m_List);
}

BOOL CDlgDiskManagementDiskPara::OnInitDialog() {
    CRemotePage::OnInitDialog();
    int column = 0;
    // The order must match the column numbers used in RefreshPage, and the disk number must stay
    // in column 0, where OnFormat reads it.
    for (const wchar_t* name : {L"HDD number", L"Volumn", L"Free space", L"Status", L"Group", L"Type"})
        m_List.InsertColumn(column++, name, LVCFMT_LEFT, 100);
    m_List.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES);
    return TRUE;
}

int CDlgDiskManagementDiskPara::RefreshPage() {
    if (!CheckLoggedIn()) return 0;
    std::memset(&m_Record, 0, sizeof m_Record);
    // Rows of an earlier read would let Format act on a disk number the device may have changed.
    m_List.DeleteAllItems();
    LONG error = DVR_ERR_NONE;
    if (!remote::GetConfig(RemoteDiskCfg::kGetCommand, 0, &m_Record, sizeof m_Record, &error)) {
        // The read's own error: the box's message loop lets other calls set the last error anew.
        ShowMessage(L"Get disk config failed");
        // A device without disk management answers "not supported".
        if (error == DVR_ERR_NOT_SUPPORTED) EnableWindow(FALSE);
        return 0;
    }
    // Lifts the disabling left by a device that answered "not supported", as the same page may
    // later show another device.
    EnableWindow(TRUE);
    int row = 0;
    for (const zrremote::DiskRow& r : zrremote::DiskRows(m_Record)) {
        m_List.InsertItem(row, r.number.c_str());
        m_List.SetItemText(row, 1, r.capacity.c_str());
        m_List.SetItemText(row, 2, r.free.c_str());
        m_List.SetItemText(row, 3, r.state.c_str());
        m_List.SetItemText(row, 4, r.group.c_str());
        m_List.SetItemText(row, 5, r.kind.c_str());
        ++row;
    }
    return 1;
}

// Needs a selected row and a yes to the question. m_lFormatResult stays -1 when the user backs out
// or the call fails, and otherwise holds what FormatDisk returned.
void CDlgDiskManagementDiskPara::OnFormat() {
    m_lFormatResult = -1;
    int row = m_List.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    // The number comes from the row's text because row positions need not equal disk numbers. It
    // is read before the question, so the disk is fixed while the box is open. The view into the
    // temporary string is valid only within this statement.
    LONG disk = LONG(zrremote::LeadingNumber(std::wstring_view(m_List.GetItemText(row, 0).GetString())));
    if (AskYesNo(L"Sure to format?", L"Warning") != IDYES) return;
    m_lFormatResult = remote::FormatDisk(disk);
    // Only -1 means failure; 0 is a valid result.
    if (m_lFormatResult == -1) {
        ShowMessage(L"Format failed");
        return;
    }
    ShowMessage(L"Format succeed");
    if (AskYesNo(L"Reboot now?", L"Warning") != IDYES) return;
    remote::Reboot();
    UpdateData(FALSE);
}
