#include "pb_remote_download.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "client_seams.h"
#include "download_core.h"
#include "dremlib.h"
#include "lang_ids.h"
#include "mfc_helpers.h"
#include "pb_remote_bar.h"
#include "pb_remote_video.h"
#include "recordings.h"
#include "remote_search_core.h"
#include "users_base.h"
#include "vistrel/calendar.h"
#include "vistrel/date_time.h"
#include "vistrel/disk_guard.h"
#include "vistrel/helper_env.h"
#include "vistrel/record_files.h"
#include "vistrel/text_convert.h"
#include "vistrel_app.h"

namespace pb = vistrel::pbcore;

namespace {

void Box(int langIndex, int captionIndex = -1) {
    ClientDialogs().showMessageBox(GetLangString(langIndex), captionIndex < 0 ? CString() : GetLangString(captionIndex),
                                   0);
}

bool Persia() { return vistrel::GetHelperEnvironment().Persia(); }

// Seconds of a Gregorian date and time on one continuous scale.
int64_t Seconds(int y, int mo, int d, int h, int mi, int s) {
    return vistrel::GregorianToJulianDay(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

// An entry's date in the Gregorian calendar: kinds other than those with Gregorian entries keep it in
// the calendar in use.
void EntryDay(int devType, const LONG* t, int* y, int* mo, int* d) {
    *y = t[0], *mo = t[1], *d = t[2];
    if (!KindOf(devType).play.gregorianEntries && Persia()) vistrel::PersianToGregorian(t[0], t[1], t[2], y, mo, d);
}

int64_t EntrySeconds(int devType, const LONG* t) {
    int y = 0, mo = 0, d = 0;
    EntryDay(devType, t, &y, &mo, &d);
    return Seconds(y, mo, d, t[3], t[4], t[5]);
}

// The windows a walk may visit for a device: by its window count or by its channels.
int WindowBound(const _SERVER_INFO__* d) {
    return KindOf(d->DevType).play.windowCount ? d->NewDevInfo.windowBound : KnownChannelRows(d);
}

// How a device's recordings are downloaded.
pb::PbDownload DownloadOf(const _SERVER_INFO__* d) {
    return d ? KindOf(d->DevType).play.download : pb::PbDownload::None;
}

CString TimeText(const LONG* t) {
    CString s;
    s.Format(L"%04d-%02d-%02d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
    return s;
}

}  // namespace

namespace {

constexpr int kMaxTargetCopies = 999;  // numbered copies of one target name
// Every row the search can list fits WM_DOWNLOAD_POS's row bits.
static_assert(PbRemotePage::kWindows * std::max(CDlgPbRemoteBar::kMaxFoundFiles, pb::kMaxListItems) <
              (1 << CDlgPbRemoteDownload::kRowBits));
// Posted by a stopped poller whose transfer the library had finished: the file stays.
constexpr int kKeptAfterStop = 101;
// Posted (row -1) to a dialog whose next row waited for a stopped dump to end.
constexpr int kDumpEnded = 102;

bool IsDump(int devType) { return KindOf(devType).play.download == pb::PbDownload::Dump; }

// One running transfer; its poller and the stop find it by its token.
struct Task {
    int row = 0;
    unsigned fill = 0;  // the list's fill the row belongs to
    int devType = 0;
    LONG instance = 0;
    LONG transfer = 0;                 // the handle; a dump's login id
    _SERVER_INFO__* device = nullptr;  // read on the UI thread only
    std::wstring target;               // deleted when the transfer fails or is stopped
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    // Set by the poller once it read 100, before it closes the transfer.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

struct CDlgPbRemoteDownload::Shared {
    std::mutex mu;
    std::vector<Task> tasks;
    std::atomic<HWND> hwnd{nullptr};
};

std::atomic<int> CDlgPbRemoteDownload::s_pollerExits{0};

namespace {

// Pollers queued and not yet ended. Plain Windows objects with static initialisers: a poller
// the exit gave up on may end after the program's static destructors ran.
SRWLOCK g_pollersLock = SRWLOCK_INIT;
CONDITION_VARIABLE g_pollersDone = CONDITION_VARIABLE_INIT;
int g_pollers = 0;

// Stopped DevType 1 dumps whose pollers have not ended: a login carries one dump at
// a time, and a stopped one ends only with its poller's last call. A new dump of that
// login waits for it (its dialog, the waiter, is told). Under g_pollersLock; never freed,
// as a poller may end after the static destructors.
struct EndingDump {
    LONG instance, login;
    HWND waiter;
};
std::vector<EndingDump>& EndingDumps() {
    static auto* dumps = new std::vector<EndingDump>;
    return *dumps;
}

void DumpStopped(LONG instance, LONG login) {
    ::AcquireSRWLockExclusive(&g_pollersLock);
    EndingDumps().push_back({instance, login, nullptr});
    ::ReleaseSRWLockExclusive(&g_pollersLock);
}

void DumpEnded(LONG instance, LONG login) {
    HWND waiter = nullptr;
    ::AcquireSRWLockExclusive(&g_pollersLock);
    auto& dumps = EndingDumps();
    for (auto it = dumps.begin(); it != dumps.end(); ++it)
        if (it->instance == instance && it->login == login) {
            waiter = it->waiter;
            dumps.erase(it);
            break;
        }
    ::ReleaseSRWLockExclusive(&g_pollersLock);
    if (waiter) ::PostMessageW(waiter, WM_DOWNLOAD_POS, WPARAM(-1), LPARAM(kDumpEnded));
}

// True when a stopped dump of the login still runs; the waiter is then told of its end.
bool WaitForEndingDump(LONG instance, LONG login, HWND waiter) {
    bool found = false;
    ::AcquireSRWLockExclusive(&g_pollersLock);
    for (EndingDump& d : EndingDumps())
        if (d.instance == instance && d.login == login) {
            d.waiter = waiter;
            found = true;
        }
    ::ReleaseSRWLockExclusive(&g_pollersLock);
    return found;
}

void ForgetWaiter(HWND waiter) {
    ::AcquireSRWLockExclusive(&g_pollersLock);
    for (EndingDump& d : EndingDumps())
        if (d.waiter == waiter) d.waiter = nullptr;
    ::ReleaseSRWLockExclusive(&g_pollersLock);
}

void PollerStarts() {
    ::AcquireSRWLockExclusive(&g_pollersLock);
    ++g_pollers;
    ::ReleaseSRWLockExclusive(&g_pollersLock);
}

void PollerEnds() {
    ::AcquireSRWLockExclusive(&g_pollersLock);
    if (--g_pollers == 0) ::WakeAllConditionVariable(&g_pollersDone);
    ::ReleaseSRWLockExclusive(&g_pollersLock);
}

}  // namespace

bool CDlgPbRemoteDownload::WaitForPollers(DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    ::AcquireSRWLockExclusive(&g_pollersLock);
    for (ULONGLONG now = ::GetTickCount64(); g_pollers != 0 && now < end; now = ::GetTickCount64())
        ::SleepConditionVariableSRW(&g_pollersDone, &g_pollersLock, DWORD(end - now), 0);
    const bool none = g_pollers == 0;
    ::ReleaseSRWLockExclusive(&g_pollersLock);
    return none;
}
int64_t (*CDlgPbRemoteDownload::s_pfnNowMs)() = [] { return int64_t(::GetTickCount64()); };
void (*CDlgPbRemoteDownload::s_pfnSleep)(DWORD) = [](DWORD ms) { ::Sleep(ms); };

namespace {

struct PollJob {
    std::shared_ptr<CDlgPbRemoteDownload::Shared> shared;
    Task task;
};

DWORD WINAPI PollWork(LPVOID param) {
    std::unique_ptr<PollJob> job(static_cast<PollJob*>(param));
    const Task t = job->task;
    const auto shared = job->shared;
    auto listed = [&] {
        std::lock_guard<std::mutex> lock(shared->mu);
        for (const Task& x : shared->tasks)
            if (x.stopped == t.stopped) return true;
        return false;
    };
    auto remove = [&] {
        std::lock_guard<std::mutex> lock(shared->mu);
        for (auto it = shared->tasks.begin(); it != shared->tasks.end(); ++it)
            if (it->stopped == t.stopped) {
                shared->tasks.erase(it);
                break;
            }
    };
    pb::DownloadPollIo io;
    io.position = [&] {
        const long pos = long(DVR_GetDownloadPos(t.instance, t.transfer));
        if (pos == 100) t.finished->store(true);
        return pos;
    };
    io.stopTransfer = [&] { DVR_StopGetFile(t.instance, t.transfer); };
    io.post = [&](int value) {
        if (HWND w = shared->hwnd.load())
            ::PostMessageW(w, WM_DOWNLOAD_POS, CDlgPbRemoteDownload::PosParam(t.row, t.fill), LPARAM(value));
    };
    io.sleep = [](int ms) { CDlgPbRemoteDownload::s_pfnSleep(DWORD(ms)); };
    io.nowMs = [] { return CDlgPbRemoteDownload::s_pfnNowMs(); };
    io.stopped = [&] { return t.stopped->load(); };
    io.present = listed;
    io.remove = remove;
    io.discard = [&] { ::DeleteFileW(t.target.c_str()); };
    pb::RunDownloadPoller(t.devType, io);
    // A stop leaves the end of the transfer to its poller, off the UI thread: one
    // more read says whether the library had finished the file (kept) or not.
    if (t.stopped->load()) {
        const bool whole = t.finished->load() || DVR_GetDownloadPos(t.instance, t.transfer) == 100;
        DVR_StopGetFile(t.instance, t.transfer);
        if (!whole)
            ::DeleteFileW(t.target.c_str());
        else if (HWND w = shared->hwnd.load())
            ::PostMessageW(w, WM_DOWNLOAD_POS, CDlgPbRemoteDownload::PosParam(t.row, t.fill), LPARAM(kKeptAfterStop));
        if (IsDump(t.devType)) DumpEnded(t.instance, t.transfer);
    }
    ++CDlgPbRemoteDownload::s_pollerExits;
    PollerEnds();
    return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDlgPbRemoteDownload, CDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_PB_DL_START, &CDlgPbRemoteDownload::OnStartDownload)
    ON_BN_CLICKED(IDC_PB_DL_STOP, &CDlgPbRemoteDownload::OnStopDownload)
    ON_NOTIFY(DTN_DATETIMECHANGE, IDC_PB_DL_BEGIN, &CDlgPbRemoteDownload::OnBeginTimeChange)
    ON_NOTIFY(DTN_DATETIMECHANGE, IDC_PB_DL_END, &CDlgPbRemoteDownload::OnEndTimeChange)
    ON_MESSAGE(WM_DOWNLOAD_LIST_READY, &CDlgPbRemoteDownload::OnListReady)
    ON_MESSAGE(WM_CHECKLIST_CHANGED, &CDlgPbRemoteDownload::OnCheckListChanged)
    ON_MESSAGE(WM_DOWNLOAD_POS, &CDlgPbRemoteDownload::OnDownloadPos)
    ON_MESSAGE(WM_RESUME_DOWNLOAD, &CDlgPbRemoteDownload::OnResumeDownload)
END_MESSAGE_MAP()

CDlgPbRemoteDownload::~CDlgPbRemoteDownload() { EndListFill(); }

void CDlgPbRemoteDownload::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PB_DL_LIST, m_list);
    DDX_Control(pDX, IDC_PB_DL_BEGIN, m_pickBegin);
    DDX_Control(pDX, IDC_PB_DL_END, m_pickEnd);
}

BOOL CDlgPbRemoteDownload::PreTranslateMessage(MSG* pMsg) {
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

BOOL CDlgPbRemoteDownload::OnInitDialog() {
    CDialog::OnInitDialog();
    m_shared = std::make_shared<Shared>();
    m_shared->hwnd = m_hWnd;
    SetDlgItemText(IDC_PB_DL_START, GetLangString(lang::kStartRemoteDownloadDialog));
    SetDlgItemText(IDC_PB_DL_STOP, GetLangString(lang::kStopRemoteDownloadDialog));
    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    m_list.SetTextColor(RGB(0, 0, 0));
    m_list.m_crOddRow = RGB(0xB4, 0xB4, 0xB4);
    m_list.m_crEvenRow = RGB(0xA0, 0xA0, 0xA0);
    m_list.m_bRowStripes = 1;
    const struct {
        int lang, width;
    } columns[] = {{lang::kNoRemoteDownloadList, 65},
                   {lang::kChannelNamePrefixS, 60},
                   {lang::kStartTimeRemoteDownload, 142},
                   {lang::kEndTimeRemoteDownload, 142},
                   {lang::kProgress, 93}};
    for (int i = 0; i < 5; ++i) m_list.InsertColumn(i, GetLangString(columns[i].lang), LVCFMT_CENTER, columns[i].width);
    m_list.InitCheckImages();
    m_pickBegin.SetFormat(L"HH':'mm':'ss");
    m_pickEnd.SetFormat(L"HH':'mm':'ss");
    InitRange();
    StartListFill();
    return TRUE;
}

void CDlgPbRemoteDownload::InitRange() {
    CDlgPbRemoteVideo* w = m_pWindow;
    if (!w || !w->Device()) return;
    CString title;
    title.Format(L"%s %s", GetLangString(lang::kDownloadRemoteDialogTitle).GetString(), w->Device()->ServerName);
    SetWindowText(title);
    // The day of the first window with a device, inside its bound, with records.
    pb::Day day;
    bool found = false;
    for (int i = 0; i < PbRemotePage::kWindows && !found; ++i) {
        CDlgPbRemoteVideo* v = m_page.Window(i);
        if (!v || !v->Device() || i >= WindowBound(v->Device()) || v->Records().IsEmpty()) continue;
        day = v->PlayDay();
        found = true;
    }
    if (found) {
        CString text;
        text.Format(L"%s: %04d-%02d-%02d", GetLangString(lang::kDate).GetString(), day.year, day.month, day.day);
        SetDlgItemText(IDC_PB_DL_DATE, text);
        m_nDay[0] = day.year, m_nDay[1] = day.month, m_nDay[2] = day.day;
        if (Persia()) vistrel::PersianToGregorian(day.year, day.month, day.day, &m_nDay[0], &m_nDay[1], &m_nDay[2]);
    } else {
        int h = 0, mi = 0, s = 0;
        vistrel::GetCurrentDateParts(&m_nDay[0], &m_nDay[1], &m_nDay[2], &h, &mi, &s);
        if (Persia()) vistrel::PersianToGregorian(m_nDay[0], m_nDay[1], m_nDay[2], &m_nDay[0], &m_nDay[1], &m_nDay[2]);
    }
    m_tBegin = m_tLastBegin = Seconds(m_nDay[0], m_nDay[1], m_nDay[2], 0, 0, 0);
    m_tEnd = m_tLastEnd = Seconds(m_nDay[0], m_nDay[1], m_nDay[2], 23, 59, 59);
    SetDlgItemText(IDC_PB_DL_BEGIN_LABEL, GetLangString(lang::kStartTimeRemoteDownload));
    SetDlgItemText(IDC_PB_DL_END_LABEL, GetLangString(lang::kEndTimeRemoteDownload));
    SetPickers();
}

void CDlgPbRemoteDownload::SetPickers() {
    auto put = [&](CDateTimeCtrl& c, int64_t t) {
        SYSTEMTIME st{};
        st.wYear = WORD(m_nDay[0]), st.wMonth = WORD(m_nDay[1]), st.wDay = WORD(m_nDay[2]);
        const int64_t s = ((t % 86400) + 86400) % 86400;
        st.wHour = WORD(s / 3600), st.wMinute = WORD(s / 60 % 60), st.wSecond = WORD(s % 60);
        c.SetTime(&st);
    };
    put(m_pickBegin, m_tBegin);
    put(m_pickEnd, m_tEnd);
}

// The windows' entries are copied here; the thread only filters and formats.
void CDlgPbRemoteDownload::StartListFill() {
    EndListFill();
    m_list.EnableWindow(FALSE);
    GetDlgItem(IDC_PB_DL_START)->EnableWindow(FALSE);
    GetDlgItem(IDC_PB_DL_STOP)->EnableWindow(FALSE);
    m_pickBegin.EnableWindow(FALSE);
    m_pickEnd.EnableWindow(FALSE);
    struct Source {
        int window, channel, devType;
        RecordFileEntry* entry;
        RecordFileEntry copy;
    };
    std::vector<Source> sources;
    for (int i = 0; i < PbRemotePage::kWindows; ++i) {
        CDlgPbRemoteVideo* v = m_page.Window(i);
        if (!v || !v->Device()) continue;
        _SERVER_INFO__* d = v->Device();
        if (i >= WindowBound(d)) break;
        if (!v->Channel()) continue;
        if (KindOf(d->DevType).accountRights && d->Rights && !d->Rights->CheckRight(kRightDownload, v->Channel()->ChNo))
            continue;
        for (INT_PTR k = 0; k < v->Records().GetSize(); ++k)
            sources.push_back({i, v->Channel()->ChNo + 1, d->DevType, v->Records()[k], *v->Records()[k]});
    }
    const int64_t begin = m_tBegin, end = m_tEnd;
    HWND hwnd = m_hWnd;
    m_fill = std::thread([this, sources = std::move(sources), begin, end, hwnd] {
        std::vector<Row> rows;
        for (const Source& s : sources) {
            if (!pb::ListedInRange(EntrySeconds(s.devType, s.copy.start), EntrySeconds(s.devType, s.copy.end), begin,
                                   end))
                continue;
            rows.push_back({s.window, s.channel, TimeText(s.copy.start), TimeText(s.copy.end), s.entry});
        }
        m_rows = std::move(rows);
        ::PostMessageW(hwnd, WM_DOWNLOAD_LIST_READY, 0, 0);
    });
}

void CDlgPbRemoteDownload::EndListFill() {
    if (m_fill.joinable()) m_fill.join();
}

LRESULT CDlgPbRemoteDownload::OnListReady(WPARAM, LPARAM) {
    EndListFill();
    ++m_nFill;
    m_list.DeleteAllItems();
    m_rowWindows.clear();
    CString text;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        text.Format(L"%d", int(i) + 1);
        const int row = m_list.InsertItem(int(i), text);
        text.Format(L"%d", r.channel);
        m_list.SetItemText(row, 1, text);
        m_list.SetItemText(row, 2, r.start);
        m_list.SetItemText(row, 3, r.end);
        m_list.SetItemText(row, 4, L"0%");
        m_list.SetItemData(row, DWORD_PTR(r.entry));
        m_rowWindows.push_back(r.window);
    }
    m_rows.clear();
    m_list.EnableWindow(TRUE);
    GetDlgItem(IDC_PB_DL_START)->EnableWindow(TRUE);
    GetDlgItem(IDC_PB_DL_STOP)->EnableWindow(TRUE);
    m_pickBegin.EnableWindow(TRUE);
    m_pickEnd.EnableWindow(TRUE);
    text.Format(L"%d/%d", 0, m_list.GetItemCount());
    SetDlgItemText(IDC_PB_DL_COUNTER, text);
    return 0;
}

void CDlgPbRemoteDownload::UpdateCounter() {
    CString text;
    text.Format(L"%d/%d", m_list.GetCheckedCount(), m_list.GetItemCount());
    SetDlgItemText(IDC_PB_DL_COUNTER, text);
}

LRESULT CDlgPbRemoteDownload::OnCheckListChanged(WPARAM, LPARAM) {
    UpdateCounter();
    return 0;
}

void CDlgPbRemoteDownload::RangeChanged(bool begin) {
    SYSTEMTIME b{}, e{};
    m_pickBegin.GetTime(&b);
    m_pickEnd.GetTime(&e);
    const int64_t day = Seconds(m_nDay[0], m_nDay[1], m_nDay[2], 0, 0, 0);
    const int64_t nb = day + b.wHour * 3600 + b.wMinute * 60 + b.wSecond;
    const int64_t ne = day + e.wHour * 3600 + e.wMinute * 60 + e.wSecond;
    if (nb >= ne) {
        Box(lang::kStartTimeMustEarlier);
        if (begin)
            m_tBegin = m_tLastBegin;
        else
            m_tEnd = m_tLastEnd;
        SetPickers();
        return;
    }
    m_tBegin = m_tLastBegin = nb;
    m_tEnd = m_tLastEnd = ne;
    StartListFill();
}

void CDlgPbRemoteDownload::OnBeginTimeChange(NMHDR*, LRESULT* pResult) {
    RangeChanged(true);
    *pResult = 0;
}

void CDlgPbRemoteDownload::OnEndTimeChange(NMHDR*, LRESULT* pResult) {
    RangeChanged(false);
    *pResult = 0;
}

void CDlgPbRemoteDownload::OnStartDownload() {
    CDlgPbRemoteVideo* w = m_pWindow;
    if (w && w->State() != CDlgPbRemoteVideo::kStopped) {
        Box(lang::kStopPlaybackInWindow);
        return;
    }
    if (ChannelRecordings().Room() != vistrel::DiskRoom::Enough) {
        Box(lang::kNotEnoughFreeDiskDownloadClipRefused, lang::kWarning);
        return;
    }
    // Rows of devices that do not download are never queued: nothing would end them.
    std::vector<int> running;
    {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        for (const Task& t : m_shared->tasks) running.push_back(t.row);
    }
    auto queued = [&](int row) {
        return std::count(m_pending.begin(), m_pending.end(), row) || std::count(running.begin(), running.end(), row);
    };
    if (w && DownloadOf(w->Device()) != pb::PbDownload::None)
        for (int row = 0; row < m_list.GetItemCount(); ++row) {
            if (!m_list.GetCheck(row) || queued(row)) continue;
            CDlgPbRemoteVideo* v = RowWindow(row);
            if (v && DownloadOf(v->Device()) != pb::PbDownload::None) m_pending.push_back(row);
        }
    if (m_pending.empty()) {
        if (running.empty()) Box(lang::kSelectRecordingsDownload);
        return;
    }
    if (running.empty()) StartNextPending();
}

// A row that fails to start is left checked with its message, as a failed
// transfer is, and the next row is tried. A dump whose login still carries a
// stopped one waits for its end (the dialog stays busy meanwhile).
void CDlgPbRemoteDownload::StartNextPending() {
    while (!m_pending.empty()) {
        const int row = m_pending.front();
        if (WaitsForStoppedDump(row)) {
            EnableControls(true);
            return;
        }
        m_pending.erase(m_pending.begin());
        if (StartTransfer(_wtoi(m_list.GetItemText(row, 1)), row)) return;
        Box(lang::kDownloadFailed);
    }
}

CDlgPbRemoteVideo* CDlgPbRemoteDownload::RowWindow(int row) const {
    return row >= 0 && size_t(row) < m_rowWindows.size() ? m_page.Window(m_rowWindows[size_t(row)]) : nullptr;
}

bool CDlgPbRemoteDownload::WaitsForStoppedDump(int row) {
    CDlgPbRemoteVideo* v = RowWindow(row);
    if (!v || !v->Device() || DownloadOf(v->Device()) != pb::PbDownload::Dump) return false;
    return WaitForEndingDump(v->Device()->Instance, v->Device()->LoginID, m_hWnd);
}

bool CDlgPbRemoteDownload::StartTransfer(int channel, int row) {
    m_list.SetItemText(row, 4, L"0%");
    CDlgPbRemoteVideo* v = RowWindow(row);
    if (!v || !v->Device()) return false;
    _SERVER_INFO__* d = v->Device();
    auto* entry = reinterpret_cast<RecordFileEntry*>(m_list.GetItemData(row));
    const pb::PbDownload road = DownloadOf(d);
    if (!entry || road == pb::PbDownload::None) return false;
    const vistrel::FileTime start{int(entry->start[0]), int(entry->start[1]), int(entry->start[2]),
                                  int(entry->start[3]), int(entry->start[4]), int(entry->start[5])};
    const vistrel::FileTime end{int(entry->end[0]), int(entry->end[1]), int(entry->end[2]),
                                int(entry->end[3]), int(entry->end[4]), int(entry->end[5])};
    const vistrel::FileTime chosen{v->PlayDay().year, v->PlayDay().month, v->PlayDay().day, 0, 0, 0};
    // Devices of one name and port share a folder: a file already there (from
    // another device, or the same row before) is kept, the new one numbered.
    // A folder in the way still fails the start.
    const std::wstring name = pb::DownloadTargetName(d->DevType, channel, start, end, chosen);
    std::wstring path;
    for (int copy = 0;; ++copy) {
        if (copy > kMaxTargetCopies ||
            !vistrel::BuildMediaPath(theApp.m_strVideoPath.str(), vistrel::MediaKind::Download, d->ServerName,
                                     d->DevPort, pb::NumberedTargetName(name, copy), &path))
            return false;
        const DWORD a = ::GetFileAttributesW(path.c_str());
        if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) break;
    }
    m_strTarget = path.c_str();
    CreateDirectoryPath(m_strTarget);
    const std::string target = vistrel::WideToGbk(path);
    char buffer[vistrel::kLibraryPathBytes] = {};
    target.copy(buffer, sizeof buffer - 1);
    Task t;
    t.row = row;
    t.fill = m_nFill;
    t.devType = d->DevType;
    t.instance = d->Instance;
    t.device = d;
    t.target = path;
    if (road == pb::PbDownload::Dump) {
        int32_t table[4] = {-1, -1, -1, -1};
        for (int i = 0, n = 0; i < PbRemotePage::kWindows && n < 4; ++i)
            if (CDlgPbRemoteVideo* x = m_page.Window(i); x && x->Device() == d && x->Channel())
                table[n++] = x->Channel()->ChNo;
        const LONG s = LONG(Seconds(start.year, start.month, start.day, start.hour, start.minute, start.second) -
                            Seconds(1970, 1, 1, 0, 0, 0));
        const LONG e = LONG(Seconds(end.year, end.month, end.day, end.hour, end.minute, end.second) -
                            Seconds(1970, 1, 1, 0, 0, 0));
        if (!DVR_DumpOpen(d->Instance, d->LoginID, entry, buffer, s, e, pb::DevTypeOneChannelMask(table), 0))
            return false;
        t.transfer = d->LoginID;
    } else {
        pb::DateRules rules;
        rules.chosen = v->PlayDay();
        rules.persia = Persia();
        rules.utcDevice = d->NewDevInfo.deviceMode == 2;
        const pb::Day startDay{int(entry->start[0]), int(entry->start[1]), int(entry->start[2])};
        const pb::Day endDay{int(entry->end[0]), int(entry->end[1]), int(entry->end[2])};
        PackedDateTime from = pb::SeekTarget(rules, startDay, start.hour, start.minute, start.second);
        PackedDateTime to = pb::SeekTarget(rules, endDay, end.hour, end.minute, end.second);
        const LONG flag = d->NewDevInfo.deviceMode == 1 ? 1 : 0;
        const LONG h = DVR_GetFileByTime(d->Instance, d->LoginID, v->Channel() ? v->Channel()->ChNo : channel - 1,
                                         &from, &to, buffer, flag);
        if (!h) {
            DVR_GetLastError(d->Instance);
            return false;
        }
        t.transfer = h;
    }
    {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        m_shared->tasks.push_back(t);
    }
    auto* job = new PollJob{m_shared, t};
    PollerStarts();
    if (!::QueueUserWorkItem(PollWork, job, WT_EXECUTELONGFUNCTION)) {
        PollerEnds();
        delete job;
        DVR_StopGetFile(t.instance, t.transfer);
        ::DeleteFileW(t.target.c_str());
        std::lock_guard<std::mutex> lock(m_shared->mu);
        m_shared->tasks.pop_back();
        return false;
    }
    if (!m_bBusy) {
        m_bBusy = 1;
        EnableControls(true);
    }
    UpdateBusy();
    return true;
}

// Busy while transfers are listed; each device's Downloading follows its own transfers.
void CDlgPbRemoteDownload::UpdateBusy() {
    std::vector<_SERVER_INFO__*> running;
    {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        for (const Task& t : m_shared->tasks) running.push_back(t.device);
    }
    for (_SERVER_INFO__* d : m_downloading) d->Downloading = 0;
    m_downloading = running;
    for (_SERVER_INFO__* d : m_downloading) d->Downloading = 1;
    m_bBusy = running.empty() ? 0 : 1;
}

LRESULT CDlgPbRemoteDownload::OnDownloadPos(WPARAM wParam, LPARAM lParam) {
    const int row = PosRow(wParam);
    const int value = int(lParam);
    if (value == kDumpEnded) {
        bool running = false;
        {
            std::lock_guard<std::mutex> lock(m_shared->mu);
            running = !m_shared->tasks.empty();
        }
        if (running || m_pending.empty()) return 0;
        StartNextPending();
        UpdateBusy();
        if (!m_bBusy && m_pending.empty()) EnableControls(false);
        return 0;
    }
    // A transfer of an earlier fill: the row may hold another file now.
    if (PosFill(wParam) != (m_nFill & 0xFFFu) || row >= m_list.GetItemCount()) return 0;
    if (value == kKeptAfterStop) {
        m_list.SetItemText(row, 4, L"100%");
        m_list.SetCheck(row, FALSE);
        return 0;
    }
    if (value != -1) {
        CString text;
        text.Format(L"%d%%", value);
        m_list.SetItemText(row, 4, text);
    }
    const bool running = m_bBusy != 0;
    if (value == -1 && running) Box(lang::kDownloadFailed);
    if (value == 100) {
        const CString folder = m_strTarget.Left(m_strTarget.ReverseFind(L'\\') + 1);
        m_page.ShowInfo(3, folder, m_strTarget);
        m_list.SetCheck(row, FALSE);
        UpdateCounter();
    }
    // A failed file does not hold up the rows after it; a stop has emptied them.
    if (value == 100 || (value == -1 && running)) StartNextPending();
    if (value == 100 || value == -1) {
        UpdateBusy();
        if (!m_bBusy && m_pending.empty()) EnableControls(false);
    }
    return 0;
}

void CDlgPbRemoteDownload::EnableControls(bool busy) {
    m_list.EnableWindow(!busy);
    GetDlgItem(IDC_PB_DL_START)->EnableWindow(!busy);
    m_pickBegin.EnableWindow(!busy);
    m_pickEnd.EnableWindow(!busy);
    GetDlgItem(IDC_PB_DL_STOP)->EnableWindow(TRUE);
}

void CDlgPbRemoteDownload::StopAllDownloads() {
    if (!m_shared) return;
    std::vector<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        tasks.swap(m_shared->tasks);
        // A dump is marked as ending before its poller can see the stop.
        for (Task& t : tasks) {
            if (IsDump(t.devType)) DumpStopped(t.instance, t.transfer);
            t.stopped->store(true);
        }
    }
    // No library call here (one may wait inside the library) and no poller is
    // waited for: every listed transfer has a live poller, which stops it and
    // keeps its file only when the library had finished it.
    m_bBusy = 0;
    for (const Task& t : tasks) {
        const bool listed = m_list.m_hWnd && t.row < m_list.GetItemCount();
        if (listed) m_list.SetCheck(t.row, FALSE);
        if (t.finished->load()) {
            if (listed) m_list.SetItemText(t.row, 4, L"100%");
            continue;
        }
        if (!IsDump(t.devType) && m_hWnd) PostMessage(WM_DOWNLOAD_POS, PosParam(t.row, t.fill), LPARAM(-1));
    }
    m_pending.clear();
    UpdateBusy();
    if (m_hWnd) {
        EnableControls(false);
        UpdateCounter();
    }
}

void CDlgPbRemoteDownload::OnStopDownload() { StopAllDownloads(); }

void CDlgPbRemoteDownload::StopDownloadsOfDevice(const _SERVER_INFO__* device) {
    bool ours = m_pWindow && m_pWindow->Device() == device;
    if (m_shared) {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        for (const Task& t : m_shared->tasks) ours = ours || t.device == device;
    }
    if (ours) StopAllDownloads();
    // A transfer of the device that ended with its end not yet handled: the
    // device may be freed before that end reads the devices again.
    for (auto it = m_downloading.begin(); it != m_downloading.end();)
        if (*it == device) {
            (*it)->Downloading = 0;
            it = m_downloading.erase(it);
        } else {
            ++it;
        }
}

// wParam: the DevID of the device back; the transfers of devices still down wait for theirs.
LRESULT CDlgPbRemoteDownload::OnResumeDownload(WPARAM wParam, LPARAM) {
    const _SERVER_INFO__* device = FindServerInfo(LONG(wParam));
    if (!device) return 0;
    std::vector<Task> tasks;
    {
        std::lock_guard<std::mutex> lock(m_shared->mu);
        tasks = m_shared->tasks;
    }
    for (const Task& t : tasks)
        if (t.device == device && KindOf(t.devType).play.resumeDownload && t.transfer)
            DVR_SetResumeDownload(t.instance, t.transfer);
    return 0;
}

void CDlgPbRemoteDownload::OnClose() {
    StopAllDownloads();
    DestroyWindow();
}

void CDlgPbRemoteDownload::OnCancel() { DestroyWindow(); }

void CDlgPbRemoteDownload::OnDestroy() {
    StopAllDownloads();
    EndListFill();
    ForgetWaiter(m_hWnd);
    if (m_shared) m_shared->hwnd = nullptr;
    CDialog::OnDestroy();
}

void CDlgPbRemoteDownload::PostNcDestroy() {
    m_page.DownloadClosed(this);
    delete this;
}
