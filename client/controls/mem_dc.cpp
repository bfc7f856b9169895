/*
 * Redirects drawing to a bitmap and copies it to the target at destruction. The constructor sizes
 * the bitmap in device pixels, gives the memory context the target's mapping and origin, and fills
 * it; the destructor copies it back and deselects the bitmap. The target must outlive the object.
 */
#include "mem_dc.h"

CMemDC::CMemDC(CDC* pTarget, const RECT* pRect, BOOL bCopyTarget) : m_pTarget(pTarget) {
    m_bMemDC = ::GetDeviceCaps(pTarget->m_hDC, TECHNOLOGY) != DT_RASPRINTER;
    if (pRect)
        m_rect = *pRect;
    else
        ::GetClipBox(pTarget->m_hDC, &m_rect);
    if (m_bMemDC) {
        CreateCompatibleDC(pTarget);
        ::LPtoDP(pTarget->m_hDC, reinterpret_cast<POINT*>(&m_rect), 2);
        // An empty rectangle still gets a bitmap, so the context is always complete.
        m_bitmap.Attach(::CreateCompatibleBitmap(pTarget->m_hDC, m_rect.Width() > 0 ? m_rect.Width() : 1,
                                                 m_rect.Height() > 0 ? m_rect.Height() : 1));
        // The old bitmap is kept because the destructor must select it back before m_bitmap is
        // freed.
        m_hOldBitmap = HBITMAP(::SelectObject(m_hDC, m_bitmap.GetSafeHandle()));
        ::SetMapMode(m_hDC, ::GetMapMode(pTarget->m_hDC));
        // The extents follow the target's, so that the same logical coordinates reach the same
        // pixels in both contexts.
        SIZE ext;
        ::GetWindowExtEx(pTarget->m_hDC, &ext);
        ::SetWindowExtEx(m_hDC, ext.cx, ext.cy, nullptr);
        ::GetViewportExtEx(pTarget->m_hDC, &ext);
        ::SetViewportExtEx(m_hDC, ext.cx, ext.cy, nullptr);
        ::DPtoLP(pTarget->m_hDC, reinterpret_cast<POINT*>(&m_rect), 2);
        ::SetWindowOrgEx(m_hDC, m_rect.left, m_rect.top, nullptr);
    } else {
        m_hDC = pTarget->m_hDC;
    }
    if (bCopyTarget)
        ::BitBlt(m_hDC, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), pTarget->m_hDC, m_rect.left,
                 m_rect.top, SRCCOPY);
    else
        FillSolidRect(&m_rect, ::GetBkColor(pTarget->m_hDC));
}

CMemDC::~CMemDC() {
    if (m_bMemDC) {
        ::BitBlt(m_pTarget->m_hDC, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left,
                 m_rect.top, SRCCOPY);
        ::SelectObject(m_hDC, m_hOldBitmap);
    } else {
        m_hDC = nullptr;  // borrowed: not ours to delete
    }
}
