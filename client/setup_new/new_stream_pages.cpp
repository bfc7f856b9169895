/*
 * Shows a device's stream settings as a grid of combo boxes, one row per shown channel, on a
 * network page and a record page that share the helpers below. OnInitDialog creates and places the
 * lists. A refresh reads m_tables, then fills the lists and selects the values read; a save
 * collects the lists back into the tables and writes them to the device. When the user changes a
 * resolution or frame rate, CheckBudget may correct the row at once and then stores it in the
 * tables as the last accepted choice, to which a later change can fall back.
 */
#include "new_stream_pages.h"

#include <algorithm>

#include "client_seams.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "new_alarm_pages.h"
#include "new_setup_jobs.h"
#include "vistrel_app.h"

using namespace vistrel::devcfg;
using namespace vistrel::newsetup;

// ---- Lists

bool CStreamLists::Find(UINT id, int* row, int* column) const {
    // Searched, not computed, because the network page's ids do not follow the column order. Ids
    // are recorded for lists that were not created too, so a hit does not prove that the list
    // exists. Without a hit row and column stay untouched.
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            if (m_nIds[r][c] == int(id)) {
                *row = r;
                *column = c;
                return true;
            }
    return false;
}

void CStreamLists::Fill(int row, int column, const ChoiceList& choices) {
    CComboBox& combo = m_combo[row][column];
    // A list that was never created has no window and is skipped, so callers can name columns and
    // rows without asking first.
    if (!combo.GetSafeHwnd()) return;
    combo.ResetContent();
    for (const StreamChoice& c : choices) {
        const int at = combo.AddString(c.lang ? GetLangString(c.lang) : CString(c.text.c_str()));
        // The device's value travels as item data, so Select and Value do not depend on the text
        // or the language.
        combo.SetItemData(at, c.value);
    }
}

// Returns false and leaves the selection alone when no choice carries the value. SetCurSel sends
// no CBN_SELCHANGE, so selecting from code does not re-enter OnSelchangeList.
bool CStreamLists::Select(int row, int column, uint32_t value) {
    CComboBox& combo = m_combo[row][column];
    if (!combo.GetSafeHwnd()) return false;
    for (int i = 0; i < combo.GetCount(); ++i)
        if (uint32_t(combo.GetItemData(i)) == value) {
            combo.SetCurSel(i);
            return true;
        }
    return false;
}

// The argument read is the fallback for a list that does not exist or has no selection; a save
// therefore keeps a device value that the list could not show.
uint32_t CStreamLists::Value(int row, int column, uint32_t read) const {
    const CComboBox& combo = m_combo[row][column];
    if (!combo.GetSafeHwnd()) return read;
    const int sel = combo.GetCurSel();
    return sel == CB_ERR ? read : uint32_t(combo.GetItemData(sel));
}

