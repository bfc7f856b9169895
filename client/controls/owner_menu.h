// The client's skinned context menu (owner-drawn items over a background
// bitmap, white Arial on dark, a blue highlight box) and a picture file drawn
// scaled into a rectangle through the system's OLE picture loader.
#pragma once
#include <ocidl.h>
#include <olectl.h>

#include "afxwin.h"

// Record behind one owner-drawn menu item; the item data points to it.
class MenuItemData {
public:
    virtual ~MenuItemData() = default;
    CString m_strText;
    int m_nKind = 1;  // 1 text item, 0 separator, -1 no size
    int m_nData = 0;
};

class CMyMenu : public CMenu {
    DECLARE_DYNAMIC(CMyMenu)
public:
    CMyMenu(int itemWidth, int itemHeight);
    ~CMyMenu() override;

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

    BOOL HasBackground() const { return m_bmpBack.GetSafeHandle() != nullptr; }
    BOOL HasCheck() const { return m_bmpCheck.GetSafeHandle() != nullptr; }

private:
    CBitmap m_bmpBack;
    CBitmap m_bmpCheck;
    int m_nItemWidth;
    int m_nItemHeight;
};

class CPictureFile {
public:
    CPictureFile() = default;
    ~CPictureFile();
    CPictureFile(const CPictureFile&) = delete;
    CPictureFile& operator=(const CPictureFile&) = delete;

    BOOL Load(LPCTSTR path);
    BOOL Render(CDC* dc, RECT rect);
    CSize GetImageSize(CDC* dc = nullptr);
    // Gives the picture back (the record keeps nothing).
    void Free();

    IPicture* m_pPicture = nullptr;
    HRESULT m_hrLast = S_OK;
};
