// Checks of what a window shows in one language, and its screenshot per language:
// every static text, button caption and list header fits its control in the control's
// font; on a Chinese screen no text is left in English and the Chinese characters are
// drawn with glyphs, not the font's missing-glyph box.
#pragma once
#include <windows.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace rig {

struct TextCheck {
    bool chinese = false;
    // Texts a Chinese screen shows as they are (device data, names, the Latin-only
    // entries of the Chinese language file).
    std::set<std::wstring> kept;
};

// One line per problem: the control's class, id and text, and what is wrong. The
// caption counts when the window shows one (drawn in the system's caption font).
std::vector<std::wstring> CheckTexts(HWND top, const TextCheck& check);
// Whether the text is English where a Chinese one belongs: Latin words, no Chinese.
bool LooksEnglish(const std::wstring& text);
// Whether this character, drawn with the font, is the font's missing-glyph box.
bool DrawnAsBox(HFONT font, wchar_t c);

// The screen's pixels of the whole window (frame and caption too), once they hold
// still, saved as ProgramDir()\screenshots\languages\NAME-LANGUAGE.png.
bool SaveLanguageShot(HWND top, const std::wstring& name, const std::wstring& language);

// A language a program's windows are shown in, as a test parameter.
struct ShotLanguage {
    const wchar_t* name;  // in the screenshots' names: "en", "zh"
    bool chinese;
    int code;  // what the program takes to choose it (its language number), where it has one
};
// "English" or "Chinese": gtest's printout and test-name suffix.
std::string LanguageName(const ShotLanguage& language);
void PrintTo(const ShotLanguage& language, std::ostream* os);

// SaveLanguageShot, then CheckTexts with check.chinese set by the language: the
// problems, each led by the shot's name. A window not shown is one, and so is a shot that
// does not show the window: another top window over its middle (a pop-up it owns, such as
// a frame's page, counts as its own), or one colour throughout.
std::vector<std::wstring> ShotAndCheck(HWND top, const std::wstring& name, const ShotLanguage& language,
                                       TextCheck check);

}  // namespace rig
