/*
 * Turns the channels checked in the tree into one search job per playback window, runs the jobs on
 * a worker thread and shows the answers in the time bar, the windows' record lists and the
 * calendar. A click or a new file type ends in StartSearch, which empties the old results, places
 * the channels, copies what the thread needs and starts it. The thread picks a search function by
 * the device's road; each fills a PbSearchResult that is posted back, so page, windows and
 * calendar are touched on the user-interface thread only. The search number ties the posted
 * messages to the search that sent them: StartSearch and EndSearch both raise it, and the message
 * handlers ignore a message with another number.
 */
#include "pb_remote_bar.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "client_seams.h"
#include "event_log.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pb_remote_video.h"
#include "posted_message.h"
#include "record_tree_ctrl.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

namespace {

DWORD DefaultTick() { return ::GetTickCount(); }
void DefaultSleep(DWORD ms) { ::Sleep(ms); }

RecFileTime ToRecTime(const pb::Stamp& s) {
    RecFileTime t{};
    t.year = WORD(s.year);
    t.month = BYTE(s.month);
    t.day = BYTE(s.day);
    t.hour = BYTE(s.hour);
    t.minute = BYTE(s.minute);
    t.second = BYTE(s.second);
    return t;
}

_recfile_info_t Segment(uint32_t colour, const pb::Stamp& start, const pb::Stamp& end, DWORD fileType) {
    _recfile_info_t r{};
    r.colour = colour;
    r.start = ToRecTime(start);
    r.end = ToRecTime(end);
    r.fileType = fileType;
    return r;
}

// The order year, month, day, hour, minute, second is shared with Six, which reads the same six
// places back; a change of one must be made in both.
void SetSix(LONG out[6], const pb::Stamp& s) {
    const int v[] = {s.year, s.month, s.day, s.hour, s.minute, s.second};
    for (int i = 0; i < 6; ++i) out[i] = v[i];
}

pb::Stamp Six(const LONG v[6]) { return pb::Stamp{v[0], v[1], v[2], v[3], v[4], v[5]}; }

// The year and month go in as they are, so 2024 stays 2024. The answers of DVR_FindNextFile count
// differently, and SearchFindFile converts them itself.
PackedDateTime Packed(const pb::Stamp& s) {
    PackedDateTime p{};
    p.second = BYTE(s.second);
    p.minute = BYTE(s.minute);
    p.hour = BYTE(s.hour);
    p.day = BYTE(s.day);
    p.month = BYTE(s.month);
    p.year = WORD(s.year);
    return p;
}

void Box(int langIndex, bool withCaption) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), withCaption ? GetLangString(lang::kVistrel) : CString(),
                                   0);
}

}  // namespace

// The search thread reads these pointers and the limit below without a lock, so they may be
// replaced only while no search runs.
DWORD (*CDlgPbRemoteBar::s_pfnTickCount)() = DefaultTick;
void (*CDlgPbRemoteBar::s_pfnSleep)(DWORD) = DefaultSleep;
int CDlgPbRemoteBar::s_nMaxFoundFiles = CDlgPbRemoteBar::kMaxFoundFiles;

BEGIN_MESSAGE_MAP(CDlgPbRemoteBar, CPbSearchBar)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_PB_SEARCH, &CDlgPbRemoteBar::OnSearch)
    ON_CBN_SELCHANGE(IDC_PB_FILE_TYPE, &CDlgPbRemoteBar::OnSelchangeFileType)
    ON_MESSAGE(WM_PB_SEARCH_RESULT, &CDlgPbRemoteBar::OnSearchResult)
    ON_MESSAGE(WM_PB_SEARCH_DONE, &CDlgPbRemoteBar::OnSearchDone)
END_MESSAGE_MAP()

CDlgPbRemoteBar::~CDlgPbRemoteBar() { EndSearch(); }

void CDlgPbRemoteBar::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_FILE_TYPE, m_cmbFileType);
    DDX_Control(pDX, IDC_PB_FILE_TYPE_LABEL, m_stcFileType);
    DDX_Control(pDX, IDC_PB_SEARCH, m_btnSearch);
}

