// The classic pages of the picture record (motion, cover and video-loss alarms,
// OSD) with the alarms' schedule and linkage dialogs, the record page with its
// plan dialog, and the exception, disk and disk-group pages. Included by
// classic_pages.h. Pages live in the frame; the dialogs live for one DoModal on
// a page's stack and edit a copy that the page takes only on IDOK.
#pragma once
#include "classic_alarm_logic.h"

// ---- alarm pages ----

// Ids, captions and record fields that tell the three alarm pages apart.
struct ClassicAlarmKind {
    int channelLabel, enableLabel, channelCombo, enableCombo;
    int areaButton;  // 0: no area
    int scheduleButton, linkageButton;
    int captions[12][2];  // control id, language string; ends at id 0
    vistrel::devcfg::ArmSchedule vistrel::devcfg::ClassicPictureCfg::*schedule;
    vistrel::devcfg::AlarmLinkage vistrel::devcfg::ClassicPictureCfg::*linkage;
};

class CClassicAlarmPage : public CClassicRecordPage<vistrel::devcfg::ClassicPictureCfg> {
public:
    CClassicAlarmPage(UINT idd, const ClassicAlarmKind& kind) : CClassicRecordPage(idd), m_kind(kind) {}
    BOOL OnInitDialog() override;
    const ClassicAlarmKind& Kind() const { return m_kind; }
    // Whether the record holds the channel the controls show (the dialogs edit it).
    bool Loaded() const { return m_flow.RecordHolds(CurrentItem()); }

    int m_nChannel = 0;  // 0-based

protected:
    int CurrentItem() const override { return m_nChannel + 1; }
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void Report(int direction, int result) override;
    void UpdateButtons();
    virtual uint32_t EnableField() const;
    virtual void StoreEnable(int selection);
    virtual INT_PTR RunSchedule() = 0;
    virtual INT_PTR RunLinkage() = 0;

    afx_msg void OnChannelChanged();
    afx_msg void OnEnableChanged() { UpdateButtons(); }
    afx_msg void OnAreaButton();
    virtual void RunAreaEditor() {}
    afx_msg void OnScheduleButton();
    afx_msg void OnLinkageButton();

    const ClassicAlarmKind& m_kind;
    vistrel::devcfg::ArmSchedule m_schedule{};  // what a schedule dialog hands back
    vistrel::devcfg::AlarmLinkage m_linkage{};  // what a linkage dialog hands back
    uint8_t m_recordChannels[64] = {};          // and the motion dialog's record channels
    friend class CClassicScheduleDlg;
    friend class CClassicLinkageDlg;
};

