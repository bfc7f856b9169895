// The 24-hour record time bar of remote playback: 16 rows of recording
// segments with play cursors and seek latches under an hour header at six
// zoom levels. Scrolls by header drag, keys and wheel zoom; reports a click on
// a latched row by posting WM_TIMEBAR_CLICK (control id, row) to its parent.
#pragma once
#include <afxcmn.h>
#include <afxmt.h>
#include <afxtempl.h>
#include <afxwin.h>

#include <cstddef>

#include "timebar_math.h"

#include "client_messages.h"

// Start or end of a recording as the search gives it.
struct RecFileTime {
    WORD year;
    BYTE month, day, hour, minute, second;
    BYTE reserved;
};

// One recording of a row, as the record search fills it.
struct _recfile_info_t {
    COLORREF colour;
    RecFileTime start;
    RecFileTime end;
    DWORD fileType;
    DWORD reserved[5];
};
static_assert(sizeof(_recfile_info_t) == 44, "_recfile_info_t layout");
static_assert(offsetof(_recfile_info_t, start) == 4 && offsetof(_recfile_info_t, end) == 12, "_recfile_info_t layout");

typedef CArray<_recfile_info_t, const _recfile_info_t&> CRecFileArray;

// Vertical gradient over rect, from the top colour down to the bottom colour,
// in bands of height / 128 rows (at least one).
void FillGradient(CDC* pDC, const CRect& rect, COLORREF top, COLORREF bottom);

struct TimeBarRow {
    WCHAR m_szName[64];
    INT32 m_nCursorOffset;
    INT32 m_bSeek;               // seek latch
    CRecFileArray* m_pSegments;  // owned by the control
};

class CVideoRecordTimeCtrl : public CWnd {
    DECLARE_DYNAMIC(CVideoRecordTimeCtrl)
public:
    CVideoRecordTimeCtrl();
    ~CVideoRecordTimeCtrl() override;

    virtual BOOL Create(const RECT& rect, CWnd* pParent, UINT nID);

    // Safe from any thread: appends under the row lock and invalidates.
    void AddRecordSegment(int row, _recfile_info_t record);
    void SetPlayPosition(int row, int hour, int minute, int second);
    void EnableSeek(int row, BOOL enable);
    int TimeToOffset(int hour, int minute, int second) const;
    BOOL GetTimeAtCursor(int row, SYSTEMTIME* out);
    // Where the name of the row shown at screenRow (0 the top one) is drawn, in client
    // coordinates, and the font it is drawn in: the largest of 16 to 9 pixels in which
    // every row's name fits, chosen again when the names change (once the window exists).
    static CRect RowNameRect(int screenRow);
    CFont* RowNameFont();

    // Rows are public: owners empty segment arrays (holding m_csRows), set
    // latches and cursor offsets directly.
    TimeBarRow* m_pRows;
    CCriticalSection m_csRows;

    // Clock seams for the press filter and the drag delay.
    static void (*s_pfnGetLocalTime)(SYSTEMTIME*);
    static DWORD (*s_pfnGetTickCount)();

    // State, readable by tests and owners.
    CString m_strCursorTime;
    int m_nPressMarkerX = 0;
    SYSTEMTIME m_stClick{};
    SYSTEMTIME m_stLastReported{};
    BOOL m_bButtonDown = FALSE;
    BOOL m_bBouncePress = FALSE;  // a press dropped as a bounce awaits its release
    int m_nPressedRow = -1;
    int m_nRowCount = vistrel::timebar::kRowCount;
    int m_nCellWidth = 0;
    int m_nScrollOffset = 0;
    DWORD m_dwPressTick = 0;
    CImageList m_imageList;
    CSize m_szImage;
    int m_nZoom = 0;
    BOOL m_bReanchor = FALSE;
    int m_nLastDragX = 0;
    int m_nCellCount = 13;
    vistrel::timebar::CellPass m_cells;
    CRect m_rcTools[2];
    CToolTipCtrl m_toolTip;
    BOOL m_bPressMarker = FALSE;
    BOOL m_bTracking = FALSE;
    int m_nTopRow = 0;
    vistrel::timebar::Anchor m_anchor;
    SYSTEMTIME m_stLastPress{};

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    afx_msg void OnMouseLeave();
    afx_msg void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnKillFocus(CWnd* pNewWnd);
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    afx_msg void OnCaptureChanged(CWnd* pWnd);
    DECLARE_MESSAGE_MAP()

private:
    void PaintRowLines(CDC* dc, int cw);
    void PaintRowNames(CDC* dc);
    void PaintHeader(CDC* dc, int cw);
    void PaintCursorTime(CDC* dc);
    void PaintSegments(CDC* dc, int cw, int ch);
    void PaintCursors(CDC* dc, int cw);
    void DrawCursorMark(CDC* dc, int x, int screenRow, COLORREF colour);
    void PlaceCursors();
    int ClientWidth() const;
    bool InMargins(int x) const;

    // Each row's play time as last set, and the offset written for it: the offset is
    // placed again in the scale of every paint. Hour -1: no time known.
    struct CursorTime {
        int hour = -1, minute = 0, second = 0;
        INT32 offset = 0;
    };
    CursorTime m_cursorTimes[vistrel::timebar::kRowCount];
    CFont m_fontRowNames;
    CString m_strFittedNames;  // the names the font was chosen for
};
