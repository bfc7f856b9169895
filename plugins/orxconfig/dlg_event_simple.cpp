/*
 * Implements one page for four kinds of event that share the same linkage settings. Each derived
 * constructor supplies only its dialog template, texts and the offset of its OrxEventLinkage in
 * g_EventCfg. Loading, showing, saving and restoring are common code that reaches the right
 * settings through Linkage().
 */
#include "dlg_event_simple.h"

#include <cstddef>

#include "resource.h"

using namespace vistrel::orxcfg;

// The save and restore buttons have the same ids in these pages, so the derived classes need no
// map of their own.
BEGIN_MESSAGE_MAP(DlgEventLinkagePage, DlgEventPage)
    ON_BN_CLICKED(IDC_ORX_SAVE, &DlgEventLinkagePage::OnSave)
    ON_BN_CLICKED(IDC_ORX_RESTORE, &DlgEventLinkagePage::OnRestore)
END_MESSAGE_MAP()

DlgEventLinkagePage::DlgEventLinkagePage(UINT templateId, CWnd* parent, int instance, int loginId, int outputs,
                                         const EventPageTexts& texts, const char* className, size_t offset)
    : DlgEventPage(templateId, parent, instance, loginId, outputs, texts, className), m_offset(offset) {}

// Adds the byte offset to the start of the record. The offset must be that of an OrxEventLinkage
// member, since the cast checks nothing.
OrxEventLinkage& DlgEventLinkagePage::Linkage() {
    return *reinterpret_cast<OrxEventLinkage*>(reinterpret_cast<uint8_t*>(&g_EventCfg) + m_offset);
}

BOOL DlgEventLinkagePage::OnInitDialog() {
    InitEventPage();
    if (!LoadEventRecord()) return TRUE;
    DisableMissingOutputs();
    ShowLinkage();
    return TRUE;
}

void DlgEventLinkagePage::ShowLinkage() {
    const OrxEventLinkage& l = Linkage();
    SetCheck(this, IDC_ORX_BUZZER, l.buzzer != 0);
    SetCheck(this, IDC_ORX_SEND_MAIL, l.sendMail != 0);
    // Values above 0x7FFFFFFF would become arbitrary negative indexes, so they all turn into -1:
    // 0xFFFFFFFE gives -1, not -2. OnSave keeps the stored time when nothing is selected.
    ComboSelect(this, IDC_ORX_WORK_TIME, int(l.workTime > 0x7FFFFFFF ? -1 : int(l.workTime)));
    ShowOutputs(l.outputMask);
}

// Writes the whole shared record, so edits another event page has already stored in it go along.
void DlgEventLinkagePage::OnSave() {
    OrxEventLinkage& l = Linkage();
    l.buzzer = Checked(this, IDC_ORX_BUZZER);
    l.sendMail = Checked(this, IDC_ORX_SEND_MAIL);
    const int work = ComboSel(this, IDC_ORX_WORK_TIME);
    if (work >= 0) l.workTime = uint32_t(work);
    l.outputMask = CheckedOutputs();
    WriteEventRecord();
}

void DlgEventLinkagePage::OnRestore() {
    if (RereadEventRecord()) ShowLinkage();
}

DlgDiskError::DlgDiskError(CWnd* parent, int instance, int loginId, int outputs)
    : DlgEventLinkagePage(IDD_ORX_DISK_ERROR, parent, instance, loginId, outputs,
                          {L"硬盘错误", L"获取硬盘错误参数失败", L"设置硬盘错误参数成功", L"设置硬盘错误参数失败"},
                          "DlgDiskError", offsetof(OrxEventCfg, diskError)) {}

DlgPSWError::DlgPSWError(CWnd* parent, int instance, int loginId, int outputs)
    : DlgEventLinkagePage(IDD_ORX_PSW_ERROR, parent, instance, loginId, outputs,
                          {L"密码错误", L"获取密码错误参数失败", L"设置密码错误参数成功", L"设置密码错误参数失败"},
                          "DlgPSWError", offsetof(OrxEventCfg, passwordError)) {}

DlgVideoLoss::DlgVideoLoss(CWnd* parent, int instance, int loginId, int outputs)
    : DlgEventLinkagePage(
          IDD_ORX_VIDEO_LOSS, parent, instance, loginId, outputs,
          {L"视频丢失检测", L"获取视频丢失报警参数失败", L"设置视频丢失报警参数成功", L"设置视频丢失报警参数失败"},
          "DlgVideoLoss", offsetof(OrxEventCfg, videoLoss)) {}

// The record's member for this event is called videoCover.
DlgVideoMask::DlgVideoMask(CWnd* parent, int instance, int loginId, int outputs)
    : DlgEventLinkagePage(
          IDD_ORX_VIDEO_MASK, parent, instance, loginId, outputs,
          {L"视频遮挡检测", L"获取视频遮挡报警参数失败", L"设置视频遮挡报警参数成功", L"设置视频遮挡报警参数失败"},
          "DlgVideoMask", offsetof(OrxEventCfg, videoCover)) {}
