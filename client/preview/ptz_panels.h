// The PTZ, preset and cruise panels of the preview's lower tabs and their
// dialogs. Each works on the channel of the wall's selected window, read afresh
// for every event, but for the PTZ pad's release, which goes to the channel its
// press went to; the preset and cruise panels keep a copy of what they last
// read together with the device and channel it was read for, and read again
// before writing when the selected window shows another channel. The lower
// tabs own the panels; the dialogs are modal and live for one run. All on the
// user-interface thread; the Dremlib calls are synchronous.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <string>
#include <vector>

#include "bitmap_slider.h"
#include "client_commands.h"
#include "device_model.h"
#include "dremlib.h"
#include "png_button.h"
#include "ptz_core.h"
#include "small_controls.h"
#include "vistrel/devcfg/newer_records.h"
#include "vistrel/devcfg/ptz_records.h"

namespace Gdiplus {
class Image;
}
class CDlgPreVideo;

#define IDD_PRE_SET_PTZ 136
#define IDD_PRE_SET_PRESET 258
#define IDD_PRE_SET_CRUISE 321
#define IDD_PRESET_CFG 326
#define IDD_CRUISE_POINT 273
#define IDD_CRUISE_TIME 279
#define IDD_CRUISE_POINT_EX 322
#define IDD_CRUISE_TIME_EX 323

// A child dialog that keeps Enter and Escape from closing it.
class CPanelDialog : public CDialog {
public:
    explicit CPanelDialog(UINT id) : CDialog(id) {}

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};

// The wall's selected window with its device and channel (null when none).
struct WallTarget {
    CDlgPreVideo* window = nullptr;
    _SERVER_INFO__* device = nullptr;
    _CHANNEL_INFO__* channel = nullptr;
    bool playing = false;  // the window plays, has both records, is not hidden by polling, its device's link is up
};
WallTarget SelectedWallTarget();
// False, with operation entry 1001, when a DevType 2 account lacks the right on the target's channel.
bool WallRightAllowed(const WallTarget& t, int right);
// The same for the PTZ right.
bool PtzRightAllowed(const WallTarget& t);

// Which channel a panel's copy was read for.
struct CopyOwner {
    const _SERVER_INFO__* device = nullptr;
    LONG loginId = 0;
    LONG chNo = -1;
    bool Is(const WallTarget& t) const {
        return device && device == t.device && loginId == t.device->LoginID && chNo == t.channel->ChNo;
    }
    void Set(const WallTarget& t) { *this = {t.device, t.device->LoginID, t.channel->ChNo}; }
};

// The channel a modal dialog works on, kept by id: a login of its device may rebuild the
// channel records while the dialog is up.
struct HeldChannel {
    LONG devId, channelId, loginId;
    HeldChannel(const _SERVER_INFO__* d, const _CHANNEL_INFO__* c)
        : devId(d->DevID), channelId(c->ChannelID), loginId(d->LoginID) {}
    // Both records while the channel is still the device's and the device keeps the login the
    // dialog began with. Else false with a failure notice, and the modal dialog dlg ends.
    bool FindOrEnd(CDialog* dlg, _SERVER_INFO__** d, _CHANNEL_INFO__** c) const;
};

class CDlgPreSetPtz : public CPanelDialog {
public:
    enum { IDC_SLIDER = 1007, IDC_ZOOM_LABEL = 1503, IDC_FOCUS_LABEL = 1504, IDC_IRIS_LABEL = 1505 };
    static const UINT kPadIds[15];
    CDlgPreSetPtz() : CPanelDialog(IDD_PRE_SET_PTZ) {}
    ~CDlgPreSetPtz() override {
        if (s_holder == this) s_holder = nullptr;
    }
    // A press held on the channel is let go: called before the channel's player stops,
    // which a type 3 device's stop needs.
    static void ReleaseHeldOn(LONG channelId);
    // One press (lParam 0) or release (lParam 14) of pad index pad; true when the call went out.
    bool SendPtzCommand(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, int pad, LPARAM lParam);

