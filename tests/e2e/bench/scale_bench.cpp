// Vistrel.exe at the size of a grown site: for each mode (a road an operator takes), the time it
// takes against sites of 8, 500 and 5,000 devices of 16 channels, each figure printed with the
// ratios of one size to the one before (and their difference), the goal of each mode beside them.
// A benchmark, not a test: it judges nothing.
//
//   vistrel_scale_bench.exe [--limit SECONDS] [MODE] [DEVICES...]
//       (default: every mode at its own sizes; a run taking longer than the limit, 600 s by
//        default, is ended and printed as "more than" the limit)
//
// Run from build/win64/bin through ../wine-run with VISTREL_WINE_DESKTOP=1.
//
// Each size gets a program folder of its own: the first user registered, the database filled by
// SeedBigSite (client/core/localdb/testing/big_site.h: areas, devices round the areas, channels
// round the devices, map pins and poll entries on a share of them, device passwords stored
// protected) and the stand-in's world (site_folder.h). The first 8 devices log in by themselves;
// a mode may have more of them answer.
//
// Adding a mode (another road: log in all, delete an area, a rename, ...): write a function
//     bool MeasureRoad(const Site& site, const Limits& limits, Figure* out)
// that starts the client from site.folder (Client, e2e_helpers.h), takes it to the point where the
// road starts (SignIn below does the sign-in and waits for the filled trees), times the road from
// the operator's action to the event that shows it done (a window's text, a tree's count, the
// stand-in's call log; never a fixed wait), and fills out->seconds (out->finished false when the
// limit ran out). Then add a row to kModes: its name on the command line, what it measures, its
// sizes, how many devices of the site answer, and the function. The table printing, the ratios
// and the sites come with it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_helpers.h"
#include "lang_ids.h"
#include "site_folder.h"

using namespace e2e;
using vistrel::localdb::BigSiteShape;
using vistrel::localdb::SeededSite;

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return double(c.QuadPart) / double(f.QuadPart);
}