BOOL CDlgPbRemoteBar::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int32_t& c : m_nDevTypeOneChannels) c = -1;
    // The selected index of the combo box is handed to the searches as the record type, so the six
    // texts must keep consecutive ids in this order.
    static_assert(lang::kMotionAlarmRemotePlaybackFile176 == lang::kAllTypes + 5);  // the record types 0-5
    SetUpSearchBar(40, lang::kAllTypes, lang::kMotionAlarmRemotePlaybackFile176);
    // Set after the combo box is set up: while the value is still -1, OnSelchangeFileType ignores
    // selection changes.
    m_nLastFileType = 0;
    return TRUE;
}

// The search is ended while the window still exists, so EndSearch can also take the page out of
// its searching state. The destructor's own call then finds no thread and does nothing.
void CDlgPbRemoteBar::OnDestroy() {
    EndSearch();
    CDialog::OnDestroy();
}

void CDlgPbRemoteBar::OnSize(UINT nType, int cx, int cy) {
    CDialog::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before DoDataExchange has attached the controls; moving one without a
    // window handle would assert.
    if (m_stcFileType.m_hWnd) m_stcFileType.MoveWindow(12, 12, 60, 20);
    // The combo box runs from x = 73 to 8 pixels before the right edge: for cx = 250 its width is
    // 169. Its height counts the dropped list too, here 120 below the 20 of the field.
    if (m_cmbFileType.m_hWnd) m_cmbFileType.MoveWindow(73, 8, cx - 8 - 73, 20 + 120);
    PlaceCalendarAndSearch(cx, cy, 40);
}

pb::Day CDlgPbRemoteBar::SelectedDay() const {
    return pb::Day{m_wndCalendar.m_dtSelected.year, m_wndCalendar.m_dtSelected.month, m_wndCalendar.m_dtSelected.day};
}

// Guards ClearResults, which empties the windows' record lists: a playing window still needs its
// own, and the rows of the download dialog point to entries of these lists. A window whose start
// is only pending counts as playing. The message is shown here, so callers just return.
bool CDlgPbRemoteBar::Refused() {
    for (int i = 0; i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* w = m_page.Window(i);
        if (w && (w->State() != CDlgPbRemoteVideo::kStopped || w->StartPending())) {
            Box(lang::kStopAllPlaybackWindows, true);
            return true;
        }
    }
    if (m_page.DownloadOpen()) {
        Box(lang::kCloseDownloadWindow, false);
        return true;
    }
    return false;
}

void CDlgPbRemoteBar::ClearResults() {
    if (CVideoRecordTimeCtrl* bar = m_page.TimeBar()) {
        {
            // The rows are changed under m_csRows, and the inner block releases the lock before
            // the repaint is asked for.
            CSingleLock lock(&bar->m_csRows, TRUE);
            for (int r = 0; r < bar->m_nRowCount; ++r) bar->m_pRows[r].m_pSegments->RemoveAll();
        }
        if (bar->m_hWnd) bar->Invalidate();
    }
    for (int i = 0; i < PbRemotePage::kWindows; ++i)
        if (CDlgPbRemoteVideo* w = m_page.Window(i)) w->ClearChannel();
    for (BOOL& m : m_wndCalendar.m_bMarked) m = FALSE;
    if (m_wndCalendar.m_hWnd) m_wndCalendar.Invalidate();
}

void CDlgPbRemoteBar::OnSearch() {
    // The running search is tested first, so a click that was still queued when the search began
    // is ignored without a message box.
    if (Searching() || Refused()) return;
    StartSearch();
}

