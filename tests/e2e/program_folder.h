// A temporary program folder holding Vistrel.exe with what it ships beside it, the
// running client started from it, and what the tests read back: its windows, the
// device library stand-in's call log, the settings file and the database.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "db.h"

namespace e2e {

// Every start is given a shorter wait that no test here is about: the remote playback's time
// texts are read every kPlaybackOsdMs instead of every second.
constexpr int kPlaybackOsdMs = 250;

class ProgramFolder {
public:
    explicit ProgramFolder(const std::wstring& name);
    ~ProgramFolder();

    const std::wstring& Dir() const { return dir_; }
    // The stand-in's world for the next starts (world.json), instead of its demo world.
    bool SetWorld(const std::string& json) const;
    // Starts Vistrel.exe from the folder; the stand-in's call log goes to dremlib.log.
    bool Start(PROCESS_INFORMATION* pi) const;
    std::vector<std::string> CallLog() const;
    // Where Wine's sound device writes what the client plays: the file that VISTREL_SOUND_FILE
    // names on the host (CTest sets it), started anew at each opening of the device. "" when unset.
    static std::wstring SoundFile();
    // A command of the stand-in's control entry sent to the running client's library; its
    // reply, led by "!" when the command was refused or could not be sent.
    std::string Control(const std::string& command) const;
    // The pipe's name, unique to the folder.
    std::wstring ControlPipe() const;
    std::string ReadFile(const std::wstring& name) const;
    // The database password the client reads from Vistrel.dbkey: its first line, in clear or
    // unprotected for this Windows user; the default without the file; "" when it does not read.
    std::string DbKey() const;
    // The client's database opened with that password; null, with the reason, when it does not open.
    std::unique_ptr<vistrel::db::Connection> OpenDatabase(std::string* error = nullptr) const;
    // Integer values of a column of a table of the client's database, in row order.
    std::vector<long long> Column(const char* table, const char* column) const;

private:
    std::wstring dir_;
};

// UTF-8 of a wide text.
std::string Narrow(const std::wstring& w);
// The bytes of a file ("" when it does not open).
std::string ReadAll(const std::wstring& path);
// Waits for a top-level window of the process that holds a child with this id.
HWND WaitDialogWithChild(DWORD pid, int id, DWORD timeoutMs = 20000);
// Waits for a visible top-level window of the process with this title. The main window comes
// after a password's key derivation and its first load, which take long on a busy machine.
HWND WaitTitledWindow(DWORD pid, const std::wstring& title, DWORD timeoutMs = 60000);
// The process's top-level windows, one line each: class, title and whether visible.
std::string DescribeTopWindows(DWORD pid);
// True when a top-level window of the process, or a child of one, shows the text.
bool ProcessShowsText(DWORD pid, const std::wstring& text);
// The line of the language file's table of an index ("" when missing).
std::wstring LanguageString(const std::wstring& languageFile, int index);
// Exit code after the process ended within the time, else ~0u. An exit checks the password
// first, which takes long on a busy machine.
DWORD WaitExit(const PROCESS_INFORMATION& pi, DWORD timeoutMs = 60000);

}  // namespace e2e
