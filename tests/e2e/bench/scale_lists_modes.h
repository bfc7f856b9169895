// Part of scale_bench.cpp, included inside its namespace after SignIn: the modes of the alarm
// and operation lists, the LAN search and the local settings' pages (poll-group editor, users).
// Each road is timed from the operator's action (or the first alarm sent) to the event that
// shows it done; figures beside the main one go in the note.

// ---- what the modes share ----

// Waits for done(), looked at every 50 ms (it may read a file), within the benchmark's limit
// counted from t0; false when the limit ran out.
bool WaitDone(const Limits& limits, double t0, const std::function<bool()>& done) {
    double last = -1;
    bool ok = false;
    rig::PumpUntil(
        [&] {
            if (Now() - t0 > limits.seconds) return true;
            if (Now() - last < 0.05) return false;
            last = Now();
            return ok = done();
        },
        INFINITE / 8);
    return ok;
}

int CountOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

int FileLines(const std::wstring& path) { return CountOf(ReadAll(path), "\r\n"); }

// The file's bytes from the offset on ("" when it cannot be read): a large file looked at often
// costs the benchmark only what was added.
std::string ReadFrom(const std::wstring& path, size_t offset) {
    std::string data;
    const HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return data;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    char buf[65536];
    DWORD n = 0;
    if (SetFilePointerEx(f, at, nullptr, FILE_BEGIN))
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
    CloseHandle(f);
    return data;
}

std::wstring DayLog(const Site& s, const wchar_t* kind) {
    return s.folder.Dir() + L"VSL Files\\" + kind + L"\\" + TodaysLogName();
}

std::string Fixed(double v, int digits = 2) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The client's visible control of that id and window class, else null.
HWND ControlOfClass(HWND main, int id, const wchar_t* cls) {
    for (HWND w : Descendants(main))
        if (GetDlgCtrlID(w) == id && rig::ClassOf(w) == cls) return w;
    return nullptr;
}

// The client signed in, the site's trees filled; false (with the note) when it did not get there.
bool SignedIn(const Client& client, const Site& s, const Limits& limits, HWND* main, Figure* out) {
    if (!client.Started()) return out->note = "the client did not start", false;
    if (!SignIn(client, s, limits, main, nullptr)) return out->note = "the sign-in did not finish", false;
    return true;
}

// ---- alarms ----

// Every device of the site logs in by itself and opens its alarm channel (DevType 2).
void AlarmSiteShape(BigSiteShape* shape) {
    shape->loginAtStart = shape->devices;
    shape->devType = 2;
    shape->port = 6000;
}

// Alarm entries of one device, on and off in turn: L and S alarms (sound and flicker, nothing
// that opens video) going round the channels.
std::string AlarmEntries(int count, int channels) {
    std::string list;
    for (int j = 0; j < count; ++j) {
        const int pair = j / 2;
        list += std::string(j ? "," : "") + "{\"kind\":" + std::to_string(1 + pair % 2) +
                ",\"channel\":" + std::to_string(pair / 2 % channels) + ",\"state\":" + std::to_string(1 - j % 2) + "}";
    }
    return list;
}

constexpr int kStormAlarms = 10000;