// Both callers first make sure that no search runs and that Refused has nothing against it. This
// matters for m_thread: assigning to a std::thread that is still joinable ends the program. The
// old results go before the selection is checked, so a search without channels leaves an empty
// page.
void CDlgPbRemoteBar::StartSearch() {
    CRecordTreeCtrlEx* tree = m_page.ChannelTree();
    ClearResults();
    if (!tree || tree->GetCheckedChannelCount() == 0) {
        Box(lang::kSelectChannel, false);
        m_page.ShowButtonSet(pb::ButtonSet::AllDisabled);
        return;
    }
    // Must come before the jobs are built, as they are read from the windows' channels and not
    // from the tree.
    AssignCheckedChannels();
    for (int i = 0; i < PbRemotePage::kWindows; ++i)
        if (CDlgPbRemoteVideo* w = m_page.Window(i); w && !w->Device()) w->SetIdleTitle();

    // What the thread needs, copied: it touches no record and no window.
    const int wanted = tree->GetCheckedChannelCount();
    std::vector<Job> jobs;
    for (int32_t& c : m_nDevTypeOneChannels) c = -1;
    for (int i = 0; i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* w = m_page.Window(i);
        if (!w || !w->Channel()) continue;
        _SERVER_INFO__* d = w->Device();
        if (d && KindOf(d->DevType).play.download == pb::PbDownload::Dump)
            m_nDevTypeOneChannels[i] = w->Channel()->ChNo;
        // There are never more jobs than checked channels. The loop goes on instead of breaking,
        // so that m_nDevTypeOneChannels is still filled for the windows after the limit.
        if (int(jobs.size()) >= wanted) continue;
        // A window without a logged-in device is skipped, but counts as searched.
        const bool usable = d && d->LoggedIn;
        jobs.push_back(Job{i, usable ? d->DevType : -1, usable ? d->Instance : 0, usable ? d->LoginID : 0,
                           int(w->Channel()->ChNo), usable && d->NewDevInfo.deviceMode == 2});
    }
    m_dwSearched = 0;
    m_dwDropped = 0;
    // One bit per window: jobs for windows 0 and 3 give 1 + 8 = 9. OnSearchDone reads the bits to
    // find the last window searched.
    for (const Job& job : jobs) m_dwSearched |= 1u << job.window;
    pb::DateRules rules;
    rules.chosen = SelectedDay();
    rules.persia = vistrel::GetHelperEnvironment().Persia();
    // GetCurSel gives -1 when nothing is selected; this then counts as entry 0.
    const int entry = std::max(0, m_cmbFileType.GetCurSel());
    SetBusy(true);
    // EndSearch leaves the flag true, so it has to be cleared before the new thread starts, or
    // that thread would stop before its first job.
    m_bCancel = false;
    m_bCapped = false;
    const UINT number = ++m_nSearch;
    // The window handle and the number are passed by value, so the thread reads neither m_hWnd nor
    // m_nSearch, which belong to the user-interface thread.
    m_thread = std::thread(&CDlgPbRemoteBar::SearchThread, this, std::move(jobs), entry, rules, m_hWnd, number);
}

void CDlgPbRemoteBar::SetBusy(bool busy) {
    EnableWindow(!busy);
    m_page.SetSearching(busy);
}

void CDlgPbRemoteBar::EndSearch() {
    // Makes repeated calls harmless, as from OnDestroy and then the destructor.
    if (!m_thread.joinable()) return;
    // The thread sees the flag between jobs and after each Pause. A library call already running
    // is not interrupted, so the join lasts at least until it returns.
    m_bCancel = true;
    m_thread.join();  // the thread only posts: it never waits for this one
    ++m_nSearch;      // its answers still queued are dropped
    // OnSearchDone will ignore the ended search's message, so the controls are released here. In
    // the destructor the window may already be gone.
    if (m_hWnd) SetBusy(false);
}

void CDlgPbRemoteBar::DropResultsOf(int window) {
    // The range test also keeps the shift valid. The bit stays set until the next StartSearch
    // clears it.
    if (window >= 0 && window < PbRemotePage::kWindows) m_dwDropped |= 1u << window;
}

