// The channel pages with a live preview and an area drawn over it: "Mask"
// (privacy rectangles), "Motion detection" (the watched grid) and "Tampering
// alarm" (one watched rectangle), and the "Video loss alarm" page. Record
// mapping and the overlay state are in zrremote/area_overlay.h.
//
// The dialog's thread runs everything but the draw callbacks, which Dremlib
// calls on its render threads with the page as user word: they only take a
// scaled copy of the page's AreaOverlay and draw it. A page outlives its
// callbacks: stopping a preview or removing a callback returns when none runs.
// A player whose stop the library refuses loses its callback and is stopped
// again with the page's next stop.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <vector>

#include "channel_pages_dlg.h"
#include "dremlib.h"
#include "zrremote/alarm_user_pages.h"
#include "zrremote/area_overlay.h"

// A channel page with a live preview in control 1205 that reads its record
// once the preview has started.
class CPreviewPage : public CChannelPage {
public:
    CPreviewPage(UINT id, int maxDrawn) : CChannelPage(id), m_Overlay(maxDrawn) {}
    // Closing: stops the running preview and those whose answer is queued;
    // answers that come later are stopped unread.
    void StopPreview() override;
    // Hidden: the same, until the next start.
    void PausePreview() override;

    LONG m_lPreview = -1;
    zrremote::AreaOverlay m_Overlay;

protected:
    BOOL OnInitDialog() override;
    // Moves the preview control before its size is taken.
    virtual void PlacePreview() {}
    // Stops the running preview and starts one for the channel position.
    void StartPreview();
    // The answer of a start that is still wanted, with a player handle.
    virtual void OnPreviewStarted() = 0;
    LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    // Null removes the callback.
    void Register(DVR_DrawCallbackWordDcSize callback);
    // Stops a player. A refused one keeps running: its callback is removed and
    // the player kept in m_Refused. A handle that is no longer a player (the
    // library refuses to remove its callback too) is dropped.
    void StopPlayer(LONG player);
    // Stops the refused players again; those refused once more stay.
    void StopRefused();
    // A point of the page in preview pixels (not clamped).
    CPoint ToPreview(CPoint page) const;
    DECLARE_MESSAGE_MAP()

    CRect m_PreviewRect;  // the preview control in page pixels
    int m_nPending = 0;   // starts whose answer has not come
    std::vector<LONG> m_Refused;  // players the library refused to stop
    bool m_bClosing = false;
    bool m_bHidden = false;
};

// The reaction boxes (monitor, audio, report, e-mail, trigger), the
// alarm-output tree and the eight guard-time rows of an alarm page.
struct AlarmControls {
    int boxes[zrremote::kReactionBoxes];
    CTreeCtrl* tree;
    int flags[4];
    // Enables the boxes, the day list and the periods; the tree only with the
    // trigger box ticked. The tree is filled again from the flags.
    void Enable(CWnd* page, bool on);
    // The boxes and flags of a record (slots: outputs read), then Enable.
    void Show(CWnd* page, uint32_t reactions, const uint8_t outputs[4], int slots, bool on);
    uint32_t Reactions(CWnd* page) const;
    void Store(uint8_t outputs[4], int slots) const;
    void OnTrigger(CWnd* page);
    void OnTreeClick(LRESULT* pResult);
};

class CDlgChanParaHA : public CPreviewPage {
public:
    CDlgChanParaHA() : CPreviewPage(IDD_CHANPARA_HA, 4) {}
    int RefreshPage() override;

    CComboBox m_cbChannel;
    vistrel::devcfg::RemoteMaskCfg m_Record = {};

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPreviewStarted() override;
    void OnChannel();
    void OnArea();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bSession = false;  // drawing since the read: Set writes the drawn rectangles
};

// A preview page with an alarm area (motion, tampering): the channel,
// sensitivity and day lists, the reaction controls, and Ctrl-drag drawing
// while the page's enable and area boxes are ticked.
class CAreaAlarmPage : public CPreviewPage {
public:
    CAreaAlarmPage(UINT id, int maxDrawn, int enableId, int areaId)
        : CPreviewPage(id, maxDrawn), m_nEnableId(enableId), m_nAreaId(areaId) {}
    int RefreshPage() override;

    CComboBox m_cbChannel, m_cbSensitivity, m_cbDay;
    CTreeCtrl m_AlarmTree;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // The guard time of the page's record.
    virtual vistrel::devcfg::ArmSchedule& Guard() = 0;
    // A Ctrl-press started a rectangle.
    virtual void OnDrawStarted() {}
    void OnChannel();
    void OnDay();
    void OnTrigger();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    // The shown day's periods into the guard time; false (message shown) when refused.
    bool StorePeriods();
    DECLARE_MESSAGE_MAP()

    AlarmControls m_Alarm{};
    int m_nDay = 0;

private:
    const int m_nEnableId, m_nAreaId;
};

class CDlgChanParaMD : public CAreaAlarmPage {
public:
    CDlgChanParaMD() : CAreaAlarmPage(IDD_CHANPARA_MD, 4, IDC_MD_ENABLE, IDC_MD_AREA) {}

    CTreeCtrl m_RecordTree;
    vistrel::devcfg::RemoteMotionCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnPreviewStarted() override;
    vistrel::devcfg::ArmSchedule& Guard() override { return m_Record.guard; }
    void OnEnable();
    void OnArea();
    void OnRecordTree(NMHDR*, LRESULT* pResult);
    void OnAlarmTree(NMHDR*, LRESULT* pResult);
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void EnableAll(bool on);
    void FillRecordTree();
    // The drawn rectangles' cells into the record's grid and the shown grid.
    void ApplyDrawnCells();
    bool m_Channels[16] = {};
};

class CDlgChanParaTamperingAlarm : public CAreaAlarmPage {
public:
    CDlgChanParaTamperingAlarm() : CAreaAlarmPage(IDD_CHANPARA_TAMPER, 1, IDC_TA_ENABLE, IDC_TA_AREA) {}

    vistrel::devcfg::RemoteTamperCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void PlacePreview() override;
    void OnPreviewStarted() override;
    vistrel::devcfg::ArmSchedule& Guard() override { return m_Record.guard; }
    void OnDrawStarted() override { m_bDrawn = true; }
    void OnEnable();
    void OnArea();
    void OnTree(NMHDR*, LRESULT* pResult);
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    void EnableAll(bool on);
    bool m_bDrawn = false;  // a rectangle drawn since the read replaces the one read
};

class CDlgChanParaVL : public CChannelPage {
public:
    CDlgChanParaVL() : CChannelPage(IDD_CHANPARA_VL) {}
    int RefreshPage() override;

    CComboBox m_cbChannel, m_cbDay;
    CTreeCtrl m_AlarmTree;
    vistrel::devcfg::RemoteVideoLossCfg m_Record = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnChannel();
    void OnDay();
    void OnEnable();
    void OnTrigger();
    void OnTree(NMHDR*, LRESULT* pResult);
    void OnSet();
    DECLARE_MESSAGE_MAP()

private:
    int ReadConfig();
    AlarmControls m_Alarm{};
    int m_nDay = 0;
};
