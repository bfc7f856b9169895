/*
 * Draws one day of recordings as rows of coloured spans on a shared time scale, and turns mouse,
 * wheel, key and scroll bar input into a new zoom, offset, top row or click message. The input
 * handlers change members and invalidate; the next paint works out cell width and cell layout from
 * them, and mouse positions are then read as times through the layout of that last paint. The
 * segment arrays are guarded by m_csRows, while zoom, offsets, latches and press state are used
 * without a lock. An accepted click stores its time of day, clears the row's latch and posts to
 * the parent, which can then ask GetTimeAtCursor for the full date and time.
 */
#include "record_time_bar.h"

#include "control_cursors.h"
#include "control_palette.h"
#include "lang_ids.h"
#include "mem_dc.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

namespace tb = vistrel::timebar;

namespace {

constexpr int kLeft = tb::kLeftMargin, kRight = tb::kRightMargin, kHeader = tb::kHeaderHeight, kRowH = tb::kRowHeight;
// Highest row number that can stand at the top. From there the painter reaches for rows 12 to 27,
// so the paint loops have to stop at kRowCount themselves.
constexpr int kMaxTopRow = 12;
constexpr int kShownRows = 16;  // rows drawn; those past the last row stay empty

// The API functions use the WINAPI calling convention, so these plain wrappers are what the clock
// pointers can hold on a 32-bit build.
void DefaultLocalTime(SYSTEMTIME* st) { ::GetLocalTime(st); }
DWORD DefaultTickCount() { return ::GetTickCount(); }

tb::Stamp ToStamp(const RecFileTime& t) { return tb::Stamp{t.year, t.month, t.day, t.hour, t.minute, t.second}; }

// LineTo leaves out the end point: a line from y 10 to y 13 colours pixels 10, 11 and 12.
void Line(CDC* dc, int x0, int y0, int x1, int y1) {
    dc->MoveTo(x0, y0);
    dc->LineTo(x1, y1);
}

}  // namespace

// Band tops count from the top of rect. The old brush goes back into the DC within each pass,
// because a brush must not be destroyed while it is still selected.
void FillGradient(CDC* pDC, const CRect& rect, COLORREF top, COLORREF bottom) {
    for (const tb::Band& b : tb::GradientBands(rect.Height(), top, bottom)) {
        CBrush brush;
        brush.CreateSolidBrush(b.colour);
        CBrush* old = pDC->SelectObject(&brush);
        pDC->PatBlt(rect.left, rect.top + b.top, rect.Width(), b.height, PATCOPY);
        pDC->SelectObject(old);
    }
}

// Both clocks are static, so replacing one changes the press filter or drag delay of all bars in
// the process.
void (*CVideoRecordTimeCtrl::s_pfnGetLocalTime)(SYSTEMTIME*) = DefaultLocalTime;
DWORD (*CVideoRecordTimeCtrl::s_pfnGetTickCount)() = DefaultTickCount;

IMPLEMENT_DYNAMIC(CVideoRecordTimeCtrl, CWnd)

