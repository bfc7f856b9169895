/*
 * Runs three modal dialogs of the device tree: one names an area, one renames a channel, and one
 * sets how a channel reacts to its alarms. The two name dialogs check the text in OnOK and close
 * only once it is accepted; the area dialog also writes its database row first, while the channel
 * dialog just hands the name back. The alarm dialog keeps ids instead of records while it is open,
 * loads the settings of one alarm kind at a time, and saves them for one channel or the whole
 * device without closing.
 */
#include "pre_device_dialogs.h"

#include "alarm_reactions.h"
#include "client_db.h"
#include "client_seams.h"
#include "core_helpers.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "model_queries.h"
#include "vistrel_app.h"

namespace {

// Goes through the ClientDialogs table like the other boxes of the client; the 0 is MB_OK.
void ShowText(const CString& text) { ClientDialogs().showMessageBox(text, CString(), 0); }

CString Number(int v) {
    CString s;
    s.Format(L"%d", v);
    return s;
}

}  // namespace

// The key filter sees each message first. When it returns true the message counts as handled, and
// the base class gets no chance to turn it into a button press or a focus move. The other two
// dialogs do the same.
BOOL CDlgPreAreaCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}
BOOL CDlgPreChannelCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}
BOOL CDlgPreChnAlarmCfg::PreTranslateMessage(MSG* pMsg) {
    return FilterDialogKeys(pMsg) || CDialog::PreTranslateMessage(pMsg);
}

// ---- area name ----

void CDlgPreAreaCfg::DoDataExchange(CDataExchange* pDX) {
    // The base OnInitDialog runs this to fill the edits from the members. OnOK reads the edit
    // itself and never calls the base, so m_strAreaName keeps the opener's value until the new
    // name is accepted.
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_AREA_NAME, m_strAreaName);
    DDX_Text(pDX, IDC_AREA_PARENT, m_strParentName);
}

BOOL CDlgPreAreaCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    static_cast<CEdit*>(GetDlgItem(IDC_AREA_NAME))->SetLimitText(kMaxTreeName);
    if (m_nMode == kAdd) SetWindowText(GetLangString(lang::kAddAreaDialogCaptionMode));
    if (m_nMode == kRename) SetWindowText(GetLangString(lang::kRenameAreaDialogCaptionMode));
    SetDlgItemText(IDC_AREA_NAME_LABEL, GetLangString(lang::kAreaName));
    SetDlgItemText(IDC_AREA_PARENT_LABEL, GetLangString(lang::kParentArea));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs102));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelExitButtonDialogs));
    return TRUE;
}

// Each refusal or failed write returns before EndDialog, so the dialog stays open with the typed
// text.
void CDlgPreAreaCfg::OnOK() {
    CString name;
    GetDlgItemText(IDC_AREA_NAME, name);
    if (name.IsEmpty()) {
        ShowText(GetLangString(lang::kEnterAreaName));
        return;
    }
    if (!IsTextFreeOfQuote(name)) {
        ShowText(GetLangString(lang::kNameRenameDialogs) + L" " + GetLangString(lang::kMustNotContainSingle));
        return;
    }
    if (m_nMode == kAdd) {
        // Name and parent are bound to the placeholders in the order of the columns. The result is
        // the new row's id, which the opener reads from m_nAreaID after IDOK.
        long id = ExecuteInsert(L"INSERT INTO DevAreaMng (AreaName, ParentAreaID) VALUES (?, ?)",
                                {name, Number(m_nParentAreaID)});
        if (id < 0) return;  // the database layer showed why; no area is handed back
        m_nAreaID = int(id);
    } else if (m_nMode == kRename) {
        // Renaming needs m_nAreaID set by the opener, as it picks the row to change.
        if (!ExecuteSql(L"UPDATE DevAreaMng SET AreaName = ? WHERE AreaID = ?", {name, m_nAreaID})) return;
    }
    // Reached only when the write succeeded, so the member never holds a name that the database
    // refused.
    m_strAreaName = name;
    EndDialog(IDOK);
}

// ---- channel name ----

void CDlgPreChannelCfg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CHANNEL_NAME, m_strName);
}