bool MeasureAlarms(const Site& s, const Limits& limits, Figure* out) {
    Client client(s.folder);
    HWND main = nullptr;
    if (!SignedIn(client, s, limits, &main, out)) return true;
    // Every device logged in with its alarm channel open (not timed).
    const int devices = int(s.site.devices.size());
    const std::wstring logFile = s.folder.Dir() + L"dremlib.log";
    if (!WaitDone(limits, Now(), [&] { return CountOf(ReadAll(logFile), "DVR_SetupAlarmChan(") >= devices; }))
        return out->note = "not every device logged in", true;
    HWND list = ControlOfClass(main, kAlarmList, WC_LISTVIEWW);
    if (!list) return out->note = "no alarm list", true;
    const RemoteBuffer buf(client.Pid(), 4096);
    const std::wstring alarmLog = DayLog(s, L"AlarmLog");
    const int before = FileLines(alarmLog);

    // The storm: kStormAlarms entries spread over every device, one command per device.
    const int each = kStormAlarms / devices, last = devices - 1;
    const std::wstring lastName(s.site.devices[size_t(last)].name.begin(), s.site.devices[size_t(last)].name.end());
    double t0 = Now();
    for (int d = 0; d < devices; ++d)
        for (int sent = 0; sent < each; sent += 1000) {
            const std::string reply =
                s.folder.Control(R"({"op":"alarm","name":")" + s.site.devices[size_t(d)].name + R"(","entries":[)" +
                                 AlarmEntries(std::min(1000, each - sent), s.shape.channels) + "]}");
            if (reply.rfind("!", 0) == 0) return out->note = "an alarm was refused: " + reply, true;
        }
    const double sent = Now() - t0;
    const int want = before + each * devices;
    out->finished =
        WaitDone(limits, t0, [&] { return FileLines(alarmLog) >= want && ListText(list, 0, 1, buf) == lastName; });
    out->seconds = Now() - t0;
    if (!out->finished) return out->note = std::to_string(FileLines(alarmLog) - before) + " lines", true;
    out->note = std::to_string(each * devices) + " alarms over " + std::to_string(devices) + " devices, sent in " +
                Fixed(sent) + " s; " + std::to_string(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) + " rows";

    // A burst: as many entries of one device, in callbacks of 1,000 (a control command holds 64 KB).
    const int burstFrom = FileLines(alarmLog);
    t0 = Now();
    for (int sent = 0; sent < kStormAlarms; sent += 1000) {
        const std::string reply = s.folder.Control(R"({"op":"alarm","name":")" + s.site.devices[0].name +
                                                   R"(","entries":[)" + AlarmEntries(1000, s.shape.channels) + "]}");
        if (reply.rfind("!", 0) == 0) return out->note += "; the burst was refused: " + reply, true;
    }
    const bool burst = WaitDone(limits, t0, [&] { return FileLines(alarmLog) >= burstFrom + kStormAlarms; });
    out->note += "; a burst of " + std::to_string(kStormAlarms) + " from one device " +
                 (burst ? "logged in " + Fixed(Now() - t0) + " s"
                        : "not all logged: " + std::to_string(FileLines(alarmLog) - burstFrom) + " lines");
    Memory(s.folder, out);
    return true;
}

// ---- the operation list ----

const int kOperationList = 1011;
constexpr int kDayLines = 50000;  // a busy day's operation log before the road
constexpr int kDropRounds = 125;  // rounds of one lost and resumed connection per answering device