// The host's load average (Wine shows the host's root as drive Z:), "" elsewhere.
std::string LoadAverage() {
    std::ifstream in("Z:\\proc\\loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a.empty() ? std::string() : a + " " + b + " " + c;
}

struct Limits {
    double seconds = 600;  // of one measured road
};

// A site of one size in a program folder of its own.
struct Site {
    explicit Site(int devices) : folder(L"scale_bench_" + std::to_wstring(devices)) { shape.devices = devices; }
    ProgramFolder folder;
    BigSiteShape shape;
    SeededSite site;
};

struct Figure {
    double seconds = 0;
    bool finished = false;
    double shownAt = -1;                    // the sign-in: when the main frame showed
    double progressAt = -1;                 // when the load's progress text first showed
    double privateMb = -1, workingMb = -1;  // the client's memory at the end of the road
    double peakMb = -1;                     // its resident set at its largest until then
    std::string note;
};

// The client's memory from the host's /proc (Wine shows the host's root as drive Z:; its own
// counters leave private bytes at 0): resident anonymous pages (private), the whole resident
// set and its peak. The process is the one whose command line is the program's path in the folder.
void Memory(const ProgramFolder& folder, Figure* out) {
    const std::string want = Narrow(folder.Dir() + L"Vistrel.exe");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    std::string status;
    do {
        const std::string name = fd.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(("Z:\\proc\\" + name + "\\cmdline").c_str(), std::ios::binary);
        std::string cmd;
        std::getline(in, cmd, '\0');
        if (cmd == want) status = "Z:\\proc\\" + name + "\\status";
    } while (status.empty() && FindNextFileA(h, &fd));
    FindClose(h);
    std::ifstream in(status.c_str());
    for (std::string line; std::getline(in, line);) {
        const size_t digits = line.find_first_of("0123456789");
        const double kb = digits == std::string::npos ? -1024 : std::atof(line.c_str() + digits);
        if (line.rfind("RssAnon:", 0) == 0) out->privateMb = kb / 1024;
        if (line.rfind("VmRSS:", 0) == 0) out->workingMb = kb / 1024;
        if (line.rfind("VmHWM:", 0) == 0) out->peakMb = kb / 1024;
    }
}

// The text of the load's progress over the main frame's page area, read without a message (its
// thread is busy loading); empty when none shows.
std::wstring ProgressText(DWORD pid) {
    std::wstring found;
    for (HWND top : TopWindows(pid)) {
        HWND w = FindWindowExW(top, nullptr, L"VistrelLoadProgress", nullptr);
        wchar_t text[128] = {};
        if (w && InternalGetWindowText(w, text, 128) > 0) found = text;
    }
    return found;
}

// Whether every tree of the site holds all its items; `missing` says which does not (yet).
bool TreesFilled(HWND main, const Site& s, std::string* missing) {
    for (const SiteTree& t : kSiteTrees) {
        HWND tree = AnyTreeOf(main, t.id);
        const int want = SiteTreeItems(s.site, s.shape, t.id);
        const int have = tree ? TreeCount(tree) : -2;
        if (have != want) {
            *missing = std::string(t.name) + ": " + (tree ? std::to_string(have) : "no tree") + " of " +
                       std::to_string(want) + " items";
            return false;
        }
    }
    return true;
}

// From the password's OK to a main window that answers with every tree filled. With `out`
// null, the sign-in of a road that measures something else: false when it did not finish.
bool SignIn(const Client& client, const Site& s, const Limits& limits, HWND* main, Figure* out) {
    Figure spare;
    Figure* f = out ? out : &spare;
    HWND dlg = WaitDialogWithChild(client.Pid(), kUserCombo, 60000);
    if (!dlg) {
        f->note = "no login dialog";
        return false;
    }
    SetText(dlg, kPasswordEdit, L"Pass1");
    const std::wstring title = LanguageString(kEnglish, 0);
    std::string missing = "no main window";
    const double t0 = Now();
    Press(dlg, IDOK);
    *main = nullptr;
    // The limit is the benchmark's own, not stretched as the tests' waits are on a loaded machine.
    f->finished = false;
    bool shot = false;
    rig::PumpUntil(
        [&] {
            if (Now() - t0 > limits.seconds) return true;
            // The frame shows (drawn, the pointer waiting) before its title is set: the first
            // window of the client as wide as half the screen.
            if (f->shownAt < 0)
                for (HWND w : TopWindows(client.Pid())) {
                    RECT r = {};
                    if (GetWindowRect(w, &r) && r.right - r.left >= GetSystemMetrics(SM_CXSCREEN) / 2)
                        f->shownAt = Now() - t0;
                }
            // What the operator sees while the list loads: the first text past its start.
            const std::wstring progress = ProgressText(client.Pid());
            if (!progress.empty() && f->progressAt < 0) f->progressAt = Now() - t0;
            if (!shot && !progress.empty() && progress.find(L" 0 ") == std::wstring::npos) {
                shot = true;
                Shot(GetDesktopWindow(), (L"scale_signin_" + std::to_wstring(s.shape.devices) + L"_loading").c_str());
            }
            // Read without a message: a window whose thread is busy would hold this one up.
            for (HWND w : TopWindows(client.Pid())) {
                wchar_t text[128] = {};
                if (!*main && InternalGetWindowText(w, text, 128) > 0 && title == text) *main = w;
            }
            if (!*main) return false;
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(*main, WM_NULL, 0, 0, SMTO_NORMAL, 200, &answer)) {
                missing = "the main window does not answer";
                return false;
            }
            return f->finished = TreesFilled(*main, s, &missing);
        },
        INFINITE / 8);
    f->seconds = Now() - t0;
    if (!f->finished) f->note = missing;
    return f->finished;
}

// ---- the modes ----

bool MeasureSignIn(const Site& s, const Limits& limits, Figure* out) {
    Client client(s.folder);
    if (!client.Started()) return out->note = "the client did not start", false;
    HWND main = nullptr;
    SignIn(client, s, limits, &main, out);
    Memory(s.folder, out);
    return true;
}

// ---- the device roads: log in all, exit, an area deleted, renames, a count change, open all ----

const int kMenuAreaRename = 1, kMenuAreaDelete = 3, kMenuAreaLoginAll = 7, kMenuRenameChannel = 0;
const int kMenuDeviceProperties = 0, kAreaName = 1046, kChannelName = 1919, kDevName = 1035;

// The client's CPU seconds (every thread, user and system) from the host's /proc; -1 when not
// found. The wineserver's share of its messages is not in it.
double CpuSeconds(const ProgramFolder& folder) {
    const std::string want = Narrow(folder.Dir() + L"Vistrel.exe");
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("Z:\\proc\\*", &fd);
    if (h == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        const std::string name = fd.cFileName;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(("Z:\\proc\\" + name + "\\cmdline").c_str(), std::ios::binary);
        std::string cmd;
        std::getline(cmdline, cmd, '\0');
        if (cmd != want) continue;
        std::ifstream in(("Z:\\proc\\" + name + "\\stat").c_str());
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th, stime the 15th.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i >= 14) ticks += std::atof(field.c_str());
        seconds = ticks / 100;
    } while (seconds < 0 && FindNextFileA(h, &fd));
    FindClose(h);
    return seconds;
}