// Works in two passes over the checked channels in tree order. With channel numbers 2, 20 and 17
// checked, 2 goes to window 2 in the first pass; the second puts 20 in window 0 and 17 in window
// 1.
void CDlgPbRemoteBar::AssignCheckedChannels() {
    m_unreached.clear();
    CRecordTreeCtrlEx* tree = m_page.ChannelTree();
    if (!tree || !tree->m_hWnd) return;
    struct Checked {
        _SERVER_INFO__* device;
        _CHANNEL_INFO__* channel;
    };
    std::vector<Checked> checked;  // tree order
    for (HTREEITEM item : tree->GetCheckedChannels()) {
        auto* record = reinterpret_cast<BYTE*>(tree->GetItemData(item));
        HTREEITEM parent = tree->GetParentItem(item);
        auto* device = parent ? reinterpret_cast<_SERVER_INFO__*>(tree->GetItemData(parent)) : nullptr;
        // Only items directly below a server node are taken as channels; the parent's kind is
        // checked before the item's data is used as a channel record.
        if (record && device && device->NodeKind == NODE_SERVER)
            checked.push_back({device, reinterpret_cast<_CHANNEL_INFO__*>(record)});
    }
    // Channels the library cannot name are told of, per device, and take no window.
    std::vector<_SERVER_INFO__*> devices;
    std::vector<CString> numbers;
    // Besides testing, this notes each channel out of reach, so it must run once per channel: the
    // range tests before it in the two loops send a channel number to one pass only. Numbers are
    // shown counted from 1: with a reach of 16, channels 16 and 17 give "17, 18". The vectors
    // devices and numbers share the index k.
    auto reached = [&](const Checked& c) {
        if (c.channel->ChNo < KindOf(c.device->DevType).play.channelReach) return true;
        const size_t k = std::find(devices.begin(), devices.end(), c.device) - devices.begin();
        if (k == devices.size()) {
            devices.push_back(c.device);
            numbers.emplace_back();
        }
        CString n;
        n.Format(L"%d", c.channel->ChNo + 1);
        numbers[k] += (numbers[k].IsEmpty() ? L"" : L", ") + n;
        return false;
    };
    // Channels 0-15 in the window of their number (a later one of a number replaces
    // an earlier one), then the higher ones in the first windows this placement left.
    const int wanted = tree->GetCheckedChannelCount();
    int placed = 0;
    bool taken[PbRemotePage::kWindows] = {};
    for (const Checked& c : checked) {
        const int n = c.channel->ChNo;
        if (n < 0 || n >= PbRemotePage::kWindows || placed >= wanted || !reached(c)) continue;
        // A channel that is refused leaves its window free, so a higher channel can get it in the
        // second pass.
        if (AssignChannel(c.device, c.channel, n)) {
            taken[n] = true;
            ++placed;
        }
    }
    for (const Checked& c : checked) {
        if (c.channel->ChNo < PbRemotePage::kWindows || !reached(c) || placed >= wanted) continue;
        const int window = int(std::find(std::begin(taken), std::end(taken), false) - std::begin(taken));
        if (window < PbRemotePage::kWindows && AssignChannel(c.device, c.channel, window)) {
            taken[window] = true;
            ++placed;
        }
    }
    for (size_t k = 0; k < devices.size(); ++k) {
        CString reach;
        reach.Format(L"%d", KindOf(devices[k]->DevType).play.channelReach);
        // A comma appears only once a second number was added, so it chooses between the singular
        // and the plural text.
        const bool one = numbers[k].Find(L',') < 0;
        m_unreached.push_back(
            FillTexts(GetLangString(one ? lang::kChannelBeyondLibraryReach : lang::kChannelsBeyondLibraryReach),
                      {devices[k]->ServerName, numbers[k], reach}));
    }
}

bool CDlgPbRemoteBar::AssignChannel(_SERVER_INFO__* device, _CHANNEL_INFO__* channel, int window) {
    CDlgPbRemoteVideo* w = m_page.Window(window);
    if (!w) return false;
    // The right is asked only for kinds with account rights and when the device has a Rights
    // record. A refusal goes to the event log without a message box, so the remaining channels are
    // placed without a halt.
    if (KindOf(device->DevType).accountRights && device->Rights) {
        if (!device->Rights->CheckRight(kRightPlayback, channel->ChNo)) {
            AddEventLog(LOG_OPERATION, device, channel, GetLangString(lang::kNoPermission));
            return false;
        }
        m_page.SelectWindow(window);
    }
    w->Assign(device, channel);
    return true;
}