bool MeasureOperationList(const Site& s, const Limits& limits, Figure* out) {
    // A day's lines already in today's file.
    const std::wstring opLog = DayLog(s, L"OperatingLog");
    CreateDirectoryW((s.folder.Dir() + L"VSL Files").c_str(), nullptr);
    CreateDirectoryW((s.folder.Dir() + L"VSL Files\\OperatingLog").c_str(), nullptr);
    size_t dayBytes = 0;
    {
        std::string day;
        for (int i = 0; i < kDayLines; ++i)
            day += "Area 001    Site 0001    10.0.0.1    1    2026-12-18 10:00:00    Login succeeded\r\n";
        dayBytes = day.size();
        std::ofstream(opLog.c_str(), std::ios::binary) << day;
    }
    // The client's lines of each kind after the day's: a login (or a connection back), a loss.
    const std::string loggedIn = Narrow(LanguageString(kEnglish, lang::kLoginSucceeded));
    const std::string lost = Narrow(LanguageString(kEnglish, lang::kConnectionLostReconnecting));
    if (loggedIn.empty() || lost.empty()) return out->note = "no language texts", true;
    int logins = 0, losses = 0;
    const auto count = [&] {
        const std::string ours = ReadFrom(opLog, dayBytes);
        logins = CountOf(ours, loggedIn);
        losses = CountOf(ours, lost);
    };
    Client client(s.folder);
    HWND main = nullptr;
    if (!SignedIn(client, s, limits, &main, out)) return true;
    // The stand-in's answers are in its log before the client has handled them: the rounds
    // start once the client logged every answering device's login.
    const int answering = s.shape.loginAtStart;
    if (!WaitDone(limits, Now(), [&] { return count(), logins >= answering; }))
        return out->note = std::to_string(logins) + " of the answering devices' logins logged", true;
    HWND list = ControlOfClass(main, kOperationList, WC_LISTVIEWW);
    if (!list) return out->note = "no operation list", true;
    // Each round: every answering device loses its connection and gets it back, which the
    // client logs as two operations each (lost, logged in); the next round starts once both
    // of every device are in the file.
    const int loginsBefore = logins;
    const double t0 = Now();
    double half = 0;
    for (int round = 0; round < kDropRounds; ++round) {
        for (int d = 0; d < answering; ++d) {
            const std::string reply =
                s.folder.Control(R"({"op":"drop","name":")" + s.site.devices[size_t(d)].name + R"("})");
            if (reply.rfind("!", 0) == 0)
                return out->note = "round " + std::to_string(round) + ": a drop was refused: " + reply, true;
        }
        const int want = answering * (round + 1);
        if (!WaitDone(limits, t0, [&] { return count(), losses >= want && logins - loginsBefore >= want; }))
            return out->note = "round " + std::to_string(round) + " not logged: " + std::to_string(losses) +
                               " losses, " + std::to_string(logins - loginsBefore) + " logins of " +
                               std::to_string(want) + " each",
                   true;
        if (round + 1 == kDropRounds / 2) half = Now() - t0;
    }
    out->seconds = Now() - t0;
    out->finished = true;
    const int entries = 2 * answering * kDropRounds;
    out->note = std::to_string(entries) + " operations after " + std::to_string(kDayLines) +
                " lines of the day; first half " + Fixed(half) + " s, second " + Fixed(out->seconds - half) + " s; " +
                std::to_string(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) + " rows";
    Memory(s.folder, out);
    return true;
}

// ---- LAN search ----

const int kSearchList = 2133, kSearchStart = 1004, kDevAddress = 1050;  // kDevName: the device roads above
const int kMenuAreaSearch = 4;
constexpr int kFoundAdded = 10;

// The site's answering devices and as many recorders more as the site has devices, each
// answering a search at once.
std::string SearchWorld(const Site& s) {
    std::string world = SiteWorld(s.site, s.shape, size_t(s.shape.loginAtStart));
    const std::string found = R"({"name": "Found {n}", "type": 2, "address": "10.200.0.1", "port": 6000, "count": )" +
                              std::to_string(s.shape.devices) +
                              R"(, "channels": 16, "lan": true, "users": [{"name": "admin", "password": "57395184"}]})";
    world.insert(world.rfind(']'), "," + found);
    return R"({"search_gap_ms": 0, )" + world.substr(1);
}