namespace {

using Lists = CStreamLists;

// Creates the lists of both pages for the device's rows (no hidden lists for
// channels it lacks): record ids 1649 + 5 (c - 1) + k; the network page moves
// channel 2 on's resolution list behind its other four. ArrangeColumns places them.
void CreateLists(CWnd* page, Lists& l, int rows, bool extended, bool net) {
    CFont* font = page->GetFont();
    for (int r = 0; r < Lists::kRows; ++r) {
        // Five ids for each row: row 0 starts at 1649, row 1 at 1654, row 2 at 1659.
        const int base = 1649 + 5 * r;
        for (int k = 0; k < Lists::kColumns; ++k) {
            int id = base + k;
            // In row 1 of the network page the resolution list gets 1654 + 4 = 1658, and the other
            // four move down by one to 1654 up to 1657.
            if (net && r > 0) id = k == Lists::kResolution ? base + 4 : base + k - 1;
            l.m_nIds[r][k] = id;
            if ((extended && k == Lists::kQuality) || r >= rows) continue;  // no quality lists in the extended form
            const int top = 50 + 25 * r;
            DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VISIBLE;
            // The user can change the frame rate only on the network page in the extended form and
            // on the record page otherwise. A disabled list still shows its value, and code can
            // still select in it.
            const bool disabled = k == Lists::kFrameRate && (net ? !extended : extended);
            if (disabled) style |= WS_DISABLED;
            // A drop-down combo's height includes its opened list, so the 700 leaves room for the
            // choices and does not size the closed box. All lists start at x 0 until
            // ArrangeColumns spreads them.
            l.m_combo[r][k].Create(style, CRect(0, top, 80, top + 700), page, UINT(id));
            l.m_combo[r][k].SetFont(font);
        }
    }
}

// Where the channel labels and the list columns stand in a page this wide: the usual
// places where they fit, else moved left, then narrowed, so the last column ends
// inside the page.
struct ColumnPlaces {
    int label;                  // the channel labels' left edge
    int left[Lists::kColumns];  // -1: no such column (quality in the extended form)
    int width;
};

ColumnPlaces PlaceColumns(int pageWidth, bool extended) {
    const int kMargin = 8, kLabelGap = 50, kGap = 10;
    const int shown = extended ? Lists::kColumns - 1 : Lists::kColumns;
    int first = extended ? 140 : 130, pitch = extended ? 110 : 90, width = 80;
    const int right = pageWidth - kMargin;
    // How far the last column would pass the right margin. Five columns normally end at 130 + 4 *
    // 90 + 80 = 570; on a page 520 wide the limit is 512, so over is 58.
    const int over = first + (shown - 1) * pitch + width - right;
    // The shift stops where the channel labels reach the margin, at first = 58. With over = 58 the
    // lists start at 130 - 58 = 72 and the labels at 22.
    if (over > 0) first -= std::min(over, first - kLabelGap - kMargin);
    if (first + (shown - 1) * pitch + width > right) {
        // Adding one gap to the free width makes it divide into equal pitches, since the last
        // column needs no gap after it. On a page 400 wide with five columns: (392 - 58 + 10) / 5
        // = 68, width 58, and the last column ends at 58 + 4 * 68 + 58 = 388. The floor of 20
        // keeps the width at 10 or more, even for a page of zero width.
        pitch = std::max((right - first + kGap) / shown, 2 * kGap);
        width = std::min(width, pitch - kGap);
    }
    ColumnPlaces p{std::min(80, first - kLabelGap), {}, width};
    // The counter at advances only for shown columns, so in the extended form the bit-rate column
    // closes up to the place quality would have had: 140 + 3 * 110 = 470 on a wide page.
    for (int k = 0, at = 0; k < Lists::kColumns; ++k)
        p.left[k] = extended && k == Lists::kQuality ? -1 : first + pitch * at++;
    return p;
}

// Moves the column labels, the channel labels and the lists to their places in the
// page's client width; what is not created yet is left alone.
void ArrangeColumns(CWnd* page, Lists& l, const int (&columns)[6], const int (&rowLabels)[16], bool extended) {
    CRect client;
    page->GetClientRect(&client);
    const ColumnPlaces p = PlaceColumns(client.Width(), extended);
    for (int i = 0; i < 6; ++i) {
        CWnd* label = page->GetDlgItem(columns[i]);
        // Entry 0 is the caption above the channel labels; entries 1 to 5 head list columns 0 to
        // 4. A negative left means that the column is absent, and its caption is not moved.
        const int left = i == 0 ? p.label : p.left[i - 1];
        if (label && left >= 0) label->MoveWindow(left, 20, i == 0 ? 45 : p.width, 25);
    }
    for (int r = 0; r < 16; ++r)
        if (CWnd* label = page->GetDlgItem(rowLabels[r])) label->MoveWindow(p.label, 50 + 25 * r, 40, 21);  // a list's height
    for (int r = 0; r < Lists::kRows; ++r)
        for (int k = 0; k < Lists::kColumns; ++k)
            if (l.Has(r, k)) l.m_combo[r][k].MoveWindow(p.left[k], 50 + 25 * r, p.width, 700);
}

// Column texts and which channel labels show.
void PlaceLabels(CWnd* page, const int (&columns)[6], const int (&rowLabels)[16], int rows, bool extended,
                 int quality) {
    // The order must match the id arrays kNetColumns and kRecordColumns, which are walked with the
    // same index.
    const int texts[] = {lang::kChannelLabels, lang::kResolution, lang::kFrameRate,
                         lang::kEncoding,      lang::kQuality,    lang::kBitRate};
    for (int i = 0; i < 6; ++i)
        if (CWnd* label = page->GetDlgItem(columns[i])) label->SetWindowText(GetLangString(texts[i]));
    if (CWnd* q = page->GetDlgItem(quality)) q->ShowWindow(extended ? SW_HIDE : SW_SHOW);
    for (int r = 0; r < 16; ++r)
        if (CWnd* label = page->GetDlgItem(rowLabels[r])) label->ShowWindow(r < rows ? SW_SHOW : SW_HIDE);
}

// Fills every list of the shown rows from the device's offers; in the extended
// form the frame-rate and bit-rate lists start at their first choice.
void FillLists(Lists& l, const StreamTables& t, int rows, bool record) {
    const bool ext = t.Form() == StreamForm::Extended;
    const NewStreamCaps caps = t.Caps();
    for (int r = 0; r < rows; ++r) {
        // The extended form has capabilities for each channel, so rows can offer different
        // choices; otherwise one set serves the whole device.
        if (ext) {
            const NewStreamCapsEx& c = t.ExtCaps(r);
            l.Fill(r, Lists::kResolution, ExtResolutionChoices(c.resolutionMask));
            l.Fill(r, Lists::kFrameRate, record ? FrameRateChoices(30) : ExtFrameRateChoices(c.frameRateMask));
            l.Fill(r, Lists::kEncoding, EncodingChoices(c.encodingMask));
            l.Fill(r, Lists::kBitRate, ExtBitRateChoices(c.minBitRate, c.maxBitRate));
            // With a choice selected here, Value no longer falls back to the field as read for
            // these two lists, unlike for a list left without a selection.
            for (int k : {int(Lists::kFrameRate), int(Lists::kBitRate)})
                if (l.Has(r, k)) l.m_combo[r][k].SetCurSel(0);
            continue;
        }
        // The record page offers up to 30 for standard 0 and 25 otherwise, whatever the device
        // reports; the network page takes the device's own maximum for the standard.
        const int rates = record ? (t.Standard() == 0 ? 30 : 25) : caps.maxFrameRate[t.Standard()];
        l.Fill(r, Lists::kResolution, PlainResolutionChoices(caps.resolutionMask));
        l.Fill(r, Lists::kFrameRate, FrameRateChoices(rates));
        l.Fill(r, Lists::kEncoding, EncodingChoices(caps.encodingMask));
        l.Fill(r, Lists::kQuality, QualityChoices(caps.qualityMask));
        l.Fill(r, Lists::kBitRate, PlainBitRateChoices(caps));
    }
}

// A value that no choice carries leaves the list as the fill left it.
void ShowLists(Lists& l, const StreamTables& t, int rows) {
    for (int r = 0; r < rows; ++r) {
        const StreamFields f = t.Get(r);
        l.Select(r, Lists::kResolution, f.resolution);
        l.Select(r, Lists::kFrameRate, f.frameRate);
        l.Select(r, Lists::kEncoding, f.encoding);
        l.Select(r, Lists::kQuality, f.quality);
        l.Select(r, Lists::kBitRate, f.bitRate);
    }
}

// A list without a selection leaves its field as read.
void CollectLists(const Lists& l, StreamTables& t, int rows) {
    for (int r = 0; r < rows; ++r) {
        StreamFields f = t.Get(r);
        f.resolution = l.Value(r, Lists::kResolution, f.resolution);
        f.frameRate = l.Value(r, Lists::kFrameRate, f.frameRate);
        f.encoding = l.Value(r, Lists::kEncoding, f.encoding);
        // In the extended form the quality goes back into the table exactly as it was read.
        if (t.Form() != StreamForm::Extended) f.quality = l.Value(r, Lists::kQuality, f.quality);
        f.bitRate = l.Value(r, Lists::kBitRate, f.bitRate);
        t.Set(r, f);
    }
}

// Encoding 1 enables a row's quality list, 2 disables it.
void QualityByEncoding(Lists& l, const StreamTables& t, int rows) {
    if (t.Form() != StreamForm::Plain && t.Form() != StreamForm::Wide) return;
    for (int r = 0; r < rows; ++r) {
        // 0 stands for a missing selection. It leaves the quality list in its present state, as
        // does an encoding other than 1 and 2.
        const uint32_t e = l.Value(r, Lists::kEncoding, 0);
        if (l.Has(r, Lists::kQuality) && (e == 1 || e == 2)) l.m_combo[r][Lists::kQuality].EnableWindow(e == 1);
    }
}

// The current resolution and frame rate of the first channels: the lists of the
// shown rows, the table beyond them.
std::vector<ChannelPick> Picks(const Lists& l, const StreamTables& t, int channels, int rows) {
    std::vector<ChannelPick> out;
    // Bounded at both ends, so a negative channel count gives no picks and a large one does not
    // run past the tables.
    const int n = std::min(std::max(channels, 0), int(kStreamChannels));
    for (int k = 0; k < n; ++k) {
        const StreamFields f = t.Get(k);
        // Lists come first because they hold the user's unsaved changes; the tables take those
        // over only when a save collects them.
        if (k < rows)
            out.push_back({l.Value(k, Lists::kResolution, f.resolution), l.Value(k, Lists::kFrameRate, f.frameRate)});
        else
            out.push_back({f.resolution, f.frameRate});
    }
    return out;
}

void OverBudgetMessage() {
    ClientDialogs().showMessageBox(GetLangString(lang::kTotalFrameRateExceeds), CString(), MB_OK);
}

// Reduces an over-budget change of a row: frame rate R / w, or back to the
// last accepted resolution.
void Reduce(Lists& l, const StreamTables& t, int row, int remaining, int weight) {
    // Must run before TakeLastAccepted, which overwrites the last accepted resolution needed here.
    // If the list does not offer the reduced value, Select changes nothing.
    const Reduction red = ReduceOverBudget(remaining, weight);
    if (red.kind == Reduction::FrameRate) l.Select(row, Lists::kFrameRate, red.frameRate);
    if (red.kind == Reduction::BackResolution) l.Select(row, Lists::kResolution, t.lastResolution[row]);
}

// Reads the lists after the checks have corrected them; one without a selection keeps its earlier
// accepted value.
void TakeLastAccepted(const Lists& l, StreamTables& t, int row) {
    t.lastResolution[row] = l.Value(row, Lists::kResolution, t.lastResolution[row]);
    t.lastFrameRate[row] = l.Value(row, Lists::kFrameRate, t.lastFrameRate[row]);
}

StreamGet Getter(const _SERVER_INFO__* device) {
    // Holds the device pointer by value. With a null device NewCfgGet zeroes the record and the
    // read counts as failed.
    return [device](int command, void* record, size_t size) {
        return NewCfgGet(device, DWORD(command), kNewDeviceWide, record, DWORD(size)) != FALSE;
    };
}

StreamSet Setter(const _SERVER_INFO__* device) {
    return [device](int command, const void* record, size_t size) {
        // The cast only bridges the signatures: the tables hand out a const record, while
        // NewCfgSet takes a plain pointer.
        return NewCfgSet(device, DWORD(command), kNewDeviceWide, const_cast<void*>(record), DWORD(size)) != FALSE;
    };
}

int ChannelsOf(const _SERVER_INFO__* device) { return device ? ReportedChannelCount(device) : 0; }

// Entry 0 is the channel caption, the others follow the list columns. The two pages use the same
// ids for different labels: 1924 is the channel caption here but the frame-rate caption on the
// record page, so the arrays must not be exchanged.
const int kNetColumns[6] = {1924, 1925, 1926, 1927, 1928, 1929};
// Indexed by row because the ids have gaps: row 0 is 1932 and row 1 is 1934.
const int kNetRows[16] = {1932, 1934, 1935, 1936, 1937, 1938, 1939, 1940,
                          1941, 1942, 1943, 1944, 1945, 1946, 1947, 1948};
const int kRecordColumns[6] = {1922, 1923, 1924, 1925, 1926, 1927};
const int kRecordRows[16] = {1928, 1929, 1930, 1931, 1932, 1933, 1940, 1941,
                             1942, 1943, 1944, 1945, 1946, 1947, 1948, 1949};

}  // namespace