BOOL CDlgPreChannelCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetLangString(lang::kRenameChannelDeviceTreeMenu));
    SetDlgItemText(IDC_CHANNEL_NAME_LABEL, GetLangString(lang::kChannelNameDialogs));
    SetDlgItemText(IDOK, GetLangString(lang::kOKButtonDialogs102));
    SetDlgItemText(IDCANCEL, GetLangString(lang::kCancelExitButtonDialogs));
    CEdit* edit = static_cast<CEdit*>(GetDlgItem(IDC_CHANNEL_NAME));
    edit->SetLimitText(kMaxTreeName);
    // The whole old name is selected, so typing replaces it at once.
    edit->SetSel(0, -1);
    edit->SetFocus();
    return FALSE;  // the focus is in the edit
}

// Nothing is stored here: after IDOK the opener finds the checked name in m_strName and has to
// write it itself.
void CDlgPreChannelCfg::OnOK() {
    CString name;
    GetDlgItemText(IDC_CHANNEL_NAME, name);
    if (name.IsEmpty()) {
        ShowText(GetLangString(lang::kChannelNameDialogs) + L" " + GetLangString(lang::kMustNotEmpty));
        return;
    }
    if (!IsTextFreeOfQuote(name)) {
        ShowText(GetLangString(lang::kChannelNameDialogs) + L" " + GetLangString(lang::kMustNotContainSingle));
        return;
    }
    m_strName = name;
    EndDialog(IDOK);
}

// ---- alarm linkage ----

BEGIN_MESSAGE_MAP(CDlgPreChnAlarmCfg, CDialog)
    ON_CBN_SELCHANGE(IDC_ALARM_KIND, &CDlgPreChnAlarmCfg::OnKindChange)
    ON_CBN_SELCHANGE(IDC_ALARM_ENABLE, &CDlgPreChnAlarmCfg::OnEnableChange)
    ON_BN_CLICKED(IDC_ALARM_TEST_PLAY, &CDlgPreChnAlarmCfg::OnTestPlay)
    ON_BN_CLICKED(IDC_ALARM_SAVE, &CDlgPreChnAlarmCfg::OnSave)
END_MESSAGE_MAP()

void CDlgPreChnAlarmCfg::DoDataExchange(CDataExchange* pDX) {
    // Attaches the combo members to their controls. This happens inside the base OnInitDialog, so
    // the lists can be filled only after that call.
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_ALARM_KIND, m_cmbKind);
    DDX_Control(pDX, IDC_ALARM_ENABLE, m_cmbEnable);
    DDX_Control(pDX, IDC_ALARM_FLICKER, m_cmbFlicker);
    DDX_Control(pDX, IDC_ALARM_VIDEO, m_cmbVideo);
    DDX_Control(pDX, IDC_ALARM_SOUND, m_cmbSound);
    DDX_Control(pDX, IDC_ALARM_SOUND_FILE, m_cmbSoundFile);
    DDX_Control(pDX, IDC_ALARM_RECORD, m_cmbRecord);
    DDX_Control(pDX, IDC_ALARM_CAPTURE, m_cmbCapture);
    DDX_Control(pDX, IDC_ALARM_APPLY, m_cmbApply);
}