void CDlgPbRemoteBar::OnSelchangeFileType() {
    if (m_nLastFileType < 0 || !m_cmbFileType.m_hWnd) return;
    const int sel = m_cmbFileType.GetCurSel();
    if (sel == m_nLastFileType || Searching()) return;
    if (Refused()) {
        // SetCurSel sends no CBN_SELCHANGE, so putting the old entry back does not call this
        // handler again.
        m_cmbFileType.SetCurSel(m_nLastFileType);
        return;
    }
    CRecordTreeCtrlEx* tree = m_page.ChannelTree();
    if (tree && tree->GetCheckedChannelCount() > 0) {
        StartSearch();
    } else {
        ClearResults();
        m_page.ShowButtonSet(pb::ButtonSet::AllDisabled);
    }
    m_nLastFileType = sel;
}

// ---- the search thread ----

bool CDlgPbRemoteBar::Pause(DWORD ms) {
    s_pfnSleep(ms);
    // Read after the sleep, so a stop made during it is seen before the next library call.
    return !m_bCancel;
}

// Posts a result only for a job whose search returned true; a failed window keeps the empty row
// ClearResults left. The closing message is posted even after a stop, and behind the results, so
// OnSearchDone runs when they have all been handled.
void CDlgPbRemoteBar::SearchThread(std::vector<Job> jobs, int entry, pb::DateRules rules, HWND bar, UINT number) {
    for (const Job& job : jobs) {
        if (m_bCancel) break;
        auto result = std::make_unique<PbSearchResult>();
        result->window = job.window;
        pb::DateRules r = rules;
        r.utcDevice = job.utcDevice;
        if (SearchWindow(job, entry, r, result.get()))
            vistrel::PostObjectAsLParam(bar, WM_PB_SEARCH_RESULT, number, std::move(result));
    }
    ::PostMessageW(bar, WM_PB_SEARCH_DONE, number, 0);
}

bool CDlgPbRemoteBar::SearchWindow(const Job& job, int entry, const pb::DateRules& rules, PbSearchResult* out) {
    switch (KindOf(job.devType).play.road) {
    case pb::Road::V40: return SearchV40(job, entry, rules, out);
    case pb::Road::List: return SearchList(job, entry, rules, out);
    case pb::Road::FindFile: return SearchFindFile(job, entry, rules, out);
    default: return false;
    }
}

// Asks for the span of MonthSpan, so the calendar gets marks beyond the chosen day, while only
// files that PlaceFile puts in the row become segments. Every file found goes into the record
// list. The loop is left by break alone, so the search handle is closed on each way out.
bool CDlgPbRemoteBar::SearchV40(const Job& job, int entry, const pb::DateRules& rules, PbSearchResult* out) {
    FindCondV40 cond;
    std::memset(&cond, 0, sizeof cond);
    // The library counts channels from 1 here: channel 0 is asked for as 1.
    cond.channel = job.channel + 1;
    cond.fileType = pb::V40FileType(entry);
    cond.value8 = 0xFF;
    pb::Stamp from, to;
    pb::MonthSpan(rules, &from, &to);
    SetSix(cond.start, from);
    SetSix(cond.end, to);
    const LONG find = DVR_FindFile_V40(job.instance, job.loginId, &cond);
    // A negative handle is the failure on this road, whereas DVR_FindFile in SearchFindFile
    // reports it with 0.
    if (find < 0) return false;
    // The deadline runs from the start of the window's search, but is tested only on a busy
    // answer, so a long list that keeps delivering is not cut by it. The unsigned difference
    // survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const DWORD began = s_pfnTickCount();
    bool ok = true;
    int found = 0;
    for (;;) {
        if (!Pause(1)) {
            ok = false;
            break;
        }
        if (found >= s_nMaxFoundFiles) {
            // Reaching the limit is no failure: what was found so far is kept and posted, and the
            // operator is told at the end.
            out->capped = true;
            break;
        }
        RecordFileEntry e;
        std::memset(&e, 0, sizeof e);
        const LONG answer = DVR_FindNextFile_V30(job.instance, find, &e);
        // 1000 brings a file in e and 1002 asks for another try; any other answer ends the list,
        // and the window still counts as searched.
        if (answer == 1000) {
            ++found;
            const pb::FilePlace p = pb::PlaceFile(rules, Six(e.start), Six(e.end));
            if (p.mark >= 0) out->marks[p.mark] = true;
            if (p.inRow) {
                out->row.push_back(Segment(pb::SegmentColour(e.fileType), p.start, p.end, e.fileType));
                out->playDay = true;
            }
            // The entry keeps the library's other fields but takes the times PlaceFile gave, so
            // the record list agrees with the row.
            SetSix(e.start, p.start);
            SetSix(e.end, p.end);
            out->records.push_back(e);
        } else if (answer == 1002) {
            // A device busy for ever ends this window's search as failed.
            if (s_pfnTickCount() - began >= kBusyDeadlineMs || !Pause(5)) {
                ok = false;
                break;
            }
        } else {
            break;
        }
    }
    DVR_FindClose_V30(job.instance, find);
    return ok;
}