BEGIN_MESSAGE_MAP(CVideoRecordTimeCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEWHEEL()
    ON_WM_MOUSELEAVE()
    ON_WM_KEYDOWN()
    ON_WM_GETDLGCODE()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_VSCROLL()
    ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

CVideoRecordTimeCtrl::CVideoRecordTimeCtrl() {
    m_pRows = new TimeBarRow[tb::kRowCount];
    for (int i = 0; i < tb::kRowCount; ++i) {
        m_pRows[i].m_szName[0] = 0;
        m_pRows[i].m_nCursorOffset = 0;
        m_pRows[i].m_bSeek = 0;
        // The array lives as long as the control. Owners may empty it but must leave it allocated,
        // since the destructor deletes it and the paint code reads it without a null check.
        m_pRows[i].m_pSegments = new CRecFileArray;
    }
    m_stLastReported.wYear = 2013;
    m_stLastReported.wMonth = m_stLastReported.wDay = 1;
    m_stLastReported.wHour = m_stLastReported.wMinute = m_stLastReported.wSecond = 1;
    m_stLastPress.wHour = m_stLastPress.wMinute = m_stLastPress.wSecond = 1;
}

CVideoRecordTimeCtrl::~CVideoRecordTimeCtrl() {
    for (int i = 0; i < tb::kRowCount; ++i) delete m_pRows[i].m_pSegments;
    delete[] m_pRows;
}

// Class style 0 has no CS_DBLCLKS, so the second press of a quick pair arrives as an ordinary
// WM_LBUTTONDOWN and meets the filter in OnLButtonDown. The class also has no cursor and no
// background brush: the mouse handlers set the one, OnPaint fills in the other.
BOOL CVideoRecordTimeCtrl::Create(const RECT& rect, CWnd* pParent, UINT nID) {
    static LPCTSTR cls = AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
    return CWnd::Create(cls, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, rect, pParent, nID);
}

int CVideoRecordTimeCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CWnd::OnCreate(lpCreateStruct) == -1) return -1;
    if (!m_imageList.Create(18, 18, ILC_COLOR32 | ILC_MASK, 2, 2)) return -1;
    // A picture that can't be loaded does not stop creation: the image list stays empty but still
    // reports its 18 by 18 icon size, which OnSize needs.
    HBITMAP bmp = HBITMAP(::LoadImageW(nullptr, theApp.m_strSkinDir + L"RecPlayCtr.bmp", IMAGE_BITMAP, 0, 0,
                                       LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (bmp) {
        CBitmap b;
        // The image list copies the pixels, and the attached CBitmap frees the loaded handle at
        // the end of this block.
        b.Attach(bmp);
        m_imageList.Add(&b, palette::kImageMask);
    }
    int cx = 0, cy = 0;
    ImageList_GetIconSize(m_imageList.m_hImageList, &cx, &cy);
    m_szImage = CSize(cx, cy);
    if (m_toolTip.Create(this, TTS_ALWAYSTIP)) {
        // The tools start with empty rectangles; OnSize places them later by the ids 1 and 2, so
        // the ids here and there must agree.
        CRect empty(0, 0, 0, 0);
        BOOL a = m_toolTip.AddTool(this, GetLangString(lang::kMouseWheelZoomTime), &empty, 1);
        BOOL b = m_toolTip.AddTool(this, GetLangString(lang::kDragScaleMoveAlong), &empty, 2);
        if (a && b) {
            // Setting a maximum width also lets a tip break into lines. 32767 is the longest
            // showing time the control takes, as the delay is a signed 16-bit number.
            m_toolTip.SetMaxTipWidth(32767);
            m_toolTip.SetDelayTime(TTDT_AUTOPOP, 32767);
            m_toolTip.SetDelayTime(TTDT_INITIAL, 500);
            m_toolTip.SetDelayTime(TTDT_RESHOW, 500);
        }
    }
    // With a range of 0 to 12, the scroll position is itself the number of the top row and needs
    // no conversion.
    SetScrollRange(SB_VERT, 0, kMaxTopRow, FALSE);
    return 0;
}

int CVideoRecordTimeCtrl::ClientWidth() const {
    CRect rc;
    GetClientRect(&rc);
    return rc.Width();
}

// The left edge counts as inside and the right edge as outside, so a cell starting exactly at the
// right margin is left out.
bool CVideoRecordTimeCtrl::InMargins(int x) const { return x >= kLeft && x < ClientWidth() - kRight; }

// Both icons are centred in the header's height. With 18 pixel icons the first covers x 15 to 33
// and the second starts at 38.
void CVideoRecordTimeCtrl::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    int top = (kHeader - m_szImage.cy) / 2;
    m_rcTools[0] = CRect(CPoint(15, top), m_szImage);
    m_rcTools[1] = CRect(CPoint(m_rcTools[0].right + 5, top), m_szImage);
    if (m_toolTip.m_hWnd) {
        m_toolTip.SetToolRect(this, 1, &m_rcTools[0]);
        m_toolTip.SetToolRect(this, 2, &m_rcTools[1]);
    }
}

// Distance from midnight in the current scale, without left margin or scroll offset; PaintCursors
// adds those two. The cell width is 0 until the first paint, so an earlier result is provisional
// and PlaceCursors works it out again.
int CVideoRecordTimeCtrl::TimeToOffset(int hour, int minute, int second) const {
    return tb::TimeToOffset(m_nZoom, m_nCellWidth, hour, minute, second);
}