BOOL CDlgPreChnAlarmCfg::OnInitDialog() {
    CDialog::OnInitDialog();
    CString caption;
    caption.Format(L"%s[%s - %s]", GetLangString(lang::kAlarmLinkageChannelMenu).GetString(),
                   m_pServer ? m_pServer->ServerName : L"", m_pChannel ? m_pChannel->ChName : L"");
    SetWindowText(caption);
    // From here on only the ids are kept. A login can rebuild the channel records while the dialog
    // is open, so LoadKind and OnSave look the records up again, and a missing one is -1.
    m_nDevID = m_pServer ? m_pServer->DevID : -1;
    m_nChannelID = m_pChannel ? m_pChannel->ChannelID : -1;
    m_pServer = nullptr;
    m_pChannel = nullptr;
    const struct {
        int id, text;
    } labels[] = {{IDC_ALARM_KIND_LABEL, lang::kAlarmTypeChannelDialogLabel},
                  {IDC_ALARM_ENABLE_LABEL, lang::kEnableChannelAlarmDialog},
                  {IDC_ALARM_FLICKER_LABEL, lang::kMapFlicker},
                  {IDC_ALARM_VIDEO_LABEL, lang::kPopUpVideo},
                  {IDC_ALARM_SOUND_LABEL, lang::kAlarmSound},
                  {IDC_ALARM_SOUND_FILE_LABEL, lang::kSoundFile},
                  {IDC_ALARM_RECORD_LABEL, lang::kAlarmRecordingChannelDialogLabel},
                  {IDC_ALARM_CAPTURE_LABEL, lang::kAlarmCapture},
                  {IDC_ALARM_APPLY_LABEL, lang::kApply},
                  {IDC_ALARM_TEST_PLAY, lang::kTestPlay},
                  {IDC_ALARM_SAVE, lang::kSaveStoragePage}};
    for (const auto& l : labels) SetDlgItemText(l.id, GetLangString(l.text));
    // The order is fixed: LoadKind switches on the item index (0 motion, 1 video loss, 2 sensor),
    // and OnSave passes the same index as the kind.
    for (int text :
         {lang::kMotionDetectionChannelAlarmKind, lang::kVideoLossChannelAlarmKind, lang::kSensorAlarmChannelKindS})
        m_cmbKind.AddString(GetLangString(text));
    m_cmbKind.SetCurSel(0);
    for (CComboBox* c : {&m_cmbEnable, &m_cmbFlicker, &m_cmbVideo, &m_cmbSound, &m_cmbRecord, &m_cmbCapture}) {
        c->AddString(GetLangString(lang::kOff));  // item 0: off
        c->AddString(GetLangString(lang::kOn));   // item 1: on
        c->SetCurSel(0);
    }
    m_cmbApply.AddString(GetLangString(lang::kChannelAlarmDialog));
    m_cmbApply.AddString(GetLangString(lang::kAllChannelsDevice));
    m_cmbApply.SetCurSel(0);
    // The items keep the order of m_strVoiceFile, so the selected index is also the file's index
    // in OnTestPlay.
    for (const CString& file : theApp.m_strVoiceFile) m_cmbSoundFile.AddString(file);
    m_cmbSoundFile.SetCurSel(0);
    // Must follow the filling of the lists, since SetCurSel cannot select an item that is not
    // there yet.
    LoadKind();
    return TRUE;
}

// Shows the stored settings of the selected kind, replacing whatever was on screen, so edits not
// saved before a change of kind are lost. If the channel is gone, the controls stay as they are.
void CDlgPreChnAlarmCfg::LoadKind() {
    const _CHANNEL_INFO__* c = FindChannelInfo(m_nChannelID);
    if (!c) return;
    switch (m_cmbKind.GetCurSel()) {
    case 0:
        m_cmbEnable.SetCurSel(c->AlarmEnableM);
        m_cmbFlicker.SetCurSel(c->AlarmFlickerM);
        m_cmbSound.SetCurSel(c->AlarmVoiceM);
        m_cmbSoundFile.SetCurSel(c->VoiceFileIndexM);
        m_cmbVideo.SetCurSel(c->AlarmVideoM);
        m_cmbRecord.SetCurSel(c->AlarmRecordM);
        m_cmbCapture.SetCurSel(c->AlarmCaptureM);
        break;
    // Video, recording and capture are loaded for kind 0 only; for this kind and the next, their
    // hidden combos keep their last selection.
    case 1:
        m_cmbEnable.SetCurSel(c->AlarmEnableL);
        m_cmbFlicker.SetCurSel(c->AlarmFlickerL);
        m_cmbSound.SetCurSel(c->AlarmVoiceL);
        m_cmbSoundFile.SetCurSel(c->VoiceFileIndexL);
        break;
    case 2:
        m_cmbEnable.SetCurSel(c->AlarmEnableS);
        m_cmbFlicker.SetCurSel(c->AlarmFlickerS);
        m_cmbSound.SetCurSel(c->AlarmVoiceS);
        m_cmbSoundFile.SetCurSel(c->VoiceFileIndexS);
        break;
    default: break;
    }
    ApplyEnableRule();
}