// The operation log's "Login succeeded" lines: the client writes one once a device shows logged in.
int LoginsShown(const ProgramFolder& folder) {
    static const std::string text = Narrow(LanguageString(kEnglish, 352));
    const std::string log = OperationLog(folder);
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A client signed in to the site, with the devices that log in by themselves shown logged in.
struct Road {
    Client client;
    HWND main = nullptr;
    explicit Road(const Site& s) : client(s.folder) {}
    bool Start(const Site& s, const Limits& limits, Figure* out) {
        if (!client.Started()) return out->note = "the client did not start", false;
        if (!SignIn(client, s, limits, &main, nullptr)) return out->note = "the sign-in did not finish", false;
        if (!rig::PumpUntil([&] { return LoginsShown(s.folder) >= s.shape.loginAtStart; }, 120000))
            return out->note = "the devices that log in by themselves did not", false;
        return true;
    }
    HWND Tree(int id = kDeviceTree) const { return AnyTreeOf(main, id); }
};

// Times `done` from now, within the limit; the client's CPU over that time goes into the note.
bool TimeUntil(const Site& s, const Limits& limits, double t0, Figure* out, const std::function<bool()>& done) {
    const double cpu0 = CpuSeconds(s.folder);
    out->finished = rig::PumpUntil([&] { return Now() - t0 > limits.seconds || done(); }, INFINITE / 8) &&
                    Now() - t0 <= limits.seconds;
    out->seconds = Now() - t0;
    const double cpu = CpuSeconds(s.folder);
    if (cpu0 >= 0 && cpu >= 0) {
        char note[64];
        std::snprintf(note, sizeof note, "client CPU %.1f s", cpu - cpu0);
        out->note += (out->note.empty() ? "" : "; ") + std::string(note);
    }
    return out->finished;
}

// Every device item of the preview's tree (read without opening channels) shows logged in.
bool AllShownLoggedIn(HWND tree, DWORD pid, size_t devices) {
    const TreeReader reader(pid, tree);
    const RemoteBuffer buf(pid, 4096);
    size_t n = 0;
    for (const TreeReader::Item& i : reader.Items(false)) n += ItemImage(tree, i.item, buf) == kDeviceLoggedInImage;
    return n == devices;
}

// "Log in all" of the root area: every device logs in.
bool LogInAll(Road& r, const Site& s, const Limits& limits, Figure* out) {
    const RemoteBuffer buf(r.client.Pid(), 4096);
    HWND tree = r.Tree();
    HTREEITEM root = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    const int before = Count(s.folder.CallLog(), "DVR_Login(");
    double t0 = -1;
    if (!ChooseFromItemMenu(r.client.Pid(), tree, buf, root, kMenuAreaLoginAll, [&] {
            if (t0 < 0) t0 = Now();
            return Count(s.folder.CallLog(), "DVR_Login(") > before;
        }))
        return out->note = "the menu's log in all did not start", false;
    return TimeUntil(s, limits, t0, out, [&] {
        return LoginsShown(s.folder) >= int(s.site.devices.size()) &&
               AllShownLoggedIn(tree, r.client.Pid(), s.site.devices.size());
    });
}

bool MeasureLogInAll(const Site& s, const Limits& limits, Figure* out) {
    Road r(s);
    return r.Start(s, limits, out) && (LogInAll(r, s, limits, out), true);
}

// The exit with every device logged in: from the exit prompt's OK to the process's end.
bool MeasureExit(const Site& s, const Limits& limits, Figure* out) {
    Road r(s);
    Figure login;
    if (!r.Start(s, limits, out) || !LogInAll(r, s, limits, &login))
        return out->note = "log in all did not finish: " + login.note, false;
    HWND dlg = r.client.AnswerExitPrompt(r.main, L"Pass1", IDOK);
    if (!dlg) return out->note = "no exit prompt", false;
    const double t0 = Now();
    out->finished = r.client.WaitExit(DWORD(limits.seconds * 1000)) != WAIT_TIMEOUT;
    out->seconds = Now() - t0;
    return true;
}

// The first area deleted: with the mode's one area a site, every device but the first eight.
bool MeasureDeleteArea(const Site& s, const Limits& limits, Figure* out) {
    Road r(s);
    if (!r.Start(s, limits, out)) return false;
    const RemoteBuffer buf(r.client.Pid(), 4096);
    HWND tree = r.Tree();
    HTREEITEM area = nullptr;
    for (const TreeReader::Item& i : TreeReader(r.client.Pid(), tree).Items(false))
        if (ItemText(tree, i.item, buf) == L"Area 001") area = i.item;
    size_t gone = 0;
    for (const auto& d : s.site.devices) gone += d.areaId == s.site.areas.front().id;
    const int left = SiteTreeItems(s.site, s.shape, kDeviceTree) - 1 - int(gone) * (1 + s.shape.channels);
    const std::set<HWND> windows = TopWindows(r.client.Pid());
    HWND confirm = nullptr;
    if (!area || !ChooseFromItemMenu(r.client.Pid(), tree, buf, area, kMenuAreaDelete, [&] {
            for (HWND w : TopWindows(r.client.Pid()))
                if (!windows.count(w) && GetDlgItem(w, IDOK)) confirm = w;
            return confirm != nullptr;
        }))
        return out->note = "no confirmation", false;
    const double t0 = Now();
    Press(confirm, IDOK);
    TimeUntil(s, limits, t0, out, [&] {
        for (const SiteTree& t : kSiteTrees)
            if (t.id != kPreGroupTree && TreeCount(r.Tree(t.id)) != left) return false;
        return true;
    });
    out->note += "; " + std::to_string(gone) + " devices";
    return true;
}

// The items of a name in the three device trees, found before a road changes them.
std::vector<std::pair<HWND, HTREEITEM>> ItemsNamed(const Road& r, const std::wstring& device,
                                                   const std::wstring& channel = L"") {
    std::vector<std::pair<HWND, HTREEITEM>> out;
    const RemoteBuffer buf(r.client.Pid(), 4096);
    for (int id : {kDeviceTree, kMapDeviceTree, kPbTree}) {
        const TreeReader reader(r.client.Pid(), r.Tree(id));
        for (const TreeReader::Item& i : reader.Items(false)) {
            if (ItemText(reader.Tree(), i.item, buf) != device) continue;
            if (channel.empty()) out.push_back({reader.Tree(), i.item});
            for (const auto& c : channel.empty() ? decltype(reader.Children(i.item))() : reader.Children(i.item))
                if (c.second == channel) out.push_back({reader.Tree(), c.first});
        }
    }
    return out;
}

// An area, a device and a channel renamed through their dialogs, each from the OK to its new name
// in every device tree; the figure is their sum, the note each.
bool MeasureRenames(const Site& s, const Limits& limits, Figure* out) {
    Road r(s);
    if (!r.Start(s, limits, out)) return false;
    const RemoteBuffer buf(r.client.Pid(), 4096);
    struct Rename {
        const char* what;
        std::wstring device, channel;
        int entry, edit;
        std::wstring to;
    } renames[] = {{"area", L"Area 002", L"", kMenuAreaRename, kAreaName, L"Area 002 north"},
                   {"device", L"Site 0101", L"", kMenuDeviceProperties, kDevName, L"Site 0101 east"},
                   {"channel", L"Site 0111", L"Cam 0111-05", kMenuRenameChannel, kChannelName, L"Gate camera"}};
    std::string note;
    for (const Rename& n : renames) {
        const auto items = ItemsNamed(r, n.device, n.channel);
        const std::set<HWND> windows = TopWindows(r.client.Pid());
        HWND dlg = nullptr;
        if (items.size() != 3 || !ChooseFromItemMenu(r.client.Pid(), r.Tree(), buf, items[0].second, n.entry, [&] {
                for (HWND w : TopWindows(r.client.Pid()))
                    if (!windows.count(w) && GetDlgItem(w, n.edit)) dlg = w;
                return dlg != nullptr;
            }))
            return out->note = std::string("no dialog to rename the ") + n.what, false;
        SetText(dlg, n.edit, n.to.c_str());
        const double t0 = Now();
        Press(dlg, IDOK);
        Figure f;
        TimeUntil(s, limits, t0, &f, [&] {
            for (const auto& [tree, item] : items)
                if (ItemText(tree, item, buf) != n.to) return false;
            return !IsWindow(dlg);
        });
        out->seconds += f.seconds;
        out->finished = f.finished;
        char line[96];
        std::snprintf(line, sizeof line, "%s%s %.3f s", note.empty() ? "" : ", ", n.what, f.seconds);
        note += line;
        if (!f.finished) break;
    }
    out->note = note;
    return true;
}

// A device reporting fewer channels than stored logs in with its menu: from the login to its
// channel items cut in every device tree and the rows in the database.
bool MeasureCountChange(const Site& s, const Limits& limits, Figure* out) {
    const size_t fewer = 100;  // "Site 0101": 12 of its 16 channels
    s.folder.SetWorld(SiteWorld(s.site, s.shape, s.site.devices.size(), {{fewer, 12}}));
    Road r(s);
    if (!r.Start(s, limits, out)) return false;
    const auto items = ItemsNamed(r, L"Site 0101");
    const RemoteBuffer buf(r.client.Pid(), 4096);
    const std::string id = std::to_string(s.site.devices[fewer].devId);
    const int before = LoginsShown(s.folder), calls = Count(s.folder.CallLog(), "DVR_Login(");
    double t0 = -1;
    if (items.size() != 3 || !ChooseFromItemMenu(r.client.Pid(), r.Tree(), buf, items[0].second, kMenuLogin, [&] {
            if (t0 < 0) t0 = Now();
            return Count(s.folder.CallLog(), "DVR_Login(") > calls;
        }))
        return out->note = "no login from the device's menu", false;
    TimeUntil(s, limits, t0, out, [&] {
        if (LoginsShown(s.folder) <= before) return false;
        for (const auto& [tree, item] : items)
            if (SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item)) == 0 ||
                TreeReader(r.client.Pid(), tree).Children(item).size() != 12)
                return false;
        return Texts(s.folder, "SELECT COUNT(*) AS n FROM [CarmeraInfoMng] WHERE DevID = " + id, "n") ==
               std::vector<std::string>{"12"};
    });
    return true;
}