// Gets everything in one call, for the span of DaySpan, so there is no handle to close and no
// Pause; a stop waits until the call returns. An entry without a list code gives no result for the
// window.
bool CDlgPbRemoteBar::SearchList(const Job& job, int entry, const pb::DateRules& rules, PbSearchResult* out) {
    int code = 0;
    if (!pb::ListFileType(entry, &code)) return false;
    std::vector<FindListItem> items(pb::kMaxListItems);
    std::memset(items.data(), 0, items.size() * sizeof(FindListItem));
    FindCondV40 cond;
    std::memset(&cond, 0, sizeof cond);
    cond.value8 = 0xFF;
    cond.maxItems = pb::kMaxListItems;
    cond.items = items.data();
    pb::Stamp from, to;
    pb::DaySpan(rules, &from, &to);
    // The first item carries the question, its span and file type; the same array then receives
    // the answers.
    SetSix(items[0].start, from);
    SetSix(items[0].end, to);
    items[0].fileType = DWORD(code);
    if (!DVR_FindFile_V40(job.instance, job.loginId, &cond)) return false;
    // The count comes back from the library and is held to the array's size: -3 becomes 0, and
    // anything above kMaxListItems becomes kMaxListItems.
    const int count = std::clamp<LONG>(cond.itemCount, 0, pb::kMaxListItems);
    for (int i = 0; i < count; ++i) {
        const FindListItem& item = items[i];
        // Only the low byte is the type: 0x0102 gives 2.
        const BYTE type = BYTE(item.fileType & 0xFF);
        const pb::FilePlace p = pb::PlaceFile(rules, Six(item.start), Six(item.end));
        if (p.mark >= 0) out->marks[p.mark] = true;
        if (p.inRow) {
            out->row.push_back(Segment(pb::SegmentColour(type), p.start, p.end, type));
            out->playDay = true;
        }
        RecordFileEntry e;
        std::memset(&e, 0, sizeof e);
        std::memcpy(e.fileName, item.fileName, sizeof item.fileName);
        SetSix(e.start, p.start);
        SetSix(e.end, p.end);
        e.fileSize = item.fileSize;
        e.fileType = type;
        out->records.push_back(e);
    }
    return true;
}