    CPngButton m_btnPad[15];
    CColorStatic m_label[3];
    CBitmapSlider m_slider;

protected:
    BOOL OnInitDialog() override;
    void PlaceRows();
    // Stops the held press on the channel it went to, shown or selected or not; false when none was held.
    bool ReleaseHeld();
    afx_msg LRESULT OnPtzPad(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()

private:
    // The press that went out and awaits its release, by record IDs (devId 0: none).
    struct HeldPress {
        LONG devId = 0, channelId = 0;
        int pad = -1;
    } m_held;
    bool m_releaseSpent = false;  // a closing view let go of the press: its release does nothing
    static CDlgPreSetPtz* s_holder;  // the panel holding a press, if any
};

class CDlgPreSetPreset : public CPanelDialog {
public:
    enum { IDC_LIST = 1288, IDC_REFRESH = 1290, IDC_CLEAR = 5 };
    CDlgPreSetPreset() : CPanelDialog(IDD_PRE_SET_PRESET) {}
    ~CDlgPreSetPreset() override;

    void RefreshPresets();
    void OnClearPresets();
    void OnTogglePreset();
    void OnPresetCommand(UINT id);
    void OnPresetDblClk();
    // The names record of the selected window's channel into the copy; false when it cannot be read.
    bool ReadPresetNames();
    void FillPresetList(ptzcore::PresetStore store);
    // The copy is the selected channel's, read again when it was another's; false when that read fails.
    bool CopyFor(const WallTarget& t);
    // The operation entry: "<preset> %03d " then the outcome.
    static CString PresetPrefix(int number);

    // What the naming dialog asks of the panel: the list's selected row (-1 none), preset k's
    // name in the copy, and a name saved for preset k (0-based) of the target, inside its
    // configuration bracket: the copy made the target's, the record written with the name,
    // then the copy and the list's row take it; false when the copy cannot be read or the
    // write fails (the copy stays as it was).
    int SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }
    CString PresetNameOf(int k) const;
    bool SaveName(const WallTarget& t, int k, const std::string& name);
    // The copy of the presets' names and enabled flags.
    const vistrel::devcfg::NewPresetNameCfg& Names() const { return m_names; }

    CListCtrl m_list;
    CPngButton m_btnRefresh, m_btnClear;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnPresetMenu();
    bool WriteNames(const WallTarget& t, const vistrel::devcfg::NewPresetNameCfg& record);
    vistrel::devcfg::NewPresetNameCfg m_names{};
    BOOL m_bNamesLoaded = 0;
    ORX_PTZCRUISE m_cruise{};
    CopyOwner m_owner;
    Gdiplus::Image* m_pBack = nullptr;
};

class CDlgPreSetPresetCfg : public CDialog {
public:
    enum { IDC_NAME = 1995, IDC_PRESET = 1999, IDC_PRESET_LABEL = 1998, IDC_NAME_LABEL = 1996, IDC_SAVE = 1997 };
    CDlgPreSetPresetCfg(const CString& name, CDlgPreSetPreset* panel)
        : CDialog(IDD_PRESET_CFG, panel), m_strName(name), m_pPanel(panel) {}

    CString m_strName;
    CDlgPreSetPreset* m_pPanel;
    CQdEdit m_edit;
    CComboBox m_combo;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
};

class CDlgPreSetCruiseLine : public CPanelDialog {
public:
    enum { IDC_LIST = 1959, IDC_ADD = 1981, IDC_DELETE = 1982, IDC_REFRESH = 1983 };
    CDlgPreSetCruiseLine() : CPanelDialog(IDD_PRE_SET_CRUISE) {}
    ~CDlgPreSetCruiseLine() override;

    void RefreshLines();
    void FillLineList();
    void OnLineDblClk();
    void OnAddLine();
    void OnDeleteLine();
    // The line editor wrote line `line` (0-based) of the channel with its name and points:
    // where the panel's copy is that channel's and has room, the line there takes them and the
    // list its name; else the copy is read again before it is used.
    void LineSaved(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, size_t line, const std::string& name,
                   const std::vector<vistrel::devcfg::CruisePoint>& points);
    // The copy of the channel's lines; the test seam fills it as a read would.
    const vistrel::devcfg::CruiseTable& Table() const { return m_table; }
    vistrel::devcfg::CruiseTable& TableForTest() { return m_table; }

    CListCtrl m_list;
    CPngButton m_btnAdd, m_btnDelete, m_btnRefresh;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Reads the lines of the target's channel into the panel; false when the read fails.
    bool ReadLines(const WallTarget& t, bool log);
    vistrel::devcfg::CruiseTable m_table;
    CopyOwner m_owner;
    Gdiplus::Image* m_pBack = nullptr;
};