// The order of calls matters for the picture: where recordings overlap, the one added later is
// painted on top.
void CVideoRecordTimeCtrl::AddRecordSegment(int row, _recfile_info_t record) {
    if (row < 0 || row >= m_nRowCount) return;
    {
        CSingleLock lock(&m_csRows, TRUE);
        m_pRows[row].m_pSegments->Add(record);
    }
    // Done after the lock is released. Without a window there is nothing to invalidate, and the
    // first paint reads the array anyway.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Keeps the time beside the offset, so that PlaceCursors can move the cursor after a zoom or a
// resize. A new time that falls on the same pixel causes no repaint.
void CVideoRecordTimeCtrl::SetPlayPosition(int row, int hour, int minute, int second) {
    if (row < 0 || row >= m_nRowCount) return;
    int offset = TimeToOffset(hour, minute, second);
    m_cursorTimes[row] = CursorTime{hour, minute, second, offset};
    if (offset != m_pRows[row].m_nCursorOffset) {
        m_pRows[row].m_nCursorOffset = offset;
        Invalidate(FALSE);
    }
}

// The offsets of the play cursors in the scale being painted. A row whose offset
// its owner wrote itself keeps that offset.
void CVideoRecordTimeCtrl::PlaceCursors() {
    for (int r = 0; r < tb::kRowCount; ++r) {
        CursorTime& t = m_cursorTimes[r];
        if (t.hour < 0) continue;
        // A mismatch means the row's offset was written from outside. If 120 was stored here and
        // the row now holds 300, the stored time is dropped and 300 stays through later paints
        // until SetPlayPosition is called again.
        if (m_pRows[r].m_nCursorOffset != t.offset) {
            t.hour = -1;
            continue;
        }
        t.offset = TimeToOffset(t.hour, t.minute, t.second);
        m_pRows[r].m_nCursorOffset = t.offset;
    }
}

// OnLButtonUp clears the latch when it reports a click, so the owner has to set it again before
// the row accepts another.
void CVideoRecordTimeCtrl::EnableSeek(int row, BOOL enable) {
    if (row < 0 || row >= m_nRowCount) return;
    m_pRows[row].m_bSeek = enable;
    Invalidate(TRUE);
}

// Looks up the time of the last accepted click, which is one value for the whole control, among
// the recordings of the given row; the row's play cursor plays no part. On FALSE, out is left
// untouched.
BOOL CVideoRecordTimeCtrl::GetTimeAtCursor(int row, SYSTEMTIME* out) {
    if (row < 0 || row >= m_nRowCount || !out) return FALSE;
    std::vector<tb::Segment> segments;
    {
        // The lock covers just the copying. The search then runs on the copy, so a thread adding
        // recordings is not held up by it.
        CSingleLock lock(&m_csRows, TRUE);
        const CRecFileArray& a = *m_pRows[row].m_pSegments;
        for (INT_PTR i = 0; i < a.GetSize(); ++i)
            segments.push_back(tb::Segment{ToStamp(a[i].start), ToStamp(a[i].end)});
    }
    tb::Stamp t;
    if (!tb::FindSeekTime(segments, m_stClick.wHour, m_stClick.wMinute, m_stClick.wSecond, &t)) return FALSE;
    *out = SYSTEMTIME{};
    out->wYear = WORD(t.year);
    out->wMonth = WORD(t.month);
    out->wDay = WORD(t.day);
    out->wHour = WORD(t.hour);
    out->wMinute = WORD(t.minute);
    out->wSecond = WORD(t.second);
    return TRUE;
}

// Reports the background as done. OnPaint fills the whole client area, so even Invalidate(TRUE)
// shows no blank stage in between.
BOOL CVideoRecordTimeCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CVideoRecordTimeCtrl::DrawCursorMark(CDC* dc, int x, int screenRow, COLORREF colour) {
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    // The first three pixels of a row belong to its separator lines, so the mark starts below
    // them. The slanted strokes leave out their end point, and the stem supplies the tip.
    int top = kHeader + kRowH * screenRow + 3;
    Line(dc, x, top, x, top + 22);
    Line(dc, x - 3, top + 3, x, top);
    Line(dc, x + 3, top + 3, x, top);
    dc->SelectObject(old);
}

void CVideoRecordTimeCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&paint, &rc);

    // The scroll bar holds the true top row and m_nTopRow is refreshed from it, so code that moves
    // the rows must set the scroll position before it paints.
    m_nTopRow = GetScrollPos(SB_VERT);
    if (m_nTopRow < 0 || m_nTopRow > kMaxTopRow) m_nTopRow = 0;
    mem.FillSolidRect(&rc, palette::kBarBack);
    const int cw = rc.Width();
    m_nCellWidth = tb::CellWidth(cw);
    FillGradient(&mem, CRect(0, 0, cw, kHeader), palette::kHeadTop, palette::kHeadBottom);

    // The layout may change the scroll offset, which is passed by address. The anchor goes in just
    // for the first paint after a zoom change; kept longer, it would act again on paints that
    // follow a drag or a key.
    tb::LayoutCells(m_nZoom, m_nCellWidth, cw, &m_nScrollOffset, m_bReanchor ? &m_anchor : nullptr, &m_cells);
    m_bReanchor = FALSE;
    // Needs the new cell width, and has to run before PaintCursors reads the offsets.
    PlaceCursors();

    mem.SetBkMode(TRANSPARENT);
    // The order is the stacking: the mouse time is written over the header labels, and the cursors
    // lie over the recordings.
    PaintRowLines(&mem, cw);
    PaintRowNames(&mem);
    PaintHeader(&mem, cw);
    PaintCursorTime(&mem);
    PaintSegments(&mem, cw, rc.Height());
    PaintCursors(&mem, cw);
}