class CDlgDvrSetupAlarmMobile : public CClassicAlarmPage {
public:
    CDlgDvrSetupAlarmMobile();

protected:
    void RunAreaEditor() override;
    INT_PTR RunSchedule() override;
    INT_PTR RunLinkage() override;
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrSetupAlarmLose : public CClassicAlarmPage {
public:
    CDlgDvrSetupAlarmLose();

protected:
    uint32_t EnableField() const override { return m_record.videoLossEnabled; }
    void StoreEnable(int selection) override;
    INT_PTR RunSchedule() override;
    INT_PTR RunLinkage() override;
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupAlarmShelter : public CClassicAlarmPage {
public:
    CDlgDvrsetupAlarmShelter();

protected:
    void RunAreaEditor() override;
    uint32_t EnableField() const override;
    void StoreEnable(int selection) override;
    INT_PTR RunSchedule() override;
    INT_PTR RunLinkage() override;
    DECLARE_MESSAGE_MAP()
};

// ---- arming schedule dialogs ----

struct ClassicScheduleKind {
    int weekdayLabel, weekdayCombo;
    int rowLabels[8];
    int rows[8][4];  // start hour, start minute, end hour, end minute
    int copyLabel, copyCombo, copyButton;
    int title;
};

class CClassicScheduleDlg : public CDialog {
public:
    CClassicScheduleDlg(UINT idd, const ClassicScheduleKind& kind) : CDialog(idd), m_kind(kind) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void ShowDay();
    // Controls of the shown day into the working schedule; false (message shown) when refused.
    bool CheckAndStoreDay();

    CDlgDvrSetupBase* m_pFrame = nullptr;
    CClassicAlarmPage* m_pPage = nullptr;
    int m_nDay = 0;
    vistrel::devcfg::ArmSchedule m_schedule{};

protected:
    afx_msg void OnWeekdayChanged();
    afx_msg void OnCopyToDay();
    CComboBox* Combo(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
    const ClassicScheduleKind& m_kind;
};

#define VISTREL_SCHEDULE_DLG(Name)            \
    class Name : public CClassicScheduleDlg { \
    public:                                   \
        Name();                               \
                                              \
    protected:                                \
        DECLARE_MESSAGE_MAP()                 \
    }
VISTREL_SCHEDULE_DLG(CDlgDvrSetupAlarmMobileTime);
VISTREL_SCHEDULE_DLG(CDlgDvrsetupAlarmLoseTime);
VISTREL_SCHEDULE_DLG(CDlgDvrsetupAlarmShelterTime);
#undef VISTREL_SCHEDULE_DLG

// ---- alarm linkage dialogs ----

struct ClassicLinkageKind {
    int group;
    int sound, email, centre, trigger, monitor, ftp;
    int outputGroup;
    int outputs[16];
    int channelGroup;  // 0: no record channels
    int channelFirst;  // boxes channelFirst .. channelFirst + 31
    int title;
};

class CClassicLinkageDlg : public CDialog {
public:
    CClassicLinkageDlg(UINT idd, const ClassicLinkageKind& kind) : CDialog(idd), m_kind(kind) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void ShowLinkage();
    void CollectLinkage();

    CDlgDvrSetupBase* m_pFrame = nullptr;
    CClassicAlarmPage* m_pPage = nullptr;
    vistrel::devcfg::AlarmLinkage m_linkage{};
    uint8_t m_recordChannels[64] = {};

protected:
    afx_msg void OnTriggerOutputClicked();
    const ClassicLinkageKind& m_kind;
};

#define VISTREL_LINKAGE_DLG(Name)            \
    class Name : public CClassicLinkageDlg { \
    public:                                  \
        Name();                              \
                                             \
    protected:                               \
        DECLARE_MESSAGE_MAP()                \
    }
VISTREL_LINKAGE_DLG(CDlgDvrSetupAlarmMobileTrigger);
VISTREL_LINKAGE_DLG(CDlgDvrSetupAlarmLoseTrigger);
VISTREL_LINKAGE_DLG(CDlgDvrsetupAlarmShelterTrigger);
#undef VISTREL_LINKAGE_DLG

// ---- OSD page ----

class CDlgDvrSetupShowBase : public CClassicRecordPage<vistrel::devcfg::ClassicPictureCfg> {
public:
    CDlgDvrSetupShowBase() : CClassicRecordPage(IDD_CS_OSD) {}
    BOOL OnInitDialog() override;
    int m_nChannel = 0;

protected:
    int CurrentItem() const override { return m_nChannel + 1; }
    void RecordToControls() override;
    bool ControlsToRecord() override;
    afx_msg void OnShowDateChanged();
    afx_msg void OnChannelChanged();
    DECLARE_MESSAGE_MAP()
};

// ---- record page and plan ----

class CDlgDvrsetupRecBase : public CClassicRecordPage<vistrel::devcfg::RecordCfg> {
public:
    CDlgDvrsetupRecBase() : CClassicRecordPage(IDD_CS_RECORD) {}
    BOOL OnInitDialog() override;
    int m_nChannel = 0;

protected:
    int CurrentItem() const override { return m_nChannel + 1; }
    void RecordToControls() override;
    bool ControlsToRecord() override;
    void Report(int direction, int result) override;
    afx_msg void OnEnableChanged();
    afx_msg void OnChannelChanged();
    afx_msg void OnPlanButton();
    DECLARE_MESSAGE_MAP()
};

class CDlgDvrsetupRecPlan : public CDialog {
public:
    CDlgDvrsetupRecPlan() : CDialog(IDD_CS_PLAN) {}
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override;
    void ShowDay();
    bool CheckAndStoreDay();

    vistrel::devcfg::RecordCfg* m_pPlan = nullptr;  // the page's copy, not owned
    int m_nDay = 0;

protected:
    afx_msg void OnAllDayClicked();
    afx_msg void OnWeekdayChanged();
    afx_msg void OnCopyToDay();
    CComboBox* Combo(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
    DECLARE_MESSAGE_MAP()
};

// ---- exception, disk and disk-group pages ----

class CDlgDvrsetupExpection : public CClassicRecordPage<vistrel::devcfg::ClassicExceptionCfg> {
public:
    CDlgDvrsetupExpection() : CClassicRecordPage(IDD_CS_EXCEPTION) {}
    BOOL OnInitDialog() override;
    int m_nType = 0;  // the combo has no entries: always type 0

protected:
    void RecordToControls() override { ShowExceptionType(); }
    bool ControlsToRecord() override {
        StoreExceptionType();
        return true;
    }
    void ShowExceptionType();
    void StoreExceptionType();
    afx_msg void OnTriggerOutputClicked();
    afx_msg void OnExceptionTypeChanged();
    DECLARE_MESSAGE_MAP()
};

// Reads the disk record and shows nothing of it; never writes.
class CDlgDvrsetupHarddiskBase : public CClassicRecordPage<vistrel::devcfg::ClassicDiskCfg> {
public:
    CDlgDvrsetupHarddiskBase() : CClassicRecordPage(IDD_CS_DISK) {}
    BOOL OnInitDialog() override;

protected:
    bool HasSave() const override { return false; }
    bool WriteRecord(int) override { return false; }
    void RecordToControls() override;
    bool ControlsToRecord() override { return false; }
};

class CDlgDvrsetupHarddiskGroup : public CClassicRecordPage<vistrel::devcfg::ClassicDiskGroupCfg> {
public:
    CDlgDvrsetupHarddiskGroup() : CClassicRecordPage(IDD_CS_DISK_GROUP) {}
    BOOL OnInitDialog() override;
    int m_nGroup = -1;

protected:
    void RecordToControls() override { ShowDiskGroups(); }
    bool ControlsToRecord() override {
        StoreDiskGroup();
        return true;
    }
    void ShowDiskGroups();
    void ShowDiskGroup();
    void StoreDiskGroup();
    afx_msg void OnDiskGroupChanged();
    DECLARE_MESSAGE_MAP()
};