// ---- Network stream page

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewNetCodeStream, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewNetCodeStream, CNewSetupPage)
    ON_WM_SIZE()
    ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_NEW_STREAM_LIST_FIRST, IDC_NEW_STREAM_LIST_FIRST + 79,
                     &CDlgDvrsetupNewNetCodeStream::OnSelchangeList)
END_MESSAGE_MAP()

CDlgDvrsetupNewNetCodeStream::CDlgDvrsetupNewNetCodeStream() : CNewSetupPage(IDD) {}
CDlgDvrsetupNewNetCodeStream::~CDlgDvrsetupNewNetCodeStream() = default;

// Asked of the parent at each call, so no copy can go stale; a page without a newer frame as
// parent counts as 0. The record page keeps its own copy instead.
int CDlgDvrsetupNewNetCodeStream::ListedModel() {
    CNewSetupFrame* frame = NewSetupFrameOf(this);
    return frame ? frame->m_bListedModel : 0;
}

int CDlgDvrsetupNewNetCodeStream::Rows() {
    // No device or a negative count gives 0 rows, and the upper bound keeps the loops inside the
    // list arrays.
    return std::min(std::max(ChannelsOf(Device()), 0), int(CStreamLists::kRows));
}

BOOL CDlgDvrsetupNewNetCodeStream::OnInitDialog() {
    CDialog::OnInitDialog();
    const int listed = ListedModel();
    PlaceLabels(this, kNetColumns, kNetRows, Rows(), listed == 1, IDC_NEW_NSTREAM_QUALITY_LABEL);
    // A listed value other than 0 or 1 gets no lists, and the later fill and select calls then
    // pass over them.
    if (listed == 0 || listed == 1) CreateLists(this, m_lists, Rows(), listed == 1, true);
    ArrangeColumns(this, m_lists, kNetColumns, kNetRows, listed == 1);
    return TRUE;
}