// The DevType 1 cruise: its points, dwell times, save, start and stop.
class CDlgPreSetCruisePoint : public CDialog {
public:
    enum { IDC_LIST = 1516, IDC_SAVE = 1517, IDC_REFRESH = 1509, IDC_START = 1523, IDC_STOP = 1524 };
    CDlgPreSetCruisePoint(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, CWnd* parent)
        : CDialog(IDD_CRUISE_POINT, parent), m_held(device, channel) {}

    void RefreshPoints();
    void OnSavePoints();
    void OnPointDblClk();
    void OnStartCruise(bool start);
    int GetItemInt(int row, int column);

    HeldChannel m_held;
    ORX_PTZCRUISE m_cruise{};
    CListCtrl m_list;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The records to act on: false when the channel left the wall or its device is logged out,
    // and when they are gone (the dialog then ends).
    bool Usable(_SERVER_INFO__** d, _CHANNEL_INFO__** c);
};

class CDlgPreSetCruiseTime : public CDialog {
public:
    enum { IDC_TIME = 1522, IDC_TIME_LABEL = 1973 };
    CDlgPreSetCruiseTime(int* time, CWnd* parent) : CDialog(IDD_CRUISE_TIME, parent), m_pTime(time) {}
    int* m_pTime;
    CComboBox m_combo;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// The DevType 2 cruise line editor, on a copy of the panel's table.
class CDlgPreSetCruisePointEx : public CDialog {
public:
    enum {
        IDC_POINTS = 1960,
        IDC_LINES = 1964,
        IDC_NAME = 1963,
        IDC_LINE_LABEL = 1961,
        IDC_NAME_LABEL = 1962,
        IDC_ADD = 1965,
        IDC_DELETE = 1966,
        IDC_MODIFY = 1967,
        IDC_TOP = 1968,
        IDC_UP = 1969,
        IDC_DOWN = 1970,
        IDC_BOTTOM = 1971,
        IDC_SAVE = 1972,
        IDC_START = 1973,
        IDC_STOP = 1974
    };
    CDlgPreSetCruisePointEx(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, CDlgPreSetCruiseLine* panel,
                            const vistrel::devcfg::CruiseTable& table, int line)
        : CDialog(IDD_CRUISE_POINT_EX, panel),
          m_held(device, channel),
          m_pPanel(panel),
          m_table(table),
          m_nLine(line) {}

    void FillPointList();
    void OnLineChanged();
    void OnAddPoint();
    void OnDeletePoint();
    void EditPoint();
    // Moves the selected point: 0 top, 1 up, 2 down, 3 bottom.
    void MovePoint(int how);
    void OnSaveLine();
    void OnStartCruise(bool start);

    HeldChannel m_held;
    CDlgPreSetCruiseLine* m_pPanel;
    vistrel::devcfg::CruiseTable m_table;
    int m_nLine;
    CListCtrl m_list;
    CComboBox m_lines;
    CQdEdit m_name;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    // The records a save writes through: false when the channel left the wall, and when
    // they are gone (the dialog then ends).
    bool Usable(_SERVER_INFO__** d, _CHANNEL_INFO__** c);
    bool ReadPresets(vistrel::devcfg::NewPresetNameCfg* record);
    int SelectedPoint() const;
};

class CDlgPreSetCruiseTimeEx : public CDialog {
public:
    enum { IDC_PRESET = 1977, IDC_SPEED = 1978, IDC_TIME = 1979, IDC_NAME = 1980 };
    enum { IDC_PRESET_LABEL = 1974, IDC_SPEED_LABEL = 1975, IDC_TIME_LABEL = 1976 };
    CDlgPreSetCruiseTimeEx(const vistrel::devcfg::NewPresetNameCfg& presets, vistrel::devcfg::CruisePoint point,
                           CWnd* parent)
        : CDialog(IDD_CRUISE_TIME_EX, parent), m_presets(presets), m_point(point) {}

    void ShowPresetName();

    vistrel::devcfg::NewPresetNameCfg m_presets;
    vistrel::devcfg::CruisePoint m_point;  // in: the point; out after OK: the chosen values
    CComboBox m_preset, m_speed, m_time;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void UpdateOk();
};