void CDlgPreChnAlarmCfg::ApplyEnableRule() {
    // Item 1 is "on". With anything else the reactions and the test button are greyed, but keep
    // their selections; the kind, enable and apply lists stay usable.
    const BOOL on = m_cmbEnable.GetCurSel() == 1;
    for (CWnd* w : std::initializer_list<CWnd*>{&m_cmbFlicker, &m_cmbVideo, &m_cmbSound, &m_cmbSoundFile, &m_cmbRecord,
                                                &m_cmbCapture, GetDlgItem(IDC_ALARM_TEST_PLAY)})
        w->EnableWindow(on);
}

void CDlgPreChnAlarmCfg::OnKindChange() {
    const int show = m_cmbKind.GetCurSel() == 0 ? SW_SHOW : SW_HIDE;
    for (int id : {IDC_ALARM_VIDEO_LABEL, IDC_ALARM_CAPTURE_LABEL, IDC_ALARM_RECORD_LABEL, IDC_ALARM_VIDEO,
                   IDC_ALARM_CAPTURE, IDC_ALARM_RECORD})
        GetDlgItem(id)->ShowWindow(show);
    // The stored values of the new kind may switch the alarm on or off, so the reload also applies
    // the enable rule again.
    LoadKind();
}

void CDlgPreChnAlarmCfg::OnEnableChange() { ApplyEnableRule(); }

void CDlgPreChnAlarmCfg::OnTestPlay() {
    const int file = m_cmbSoundFile.GetCurSel();
    // With no selection GetCurSel gives -1, which must not reach the array below; only indexes 0
    // and 1 are played.
    if (file < 0 || file > 1) return;
    const CString path = theApp.m_strAlarmVoiceDir + theApp.m_strVoiceFile[file];
    g_csSound.Lock();
    PlayAlarmSoundFile(path);
    g_csSound.Unlock();
}

// Writes the values on screen for the selected kind only, and leaves the dialog open so that
// another kind can follow.
void CDlgPreChnAlarmCfg::OnSave() {
    CString failed = GetLangString(lang::kSomeSettingsCouldNot);  // our own text: an older language file lacks it
    if (failed.IsEmpty()) failed = GetLangString(lang::kOperationFailed);
    _CHANNEL_INFO__* const shown = FindChannelInfo(m_nChannelID);
    _SERVER_INFO__* const server = FindServerInfo(m_nDevID);
    if (!shown) {
        ShowText(failed);  // its device's login rebuilt the channels meanwhile
        return;
    }
    const int kind = m_cmbKind.GetCurSel();
    const int enable = m_cmbEnable.GetCurSel(), flicker = m_cmbFlicker.GetCurSel(), sound = m_cmbSound.GetCurSel(),
              file = m_cmbSoundFile.GetCurSel(), video = m_cmbVideo.GetCurSel(), record = m_cmbRecord.GetCurSel(),
              capture = m_cmbCapture.GetCurSel();
    // One failed channel does not stop the walk: if the second of four fails, the other three are
    // still tried, and the final text reports the failure.
    bool allStored = true;
    {
        // The error boxes come after the walk: their message loop could let a login rebuild
        // the channels and free the records and tree items held here.
        HeldDbErrors held;
        // Taken after held is declared, so the lock is already released when held goes out of
        // scope at the closing brace.
        g_csAlarm.Lock();
        auto store = [&](_CHANNEL_INFO__* channel) {
            if (!UpdateChannelAlarmSettings(channel, kind, enable, flicker, sound, file, video, record, capture))
                allStored = false;
        };
        // Needs the device's record, the tree and its item; if one is missing, only the shown
        // channel is stored, even with "all channels" selected.
        if (m_cmbApply.GetCurSel() == 1 && server && m_pTree && server->TreeItem) {
            for (HTREEITEM item = m_pTree->GetChildItem(server->TreeItem); item;
                 item = m_pTree->GetNextSiblingItem(item)) {
                auto* channel = reinterpret_cast<_CHANNEL_INFO__*>(m_pTree->GetItemData(item));
                // Item data is a plain pointer, so NodeKind decides whether the row really is a
                // channel.
                if (channel && channel->NodeKind == NODE_CHANNEL) store(channel);
            }
        } else {
            store(shown);
        }
        g_csAlarm.Unlock();
    }
    ShowText(allStored ? GetLangString(lang::kSettingsSaved) : failed);
}