// The lines between rows, with a dot where each cell starts.
void CVideoRecordTimeCtrl::PaintRowLines(CDC* dc, int cw) {
    CPen dark, light, marks;
    dark.CreatePen(PS_SOLID, 1, palette::kGridDark);
    light.CreatePen(PS_SOLID, 1, palette::kGridLight);
    marks.CreatePen(PS_SOLID, 1, palette::kMarks);
    CPen* oldPen = dc->SelectObject(&dark);
    // One more line than rows, to close the last one. Each is three pixels high, dark, light,
    // dark, which is why row contents start at y + 3.
    for (int i = 0; i <= kShownRows; ++i) {
        int y = kHeader + kRowH * i;
        dc->SelectObject(&dark);
        Line(dc, 0, y, cw, y);
        Line(dc, 0, y + 2, cw, y + 2);
        dc->SelectObject(&light);
        Line(dc, 0, y + 1, cw, y + 1);
    }
    for (int i = 1; i <= kShownRows; ++i)
        for (int k = 0; k < m_cells.count; ++k) {
            int x = m_cells.left[k];
            if (x >= kLeft && x < cw - kRight) dc->SetPixel(x, kHeader + kRowH * i, palette::kMarks);
        }
    dc->SelectObject(oldPen);
}

CRect CVideoRecordTimeCtrl::RowNameRect(int screenRow) {
    // Between the row's lines, with room on either side: the time area starts at kLeft.
    const int y0 = kHeader + kRowH * screenRow;
    // The bottom is exclusive, so the text ends just above the next row's first line. The usable
    // width is kLeft - 9.
    return CRect(3, y0 + 3, kLeft - 6, y0 + kRowH);
}

CFont* CVideoRecordTimeCtrl::RowNameFont() {
    CString names;
    // Owners write names straight into the rows, so a change shows only by comparing. The newline
    // keeps "ab", "c" apart from "a", "bc", which would otherwise join to the same text.
    for (int r = 0; r < tb::kRowCount; ++r) names += CString(m_pRows[r].m_szName) + L'\n';
    if (m_fontRowNames.GetSafeHandle() && names == m_strFittedNames) return &m_fontRowNames;
    const CSize room = RowNameRect(0).Size();
    CClientDC dc(this);
    // Tries sizes from large to small and stops at the first that holds all names. The font is
    // taken out of the DC at the end of each pass, so the next pass can delete it. The control
    // owns the result, and a later call with changed names replaces it, so callers must not leave
    // it selected.
    for (int height = 16; height >= 9; --height) {
        m_fontRowNames.DeleteObject();
        CreateArialFont(m_fontRowNames, -height);
        CFont* old = dc.SelectObject(&m_fontRowNames);
        bool fits = true;
        for (int r = 0; r < tb::kRowCount && fits; ++r) {
            const CSize size = dc.GetTextExtent(m_pRows[r].m_szName, int(wcslen(m_pRows[r].m_szName)));
            fits = size.cx <= room.cx && size.cy <= room.cy;
        }
        dc.SelectObject(old);
        if (fits) break;  // else the smallest, and a name too long ends in an ellipsis
    }
    m_strFittedNames = names;
    return &m_fontRowNames;
}