bool MeasureSearch(const Site& s, const Limits& limits, Figure* out) {
    if (!s.folder.SetWorld(SearchWorld(s))) return out->note = "no world", true;
    Client client(s.folder);
    HWND main = nullptr;
    if (!SignedIn(client, s, limits, &main, out)) return true;
    HWND tree = AnyTreeOf(main, kDeviceTree);
    const RemoteBuffer buf(client.Pid(), 4096);
    HTREEITEM root = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    std::set<HWND> before = TopWindows(client.Pid());
    HWND search = nullptr;
    ChooseFromItemMenu(client.Pid(), tree, buf, root, kMenuAreaSearch, [&] {
        for (HWND w : TopWindows(client.Pid()))
            if (!before.count(w) && GetDlgItem(w, kSearchList)) return (search = w) != nullptr;
        return false;
    });
    if (!search) return out->note = "no search dialog", true;
    HWND list = GetDlgItem(search, kSearchList);
    const int answers = s.shape.devices;
    const double t0 = Now();
    Press(search, kSearchStart);
    out->finished = WaitDone(limits, t0, [&] {
        return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == answers &&
               IsWindowEnabled(GetDlgItem(search, kSearchStart));
    });
    out->seconds = Now() - t0;
    if (!out->finished) return out->note = std::to_string(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) + " rows", true;

    // Found devices added from their rows, one after another: the add dialog's OK to its close.
    double adding = 0;
    int added = 0;
    for (int row = 0; row < kFoundAdded && row < answers; ++row) {
        RECT r = {};
        r.left = LVIR_BOUNDS;
        buf.Put(0, &r, sizeof r);
        SendMessageW(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
        SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(buf.At(0)));
        buf.Get(0, &r, sizeof r);
        POINT on = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &on);
        const std::wstring address = ListText(list, row, 3, buf);
        before = TopWindows(client.Pid());
        HWND add = nullptr;
        for (int attempt = 0; attempt < 3 && !add; ++attempt) {
            SetCursorPos(on.x, on.y);
            rig::PumpUntil([&] { return WindowFromPoint(on) == list; }, 2000);
            DoubleClickAt(on);
            add = WaitNewTop(
                client.Pid(), before, [](HWND w) { return GetDlgItem(w, kDevAddress) != nullptr; }, 8000);
            if (add && rig::Text(add, kDevAddress) != address) {
                Press(add, IDCANCEL);
                rig::PumpUntil([&] { return !IsWindow(add); }, 5000);
                add = nullptr;
            }
        }
        if (!add) break;
        SetText(add, kDevName, (L"Added " + std::to_wstring(row + 1)).c_str());
        const double a0 = Now();
        Press(add, IDOK);
        if (!WaitDone(limits, a0, [&] { return !IsWindow(add); })) break;
        adding += Now() - a0;
        ++added;
    }
    out->note = std::to_string(answers) + " answers; " + std::to_string(added) + " found devices added, " +
                Fixed(added ? adding * 1000 / added : 0, 0) + " ms each";
    Press(search, IDCANCEL);
    Memory(s.folder, out);
    return true;
}

// ---- the local settings: the poll-group editor's copies, a client user deleted ----

const int kSetupButton = 1002, kPageArea = 1052, kUserPageButton = 1056, kUserList = 1323, kDeleteUser = 1325,
          kMessageText = 1942, kEditorDeviceTree = 1307, kEditorGroupTree = 1308;

// A second client user owning a copy of each of the site's devices with its channels.
bool SeedSecondUser(const Site& s, std::string* error) {
    auto db = s.folder.OpenDatabase(error);
    return db &&
           db->Execute(
               "INSERT INTO [UserMng] (UserName, UserPsw) SELECT 'bob', UserPsw FROM [UserMng] "
               "WHERE UserName = 'admin'") &&
           db->Execute(
               "INSERT INTO [DeviceInfoMng] (UserName, ServerName, DevIP, DevPort, LoginName, LoginPsw, "
               "AreaID, AutoLogin, DevType, ConnectType, P2pID, TutkID, P2PGroupID) SELECT 'bob', ServerName, "
               "DevIP, DevPort, LoginName, LoginPsw, AreaID, '0', DevType, ConnectType, P2pID, TutkID, "
               "P2PGroupID FROM [DeviceInfoMng] WHERE UserName = 'admin' ORDER BY DevID") &&
           db->Execute(
               "INSERT INTO [CarmeraInfoMng] (DevID, ChNo, ChName) SELECT b.DevID, c.ChNo, c.ChName FROM "
               "[CarmeraInfoMng] c JOIN [DeviceInfoMng] a ON a.DevID = c.DevID AND a.UserName = 'admin' "
               "JOIN [DeviceInfoMng] b ON b.ServerName = a.ServerName AND b.UserName = 'bob' ORDER BY c.ChannelID") &&
           db->Execute(
               "INSERT INTO [MapHotPointMng] (MapID, PinX, PinY, ChannelID, PinName, DevID, TextRgb) SELECT "
               "1, 10, 10, c.ChannelID, c.ChName, c.DevID, '255' FROM [CarmeraInfoMng] c JOIN [DeviceInfoMng] b ON "
               "b.DevID = c.DevID AND b.UserName = 'bob' WHERE c.ChNo = '1'");
}