// "Open all" of a logged-in device: from the menu to its 16 channels playing on the wall.
bool MeasureOpenAll(const Site& s, const Limits& limits, Figure* out) {
    Road r(s);
    if (!r.Start(s, limits, out)) return false;
    const RemoteBuffer buf(r.client.Pid(), 4096);
    const auto items = ItemsNamed(r, L"Site 0001");
    auto playing = [&] {
        int n = 0;
        for (HWND w : Descendants(r.main)) {
            if (GetDlgCtrlID(w) != kWallTitle || rig::Text(w).rfind(L"Site 0001-", 0) != 0) continue;
            HWND record = GetDlgItem(GetParent(w), kWallRecord);
            n += record && IsWindowEnabled(record);
        }
        return n;
    };
    double t0 = -1;
    if (items.empty() || !ChooseFromItemMenu(r.client.Pid(), r.Tree(), buf, items[0].second, kMenuOpenAll, [&] {
            if (t0 < 0) t0 = Now();
            return true;
        }))
        return out->note = "no open all from the device's menu", false;
    TimeUntil(s, limits, t0, out, [&] { return playing() == s.shape.channels; });
    return true;
}

#include "scale_lists_modes.h"

struct Mode {
    const char* name;
    const char* what;
    std::vector<int> sizes;
    // The devices that answer: the first ones of the site (the 8 that log in by themselves,
    // or every one).
    bool allAnswer;
    bool (*measure)(const Site& s, const Limits& limits, Figure* out);
    const char* goal;
    // The site's shape changed before it is seeded (null: as it is).
    void (*reshape)(BigSiteShape* shape) = nullptr;
};

