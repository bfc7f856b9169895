// One window of the live wall (dialog 138): shows one camera channel of a
// logged-in device. OpenChannel asks the device library to start the live stream
// into the video area (1019); the answer comes as WM_REALPLAY_RESULT to this
// window, and the window then registers the overlay of its device family, marks
// the channel record, the trees and the database. CloseChannel stops it again.
//
// Callers (device tree, poll-group tree, restore after a login, group polling,
// the wall's suspend and resume) name the device and channel to OpenChannel; the
// window checks not the login, and leaves a channel another window shows to it.
// The records are the shared model's (the lists own them): whoever frees a
// record a window shows closes that window first (CDlgPreVideoMng::
// CloseWindowsOfDevice). User-interface thread only, but for the draw callbacks,
// which the device library calls on its own thread: they only read flags.
#pragma once
#include <afxwin.h>

#include <string>

#include "device_model.h"
#include "live_players.h"
#include "owner_menu.h"
#include "png_button.h"
#include "preview_host.h"
#include "recordings.h"
#include "res/live_wall_res.h"
#include "small_controls.h"
#include "wall_pages.h"

namespace Gdiplus {
class Image;
}

class CDlgPreVideoMng;

class CDlgPreVideo : public CDialog, public LiveView, public RecordingView {
public:
    // The window at a position of the wall (none for a window alone).
    CDlgPreVideo(PreviewHost& host, CDlgPreVideoMng* wall, int position)
        : CDialog(IDD_PRE_VIDEO), m_nIndex(position), m_pWall(wall), m_host(host) {}
    ~CDlgPreVideo() override;