// The name cell left of each visible row.
void CVideoRecordTimeCtrl::PaintRowNames(CDC* dc) {
    dc->SetTextColor(palette::kMarks);
    CFont* oldFont = dc->SelectObject(RowNameFont());
    for (int i = 0; i < kShownRows; ++i) {
        int y0 = kHeader + kRowH * i;
        // Covers whatever was drawn in the name column but spares the three separator lines above
        // it.
        CRect cell(0, y0 + 3, kLeft, y0 + kRowH);
        dc->FillSolidRect(&cell, palette::kBarBack);
        int row = m_nTopRow + i;
        // Strips past the last row are blanked but get no text; with 16 rows and row 12 on top,
        // that is strips 4 to 15.
        if (row >= tb::kRowCount) continue;
        CRect text = RowNameRect(i);
        dc->DrawText(m_pRows[row].m_szName, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    dc->SelectObject(oldFont);
}

// A tick and a label over each cell that starts inside the time area.
void CVideoRecordTimeCtrl::PaintHeader(CDC* dc, int cw) {
    CFont headFont;
    CreateArialFont(headFont, -9);
    CPen marks;
    marks.CreatePen(PS_SOLID, 1, palette::kMarks);
    CPen* oldPen = dc->SelectObject(&marks);
    CFont* oldFont = dc->SelectObject(&headFont);
    dc->SetTextColor(palette::kHeadText);
    for (int k = 0; k < m_cells.count; ++k) {
        int x = m_cells.left[k];
        // Cells scrolled under a margin are skipped; their ticks would land beside the time area.
        if (x < kLeft || x >= cw - kRight) continue;
        Line(dc, x, kHeader, x, kHeader - 6);
        CRect label(x - 20, 15, x + 20, 25);
        dc->DrawText(tb::CellLabel(m_nZoom, k).c_str(), -1, &label, DT_CENTER | DT_SINGLELINE);
    }
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

// The time under the mouse, over the header, while the mouse is over the bar.
void CVideoRecordTimeCtrl::PaintCursorTime(CDC* dc) {
    if (m_strCursorTime.IsEmpty()) return;
    CFont timeFont;
    timeFont.CreatePointFont(90, L"宋体");
    CFont* oldFont = dc->SelectObject(&timeFont);
    dc->SetTextColor(palette::kMarks);
    // Takes the mouse position at paint time, while the text dates from the last mouse move inside
    // the time area.
    CPoint mouse;
    ::GetCursorPos(&mouse);
    ScreenToClient(&mouse);
    CRect r(mouse.x - 40, 0, mouse.x + 40, 30);
    dc->DrawText(m_strCursorTime, -1, &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    dc->SelectObject(oldFont);
}

// Each recording of a visible row as a gradient from its colour, later ones over
// earlier ones: painted as the spans of columns that end with one colour, so a row
// costs at most one fill per column however many recordings it holds.
void CVideoRecordTimeCtrl::PaintSegments(CDC* dc, int cw, int ch) {
    // Declared outside the loop so that its memory is reused from row to row.
    std::vector<tb::PaintedSegment> segments;
    for (int r = m_nTopRow; r < tb::kRowCount; ++r) {
        const int top = kHeader + kRowH * (r - m_nTopRow) + 3;
        // Rows run downwards, so the first one below the client area ends the work.
        if (top >= ch) break;
        segments.clear();
        {
            CSingleLock lock(&m_csRows, TRUE);
            const CRecFileArray& a = *m_pRows[r].m_pSegments;
            segments.reserve(size_t(a.GetSize()));
            // Only times of day are passed on, because the bar shows a single day; GetTimeAtCursor
            // reads the dates from the same array. The lock is released before the drawing starts.
            for (INT_PTR j = 0; j < a.GetSize(); ++j)
                segments.push_back(tb::PaintedSegment{a[j].start.hour, a[j].start.minute, a[j].start.second,
                                                      a[j].end.hour, a[j].end.minute, a[j].end.second, a[j].colour});
        }
        for (const tb::Span& span : tb::RowSpans(segments, m_nZoom, m_nCellWidth, m_nScrollOffset, cw))
            FillGradient(dc, CRect(span.left, top, span.right, top + 22), span.colour, palette::kSegmentFoot);
    }
}

// The play cursors of the rows that seek, and the marker of a press.
void CVideoRecordTimeCtrl::PaintCursors(CDC* dc, int cw) {
    for (int r = m_nTopRow; r < tb::kRowCount; ++r) {
        if (!m_pRows[r].m_bSeek) continue;
        // With a scroll offset of -200, a cursor offset of 350 is drawn at kLeft + 150, while 150
        // gives kLeft - 50 and is left out.
        int x = kLeft + m_nScrollOffset + m_pRows[r].m_nCursorOffset;
        if (x >= kLeft && x < cw - kRight) DrawCursorMark(dc, x, r - m_nTopRow, palette::kMarks);
    }
    // The marker's x is measured on the screen from kLeft, so no scroll offset is added. A pressed
    // row scrolled above the top is not drawn.
    if (m_bPressMarker && m_nPressedRow >= m_nTopRow)
        DrawCursorMark(dc, kLeft + m_nPressMarkerX, m_nPressedRow - m_nTopRow, palette::kPressMarker);
}

void CVideoRecordTimeCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
    SYSTEMTIME now{};
    s_pfnGetLocalTime(&now);
    // After a press at 10:00:05.200, one at 05.650 is a bounce and one at 05.750 is a new press. A
    // bounce does not renew m_stLastPress, so a series of them can't stretch the interval.
    if (now.wHour == m_stLastPress.wHour && now.wMinute == m_stLastPress.wMinute &&
        now.wSecond == m_stLastPress.wSecond && now.wMilliseconds <= m_stLastPress.wMilliseconds + 500) {
        // A bounce of the same press: nothing starts, but its release still counts for
        // the row pressed last, so it takes the mouse to get that release back.
        m_bBouncePress = TRUE;
        if (::GetCapture() != m_hWnd) SetCapture();
        return;
    }
    m_bBouncePress = FALSE;
    m_stLastPress = now;
    // The release comes back here wherever the mouse goes.
    if (::GetCapture() != m_hWnd) SetCapture();
    // Key messages go to the window with the focus, so the scroll keys work after a click on the
    // bar.
    SetFocus();
    RelayToolTip(m_toolTip, m_hWnd, WM_LBUTTONDOWN, nFlags, point);
    // Starting point for the header drag: OnMouseMove scrolls by the distance from here and moves
    // the point along.
    m_nLastDragX = point.x;
    m_dwPressTick = s_pfnGetTickCount();
    m_bButtonDown = TRUE;
    // A press in the header belongs to no row.
    m_nPressedRow = point.y >= kHeader ? (point.y - kHeader) / kRowH + m_nTopRow : -1;
    if (InMargins(point.x) && point.y < kHeader + kRowH * 16 && m_nZoom >= 1) ::SetCursor(GetGrabCursor());
    if (point.y >= kHeader && InMargins(point.x)) {
        m_nPressMarkerX = point.x - kLeft;
        // The row test comes before the latch is read, since a press below the last row gives a
        // number outside the array.
        m_bPressMarker = m_nPressedRow >= 0 && m_nPressedRow < m_nRowCount && m_pRows[m_nPressedRow].m_bSeek;
        if (m_bPressMarker) ::SetCursor(GetGrabCursor());
    }
    Invalidate(TRUE);
    Default();
}

void CVideoRecordTimeCtrl::OnMouseMove(UINT nFlags, CPoint point) {
    // Windows ends the tracking once it has sent WM_MOUSELEAVE, so OnMouseLeave clears the flag
    // and the next move asks again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_HOVER, m_hWnd, 1};
        m_bTracking = ::TrackMouseEvent(&tme);
    }
    ::SetCursor(GetPointCursor());
    RelayToolTip(m_toolTip, m_hWnd, WM_MOUSEMOVE, nFlags, point);
    if (InMargins(point.x)) {
        int h = 0, m = 0, s = 0;
        if (tb::OffsetToTime(m_nZoom, m_nCellWidth, m_cells, point.x, &h, &m, &s))
            m_strCursorTime.Format(L"%02d:%02d:%02d", h, m, s);
        // Moves in the first 10 ms after a press don't drag. The unsigned subtraction also holds
        // when the tick count wraps: pressed at 0xFFFFFFFB and now 10 gives 15.
        bool delayed = s_pfnGetTickCount() - m_dwPressTick > 10;
        if (point.y >= 0 && point.y <= kHeader && m_nZoom >= 1) {
            if (m_bButtonDown) ::SetCursor(GetGrabCursor());
            if (delayed && m_bButtonDown && point.x != m_nLastDragX) {
                int next = tb::ScrollForDrag(point.x - m_nLastDragX, m_nScrollOffset, m_nCellCount,
                                             m_cells.firstVisible, m_cells.lastVisible);
                if (next != m_nScrollOffset) {
                    m_nScrollOffset = next;
                    Invalidate(FALSE);
                    // Paints at once, so that the visible cells in m_cells match the new offset
                    // before the next move is worked out from them.
                    UpdateWindow();
                }
                // Moves on even if the offset stayed the same, so that a drag pushed past the
                // limit answers as soon as the mouse turns back.
                m_nLastDragX = point.x;
            }
        } else if (point.y > kHeader && delayed && m_bButtonDown) {
            int row = (point.y - kHeader) / kRowH + m_nTopRow;
            if (row == m_nPressedRow && row < m_nRowCount && m_pRows[row].m_bSeek) {
                m_bPressMarker = TRUE;
                m_nPressMarkerX = point.x - kLeft;
            } else {
                m_bPressMarker = FALSE;
                // Leaving the pressed row gives up the click for good: no row equals -1, so coming
                // back does not revive it.
                if (row != m_nPressedRow) m_nPressedRow = -1;
            }
        }
    } else {
        // A margin stands for no time, and an empty text keeps PaintCursorTime from drawing.
        m_strCursorTime.Empty();
    }
    Invalidate(TRUE);
    Default();
}

void CVideoRecordTimeCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
    RelayToolTip(m_toolTip, m_hWnd, WM_LBUTTONUP, nFlags, point);
    ::SetCursor(GetPointCursor());
    if (point.x >= kLeft && point.x <= ClientWidth() - kRight && point.y >= kHeader &&
        point.y <= kHeader + kRowH * 16) {
        int row = (point.y - kHeader) / kRowH + m_nTopRow;
        if (row < m_nRowCount) {
            // A release whose press was elsewhere (or already ended) is no click.
            if ((m_bButtonDown || m_bBouncePress) && row == m_nPressedRow && m_pRows[row].m_bSeek) {
                int h = 0, m = 0, s = 0;
                // If the position gives no time, m_stClick keeps the previous click's value, and
                // the comparison below then decides with that.
                if (tb::OffsetToTime(m_nZoom, m_nCellWidth, m_cells, point.x, &h, &m, &s)) {
                    m_stClick.wHour = WORD(h);
                    m_stClick.wMinute = WORD(m);
                    m_stClick.wSecond = WORD(s);
                }
                // A click on the time reported last posts nothing and leaves the latch set. Date
                // fields take no part in the comparison.
                if (m_stClick.wHour != m_stLastReported.wHour || m_stClick.wMinute != m_stLastReported.wMinute ||
                    m_stClick.wSecond != m_stLastReported.wSecond) {
                    m_stLastReported.wHour = m_stClick.wHour;
                    m_stLastReported.wMinute = m_stClick.wMinute;
                    m_stLastReported.wSecond = m_stClick.wSecond;
                    m_nPressMarkerX = point.x - kLeft;
                    // Cleared before posting, so a second click can't be reported while the first
                    // message still waits in the parent's queue.
                    m_pRows[row].m_bSeek = 0;
                    CWnd* parent = GetParent();
                    if (parent) parent->PostMessage(WM_TIMEBAR_CLICK, WPARAM(GetDlgCtrlID()), LPARAM(row));
                }
            } else if (row != m_nPressedRow) {
                m_nPressedRow = -1;
            }
        }
    }
    m_bPressMarker = FALSE;
    m_bButtonDown = FALSE;
    m_bBouncePress = FALSE;
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns. The flags are cleared above, so
    // OnCaptureChanged finds no press left to end.
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    Invalidate(TRUE);
    Default();
}

// Another window took the mouse (a box, a menu, another program): the press ends
// here, with no click, no drag and no press marker.
void CVideoRecordTimeCtrl::OnCaptureChanged(CWnd*) {
    m_bBouncePress = FALSE;
    // m_nPressedRow may keep its value, because a release counts as a click only with
    // m_bButtonDown or m_bBouncePress set.
    if (m_bButtonDown || m_bPressMarker) {
        m_bButtonDown = FALSE;
        m_bPressMarker = FALSE;
        Invalidate(TRUE);
    }
    Default();
}

BOOL CVideoRecordTimeCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    CPoint p = pt;
    ScreenToClient(&p);
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(p)) {
        // One level per message, whatever the size of the turn: a delta of 360 zooms as far as one
        // of 120.
        int level = m_nZoom + (zDelta > 0 ? 1 : zDelta < 0 ? -1 : 0);
        if (level < 0) level = 0;
        if (level > tb::kMaxZoom) level = tb::kMaxZoom;
        if (level != m_nZoom) {
            m_nZoom = level;
            m_bReanchor = TRUE;
        }
        // This only marks the window; the paint comes as a later message and finds the cell count
        // and anchor set below.
        Invalidate(TRUE);
        m_nCellCount = tb::CellCount(m_nZoom);
        // Pairs the mouse's x with the time shown there, for LayoutCells to use in the new scale.
        m_anchor = tb::ParseAnchorText(p.x, std::wstring(LPCWSTR(m_strCursorTime)));
    }
    Default();
    return TRUE;
}