bool MeasureSettings(const Site& s, const Limits& limits, Figure* out) {
    std::string error;
    if (!SeedSecondUser(s, &error)) return out->note = "the second user: " + error, true;
    Client client(s.folder);
    HWND main = nullptr;
    if (!SignedIn(client, s, limits, &main, out)) return true;
    HWND bar = PageButtons(main);
    if (!bar) return out->note = "no tool bar", true;
    const int deviceItems = SiteTreeItems(s.site, s.shape, kDeviceTree);
    const int groupItems = SiteTreeItems(s.site, s.shape, kPreGroupTree);

    // The settings open with their pages: the poll-group editor copies the device and group trees.
    const std::set<HWND> before = TopWindows(client.Pid());
    HWND frame = nullptr;
    // The button's command (a click of a loaded X server can be lost); the frame shows once
    // every page is made.
    const double t0 = Now();
    Press(bar, kSetupButton);
    out->finished = WaitDone(limits, t0, [&] {
        for (HWND w : TopWindows(client.Pid()))
            if (!before.count(w) && GetDlgItem(w, kPageArea)) frame = w;
        return frame != nullptr;
    });
    out->seconds = Now() - t0;
    if (!out->finished) return out->note = "no settings frame", true;
    HWND devices = AnyTreeOf(frame, kEditorDeviceTree), groups = AnyTreeOf(frame, kEditorGroupTree);
    const int haveDevices = devices ? TreeCount(devices, 10000) : -1,
              haveGroups = groups ? TreeCount(groups, 10000) : -1;
    out->note = "editor trees " + std::to_string(haveDevices) + " of " + std::to_string(deviceItems) + ", " +
                std::to_string(haveGroups) + " of " + std::to_string(groupItems) + " items";

    // The users page: the second user, owning as many devices as the site, deleted.
    const RemoteBuffer buf(client.Pid(), 4096);
    Press(frame, kUserPageButton);
    HWND users = nullptr;
    rig::PumpUntil(
        [&] {
            for (HWND w : rig::Children(frame))
                if (GetDlgCtrlID(w) == kUserList && IsWindowVisible(w)) users = w;
            return users != nullptr;
        },
        10000);
    int row = -1;
    for (int i = 0; users && i < int(SendMessageW(users, LVM_GETITEMCOUNT, 0, 0)); ++i)
        if (ListText(users, i, 1, buf) == L"bob") row = i;
    if (row < 0) return out->note += "; no second user's row", true;
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    buf.Put(0, &state, sizeof state);
    SendMessageW(users, LVM_SETITEMSTATE, WPARAM(row), LPARAM(buf.At(0)));
    const std::set<HWND> boxes = TopWindows(client.Pid());
    Press(GetParent(users), kDeleteUser);
    HWND box = WaitNewTop(
        client.Pid(), boxes, [](HWND w) { return GetDlgItem(w, kMessageText) != nullptr; }, 20000);
    if (!box) return out->note += "; no question before the deletion", true;
    const int rows = int(SendMessageW(users, LVM_GETITEMCOUNT, 0, 0));
    const double d0 = Now();
    Press(box, IDOK);
    const bool deleted = WaitDone(limits, d0, [&] { return SendMessageW(users, LVM_GETITEMCOUNT, 0, 0) == rows - 1; });
    out->note += "; a user of " + std::to_string(s.site.devices.size()) + " devices " +
                 (deleted ? "deleted in " + Fixed(Now() - d0) + " s" : "not deleted");
    PostMessageW(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    Memory(s.folder, out);
    return true;
}