    // Opens nothing while the window plays (callers run CloseChannel first, so a
    // failed stop is tried once); else takes the device and channel as Device() and Channel()
    // and starts the live stream; a channel another window shows or opens is left
    // to it (nothing taken). No result: the outcome is WM_REALPLAY_RESULT, but for a DevType 2
    // channel already playing in an e-map pop-up, which is joined at once. A
    // DevType 2 start refused by the device's rights logs lang::kNoPermission; a DevType 2
    // channel whose start runs elsewhere is dropped silently. A new open cancels a
    // start this window still waits for. recordAgain: the channel records again
    // once its stream plays (a restore of a recording channel, a stream switch).
    void OpenChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, bool recordAgain = false);
    // Takes the device and channel without starting the stream (an idle window
    // prepared for a channel, as a poll group fills the wall); a start it waited for
    // under another channel is given up.
    void TakeChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel);
    // Stops the stream (nothing for an idle window). A start still under way stays
    // under way; a failed stop (lang::kFailedStopLivePreview) leaves the window playing.
    // mustEnd: a recording whose stop is refused ends with the player (a logout, after
    // which the player is gone).
    void CloseChannel(bool mustEnd = false);
    // Closes the window and forgets its channel and any start it waits for, even
    // when the stop fails: the records are about to be freed.
    void ForgetChannel();
    // The player ended with its device's connection: the window shows stopped, with
    // no call on the player (its recordings ended with it and get their end times),
    // and the marks that reopen the channel at the next login stay.
    void PlayerEnded() override;
    // The stream switch: close, then open the given channel, recording again when
    // it recorded.
    void ReopenChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel);
    // The playing title again ("%s-%s" of device and channel name).
    void UpdateTitle();
    // Single-window zoom of this window on the wall, on or off.
    void ToggleZoom();
    // The success and failure paths of WM_REALPLAY_RESULT.
    void OnPlayStarted();
    void OnRealPlayFailed();
    // The idle title "%s %02d" of the window's position.
    void SetIdleTitle();

    // Capture of the shown picture below the capture folder: log 256 and the
    // notice, or 257 (refused, or a DevType 2 picture under 30 KiB).
    void Capture();
    // Recording below the video folder, through the recordings' owner. Start: DevType 2 right
    // 11 (1001), the disk reserve or a full disk (146), the library (259 and a box); success
    // logs 258, marks the channel, SaveRecord, the tree and starts timer 5. Stop: a refusal
    // logs 261 and leaves it recording; else the file gets its end time, the marks are undone
    // (SaveRecord stays 1 while the client closes) and 260 logged.
    void StartRecording();
    void StopRecording();
    // The recordings' owner: whether the live stream delivers, and a recording it ended (for
    // the disk after its entry, or with the connection: the marks that reopen it stay).
    bool StreamRuns() override;
    void RecordingStopped(Recordings::Why why, bool kept) override;
    // The whole picture again after a digital zoom.
    void RestorePicture();
    void ShowBitRate();
    void HideBitRate();
    // DevType 2: types 0..3; the type is kept when the library applied it.
    void SetDisplayType(int type);
    // The context menu's items for the window's state (the caller frees the
    // item data it returns through data).
    void BuildMenu(CMenu& menu, CArray<MenuItemData*, MenuItemData*>& data);

    BOOL IsPlaying() const { return m_bPlaying; }
    // The open under way records again once its stream plays.
    bool RecordsWhenPlaying() const { return m_bRestartRecord != 0; }
    // A start this window waits for and has not cancelled.
    BOOL IsOpening() const;
    // Where the video goes (the video area's window).
    HWND VideoWindow() const { return m_stcVideo.m_hWnd; }
    CRect VideoRect() const { return m_rcVideo; }

    // The wall position and the cell the wall last gave it (wall client coordinates).
    int Position() const { return m_nIndex; }
    CRect Cell() const { return m_rcCell; }
    void SetCell(const CRect& cell) { m_rcCell = cell; }
    // The wall gives the window another position and cell, and the window moves there.
    void MoveTo(int position, const CRect& cell);
    bool Zoomed() const { return m_bZoomed != 0; }
    _CHANNEL_INFO__* Channel() const { return m_pChannel; }
    _SERVER_INFO__* Device() const { return m_pDevice; }
    // Live sound: the channel has audio, and its audio is on (the page's live audio sets both).
    bool HasAudio() const { return m_bHasAudio != 0; }
    bool AudioOn() const { return m_bAudioOn != 0; }
    void MarkHasAudio(bool has) { m_bHasAudio = has ? 1 : 0; }
    void MarkAudioOn(bool on) { m_bAudioOn = on ? 1 : 0; }
    bool ShowsBitRate() const { return m_bShowBitRate != 0; }
    bool RegionZoomed() const { return m_bRegionZoomed != 0; }
    int DisplayType() const { return m_nDisplayType; }
    // A recording restarts on a new file.
    bool Restarting() const { return m_bRestarting != 0; }
    // A press on the video area not yet let go, and whether it has moved since.
    bool ButtonDown() const { return m_bLButtonDown != 0; }
    bool Moved() const { return m_bMoved != 0; }

    CShowStaic m_stcVideo;
    CColorStatic m_stcTitle, m_stcBitRate;
    CPngButton m_btnClose, m_btnRecord, m_btnCapture;

    // The pause before the capture notice, in ms.
    static DWORD s_nCaptureNoticeDelay;
    // The period of a recording's size check for the roll-over, in ms.
    static UINT s_nSizeCheckPeriod;

    // Overlays drawn over each decoded picture (device library's thread).
    static void CALLBACK DrawLiveOverlayType0(LONG player, HDC dc, void* user);
    static void CALLBACK DrawLiveOverlayType2(HDC dc, LONG width, LONG height, void* user);
    static void CALLBACK DrawLiveOverlayType3(LONG player, HDC dc, void* user);
    // The callback of a kind's overlay; null for none.
    static DVR_DrawCallback OverlayOf(vistrel::model::LiveOverlay overlay);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg LRESULT OnRealPlayResult(WPARAM wParam, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnCaptureRequest(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRecordRollover(WPARAM wParam, LPARAM lParam);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    // The window shows stopped and idle; store: the database forgets its view.
    void ShowStopped(bool store);
    void EnableButtons(BOOL enable);
    void MarkSaved(int preview, int index);
    bool Selected() const;
    bool FullScreen() const;
    // The tools' halves of the mouse handlers in digital-zoom mode.
    void ZoomDragEnd(CPoint end);
    void ShowContextMenu();
    void RunMenuCommand(int id);
    // The record button's look and tooltip.
    void ShowRecording(bool on);
    // Names the next recording file of the channel; false when it does not fit.
    bool FormRecordPath(std::wstring* path);
    // Shows the channel not recording: button and tree image, timer 5 stopped; store: the
    // database's record flag cleared too.
    void ClearRecording(bool store);
    // The recording's file has closed and is named: the marks are undone (store: the
    // database's too) and the operator is told (the folder when the file was kept).
    void EndRecording(bool store, bool kept);
    // The folder the channel's recordings go to; empty when no path can be made.
    std::wstring FolderOfRecordings();
    // mustEnd: the window lets go of the channel even when its recording's stop is
    // refused (device removed, exit); the player's stop ends that file then.
    void StopChannel(bool mustEnd);
    // Ends a recording whose restart failed, as a failed start does.
    void EndFailedRestart();

    int m_nIndex = -1;
    int m_bZoomed = 0;
    CRect m_rcCell;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    _SERVER_INFO__* m_pDevice = nullptr;
    int m_bPlaying = 0;
    int m_bHasAudio = 0;
    int m_bAudioOn = 0;
    int m_bShowBitRate = 0;
    int m_bRegionZoomed = 0;
    int m_nDisplayType = 0;
    int m_bRestarting = 0;
    // Drag state (video-area coordinates).
    int m_bLButtonDown = 0;
    DWORD m_dwDownTick = 0;
    int m_bMoved = 0;
    CPoint m_ptStart, m_ptCurrent;
    Gdiplus::Image* m_pImgMotion = nullptr;
    Gdiplus::Image* m_pImgSensor = nullptr;
    CDlgPreVideoMng* m_pWall = nullptr;
    PreviewHost& m_host;
    CRect m_rcVideo;
    // Set by OpenChannel, cleared when the stream plays and recording started.
    int m_bRestartRecord = 0;
    // Set while ReopenChannel closes the window.
    bool m_bReopening = false;
};

// Registers the class of the video areas ("VistrelLiveVideo"): a plain window the
// device library draws into from its own thread (its DC clipped to itself, unlike a
// static control's parent DC), transparent to the mouse so that clicks reach the
// wall window. Called before the first window is created.
void RegisterLiveVideoClass();