void CVideoRecordTimeCtrl::OnMouseLeave() {
    m_bTracking = FALSE;
    m_strCursorTime.Empty();
    Invalidate(TRUE);
}

void CVideoRecordTimeCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    CPoint mouse;
    ::GetCursorPos(&mouse);
    ScreenToClient(&mouse);
    CRect rc;
    GetClientRect(&rc);
    // Keys act just while the mouse is over the bar and it is zoomed in. Up and Down move along
    // the time scale too, not through the rows.
    if (m_nZoom >= 1 && rc.PtInRect(mouse)) {
        static const struct {
            UINT vk;
            tb::ScrollKey key;
        } keys[] = {{VK_LEFT, tb::ScrollKey::Left},    {VK_UP, tb::ScrollKey::Up},
                    {VK_RIGHT, tb::ScrollKey::Right},  {VK_DOWN, tb::ScrollKey::Down},
                    {VK_HOME, tb::ScrollKey::Home},    {VK_END, tb::ScrollKey::End},
                    {VK_PRIOR, tb::ScrollKey::PageUp}, {VK_NEXT, tb::ScrollKey::PageDown}};
        for (const auto& k : keys) {
            if (k.vk != nChar) continue;
            m_nScrollOffset = tb::ScrollForKey(k.key, m_nScrollOffset, m_nCellWidth, m_nCellCount, m_cells.firstVisible,
                                               m_cells.lastVisible);
            // The time under a resting mouse has changed with the scroll, so the old text goes;
            // the next mouse move writes a new one.
            m_strCursorTime.Empty();
            Invalidate(TRUE);
            break;
        }
    }
    Default();
}