// Deletearea's site: one area of every device.
void OneAreaShape(BigSiteShape* shape) { shape->devicesPerArea = 1 << 30; }

const Mode kModes[] = {
    {"signin",
     "the password's OK to a main window that answers with every tree filled",
     {8, 500, 5000},
     false,
     MeasureSignIn,
     "500 within 2 s of 8; 5000 at most 12 times 500"},
    {"alarms",
     "10,000 alarms over every logged-in device to the last of them logged and listed (then a burst from one)",
     {8, 500},
     true,
     MeasureAlarms,
     "the same at every size",
     AlarmSiteShape},
    {"oplog",
     "a day's operation log, then 2,000 operations (connections lost and back) logged and listed",
     {8, 500},
     false,
     MeasureOperationList,
     "the same at every size"},
    {"search",
     "LAN search of as many answers as devices, to the last row listed (then found devices added)",
     {8, 500, 5000},
     false,
     MeasureSearch,
     "linear in the answers"},
    {"settings",
     "the local settings opened with the poll-group editor's copies of the trees (then a user of as many devices "
     "deleted)",
     {8, 500, 5000},
     false,
     MeasureSettings,
     "linear in the site"},
    {"loginall",
     "the root area's log in all to every device shown logged in",
     {500, 2000},
     true,
     MeasureLogInAll,
     "linear"},
    {"exit",
     "with every device logged in, the exit prompt's OK to the process's end",
     {500, 2000},
     true,
     MeasureExit,
     "linear; the operator sees it working past a second"},
    {"deletearea",
     "an area of all but 8 devices deleted: the OK to every device tree without it",
     {500, 5000},
     false,
     MeasureDeleteArea,
     "linear; the operator sees it working past a second",
     OneAreaShape},
    {"renames",
     "an area, a device and a channel renamed: each OK to the name in every device tree",
     {500, 5000},
     false,
     MeasureRenames,
     "no growth with the site"},
    {"countchange",
     "a device reporting 12 of its 16 channels logs in: to its rows and items cut",
     {500, 5000},
     false,
     MeasureCountChange,
     "no growth with the site"},
    {"openall",
     "open all of a device: the menu to its 16 channels playing",
     {500, 5000},
     false,
     MeasureOpenAll,
     "no growth with the site"},
};

