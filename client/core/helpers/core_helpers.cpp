/*
 * Puts Windows types in front of the portable helpers: rectangles, times and window text are
 * converted, handed to the function of the same purpose in vistrel, and the result is converted
 * back. The other functions ask Windows directly for disk space and file sizes, make the Arial
 * font and paint images. Nothing is kept between calls; the last accepted text of an edit field,
 * for example, lives with the caller. GDI+ must be started before the painters are used.
 */
#include "core_helpers.h"

#include <cstring>
#include <vector>

#include "vistrel/disk_guard.h"

namespace {

vistrel::WallRect ToWall(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT ToRect(const vistrel::WallRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// The length asked for first can be larger than the real one, so the text is cut to the count
// GetWindowTextW returns; 0 gives an empty string.
std::wstring WindowText(HWND wnd) {
    int len = GetWindowTextLengthW(wnd);
    std::wstring text(size_t(len) + 1, L'\0');
    int n = GetWindowTextW(wnd, &text[0], len + 1);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
}

// Every copy covers its whole rectangle: a stretched picture's edges repeat its edge pixels
// instead of fading into what lay beneath (a window that does not erase its background
// would keep that, a live picture drawn there before among it).
void DrawCopies(HDC dc, const RECT& rect, BOOL stretch, Gdiplus::Image* image, bool fullHeight) {
    Gdiplus::Graphics g(dc);
    INT w = INT(image->GetWidth()), h = INT(image->GetHeight());
    // Matters only for repeated copies: an image 40 pixels high in a rectangle of 100 is drawn 100
    // high with fullHeight and 40 high without.
    INT top = rect.top, bottom = fullHeight ? rect.bottom : rect.top + h;
    Gdiplus::ImageAttributes edges;
    // Sampling beyond the border then meets the mirrored image, whose nearest pixels are the edge
    // pixels themselves, instead of transparency.
    edges.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    auto draw = [&](INT left, INT right, INT top, INT bottom) {
        // DrawImage takes the upper left, upper right and lower left corners of the target; the
        // fourth follows from them.
        const Gdiplus::Point pts[3] = {{left, top}, {right, top}, {left, bottom}};
        g.DrawImage(image, pts, 3, 0, 0, w, h, Gdiplus::UnitPixel, &edges);
    };
    if (stretch) {
        draw(rect.left, rect.right, rect.top, rect.bottom);
        return;
    }
    for (auto [from, to] : vistrel::ImageCopySpans(rect.left, rect.right - rect.left, w)) draw(from, to, top, bottom);
}

}  // namespace

// out must have room for rows times columns rectangles; it is left untouched when a count is not
// positive.
void SplitRectGrid(const RECT& rect, int rows, int columns, RECT* out) {
    if (rows <= 0 || columns <= 0 || !out) return;
    std::vector<vistrel::WallRect> cells(size_t(rows) * size_t(columns));
    vistrel::SplitRectGrid(ToWall(rect), rows, columns, cells.data());
    for (size_t i = 0; i < cells.size(); ++i) out[i] = ToRect(cells[i]);
}

// out needs room for size rectangles and is written only on success.
BOOL CalcWallLayout(const RECT& rect, int size, const RECT& margins, RECT* out) {
    vistrel::WallRect cells[vistrel::kMaxWallSize];
    if (!out || !vistrel::CalcWallLayout(ToWall(rect), size, ToWall(margins), cells)) return FALSE;
    for (int i = 0; i < size; ++i) out[i] = ToRect(cells[i]);
    return TRUE;
}

int CompareSystemTime(SYSTEMTIME a, SYSTEMTIME b) {
    vistrel::SystemTime pa, pb;
    // The bytes are copied across, so both structures need the same field order too; the assertion
    // compares only their sizes.
    static_assert(sizeof pa == sizeof a, "SYSTEMTIME layout");
    std::memcpy(&pa, &a, sizeof pa);
    std::memcpy(&pb, &b, sizeof pb);
    return vistrel::CompareSystemTime(pa, pb);
}

BOOL CheckEditNumber(HWND edit, const wchar_t* allowed, std::wstring& lastGood, int maximum, int minimum,
                     BOOL checkRange, BOOL refuseLeadingZero, const wchar_t* zeroText) {
    // A field that is gone counts as accepted, so the caller has nothing to refuse.
    if (!edit || !IsWindow(edit)) return TRUE;
    vistrel::EditNumberCheck r =
        vistrel::CheckEditNumberText(WindowText(edit), allowed ? allowed : L"", lastGood, maximum, minimum,
                                     checkRange != FALSE, refuseLeadingZero != FALSE, zeroText ? zeroText : L"");
    // Setting the text makes a single-line edit field report another change, which enters the
    // change handler again; it is therefore done only when the text has to differ.
    if (r.setText) SetWindowTextW(edit, r.newText.c_str());
    return r.result ? TRUE : FALSE;
}

bool MeasureDisk(const wchar_t* folder, uint64_t* freeBytes, uint64_t* totalBytes) {
    *freeBytes = *totalBytes = 0;
    if (!folder) return false;
    // The folders are tried in the order given, and the first that answers supplies both figures.
    for (const std::wstring& f : vistrel::DiskQueryFolders(folder)) {
        ULARGE_INTEGER available, total, totalFree;
        if (GetDiskFreeSpaceExW(f.c_str(), &available, &total, &totalFree)) {
            *freeBytes = available.QuadPart;
            *totalBytes = total.QuadPart;
            return true;
        }
        // Only a folder that is not there yet sends the question to its parent.
        const DWORD e = GetLastError();
        // Any other error, such as a drive that is not ready, ends the search; a parent could lie
        // on another disk and give figures for the wrong one.
        if (e != ERROR_PATH_NOT_FOUND && e != ERROR_FILE_NOT_FOUND && e != ERROR_DIRECTORY) return false;
    }
    return false;
}

// The shift drops the part of a megabyte before the conversion: 5767168 bytes, or 5.5 MB, give
// 5.0.
float GetDiskFreeSpaceMB(const wchar_t* folder) {
    uint64_t free = 0, total = 0;
    return MeasureDisk(folder, &free, &total) ? float(free >> 20) : 0.0f;
}

// An empty file also gives 0, so the result alone does not tell it from one that cannot be read.
uint64_t FileSizeOf(const wchar_t* path) {
    if (!path || !path[0]) return 0;
    // From the file itself: a folder's entry may lag behind a file another program still writes.
    HANDLE f = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size{};
    const BOOL read = GetFileSizeEx(f, &size);
    CloseHandle(f);
    return read ? uint64_t(size.QuadPart) : 0;
}

float SaveFolderFreeSpaceMB() { return GetDiskFreeSpaceMB(vistrel::GetHelperEnvironment().SavePath().c_str()); }

// As in any LOGFONT, a positive height is that of the character cell and a negative one that of
// the characters themselves.
LOGFONTW MakeArialLogFont(int height) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    wcscpy_s(lf.lfFaceName, L"Arial");
    return lf;
}

// The caller owns the font and must release it with DeleteObject.
HFONT CreateArialFontHandle(int height) {
    LOGFONTW lf = MakeArialLogFont(height);
    return CreateFontIndirectW(&lf);
}

void DrawImageInRect(HDC dc, const RECT& rect, BOOL stretch, Gdiplus::Image* image) {
    if (!dc || !image) return;
    DrawCopies(dc, rect, stretch, image, true);
}

// With stretch set this paints the same as DrawImageInRect, since the single scaled copy fills the
// rectangle either way.
void DrawImageTiled(HDC dc, const RECT& rect, BOOL stretch, Gdiplus::Image* image) {
    if (!dc || !image) return;
    DrawCopies(dc, rect, stretch, image, false);
}
