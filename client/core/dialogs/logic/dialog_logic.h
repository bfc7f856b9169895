// Rules of the client's own dialogs that need no window: the language names of the
// login and registration dialogs, the checks of a new client user, the line breaks of
// an information notice and the slide states of the information pop-up.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace vistrel::dialogs {

// Shown name of a language entry of the settings file ("Simplified" -> "简体中文").
std::wstring LanguageShownName(const std::wstring& settingsName);
// Language file name of a shown name, ".xml" appended ("简体中文" -> "Chinese Simplified.xml").
std::wstring LanguageFileName(const std::wstring& shownName);

// Every character an ASCII digit or letter; the empty text passes.
bool IsValidPasswordText(const std::wstring& text);

// Registration modes.
enum RegistMode { kRegistFirstUser = 0, kRegistAddUser = 1, kRegistChangePassword = 2 };
// The language string of the first check a new entry fails, 0 when it passes. The
// checks, in order: empty name (333), existing name outside mode 2 (334), empty
// password (335), confirmation differs (336), a character that is not a letter or digit (337).
int RegistrationRefusal(int mode, const std::wstring& name, const std::wstring& password,
                        const std::wstring& confirmation, const std::function<bool(const std::wstring&)>& userExists);

// Where a notice breaks into lines: at most two breaks, each after a backslash, so that
// every line up to its break measures at most limit pixels. width measures a text.
// Positions are indexes of the chosen backslashes in message.
std::vector<size_t> FindLineBreaks(const std::wstring& message, const std::function<int(const std::wstring&)>& width,
                                   int limit = 270);
// message with a line feed after each break; *lines = the number of breaks inserted.
std::wstring InsertLineBreaks(const std::wstring& message, const std::function<int(const std::wstring&)>& width,
                              int* lines, int limit = 270);

// The slide states of the information pop-up, driven by its three timers.
class InfoSlide {
public:
    enum Timer { kHold = 100, kSlideIn = 101, kSlideOut = 102 };
    static constexpr unsigned kHoldMs = 5000, kSlideMs = 5, kRiseAgainMs = 10;

    // The window's timers.
    struct Timers {
        virtual ~Timers() = default;
        virtual void Start(int id, unsigned ms) = 0;
        virtual void Stop(int id) = 0;
    };
    // What a tick asks of the window.
    struct Step {
        bool move = false;   // place at (work.right - width, work.bottom - offset)
        int offset = 0;
        int height = 0;      // window height for the move
        bool clear = false;  // the notice is gone: empty its text and drop its picture
    };

    explicit InfoSlide(Timers* timers) : timers_(timers) {}

    // A new notice: slide in from the bottom edge, from any state.
    void Show();
    // Hidden at once, every timer stopped.
    void Hide();
    // One tick of timer id; cursorInside: the cursor rests on the pop-up; height: the
    // pop-up's full height. Ticks of a timer that is not running are ignored.
    Step Tick(int id, bool cursorInside, int height);

    int offset() const { return offset_; }
    bool running(int id) const;

private:
    void Start(int id, unsigned ms);
    void Stop(int id);
    Timers* timers_;
    int offset_ = 0;
    bool hold_ = false, in_ = false, out_ = false;
};

}  // namespace vistrel::dialogs