// Asking for all keys makes a dialog pass on the arrows instead of changing the focus. While Tab
// is down the default answer is given, so Tab can still leave the control.
UINT CVideoRecordTimeCtrl::OnGetDlgCode() {
    if (::GetKeyState(VK_TAB) < 0) return UINT(Default());
    return DLGC_WANTALLKEYS;
}

void CVideoRecordTimeCtrl::OnSetFocus(CWnd* pOldWnd) {
    CWnd::OnSetFocus(pOldWnd);
    Invalidate(TRUE);
}

void CVideoRecordTimeCtrl::OnKillFocus(CWnd* pNewWnd) {
    CWnd::OnKillFocus(pNewWnd);
    Invalidate(TRUE);
}

void CVideoRecordTimeCtrl::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    SCROLLINFO si{};
    GetScrollInfo(SB_VERT, &si);
    int old = GetScrollPos(SB_VERT);
    int pos = old;
    // A bar without a page moves a page of one row.
    int page = si.nPage > 0 ? int(si.nPage) : 1;
    switch (nSBCode) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    // The full 32-bit thumb position comes from SCROLLINFO. The closing SB_THUMBPOSITION falls to
    // the default case, as tracking has already applied the position.
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = si.nMax; break;
    default: break;
    }
    if (pos < 0) pos = 0;
    if (pos > kMaxTopRow) pos = kMaxTopRow;
    if (pos != old) {
        SetScrollRange(SB_VERT, 0, kMaxTopRow, FALSE);
        // Must come before UpdateWindow, since OnPaint takes the top row from the scroll bar.
        SetScrollPos(SB_VERT, pos, TRUE);
        m_nTopRow = pos;
        // From row 3 to row 5 the picture moves up by two row heights. The header moves with it
        // although it should stand still, so the whole window is invalidated afterwards.
        ScrollWindow(0, (old - pos) * kRowH);
        UpdateWindow();
        Invalidate(TRUE);
    }
    Default();
}
