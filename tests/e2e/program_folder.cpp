#include "program_folder.h"

#include <wincrypt.h>

#include <cstdio>
#include <memory>

#include "db.h"
#include "winrig.h"

namespace e2e {

// The first call measures, the second fills. The length is passed, so no terminating zero is
// counted: L"é" gives n = 2. For an empty text both calls return 0 and the result is empty.
std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), int(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string ReadAll(const std::wstring& path) {
    std::string data;
    // Binary mode keeps "\r\n" as it stands, which CallLog splits on.
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f) return data;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    fclose(f);
    return data;
}

namespace {

std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), &w[0], n);
    return w;
}

// Both paths must end in a backslash, as names are appended directly. Subfolders are skipped, and
// a missing source leaves an empty target folder.
void CopyFolder(const std::wstring& from, const std::wstring& to) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((from + L"*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileW((from + fd.cFileName).c_str(), (to + fd.cFileName).c_str(), FALSE);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

// Works depth first, because RemoveDirectoryW takes only an empty directory. The path must end in
// a backslash. Deleting a hard link made by the constructor removes this name only; the build's
// file stays.
void RemoveFolder(const std::wstring& dir) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            // Following these two entries would recurse into the same folder again or climb into
            // its parent.
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveFolder(dir + name + L"\\");
            else
                DeleteFileW((dir + name).c_str());
        } while (FindNextFileW(h, &fd));
        // An open search handle keeps the directory in use, so it is closed before the removal.
        FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
}

// What to look for, and the result. An id of 0 or a null pointer switches that criterion off. The
// texts are borrowed from Find's caller, which is enough because EnumWindows returns only after
// its last callback.
struct Search {
    DWORD pid;
    int id;
    const std::wstring* title;
    const std::wstring* text;
    HWND found;
};