bool Prepare(Site* s, const Mode& mode) {
    if (mode.reshape) mode.reshape(&s->shape);
    RegisterAdmin(s->folder);
    std::string error;
    if (!SeedSite(s->folder, s->shape, &s->site, &error)) {
        std::fprintf(stderr, "the database of %d devices could not be filled: %s\n", s->shape.devices, error.c_str());
        return false;
    }
    const size_t answering = mode.allAnswer ? s->site.devices.size() : size_t(s->shape.loginAtStart);
    return s->folder.SetWorld(SiteWorld(s->site, s->shape, answering));
}

void Run(const Mode& mode, const std::vector<int>& sizes, const Limits& limits) {
    std::printf("%s: %s (goal: %s)\n", mode.name, mode.what, mode.goal);
    std::printf("  %8s  %9s  %12s  %14s  %14s  %32s  %s\n", "devices", "channels", "seconds", "window shown",
                "progress shown", "memory MB (private, resident, peak)", "load average");
    std::vector<std::pair<int, Figure>> done;
    for (int devices : sizes) {
        Site s(devices);
        Figure f;
        if (!Prepare(&s, mode) || !mode.measure(s, limits, &f)) {
            std::printf("  %8d  (no figure: %s)\n", devices, f.note.c_str());
            continue;
        }
        std::printf("  %8d  %9d  %s%11.2f  %14.2f  %14.2f  %10.1f %10.1f %10.1f  %s%s%s\n", devices,
                    devices * s.shape.channels, f.finished ? " " : ">", f.seconds, f.shownAt, f.progressAt, f.privateMb,
                    f.workingMb, f.peakMb, LoadAverage().c_str(), f.note.empty() ? "" : "  ", f.note.c_str());
        std::fflush(stdout);
        done.emplace_back(devices, f);
    }
    for (size_t i = 1; i < done.size(); ++i) {
        const Figure &a = done[i - 1].second, &b = done[i].second;
        std::printf("  %d / %d devices: ratio %s%.2f, difference %s%.2f s\n", done[i].first, done[i - 1].first,
                    b.finished && a.finished ? "" : "~", b.seconds / a.seconds, b.finished && a.finished ? "" : "~",
                    b.seconds - a.seconds);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Limits limits;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--limit") {
            limits.seconds = std::atof(args[i + 1].c_str());
            args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
            break;
        }
    const Mode* only = nullptr;
    std::vector<int> sizes;
    for (const std::string& a : args) {
        if (std::isdigit(static_cast<unsigned char>(a[0]))) {
            sizes.push_back(std::atoi(a.c_str()));
            continue;
        }
        for (const Mode& m : kModes)
            if (a == m.name) only = &m;
        if (!only) {
            std::fprintf(stderr, "unknown mode %s; the modes:", a.c_str());
            for (const Mode& m : kModes) std::fprintf(stderr, " %s", m.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    std::printf("Vistrel.exe at size; load average %s at the start, limit %.0f s a road\n", LoadAverage().c_str(),
                limits.seconds);
    for (const Mode& m : kModes)
        if (!only || only == &m) Run(m, sizes.empty() ? m.sizes : sizes, limits);
    return 0;
}
