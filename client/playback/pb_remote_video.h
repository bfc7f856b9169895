// One of the 16 remote-playback windows (dialog 195): plays one channel of a
// logged-in device by time from the day the record search found, steers the
// playback (pause, resume, single frame, seek by the time bar) and follows the
// position on its time-bar row. Window index = time-bar row; the search places
// channels 0-15 in the window of their number, higher ones in the windows left.
// DevType 1 and 2 devices play all their placed channels with one handle;
// DevType 2 answers its start with WM_PLAYBACK_STARTED / WM_PLAYBACK_FAILED and
// the device's OpenEvent keeps a second start or stop out meanwhile.
// User-interface thread only. The window owns its record-list copies; channel
// and device are plain pointers into the shared lists.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>

#include <string>

#include "device_model.h"
#include "dremlib.h"
#include "pb_remote_page.h"
#include "recordings.h"
#include "remote_search_core.h"
#include "res/playback_res.h"
#include "small_controls.h"

class CDlgPbRemoteVideo : public CDialog, public RecordingView {
public:
    enum { kPlaying = 0, kPaused = 2, kStopped = 3 };
    static constexpr UINT_PTR kOsdTimer = 1001;
    static constexpr UINT_PTR kClipSizeTimer = 5, kBitRateTimer = 6;

    // Window index (time-bar row) of the page's 16.
    CDlgPbRemoteVideo(PbRemotePage& page, int index) : CDialog(IDD_PB_REMOTE_VIDEO), m_page(page), m_nIndex(index) {}
    ~CDlgPbRemoteVideo() override;

    // 1 when a start was made or sent, 0 when refused or failed.
    int StartPlay(int fileIndex, int hour, int minute, int second);
    void StopPlay();
    void Pause();
    void Resume();
    void SingleFrame();
    // The tool bar's play: leaves single frame, starts a stopped window from the day's
    // start (or its first record, by kind; refused while its device downloads) or resumes
    // a paused one. True when the tool bar shows the playing set now.
    bool Play();
    // The window's sound of a running playback, at the volume (0..100), and the volume of
    // its sound while it is on.
    void StartSound(int volume);
    void StopSound();
    void SetVolume(int volume);
    // A search places the channel of the device here (titled), or empties the window
    // (channel, device and records; nothing plays then).
    void Assign(_SERVER_INFO__* device, _CHANNEL_INFO__* channel);
    void ClearChannel();
    // Record list: heap copies owned by the window.
    void AddRecordFile(const RecordFileEntry& entry);
    void ClearRecordFiles();
    // The search bar's selected date becomes the day to play.
    void SetPlayDay();
    void SetPlayDay(const vistrel::pbcore::Day& day) { m_dtPlayDay = day; }
    // The title after a rename (when the window holds a channel).
    void UpdateTitle();
    // The idle title "Window NN".
    void SetIdleTitle();
    // Windows holding a channel of this device (right 12 checked for DevType 2;
    // a channel the library cannot name left out): the mask, and their video areas
    // and the windows in channel order; the last in window order becomes selected.
    DWORD CollectDeviceWindows(PlaybackWindowList* list, CDlgPbRemoteVideo* refs[16]);
    // Stops this window's share of a playback and clears the seek latch of its row
    // (no library call): the state of every window of a stopped playback.
    void MarkStopped();
    // A channel-row rebuild: stop the playback and forget the channel.
    void Forget();
    // The playback ended with its device's connection (206): the window shows stopped, its
    // clip gets its end-time name and its sound is off, and no call names the playback; the
    // answer of a start still due names a playback that ended too, and is dropped so.
    void PlaybackEnded();
    // Its time-bar row emptied (and repainted) and the idle title; the channel stays.
    void ShowEmptyRow();

    // Enlarges the window over the video area or returns it to the page.
    void ToggleEnlarge();
    // Capture, clip (through the recordings' owner), bit rate and picture region.
    void CapturePicture();
    void StartClip();
    // False when nothing stopped (no clip kind, or the library refused).
    bool StopClip();
    // The clip's file has closed and is named: the marks undone, the notice (kept: the file
    // was long enough to keep).
    void EndClip(bool kept);
    // The recordings' owner: whether the playback delivers, and a clip it ended (for the disk,
    // after its entry, with the box; or with the connection).
    bool StreamRuns() override;
    void RecordingStopped(Recordings::Why why, bool kept) override;
    void ShowBitRate();
    void HideBitRate();
    void RestorePicture();
    // The menu commands (also sent as WM_COMMAND by the context menu).
    void RunMenuCommand(int id);

    HWND VideoWnd() const { return m_stcVideo.m_hWnd; }
    int RowSegments() const;

    PbRemotePage& m_page;
    const int m_nIndex;