// EnumChildWindows also visits nested children, so a text deep inside a dialog is found. Returning
// FALSE ends the walk at the first exact match.
BOOL CALLBACK FindChildText(HWND child, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    if (rig::Text(child) == *s->text) {
        s->found = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindTop(HWND top, LPARAM l) {
    auto* s = reinterpret_cast<Search*>(l);
    DWORD pid = 0;
    GetWindowThreadProcessId(top, &pid);
    if (pid != s->pid) return TRUE;
    // GetDlgItem sees direct children only; a control nested in a child page does not match here.
    if (s->id && GetDlgItem(top, s->id) && IsWindowVisible(top)) {
        s->found = top;
        return FALSE;
    }
    if (s->title && IsWindowVisible(top) && rig::Text(top) == *s->title) {
        s->found = top;
        return FALSE;
    }
    // Unlike the two criteria above, this one does not ask for visibility: a text in a hidden
    // window counts too.
    if (s->text) {
        if (rig::Text(top) == *s->text)
            s->found = top;
        else
            EnumChildWindows(top, FindChildText, l);
        if (s->found) return FALSE;
    }
    return TRUE;
}

HWND Find(DWORD pid, int id, const std::wstring* title, const std::wstring* text) {
    Search s = {pid, id, title, text, nullptr};
    EnumWindows(FindTop, LPARAM(&s));
    return s.found;
}

}  // namespace

ProgramFolder::ProgramFolder(const std::wstring& name) {
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    // For the name "roads_emap" in process 1234 the folder is "vistrel_e2e_roads_emap_1234\" under
    // the temporary path. The process id keeps test programs running side by side apart.
    dir_ = std::wstring(tmp) + L"vistrel_e2e_" + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    // Process ids come round again, so a folder kept or left by an earlier run may bear this name.
    RemoveFolder(dir_);
    CreateDirectoryW(dir_.c_str(), nullptr);
    const std::wstring bin = rig::ProgramDir();
    // The program and its libraries are never written: links to the build's files where the
    // file system has them, copies elsewhere.
    for (const wchar_t* f :
         {L"Vistrel.exe", L"Dremlib.dll", L"avcodec-59.dll", L"avutil-57.dll", L"orxConfig.dll", L"ZRRemoteConfig.dll"})
        if (!CreateHardLinkW((dir_ + f).c_str(), (bin + f).c_str(), nullptr))
            CopyFileW((bin + f).c_str(), (dir_ + f).c_str(), FALSE);
    // Copied, not linked: a hard link shares its contents, so a write here would change the
    // build's file as well.
    CopyFileW((bin + L"Vistrel.xml").c_str(), (dir_ + L"Vistrel.xml").c_str(), FALSE);
    CopyFolder(bin + L"Language\\", dir_ + L"Language\\");
    CopyFolder(bin + L"Skin_file01\\", dir_ + L"Skin_file01\\");
    CopyFolder(bin + L"DremlibMedia\\", dir_ + L"DremlibMedia\\");
    CopyFolder(bin + L"AlarmVoice\\", dir_ + L"AlarmVoice\\");
}

ProgramFolder::~ProgramFolder() {
    // Any value of the variable, even 0, keeps the folder.
    if (!getenv("VISTREL_KEEP_E2E")) RemoveFolder(dir_);
}

bool ProgramFolder::SetWorld(const std::string& json) const {
    FILE* f = _wfopen((dir_ + L"world.json").c_str(), L"wb");
    if (!f) return false;
    const bool ok = fwrite(json.data(), 1, json.size(), f) == json.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes the
    // buffer, so its failure means lost bytes.
    return fclose(f) == 0 && ok;
}

// The child inherits this process's environment, so the variables are set here just for the
// creation. On success the caller owns the two handles in pi.
bool ProgramFolder::Start(PROCESS_INFORMATION* pi) const {
    SetEnvironmentVariableW(L"DREMLIB_SIM_LOG", (dir_ + L"dremlib.log").c_str());
    const std::wstring world = dir_ + L"world.json";
    const bool hasWorld = GetFileAttributesW(world.c_str()) != INVALID_FILE_ATTRIBUTES;
    // A null value deletes the variable, so one inherited from outside cannot name another world.
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", hasWorld ? world.c_str() : nullptr);
    SetEnvironmentVariableW(L"VISTREL_TEST_PLAYBACK_OSD_MS", std::to_wstring(kPlaybackOsdMs).c_str());
    SetEnvironmentVariableW(L"DREMLIB_SIM_CONTROL_PIPE", ControlPipe().c_str());
    std::wstring exe = dir_ + L"Vistrel.exe";
    // Quoted because the temporary path may hold spaces. CreateProcessW may write to the command
    // line, hence the modifiable string.
    std::wstring cmd = L"\"" + exe + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    BOOL ok = CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, dir_.c_str(), &si, pi);
    if (!ok) {
        // The evidence for a start that failed: the system's reason and what the folder holds.
        const DWORD error = GetLastError();
        std::fprintf(stderr, "CreateProcess of %ls failed: error %lu; the file %s\n", exe.c_str(), error,
                     GetFileAttributesW(exe.c_str()) == INVALID_FILE_ATTRIBUTES ? "is missing" : "is there");
    }
    // The child has its own copy by now; clearing these keeps them from programs started later.
    SetEnvironmentVariableW(L"DREMLIB_SIM_LOG", nullptr);
    SetEnvironmentVariableW(L"DREMLIB_SIM_WORLD", nullptr);
    SetEnvironmentVariableW(L"VISTREL_TEST_PLAYBACK_OSD_MS", nullptr);
    SetEnvironmentVariableW(L"DREMLIB_SIM_CONTROL_PIPE", nullptr);
    return ok != FALSE;
}

std::wstring ProgramFolder::ControlPipe() const {
    // The folder's own name: unique to the test and the process.
    const std::wstring folder = dir_.substr(0, dir_.size() - 1);
    // The trailing backslash is cut off above; otherwise the search would stop at it and leave an
    // empty name.
    return L"\\\\.\\pipe\\" + folder.substr(folder.find_last_of(L'\\') + 1);
}