void CDlgDvrsetupNewNetCodeStream::OnSize(UINT nType, int cx, int cy) {
    CNewSetupPage::OnSize(nType, cx, cy);
    // WM_SIZE can arrive while the dialog is still being created; the first caption shows whether
    // the template's controls exist yet.
    if (GetDlgItem(kNetColumns[0])) ArrangeColumns(this, m_lists, kNetColumns, kNetRows, ListedModel() == 1);
}

void CDlgDvrsetupNewNetCodeStream::FillAndShow() {
    // The order matters: filling clears each selection, ShowLists then selects the values read,
    // and QualityByEncoding looks at the encoding selected by it.
    FillLists(m_lists, m_tables, Rows(), false);
    ShowLists(m_lists, m_tables, Rows());
    QualityByEncoding(m_lists, m_tables, Rows());
}

PageSteps CDlgDvrsetupNewNetCodeStream::Steps() {
    // Taken once, so the steps of one run work on the same device. They also hold this page's
    // pointer and must not outlive it.
    _SERVER_INFO__* device = Device();
    return {[this, device] {
                const uint32_t flags = device ? device->CapFlags : 0;
                return m_tables.Read(ChooseStreamForm(ListedModel(), flags), Getter(device));
            },
            [this] { FillAndShow(); },
            [this] {
                CollectLists(m_lists, m_tables, Rows());
                // Collecting never refuses a save; the budget was dealt with when the lists
                // changed.
                return true;
            },
            [this, device] { return m_tables.Changed(ChannelsOf(device)); },
            [this, device] { return m_tables.Write(ChannelsOf(device), Setter(device)) ? kCfgSuccess : kCfgFailure; },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewNetCodeStream::OnSelchangeList(UINT id) {
    int row = 0, column = 0;
    if (!m_lists.Find(id, &row, &column)) return;
    if (column == CStreamLists::kEncoding) QualityByEncoding(m_lists, m_tables, Rows());
    const bool plain = m_tables.Form() == StreamForm::Plain || m_tables.Form() == StreamForm::Wide;
    // Only the first four rows are checked on this page; the record page has no such bound on the
    // row.
    if (plain && row < 4 && (column == CStreamLists::kResolution || column == CStreamLists::kFrameRate))
        CheckBudget(row);
}

void CDlgDvrsetupNewNetCodeStream::CheckBudget(int row) {
    const NewStreamCaps caps = m_tables.Caps();
    const int standard = m_tables.Standard();
    const int budget = caps.frameBudget[standard];
    const int remaining = RemainingBudget(budget, Picks(m_lists, m_tables, ChannelsOf(Device()), Rows()), row);
    const uint32_t resolution = m_lists.Value(row, CStreamLists::kResolution, 0);
    const int weight = CheckWeight(resolution);
    if (resolution == 4) {  // HD1
        const int limit = Hd1Limit(caps.maxFrameRate[standard]);
        // Done before the budget test, so that the test works with the limited rate. The limit
        // takes effect only if the list offers it.
        if (int(m_lists.Value(row, CStreamLists::kFrameRate, 0)) > limit) {
            m_lists.Select(row, CStreamLists::kFrameRate, uint32_t(limit));
            OverBudgetMessage();
        }
    }
    // Read again after the limit above, and held in 64 bits so that the product with the weight
    // cannot overflow. With rate 25, weight 4 and 80 remaining, 100 is over and the row is
    // reduced.
    const int64_t rate = m_lists.Value(row, CStreamLists::kFrameRate, 0);
    if (rate * weight > remaining) {
        OverBudgetMessage();
        Reduce(m_lists, m_tables, row, remaining, weight);
    }
    // Last, so that the values kept are those left after the corrections.
    TakeLastAccepted(m_lists, m_tables, row);
}

// ---- Record stream page

IMPLEMENT_DYNAMIC(CDlgDvrsetupNewRecordCodeStream, CNewSetupPage)

BEGIN_MESSAGE_MAP(CDlgDvrsetupNewRecordCodeStream, CNewSetupPage)
    ON_WM_SIZE()
    ON_CONTROL_RANGE(CBN_SELCHANGE, IDC_NEW_STREAM_LIST_FIRST, IDC_NEW_STREAM_LIST_FIRST + 79,
                     &CDlgDvrsetupNewRecordCodeStream::OnSelchangeList)
END_MESSAGE_MAP()

CDlgDvrsetupNewRecordCodeStream::CDlgDvrsetupNewRecordCodeStream() : CNewSetupPage(IDD) {}
CDlgDvrsetupNewRecordCodeStream::~CDlgDvrsetupNewRecordCodeStream() = default;

// The host must call this before the page's window is created, because OnInitDialog decides from
// the listed flag which lists to create.
void CDlgDvrsetupNewRecordCodeStream::SetStreamModel(DWORD modelCode, int streamModel, int listedModel,
                                                     _SERVER_INFO__* device) {
    m_nModelCode = modelCode;
    m_bStreamModel = streamModel;
    m_bListedModel = listedModel;
    m_pDevice = device;
}

int CDlgDvrsetupNewRecordCodeStream::Channels() { return ChannelsOf(Device()); }

int CDlgDvrsetupNewRecordCodeStream::Rows() {
    return std::min(std::max(ChannelsOf(Device()), 0), int(CStreamLists::kRows));
}

BOOL CDlgDvrsetupNewRecordCodeStream::OnInitDialog() {
    CDialog::OnInitDialog();
    PlaceLabels(this, kRecordColumns, kRecordRows, Rows(), m_bListedModel == 1, IDC_NEW_RSTREAM_QUALITY_LABEL);
    if (m_bListedModel == 0 || m_bListedModel == 1) CreateLists(this, m_lists, Rows(), m_bListedModel == 1, false);
    ArrangeColumns(this, m_lists, kRecordColumns, kRecordRows, m_bListedModel == 1);
    return TRUE;
}

void CDlgDvrsetupNewRecordCodeStream::OnSize(UINT nType, int cx, int cy) {
    CNewSetupPage::OnSize(nType, cx, cy);
    // Same guard as on the network page: no arranging before the template's controls exist.
    if (GetDlgItem(kRecordColumns[0])) ArrangeColumns(this, m_lists, kRecordColumns, kRecordRows, m_bListedModel == 1);
}

bool CDlgDvrsetupNewRecordCodeStream::ReadTables() {
    _SERVER_INFO__* device = Device();
    return m_tables.Read(ChooseStreamForm(m_bListedModel, device ? device->CapFlags : 0), Getter(device));
}

void CDlgDvrsetupNewRecordCodeStream::FillAndShow() {
    const bool ext = m_tables.Form() == StreamForm::Extended;
    // Renewed at each fill from the resolutions on offer; CheckBudget passes it to WideCap for the
    // cap on D1 and WD1.
    if (!ext) m_fResolutionWeight = ResolutionFillWeight(m_tables.Caps().resolutionMask, m_fResolutionWeight);
    FillLists(m_lists, m_tables, Rows(), true);
    ShowLists(m_lists, m_tables, Rows());
    // A nonzero m_bStreamModel locks the resolution lists. Their selection is still collected on a
    // save, since Value does not look at the enabled state.
    if (!ext)
        for (int r = 0; r < Rows(); ++r)
            if (m_lists.Has(r, CStreamLists::kResolution))
                m_lists.m_combo[r][CStreamLists::kResolution].EnableWindow(m_bStreamModel == 0);
    QualityByEncoding(m_lists, m_tables, Rows());
}

PageSteps CDlgDvrsetupNewRecordCodeStream::Steps() {
    _SERVER_INFO__* device = Device();
    return {[this] { return ReadTables(); },
            [this] { FillAndShow(); },
            [this] {
                CollectLists(m_lists, m_tables, Rows());
                return true;
            },
            [this, device] { return m_tables.Changed(ChannelsOf(device)); },
            [this, device] { return m_tables.Write(ChannelsOf(device), Setter(device)) ? kCfgSuccess : kCfgFailure; },
            [this](int d, int r) { PostCfgResult(this, d, r); }};
}

void CDlgDvrsetupNewRecordCodeStream::OnSelchangeList(UINT id) {
    int row = 0, column = 0;
    if (!m_lists.Find(id, &row, &column)) return;
    if (column == CStreamLists::kEncoding) QualityByEncoding(m_lists, m_tables, Rows());
    const bool plain = m_tables.Form() == StreamForm::Plain || m_tables.Form() == StreamForm::Wide;
    _SERVER_INFO__* device = Device();
    // The flag 4 in CapFlags switches the budget check off for the device; without a device the
    // check stays on.
    const bool checks = !(device && (device->CapFlags & 4));
    if (plain && checks && (column == CStreamLists::kResolution || column == CStreamLists::kFrameRate))
        CheckBudget(row);
}

void CDlgDvrsetupNewRecordCodeStream::CheckBudget(int row) {
    const NewStreamCaps caps = m_tables.Caps();
    const int standard = m_tables.Standard();
    const int remaining =
        RemainingBudget(caps.frameBudget[standard], Picks(m_lists, m_tables, ChannelsOf(Device()), Rows()), row);
    const uint32_t resolution = m_lists.Value(row, CStreamLists::kResolution, 0);
    if (resolution == 8 || resolution == 32) {  // D1, WD1
        // Lowers the rate without a message, before it is read for the budget test.
        const int cap = WideCap(caps.maxFrameRate[standard], m_fResolutionWeight);
        if (int(m_lists.Value(row, CStreamLists::kFrameRate, 0)) > cap)
            m_lists.Select(row, CStreamLists::kFrameRate, uint32_t(cap));
    }
    const int64_t rate = m_lists.Value(row, CStreamLists::kFrameRate, 0);
    const int weight = CheckWeight(resolution);
    // Runs after a change of frame rate too, so a bit rate chosen earlier gives way to the
    // resolution's default. A default of 0 leaves the list alone.
    if (const PlainResolution* r = FindPlainResolution(resolution); r && r->defaultBitRate)
        m_lists.Select(row, CStreamLists::kBitRate, r->defaultBitRate);
    if (rate * weight > remaining) {
        OverBudgetMessage();
        Reduce(m_lists, m_tables, row, remaining, weight);
    }
    // Read afresh, because Reduce may have put back an earlier resolution. On a twelve-frame model
    // a rate of 25 then becomes 12, while 10 stays.
    const uint32_t now = m_lists.Value(row, CStreamLists::kResolution, 0);
    if ((now == 64 || now == 512) && IsTwelveFrameModel(m_nModelCode) &&
        m_lists.Value(row, CStreamLists::kFrameRate, 0) >= 12)
        m_lists.Select(row, CStreamLists::kFrameRate, 12);
    TakeLastAccepted(m_lists, m_tables, row);
}