// Collects the segments first, because the row and the record list are filled in order of start
// time after the sort. The same entry must go to the find, next and close calls.
bool CDlgPbRemoteBar::SearchFindFile(const Job& job, int entry, const pb::DateRules& rules, PbSearchResult* out) {
    pb::Stamp from, to;
    pb::MonthSpan(rules, &from, &to);
    PackedDateTime start = Packed(from), end = Packed(to);
    // A channel no mask names is never searched in another's place.
    const uint32_t mask = pb::ChannelBit(job.channel);
    if (!mask) return false;
    const LONG find = DVR_FindFile(job.instance, job.loginId, mask, &start, &end, entry);
    if (!find) return false;
    std::vector<pb::DaySegment> segments;
    bool ok = true;
    for (int found = 0;; ++found) {
        if (!Pause(1)) {
            ok = false;
            break;
        }
        if (found >= s_nMaxFoundFiles) {
            out->capped = true;
            break;
        }
        FindFileItem item;
        std::memset(&item, 0, sizeof item);
        if (!DVR_FindNextFile(job.instance, find, &item, entry)) break;
        // These answers count years from 1900 and months from 0: year 124, month 0 becomes January
        // 2024.
        const pb::Stamp s{item.start.year + 1900, item.start.month + 1, item.start.day,
                          item.start.hour,        item.start.minute,    item.start.second};
        const pb::Stamp e{item.end.year + 1900, item.end.month + 1, item.end.day,
                          item.end.hour,        item.end.minute,    item.end.second};
        pb::DaySegment seg;
        // PlaceFindFileRecord stands first in the condition, so it still sets day marks once the
        // segment list is full.
        if (pb::PlaceFindFileRecord(rules, s, e, out->marks, &seg.start, &seg.end) &&
            segments.size() < size_t(pb::kMaxFindFileSegments))
            segments.push_back(seg);
    }
    pb::SortByStartTime(&segments);
    for (const pb::DaySegment& seg : segments) {
        out->row.push_back(Segment(pb::kColourNormal, seg.start, seg.end, 0));
        RecordFileEntry e;
        std::memset(&e, 0, sizeof e);
        SetSix(e.start, seg.start);
        SetSix(e.end, seg.end);
        out->records.push_back(e);
        out->playDay = true;
    }
    DVR_FindFileClose(job.instance, find, entry);
    return ok;
}

// ---- results on the user-interface thread ----

LRESULT CDlgPbRemoteBar::OnSearchResult(WPARAM wParam, LPARAM lParam) {
    // Taken before any test, so that a result which is then dropped is freed on return.
    std::unique_ptr<PbSearchResult> result = vistrel::Posted().Take<PbSearchResult>(WM_PB_SEARCH_RESULT, lParam);
    if (!result || UINT(wParam) != m_nSearch) return 0;
    CDlgPbRemoteVideo* w = m_page.Window(result->window);
    // A window emptied during the search (its device deleted or its channels rebuilt),
    // or whose device logged out.
    if (!w || !w->Device() || (m_dwDropped >> result->window & 1)) return 0;
    if (CVideoRecordTimeCtrl* bar = m_page.TimeBar())
        for (const _recfile_info_t& seg : result->row) bar->AddRecordSegment(result->window, seg);
    for (const RecordFileEntry& e : result->records) w->AddRecordFile(e);
    for (int i = 0; i < 31; ++i)
        if (result->marks[i]) m_wndCalendar.MarkDay(i);
    // The bar is disabled while a search runs, so the calendar still shows the day the thread was
    // given.
    if (result->playDay) w->SetPlayDay(SelectedDay());
    m_bCapped = m_bCapped || result->capped;
    return 0;
}

LRESULT CDlgPbRemoteBar::OnSearchDone(WPARAM wParam, LPARAM) {
    if (UINT(wParam) != m_nSearch || !m_thread.joinable()) return 0;
    // Posting the message was the thread's last step, so this join is short. From here on
    // Searching is false.
    m_thread.join();
    CVideoRecordTimeCtrl* bar = m_page.TimeBar();
    // The last window searched that still shows its device decides: a window
    // emptied during the search, or whose device logged out, dropped its result.
    int last = -1;
    for (int i = 0; i < PbRemotePage::kWindows; ++i)
        if (CDlgPbRemoteVideo* w = m_page.Window(i);
            (m_dwSearched >> i & 1) && !(m_dwDropped >> i & 1) && w && w->Device())
            last = i;
    // Stays 0 when no searched window still has its device, which disables the buttons just as an
    // empty row does.
    int segments = 0;
    if (bar && last >= 0) {
        CSingleLock lock(&bar->m_csRows, TRUE);
        segments = int(bar->m_pRows[last].m_pSegments->GetSize());
    }
    if (segments == 0)
        m_page.ShowButtonSet(pb::ButtonSet::AllDisabled);
    else
        m_page.SelectWindow(m_page.SelectedIndex());
    // The controls are released before the message boxes below, so the page is no longer in its
    // searching state while they wait for an answer.
    SetBusy(false);
    if (m_bCapped) Box(lang::kDeviceFoundMoreRecordings, false);
    for (const CString& text : m_unreached) ClientDialogs().showMessageBox(text, CString(), 0);
    m_unreached.clear();
    return 0;
}
