/*
 * Reads a recording's name by character position to build list rows and calendar marks, and also
 * yields search folders, progress texts, seek targets and the local window's menu. ReadLocalEntry
 * ties the name readers together: the date from DateOfName decides whether an entry marks a day or
 * becomes a row, and only then are the columns filled. NameChars answers a range outside the name
 * with an empty text, which LeadingNumber reads as 0, so short names give zeros or blanks instead
 * of an out-of-range access.
 */
#include "local_play_core.h"

#include <cwchar>

#include "device_kind.h"
#include "lang_ids.h"
#include "vistrel/record_files.h"

namespace vistrel::pbcore {

std::wstring NameChars(std::wstring_view name, size_t first, size_t last) {
    // A range that runs only partly past the end also gives nothing rather than a shortened text;
    // TimeColumn depends on this to notice a missing end time. The test for first below 1 keeps
    // first - 1 from wrapping round.
    if (first < 1 || last < first || last > name.size()) return std::wstring();
    return std::wstring(name.substr(first - 1, last - first + 1));
}

int LeadingNumber(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    // The sign is stepped over whether it is plus or minus, so the digit loop starts on the
    // character after it.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long n = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        if (n < 1000000000LL) n = n * 10 + (text[i] - L'0');
    return int(negative ? -n : n);
}

NameDate DateOfName(std::wstring_view name) {
    const std::wstring date = NameChars(name, 6, 13);
    NameDate d;
    if (date.empty()) return d;
    d.year = LeadingNumber(date.substr(0, 4));
    // The text from the fifth character on holds month and day together: 20240315 leaves 0315,
    // read as 315, and 315 / 100 is month 3.
    d.month = LeadingNumber(date.substr(4)) / 100;
    d.day = LeadingNumber(date.substr(6));
    return d;
}

bool ChannelMatches(std::wstring_view name, int channelIndex) {
    return channelIndex == 0 || LeadingNumber(NameChars(name, 3, 4)) == channelIndex;
}

std::wstring ChannelColumn(std::wstring_view name) { return NameChars(name, 1, 4); }

std::wstring TimeColumn(std::wstring_view name) {
    std::wstring t = NameChars(name, 15, 27);
    // With 20 to 26 characters only the start is found and the end shows as bare colons; with
    // fewer than 20 the whole column is "::-::". Character 7 of the long form is the separator and
    // is skipped.
    if (t.empty()) t = NameChars(name, 15, 20);
    return NameChars(t, 1, 2) + L":" + NameChars(t, 3, 4) + L":" + NameChars(t, 5, 6) + L"-" + NameChars(t, 8, 9) +
           L":" + NameChars(t, 10, 11) + L":" + NameChars(t, 12, 13);
}

std::wstring SizeColumn(uint64_t length) {
    const uint32_t low = uint32_t(length);
    wchar_t text[32];
    // The digits after the point count KiB from 0 to 1023 and are not a decimal fraction: 1572864
    // bytes, one and a half MiB, shows as 1.512.
    std::swprintf(text, 32, L"%d.%03d", int(low >> 20), int((low >> 10) % 1024));
    return text;
}

std::wstring KindColumn(std::wstring_view name) {
    if (name.find(L".avi") != std::wstring_view::npos) return L"AVI";
    if (name.find(L".dat") != std::wstring_view::npos) return L"H264";
    return std::wstring(name.size() > 4 ? name.substr(name.size() - 4) : name);
}

LocalEntry ReadLocalEntry(std::wstring_view folder, std::wstring_view name, uint64_t length, const NameDate& selected,
                          size_t pathChars) {
    LocalEntry e;
    const NameDate d = DateOfName(name);
    if (d.year != selected.year || d.month != selected.month) return e;
    // Set before the day is compared, so recordings on other days of the selected month still mark
    // the calendar.
    if (d.day >= 1 && d.day <= 31) e.markDay = d.day - 1;
    if (d.day != selected.day) return e;
    e.path = std::wstring(folder) + std::wstring(name);
    // The extra 1 leaves room for the terminating null, so the default of 260 admits 259
    // characters. The day mark already set survives this early return.
    if (e.path.size() + 1 > pathChars) {
        e.path.clear();
        return e;
    }
    e.row = true;
    e.columns[0] = ChannelColumn(name);
    e.columns[1] = TimeColumn(name);
    e.columns[2] = SizeColumn(length);
    e.columns[3] = KindColumn(name);
    return e;
}

std::vector<std::wstring> LocalSearchFolders(std::wstring_view videoRoot, std::wstring_view deviceName, int port,
                                             int kind) {
    static const MediaKind kinds[] = {MediaKind::LiveRecord, MediaKind::AlarmRecord, MediaKind::RemoteClip,
                                      MediaKind::Download};
    // Checked first because kind indexes the table below.
    if (kind < 0 || kind > 3) return {};
    std::wstring folder(videoRoot);
    folder += L'\\';
    folder += MediaSubfolder(kinds[kind]);
    folder += L'\\';
    folder += DeviceFolderName(deviceName, port);
    folder += L'\\';
    if (kind == 3) return {folder + L"H264\\", folder};
    return {folder};
}

std::wstring ProgressText(int64_t played, int64_t total) {
    wchar_t text[64];
    // Hours are not wrapped at 24 and grow past two digits if needed; 3725 seconds reads 01:02:05.
    std::swprintf(text, 64, L"%02d:%02d:%02d/%02d:%02d:%02d", int(played / 3600), int(played / 60 % 60),
                  int(played % 60), int(total / 3600), int(total / 60 % 60), int(total % 60));
    return text;
}

std::wstring KeyFramePercentText(int64_t current, int64_t count) {
    int64_t percent;
    // For a single key frame every nonzero current reads 100%, where the division would give 200%
    // for a current of 2.
    if (count == 1)
        percent = current ? 100 : 0;
    else
        percent = count > 0 ? current * 100 / count : 0;
    return std::to_wstring(percent) + L"%";
}

int SliderPercent(int64_t played, int64_t total) { return total > 0 ? int(played * 100 / total) : 0; }

bool PositionAtEnd(float position) { return position >= 0.999999f && position <= 1.000001f; }

// The factor 10 is 1000 milliseconds divided by 100 percent: 3600 seconds at 25 gives 900000.
int64_t SeekMilliseconds(int64_t totalSeconds, int percent) { return totalSeconds * percent * 10; }

// Multiplying before dividing keeps short spans exact: a span of 90 at 50 percent moves 45, while
// 90 / 100 first would give 0.
int64_t SeekAbsolute(int64_t start, int64_t end, int percent) { return start + (end - start) * percent / 100; }

namespace {

// A file of the kind gives no picture; so does one of a kind the table does not know.
bool NoPicture(int family) { return model::KindOf(family).local.picture == model::LocalPicture::None; }

}  // namespace

std::vector<LocalMenuItem> LocalPlaybackMenu(const LocalMenuInput& in) {
    // A count of zero or less falls back to 16, which also keeps the next division from dividing
    // by zero.
    const int perPage = in.perPage > 0 ? in.perPage : 16;
    // Rounded up so a partly filled last page counts: 9 per page gives 24 / 9 = 2 pages, and Next
    // page is greyed from index 1.
    const int pages = (16 + perPage - 1) / perPage;
    std::vector<LocalMenuItem> items = {
        {ID_LOCAL_OPEN_FILE, lang::kOpenFile, !in.stopped},
        {ID_VIDEO_CAPTURE, lang::kCapturePreviewPlaybackWindow, in.stopped || NoPicture(in.family)},
        {ID_LOCAL_RESTORE_PICTURE, lang::kRestorePicture, in.stopped || !in.zoomed},
        {0, -1, false},
        {ID_VIDEO_PREV_PAGE, lang::kPreviousPage, in.page <= 0},
        {ID_VIDEO_NEXT_PAGE, lang::kNextPage, in.page >= pages - 1},
    };
    if (in.fullScreen)
        items.push_back({ID_VIDEO_LEAVE_FULL_SCREEN, lang::kExitFullScreen, false});
    else
        items.push_back({ID_VIDEO_FULL_SCREEN, lang::kFullScreenPreviewLocalPlayback, false});
    return items;
}

}  // namespace vistrel::pbcore
