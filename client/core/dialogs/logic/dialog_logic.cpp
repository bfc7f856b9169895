/*
 * Decides what the dialogs do without touching a window: text measuring, user lookup and timers
 * are passed in. Language names go from settings name to shown name to file name through one
 * table. Notices are broken by first finding backslash positions, then inserting line feeds.
 * InfoSlide keeps one offset and three running flags; Show starts the slide, and each Tick updates
 * them and returns the move the window has to make.
 */
#include "dialog_logic.h"

#include <algorithm>

#include "lang_ids.h"

namespace vistrel::dialogs {

namespace {

struct LanguageName {
    const wchar_t* settings;
    const wchar_t* shown;
    const wchar_t* file;
};
// Matched exactly; a name not listed passes through unchanged, so English gives English.xml.
const LanguageName kLanguages[] = {
    {L"Simplified", L"\u7b80\u4f53\u4e2d\u6587", L"Chinese Simplified"},
    {L"Traditional", L"\u7e41\u4f53\u4e2d\u6587", L"Chinese Traditional"},
    {L"Turkish", L"T\u00fcrk\u00e7e", L"Turkish"},
    {L"Spanish", L"Espa\u00f1ol", L"Spanish"},
    {L"Russian", L"\u0440\u0443\u0441\u0441\u043a\u0438\u0439", L"Russian"},
};

// Index of the last backslash of text[from..) whose prefix from `from` measures at most
// limit, scanning up to the first one that exceeds; npos when none fits (a backslash at
// from itself does not count) or when none exceeds.
size_t LastFittingBackslash(const std::wstring& text, size_t from, const std::function<int(const std::wstring&)>& width,
                            int limit, bool* exceeded) {
    size_t fitting = std::wstring::npos;
    *exceeded = false;
    for (size_t i = text.find(L'\\', from); i != std::wstring::npos; i = text.find(L'\\', i + 1)) {
        // The backslash counts towards its line, and an exact fit passes: at 10 pixels a
        // character, 27 characters fit a limit of 270.
        if (width(text.substr(from, i - from + 1)) > limit) {
            *exceeded = true;
            break;
        }
        if (i != from) fitting = i;
    }
    return fitting;
}

}  // namespace

std::wstring LanguageShownName(const std::wstring& settingsName) {
    for (const auto& l : kLanguages)
        if (settingsName == l.settings) return l.shown;
    return settingsName;
}

std::wstring LanguageFileName(const std::wstring& shownName) {
    for (const auto& l : kLanguages)
        if (shownName == l.shown) return std::wstring(l.file) + L".xml";
    return shownName + L".xml";
}

bool IsValidPasswordText(const std::wstring& text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    });
}

int RegistrationRefusal(int mode, const std::wstring& name, const std::wstring& password,
                        const std::wstring& confirmation, const std::function<bool(const std::wstring&)>& userExists) {
    if (name.empty()) return lang::kEnterUserNameRegistrationDeviceDialogs;
    if (mode != kRegistChangePassword && userExists(name)) return lang::kUserNameAlreadyExists;
    // Needs its own check, as IsValidPasswordText accepts the empty text.
    if (password.empty()) return lang::kEnterPassword;
    if (password != confirmation) return lang::kPasswordsDoNotMatchPasswordConfirmationDiffers;
    if (!IsValidPasswordText(password)) return lang::kPasswordMayContainOnly;
    return 0;
}

std::vector<size_t> FindLineBreaks(const std::wstring& message, const std::function<int(const std::wstring&)>& width,
                                   int limit) {
    std::vector<size_t> breaks;
    bool exceeded = false;
    size_t first = LastFittingBackslash(message, 0, width, limit, &exceeded);
    // The text after the last backslash is never measured, so a long file name alone causes no
    // break.
    if (!exceeded || first == std::wstring::npos) return breaks;
    breaks.push_back(first);
    // The rest is scanned the same way, measured from its own start.
    size_t second = LastFittingBackslash(message, first + 1, width, limit, &exceeded);
    // Both positions index the whole message. At 10 pixels a character and limit 270, parts of 10,
    // 20, 15 and 20 characters, each ended by a backslash, break at 10 and 31.
    if (exceeded && second != std::wstring::npos) breaks.push_back(second);
    return breaks;
}

std::wstring InsertLineBreaks(const std::wstring& message, const std::function<int(const std::wstring&)>& width,
                              int* lines, int limit) {
    std::vector<size_t> breaks = FindLineBreaks(message, width, limit);
    std::wstring out = message;
    // Inserting from the back keeps the earlier position valid.
    for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) out.insert(*it + 1, 1, L'\n');
    if (lines) *lines = int(breaks.size());
    return out;
}

bool InfoSlide::running(int id) const {
    return id == kHold ? hold_ : id == kSlideIn ? in_ : id == kSlideOut ? out_ : false;
}

void InfoSlide::Start(int id, unsigned ms) {
    timers_->Start(id, ms);
    (id == kHold ? hold_ : id == kSlideIn ? in_ : out_) = true;
}

void InfoSlide::Stop(int id) {
    if (!running(id)) return;
    timers_->Stop(id);
    (id == kHold ? hold_ : id == kSlideIn ? in_ : out_) = false;
}

// Hold or slide-out may still be running; the first slide-in tick stops them.
void InfoSlide::Show() {
    if (in_) Stop(kSlideIn);
    Start(kSlideIn, kSlideMs);
    offset_ = 0;
}

void InfoSlide::Hide() {
    offset_ = 0;
    Stop(kHold);
    Stop(kSlideIn);
    Stop(kSlideOut);
}

InfoSlide::Step InfoSlide::Tick(int id, bool cursorInside, int height) {
    Step step;
    if (!running(id)) return step;  // a tick already queued when its timer stopped
    switch (id) {
    case kSlideIn:
        Stop(kSlideOut);
        Stop(kHold);
        // With height 10 the offsets run 2, 4 up to 12; the next tick ends the slide at 13 and
        // starts the hold.
        if (offset_ <= height) {
            offset_ += 2;
            step.move = true;
            step.offset = offset_;
            step.height = height;
        } else {
            Stop(kSlideIn);
            offset_ += 1;
            Start(kHold, kHoldMs);
        }
        break;
    case kHold:
        // While the cursor stays inside, the timer runs on and asks again after another 5000 ms.
        if (!cursorInside) {
            Stop(kHold);
            Start(kSlideOut, kSlideMs);
        }
        break;
    case kSlideOut:
        Stop(kHold);
        // The rise resumes from the current offset, not from 0 as after Show.
        if (cursorInside) {
            Stop(kSlideOut);
            Start(kSlideIn, kRiseAgainMs);
        }
        // From 13 the steps are 11, 9 down to 1, then -1 with height 0, which hides the window;
        // the tick after that clears the notice.
        if (offset_ >= 0) {
            offset_ -= 2;
            step.move = true;
            step.offset = offset_;
            step.height = std::max(offset_, 0);  // it shrinks, never below nothing
        } else if (!in_) {
            step.clear = true;
            Stop(kSlideOut);
        }
        break;
    }
    return step;
}

}  // namespace vistrel::dialogs
