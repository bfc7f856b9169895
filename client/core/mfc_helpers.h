// The Windows-side helpers in the framework's types, as the dialogs call them.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>

#include <initializer_list>

#include "core_helpers.h"
#include "vistrel/text_convert.h"

// The filter every dialog of the client puts first in its message pre-translation:
// TRUE (swallow it) for a key-down of Enter or Escape, which would close the dialog
// or press one of its buttons.
BOOL FilterDialogKeys(const MSG* pMsg);

BOOL CheckEditNumber(CEdit* edit, const CString& allowed, CString& lastGood, int maximum, int minimum, BOOL checkRange,
                     BOOL refuseLeadingZero, const CString& zeroText);
// The trees' 18 x 18 pictures ("ImageList.bmp" of the skin folder, mask colour
// RGB(205, 205, 207)) into an empty image list; without the file the list stays empty.
void LoadTreeImages(CImageList& list, const CString& skinDir);
// The red rubber band of a digital-zoom drag: an unfilled rectangle, 2 pixels wide.
void DrawRubberBand(HDC dc, const RECT& r);
// The recording mark: "R" in red bold Arial of the given height at (x, y); the DC's
// font, background mode and text colour are put back.
void DrawRecordMark(HDC dc, int height, int x, int y);
// Fills the window's client area black; TRUE (erased).
BOOL EraseBackgroundBlack(CWnd* wnd, CDC* dc);
// A picture of the skin folder (theApp.m_strSkinDir + name); null when it cannot be read.
Gdiplus::Image* LoadSkinImage(LPCTSTR name);
// A picture file as a 32-bit ARGB bitmap of the caller's own; null when it cannot be read.
// Each file is decoded once per process and again when its time or size changes.
Gdiplus::Bitmap* LoadPicture(LPCTSTR path);
// The look of the pages' side trees: the background RGB(163, 146, 121) and the skin's item
// pictures (LoadTreeImages into images, which the tree then uses).
void SetUpSideTree(CTreeCtrl& tree, CImageList& images);
// Arial of the given height into an empty font object.
void CreateArialFont(CFont& font, int height);
void DrawImageInRect(CDC* dc, const CRect& rect, BOOL stretch, Gdiplus::Image* image);
void DrawImageTiled(CDC* dc, const CRect& rect, BOOL stretch, Gdiplus::Image* image);

// The system's text for an error code; the language file's "System error N" when it has none.
CString SystemErrorText(DWORD code);

// A language text with its "%s" and "%d" filled in order by the parts; a part's own "%s" or
// "%d" stays as it is, and placeholders without a part are left.
CString FillTexts(CString text, std::initializer_list<CString> parts);

// A text into a record's fixed field, cut on a character boundary and ended.
template <size_t N>
void SetField(WCHAR (&field)[N], const CString& text) {
    const std::wstring s(text.GetString());
    const size_t n = vistrel::FitWide(s, N - 1);
    wmemcpy(field, s.data(), n);
    field[n] = 0;
}