std::string ProgramFolder::Control(const std::string& command) const {
    // Room for 1 MiB less one byte. A longer reply makes the call fail and ends in the "!" result.
    std::vector<char> reply(1 << 20);
    DWORD got = 0;
    // Between two commands the stand-in makes the pipe again: a call then waits for it.
    const std::wstring pipe = ControlPipe();
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (CallNamedPipeW(pipe.c_str(), const_cast<char*>(command.data()), DWORD(command.size()), reply.data(),
                           DWORD(reply.size() - 1), &got, 5000))
            return std::string(reply.data(), got);
        // Only these two errors can pass by waiting: all instances taken, or no pipe there yet.
        // Any other ends the attempts at once.
        if (GetLastError() != ERROR_PIPE_BUSY && GetLastError() != ERROR_FILE_NOT_FOUND) break;
        rig::PumpUntil([&] { return WaitNamedPipeW(pipe.c_str(), 200) != FALSE; }, 10000);
    }
    return "!no control pipe (error " + std::to_string(GetLastError()) + ")";
}

std::wstring ProgramFolder::SoundFile() {
    // The host's name, which the programs started from here inherit with the host's environment.
    wchar_t host[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(L"VISTREL_SOUND_FILE", host, MAX_PATH);
    // 0 means unset; a value of MAX_PATH or more is the size needed, with the name not delivered.
    if (n == 0 || n >= MAX_PATH) return L"";
    using DosFileName = WCHAR*(CDECL*)(LPCSTR);
    // Looked up at run time because only Wine's kernel32 exports it. On Windows itself the pointer
    // is null and the result "".
    auto dos = reinterpret_cast<DosFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* name = dos ? dos(Narrow(host).c_str()) : nullptr;
    if (!name) return L"";
    std::wstring out = name;
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

std::string ProgramFolder::ReadFile(const std::wstring& name) const { return ReadAll(dir_ + name); }

std::vector<std::string> ProgramFolder::CallLog() const {
    std::vector<std::string> lines;
    std::string data = ReadFile(L"dremlib.log");
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find("\r\n", start);
        // A last line without its ending is still returned: "a\r\nb" gives "a" and "b", while
        // "a\r\n" gives "a" alone. While the client runs, that last line may be incomplete.
        if (end == std::string::npos) end = data.size();
        lines.push_back(data.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string ProgramFolder::DbKey() const {
    const std::wstring path = dir_ + L"Vistrel.dbkey";
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "qorda";
    std::string line = ReadFile(L"Vistrel.dbkey");
    line = line.substr(0, line.find_first_of("\r\n"));
    // The byte order mark has to go before the prefix test, which looks at position 0 only.
    if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (line.rfind("dpapi:", 0) != 0) return line;
    // Base64 of the data protected for this Windows user, which holds the UTF-16 text.
    const std::string body = line.substr(6);
    DWORD bytes = 0;
    if (!CryptStringToBinaryA(body.c_str(), DWORD(body.size()), CRYPT_STRING_BASE64, nullptr, &bytes, nullptr, nullptr))
        return "";
    std::vector<BYTE> blob(bytes);
    if (!CryptStringToBinaryA(body.c_str(), DWORD(body.size()), CRYPT_STRING_BASE64, blob.data(), &bytes, nullptr,
                              nullptr))
        return "";
    DATA_BLOB in = {bytes, blob.data()}, out = {};
    // With UI forbidden the call fails where it would otherwise prompt and hold up an unattended
    // run.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return "";
    // cbData counts bytes: 10 bytes make 5 characters. The text is copied before LocalFree
    // releases the buffer.
    const std::wstring key(reinterpret_cast<const wchar_t*>(out.pbData), out.cbData / sizeof(wchar_t));
    LocalFree(out.pbData);
    return Narrow(key);
}

std::unique_ptr<vistrel::db::Connection> ProgramFolder::OpenDatabase(std::string* error) const {
    std::string why;
    return vistrel::db::Connection::Open(Narrow(dir_ + L"Vistrel.mdb"), DbKey(),
                                         vistrel::db::Connection::Mode::OpenExisting, error ? error : &why);
}

std::vector<long long> ProgramFolder::Column(const char* table, const char* column) const {
    std::vector<long long> values;
    auto conn = OpenDatabase();
    if (!conn) return values;
    // The names go into the SQL as they are, and the table needs an ID column. A failed open or
    // query gives the same empty result as an empty table.
    auto rs = conn->Query(std::string("SELECT ") + column + " FROM [" + table + "] ORDER BY ID", {});
    for (; rs && !rs->IsEOF(); rs->MoveNext()) values.push_back(rs->Get(column).Int());
    return values;
}

HWND WaitDialogWithChild(DWORD pid, int id, DWORD timeoutMs) {
    HWND found = nullptr;
    // Each try overwrites found, so after a timeout it holds the null of the last one.
    rig::PumpUntil([&] { return (found = Find(pid, id, nullptr, nullptr)) != nullptr; }, timeoutMs);
    return found;
}

HWND WaitTitledWindow(DWORD pid, const std::wstring& title, DWORD timeoutMs) {
    HWND found = nullptr;
    rig::PumpUntil([&] { return (found = Find(pid, 0, &title, nullptr)) != nullptr; }, timeoutMs);
    return found;
}

namespace {

struct TopLines {
    DWORD pid;
    std::string text;
};

// A callback of the system's calling convention: a lambda converts to it only where that is the
// default one (64-bit), not in the 32-bit build.
BOOL CALLBACK AddTopLine(HWND top, LPARAM l) {
    auto* s = reinterpret_cast<TopLines*>(l);
    DWORD owner = 0;
    GetWindowThreadProcessId(top, &owner);
    if (owner == s->pid)
        s->text += Narrow(rig::ClassOf(top)) + " \"" + Narrow(rig::Text(top)) + "\"" +
                   (IsWindowVisible(top) ? " visible\n" : " hidden\n");
    return TRUE;
}

}  // namespace

std::string DescribeTopWindows(DWORD pid) {
    TopLines lines{pid, {}};
    EnumWindows(AddTopLine, LPARAM(&lines));
    return lines.text;
}

// Looks once, without waiting.
bool ProcessShowsText(DWORD pid, const std::wstring& text) { return Find(pid, 0, nullptr, &text) != nullptr; }

// Reads the build's language file, not the test folder's copy.
std::wstring LanguageString(const std::wstring& languageFile, int index) {
    std::string data;
    FILE* f = _wfopen((rig::ProgramDir() + L"Language\\" + languageFile).c_str(), L"rb");
    if (!f) return L"";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    fclose(f);
    std::string key = "<string id=\"" + std::to_string(index) + "\">";
    size_t at = data.find(key);
    if (at == std::string::npos) return L"";
    at += key.size();
    size_t end = data.find("</string>", at);
    std::string text = data.substr(at, end - at);
    // "&amp;" comes last: "&amp;lt;" must end as "&lt;", but decoding the ampersand first would
    // turn it into "<".
    for (auto [from, to] : {std::pair<std::string, std::string>{"&lt;", "<"},
                            {"&gt;", ">"},
                            {"&quot;", "\""},
                            {"&apos;", "'"},
                            {"&amp;", "&"}}) {
        // The search resumes behind the replacement, so "&amp;amp;" becomes "&amp;" and is not
        // decoded twice.
        for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
            text.replace(p, from.size(), to);
    }
    return Wide(text);
}

DWORD WaitExit(const PROCESS_INFORMATION& pi, DWORD timeoutMs) {
    // A zero wait only polls the process, which leaves the waiting to PumpUntil.
    bool ended = rig::PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
    // A client that exits with code -1 looks the same as a timeout.
    if (!ended) return ~0u;
    DWORD code = ~0u;
    GetExitCodeProcess(pi.hProcess, &code);
    return code;
}

}  // namespace e2e