    // What the window shows: its state, the channel and device placed here, the library's
    // handle of its playback (-1 none), sound, single frame, enlargement and its cell.
    int State() const { return m_nState; }
    _CHANNEL_INFO__* Channel() const { return m_pChannel; }
    _SERVER_INFO__* Device() const { return m_pDevice; }
    LONG Handle() const { return m_hPlayback; }
    bool SoundOn() const { return m_bSoundOn != 0; }
    bool SingleFrameOn() const { return m_bSingleFrame != 0; }
    bool Enlarged() const { return m_bEnlarged != 0; }
    const CRect& Cell() const { return m_rcCell; }
    void SetCell(const CRect& cell) { m_rcCell = cell; }
    // The record list of the last search, the day it plays, the record playing (by index)
    // and the time the last seek played from (hour, minute, second).
    const CArray<RecordFileEntry*, RecordFileEntry*>& Records() const { return m_arrRecords; }
    const vistrel::pbcore::Day& PlayDay() const { return m_dtPlayDay; }
    int FileIndex() const { return m_nFileIndex; }
    int PlayTime(int part) const { return m_tPlayTime[part]; }
    bool Clipping() const { return m_bClipping != 0; }
    bool ShowingBitRate() const { return m_bShowBitRate != 0; }
    bool RegionZoomed() const { return m_bRegionZoomed != 0; }
    // A DevType 2 start of this window awaits its answer: a search counts it as playing.
    bool StartPending() const { return m_bStartPending; }

    // Test seams: fields as a playback would leave them, with no library call.
    void SetStateForTest(int state) { m_nState = state; }
    void SetHandleForTest(LONG handle) { m_hPlayback = handle; }
    void SetSoundOnForTest(bool on) { m_bSoundOn = on ? 1 : 0; }
    void SetChannelForTest(_SERVER_INFO__* device, _CHANNEL_INFO__* channel) {
        m_pDevice = device;
        m_pChannel = channel;
    }

    // The zoom drag: the button is down in the video, and the band has moved.
    static DWORD (*s_pfnTickCount)();  // the drag's clock (tests replace it)
    bool ButtonDown() const { return m_bButtonDown != 0; }
    bool DragMoved() const { return m_bMoved != 0; }
    // The band over a picture of width x height (the overlay, on a library thread).
    void DrawDragBand(HDC dc, int width, int height) const;
    // Test seam: a drag from start to current in a video area of the size.
    void SetDragForTest(POINT start, POINT current, SIZE area, bool moved);

    CColorStatic m_stcTitle, m_stcTime, m_stcBitRate;
    CShowStaic m_stcVideo;

    // The message box of a refused start (tests record it).
    static void ShowError(int langIndex, bool withCaption);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnDestroy();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    afx_msg void OnRButtonDown(UINT nFlags, CPoint point);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnTimeBarClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlaybackStarted(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnPlaybackFailed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    int m_nState = kStopped;
    int m_bEnlarged = 0;
    CRect m_rcCell;
    _CHANNEL_INFO__* m_pChannel = nullptr;
    _SERVER_INFO__* m_pDevice = nullptr;
    LONG m_hPlayback = -1;
    int m_bSoundOn = 0;
    int m_nFileIndex = 0;
    int m_bClipping = 0;
    int m_bShowBitRate = 0;
    UINT_PTR m_nBitRateTimer = 0;
    vistrel::pbcore::Day m_dtPlayDay;
    CArray<RecordFileEntry*, RecordFileEntry*> m_arrRecords;
    int m_bSingleFrame = 0;
    int m_tPlayTime[3] = {};
    int m_bRegionZoomed = 0;
    UINT_PTR m_nOsdTimer = 0;
    // DevID of the device whose DevType 2 start or stop awaits its answer (0 none).
    LONG m_nPendingDevId = 0;
    bool m_bStartPending = false;
    // The pending start's connection ended before its answer: the answer is taken, nothing asked.
    bool m_bStartEnded = false;
    // Drag state in video-area coordinates (window y - 14); the overlay reads
    // m_bMoved, the points and the area size from a library thread.
    int m_bButtonDown = 0;
    DWORD m_dwDownTick = 0;
    volatile LONG m_bMoved = 0;
    volatile LONG m_ptStart[2] = {}, m_ptCurrent[2] = {}, m_szArea[2] = {};

    vistrel::pbcore::DateRules Rules() const;
    bool Granted(CDlgPbRemoteVideo* w, bool log);
    // The window's channel is one the library's masks and lists can name (DevType 1 and 2).
    static bool Reached(const CDlgPbRemoteVideo* w);
    void StartOsdTimer();
    void StopOsdTimer();
    void ShowStoppedLook();
    void SetRowPlay(int hour, int minute, int second, bool seek);
    // Playing the handle: state, handle, the channel's playback index and handle, the row's play mark.
    void MarkPlaying(LONG handle, int index, int hour, int minute, int second);
    // Tool bar, event log and page sound after a start.
    void AnnounceStarted(_SERVER_INFO__* d);
    // The tool bar's playing set after a start, when the selected window shows the playback.
    void ShowPlayingSetWhenSelected(LONG handle);
    void SetRowSeek(BOOL enable);
    void StopClipIfRecording();
    void OnToolTimer(UINT_PTR id);
    bool FormClipPath(std::wstring* path);
    void SetClipLook();
    template <class F>
    void ForDeviceWindows(F f);
};

// The device's open event: signalled when no DevType 2 start or stop is pending
// (a device without one counts as signalled).
bool TryTakeOpenEvent(_SERVER_INFO__* device);
void SetOpenEvent(_SERVER_INFO__* device);

// The DevType 2 playback overlay: the clip's "R" mark and the zoom's rubber band.
void CALLBACK DrawPlaybackOverlay(HDC dc, LONG width, LONG height, void* window);
