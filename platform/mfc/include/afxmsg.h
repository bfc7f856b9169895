// Command targets and message maps: CCmdTarget, the map structures, the
// handler signatures and the ON_* macros (window messages, commands, control
// notifications, WM_NOTIFY and their reflected forms).
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

#include "afxobj.h"
#include "afxtypes.h"

class CCmdTarget;
class CWnd;
class CDC;
class CScrollBar;
class CCmdUI;
class CMenu;

typedef void (CCmdTarget::*AFX_PMSG)();

#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019
#endif
#define WM_REFLECT_BASE 0xBC00
#define CN_COMMAND 0
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
#define IS_COMMAND_ID(nID) ((nID) & 0x8000)

// Handler signatures: how a map entry's function is called.
enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSig_lwl,          // LRESULT (WPARAM, LPARAM)
    AfxSig_vWL,          // void (WPARAM, LPARAM), thread messages
    AfxSig_vv,           // void ()
    AfxSig_bv,           // BOOL ()
    AfxSig_wv,           // UINT ()
    AfxSig_is,           // int (LPCREATESTRUCT)
    AfxSig_vwii,         // void (UINT, int, int)
    AfxSig_vii,          // void (int, int)
    AfxSig_bD,           // BOOL (CDC*)
    AfxSig_vt,           // void (UINT_PTR)
    AfxSig_vbw,          // void (BOOL, UINT)
    AfxSig_vb,           // void (BOOL)
    AfxSig_bb,           // BOOL (BOOL)
    AfxSig_vwp,          // void (UINT, CPoint)
    AfxSig_bwsp,         // BOOL (UINT, short, CPoint)
    AfxSig_vwsp,         // void (UINT, short, CPoint)
    AfxSig_bWww,         // BOOL (CWnd*, UINT, UINT)
    AfxSig_iWww,         // int (CWnd*, UINT, UINT)
    AfxSig_vwww,         // void (UINT, UINT, UINT)
    AfxSig_vww,          // void (UINT, UINT)
    AfxSig_vwl,          // void (UINT, LPARAM)
    AfxSig_vwwS,         // void (UINT, UINT, CScrollBar*)
    AfxSig_hDWw,         // HBRUSH (CDC*, CWnd*, UINT)
    AfxSig_hDw,          // HBRUSH (CDC*, UINT), reflected WM_CTLCOLOR
    AfxSig_vDRAW,        // void (int, LPDRAWITEMSTRUCT)
    AfxSig_vMEASURE,     // void (int, LPMEASUREITEMSTRUCT)
    AfxSig_iCOMPARE,     // int (int, LPCOMPAREITEMSTRUCT)
    AfxSig_vDELETE,      // void (int, LPDELETEITEMSTRUCT)
    AfxSig_vMINMAX,      // void (MINMAXINFO*)
    AfxSig_vwWb,         // void (UINT, CWnd*, BOOL)
    AfxSig_vW,           // void (CWnd*)
    AfxSig_vwW,          // void (UINT, CWnd*)
    AfxSig_lp,           // LRESULT (CPoint)
    AfxSig_vWp,          // void (CWnd*, CPoint)
    AfxSig_vPOS,         // void (WINDOWPOS*)
    AfxSig_vwR,          // void (UINT, LPRECT)
    AfxSig_vDROP,        // void (HDROP)
    AfxSig_bWCDS,        // BOOL (CWnd*, COPYDATASTRUCT*)
    AfxSig_bHELP,        // BOOL (HELPINFO*)
    AfxSig_vbh,          // void (BOOL, DWORD)
    AfxSig_vMwb,         // void (CMenu*, UINT, BOOL)
    AfxSigCmd_v,         // void ()
    AfxSigCmd_b,         // BOOL () (reflected command, EX form)
    AfxSigCmd_EX,        // BOOL (UINT)
    AfxSigCmd_RANGE,     // void (UINT)
    AfxSigCmd_UI,        // void (CCmdUI*)
    AfxSigNotify_v,      // void (NMHDR*, LRESULT*)
    AfxSigNotify_b,      // BOOL (NMHDR*, LRESULT*)
    AfxSigNotify_RANGE,  // void (UINT, NMHDR*, LRESULT*)
    AfxSigNotify_EX,     // BOOL (UINT, NMHDR*, LRESULT*)
};

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;   // window message (WM_COMMAND/WM_NOTIFY for commands); 0xC000 = registered
    UINT nCode;      // notification code
    UINT nID;        // control or command id (first of a range)
    UINT nLastID;    // last id of a range
    UINT_PTR nSig;   // AfxSig, or the address of the registered message number
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Extra data of a WM_NOTIFY dispatched through OnCmdMsg.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

// Filled by OnCmdMsg when the caller only asks who would handle a command.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

#define DECLARE_MESSAGE_MAP()                              \
protected:                                                 \
    static const AFX_MSGMAP* GetThisMessageMap();          \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                        \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                  \
        typedef baseClass TheBaseClass;                                               \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                              \
    {0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}                                              \
    }                                                                                  \
    ;                                                                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                \
    }

// Message map of a class template: BEGIN_TEMPLATE_MESSAGE_MAP(CBox, T, CWnd).
#define BEGIN_TEMPLATE_MESSAGE_MAP(theClass, type_name, baseClass)                  \
    template <typename type_name>                                                   \
    const AFX_MSGMAP* theClass<type_name>::GetMessageMap() const {                  \
        return GetThisMessageMap();                                                 \
    }                                                                               \
    template <typename type_name>                                                   \
    const AFX_MSGMAP* theClass<type_name>::GetThisMessageMap() {                    \
        using ThisClass [[maybe_unused]] = theClass<type_name>;                     \
        typedef baseClass TheBaseClass;                                             \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

// Pointer-to-member conversions used by the map macros (type-checked against
// the handler's expected signature F). Handlers are named as &CClass::Handler.
template <class F>
using AfxCmdFn = F CCmdTarget::*;
template <class F>
using AfxWndFn = F CWnd::*;
// An entry keeps its handler as AFX_PMSG and is called back through the
// signature it names: the conversions copy the pointer's bits (pointers to
// member functions of CCmdTarget all have one size and layout).
template <class To, class From>
inline To AfxPmsgCast(From pfn) {
    static_assert(sizeof(To) == sizeof(From), "pointers to member functions of one class have one size");
    To to;
    std::memcpy(&to, &pfn, sizeof to);
    return to;
}
#define AFX_PMSG_CMD(F, pfn) AfxPmsgCast<AFX_PMSG>(static_cast<AfxCmdFn<F>>(pfn))
#define AFX_PMSG_WND(F, pfn) AfxPmsgCast<AFX_PMSG>(static_cast<AfxCmdFn<F>>(static_cast<AfxWndFn<F>>(pfn)))

// Any message.
#define ON_MESSAGE(message, memberFxn) \
    {message, 0, 0, 0, AfxSig_lwl, AFX_PMSG_WND(LRESULT(WPARAM, LPARAM), memberFxn)},
#define ON_REGISTERED_MESSAGE(nMessageVariable, memberFxn) \
    {0xC000, 0, 0, 0, (UINT_PTR)(const UINT*)(&nMessageVariable), AFX_PMSG_WND(LRESULT(WPARAM, LPARAM), memberFxn)},

// A message posted to a user-interface thread (no window): void OnX(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(message, memberFxn) \
    {message, 0, 0, 0, AfxSig_vWL, AFX_PMSG_CMD(void(WPARAM, LPARAM), memberFxn)},

// Commands and control notifications.
#define ON_COMMAND(id, memberFxn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSigCmd_v, AFX_PMSG_CMD(void(), memberFxn)},
#define ON_COMMAND_EX(id, memberFxn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSigCmd_EX, AFX_PMSG_CMD(BOOL(UINT), memberFxn)},
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), AfxSigCmd_RANGE, AFX_PMSG_CMD(void(UINT), memberFxn)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn) \
    {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), AfxSigCmd_EX, AFX_PMSG_CMD(BOOL(UINT), memberFxn)},
#define ON_UPDATE_COMMAND_UI(id, memberFxn) \
    {WM_COMMAND, CN_UPDATE_COMMAND_UI, (WORD)(id), (WORD)(id), AfxSigCmd_UI, AFX_PMSG_CMD(void(CCmdUI*), memberFxn)},
#define ON_CONTROL(wNotifyCode, id, memberFxn) \
    {WM_COMMAND, (WORD)(wNotifyCode), (WORD)(id), (WORD)(id), AfxSigCmd_v, AFX_PMSG_CMD(void(), memberFxn)},
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn) \
    {WM_COMMAND, (WORD)(wNotifyCode), (WORD)(id), (WORD)(idLast), AfxSigCmd_RANGE, AFX_PMSG_CMD(void(UINT), memberFxn)},
#define ON_NOTIFY(wNotifyCode, id, memberFxn) \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(id), AfxSigNotify_v, AFX_PMSG_CMD(void(NMHDR*, LRESULT*), memberFxn)},
#define ON_NOTIFY_RANGE(wNotifyCode, id, idLast, memberFxn)                          \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(idLast), AfxSigNotify_RANGE, \
     AFX_PMSG_CMD(void(UINT, NMHDR*, LRESULT*), memberFxn)},
#define ON_NOTIFY_EX(wNotifyCode, id, memberFxn)                                 \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(id), AfxSigNotify_EX, \
     AFX_PMSG_CMD(BOOL(UINT, NMHDR*, LRESULT*), memberFxn)},

#define ON_NOTIFY_EX_RANGE(wNotifyCode, id, idLast, memberFxn)                        \
    {WM_NOTIFY, (WORD)(int)(wNotifyCode), (WORD)(id), (WORD)(idLast), AfxSigNotify_EX, \
     AFX_PMSG_CMD(BOOL(UINT, NMHDR*, LRESULT*), memberFxn)},

#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_BN_SETFOCUS(id, memberFxn) ON_CONTROL(BN_SETFOCUS, id, memberFxn)
#define ON_BN_KILLFOCUS(id, memberFxn) ON_CONTROL(BN_KILLFOCUS, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_EN_MAXTEXT(id, memberFxn) ON_CONTROL(EN_MAXTEXT, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DBLCLK(id, memberFxn) ON_CONTROL(CBN_DBLCLK, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_EDITUPDATE(id, memberFxn) ON_CONTROL(CBN_EDITUPDATE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#define ON_CBN_KILLFOCUS(id, memberFxn) ON_CONTROL(CBN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SETFOCUS(id, memberFxn) ON_CONTROL(CBN_SETFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(STN_DBLCLK, id, memberFxn)

// Reflected notifications, handled by the control itself.
#define ON_CONTROL_REFLECT(wNotifyCode, memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, (WORD)(wNotifyCode), 0, 0, AfxSigCmd_v, AFX_PMSG_CMD(void(), memberFxn)},
#define ON_CONTROL_REFLECT_EX(wNotifyCode, memberFxn) \
    {WM_COMMAND + WM_REFLECT_BASE, (WORD)(wNotifyCode), 0, 0, AfxSigCmd_b, AFX_PMSG_CMD(BOOL(), memberFxn)},
#define ON_NOTIFY_REFLECT(wNotifyCode, memberFxn)                          \
    {WM_NOTIFY + WM_REFLECT_BASE, (WORD)(int)(wNotifyCode), 0, 0, AfxSigNotify_v, \
     AFX_PMSG_CMD(void(NMHDR*, LRESULT*), memberFxn)},
#define ON_NOTIFY_REFLECT_EX(wNotifyCode, memberFxn)                       \
    {WM_NOTIFY + WM_REFLECT_BASE, (WORD)(int)(wNotifyCode), 0, 0, AfxSigNotify_b, \
     AFX_PMSG_CMD(BOOL(NMHDR*, LRESULT*), memberFxn)},
#define ON_BN_CLICKED_REFLECT(memberFxn) ON_CONTROL_REFLECT(BN_CLICKED, memberFxn)
#define ON_WM_CTLCOLOR_REFLECT() \
    {WM_CTLCOLOR + WM_REFLECT_BASE, 0, 0, 0, AfxSig_hDw, AFX_PMSG_WND(HBRUSH(CDC*, UINT), &ThisClass::CtlColor)},
#define ON_WM_HSCROLL_REFLECT() \
    {WM_HSCROLL + WM_REFLECT_BASE, 0, 0, 0, AfxSig_vww, AFX_PMSG_WND(void(UINT, UINT), &ThisClass::HScroll)},
#define ON_WM_VSCROLL_REFLECT() \
    {WM_VSCROLL + WM_REFLECT_BASE, 0, 0, 0, AfxSig_vww, AFX_PMSG_WND(void(UINT, UINT), &ThisClass::VScroll)},
#define ON_WM_PARENTNOTIFY_REFLECT() \
    {WM_PARENTNOTIFY + WM_REFLECT_BASE, 0, 0, 0, AfxSig_vwl, AFX_PMSG_WND(void(UINT, LPARAM), &ThisClass::ParentNotify)},

// Window messages.
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, AfxSig_is, AFX_PMSG_WND(int(LPCREATESTRUCT), &ThisClass::OnCreate)},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnDestroy)},
#define ON_WM_NCDESTROY() {WM_NCDESTROY, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnNcDestroy)},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnClose)},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, AfxSig_vwii, AFX_PMSG_WND(void(UINT, int, int), &ThisClass::OnSize)},
#define ON_WM_SIZING() {WM_SIZING, 0, 0, 0, AfxSig_vwR, AFX_PMSG_WND(void(UINT, LPRECT), &ThisClass::OnSizing)},
#define ON_WM_MOVE() {WM_MOVE, 0, 0, 0, AfxSig_vii, AFX_PMSG_WND(void(int, int), &ThisClass::OnMove)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnPaint)},
#define ON_WM_NCPAINT() {WM_NCPAINT, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnNcPaint)},
#define ON_WM_ERASEBKGND() {WM_ERASEBKGND, 0, 0, 0, AfxSig_bD, AFX_PMSG_WND(BOOL(CDC*), &ThisClass::OnEraseBkgnd)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, AfxSig_vt, AFX_PMSG_WND(void(UINT_PTR), &ThisClass::OnTimer)},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, 0, AfxSig_vbw, AFX_PMSG_WND(void(BOOL, UINT), &ThisClass::OnShowWindow)},
#define ON_WM_ENABLE() {WM_ENABLE, 0, 0, 0, AfxSig_vb, AFX_PMSG_WND(void(BOOL), &ThisClass::OnEnable)},
#define ON_WM_NCACTIVATE() {WM_NCACTIVATE, 0, 0, 0, AfxSig_bb, AFX_PMSG_WND(BOOL(BOOL), &ThisClass::OnNcActivate)},
#define ON_WM_ACTIVATE() {WM_ACTIVATE, 0, 0, 0, AfxSig_vwWb, AFX_PMSG_WND(void(UINT, CWnd*, BOOL), &ThisClass::OnActivate)},
#define ON_WM_INITMENUPOPUP() {WM_INITMENUPOPUP, 0, 0, 0, AfxSig_vMwb, AFX_PMSG_WND(void(CMenu*, UINT, BOOL), &ThisClass::OnInitMenuPopup)},
#define ON_WM_ACTIVATEAPP() {WM_ACTIVATEAPP, 0, 0, 0, AfxSig_vbh, AFX_PMSG_WND(void(BOOL, DWORD), &ThisClass::OnActivateApp)},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, AfxSig_vW, AFX_PMSG_WND(void(CWnd*), &ThisClass::OnSetFocus)},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, AfxSig_vW, AFX_PMSG_WND(void(CWnd*), &ThisClass::OnKillFocus)},
#define ON_WM_CAPTURECHANGED() {WM_CAPTURECHANGED, 0, 0, 0, AfxSig_vW, AFX_PMSG_WND(void(CWnd*), &ThisClass::OnCaptureChanged)},
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnLButtonDown)},
#define ON_WM_LBUTTONUP() {WM_LBUTTONUP, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnLButtonUp)},
#define ON_WM_LBUTTONDBLCLK() {WM_LBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnLButtonDblClk)},
#define ON_WM_RBUTTONDOWN() {WM_RBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnRButtonDown)},
#define ON_WM_RBUTTONUP() {WM_RBUTTONUP, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnRButtonUp)},
#define ON_WM_RBUTTONDBLCLK() {WM_RBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnRButtonDblClk)},
#define ON_WM_MBUTTONDOWN() {WM_MBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnMButtonDown)},
#define ON_WM_MBUTTONUP() {WM_MBUTTONUP, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnMButtonUp)},
#define ON_WM_MOUSEMOVE() {WM_MOUSEMOVE, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnMouseMove)},
#define ON_WM_MOUSEHOVER() {WM_MOUSEHOVER, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnMouseHover)},
#define ON_WM_MOUSELEAVE() {WM_MOUSELEAVE, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnMouseLeave)},
#define ON_WM_MOUSEWHEEL() {WM_MOUSEWHEEL, 0, 0, 0, AfxSig_bwsp, AFX_PMSG_WND(BOOL(UINT, short, CPoint), &ThisClass::OnMouseWheel)},
#ifndef WM_MOUSEHWHEEL
#define WM_MOUSEHWHEEL 0x020E
#endif
#define ON_WM_MOUSEHWHEEL() {WM_MOUSEHWHEEL, 0, 0, 0, AfxSig_vwsp, AFX_PMSG_WND(void(UINT, short, CPoint), &ThisClass::OnMouseHWheel)},
#define ON_WM_MOUSEACTIVATE() {WM_MOUSEACTIVATE, 0, 0, 0, AfxSig_iWww, AFX_PMSG_WND(int(CWnd*, UINT, UINT), &ThisClass::OnMouseActivate)},
#define ON_WM_NCLBUTTONDOWN() {WM_NCLBUTTONDOWN, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnNcLButtonDown)},
#define ON_WM_NCLBUTTONDBLCLK() {WM_NCLBUTTONDBLCLK, 0, 0, 0, AfxSig_vwp, AFX_PMSG_WND(void(UINT, CPoint), &ThisClass::OnNcLButtonDblClk)},
#define ON_WM_NCHITTEST() {WM_NCHITTEST, 0, 0, 0, AfxSig_lp, AFX_PMSG_WND(LRESULT(CPoint), &ThisClass::OnNcHitTest)},
#define ON_WM_SETCURSOR() {WM_SETCURSOR, 0, 0, 0, AfxSig_bWww, AFX_PMSG_WND(BOOL(CWnd*, UINT, UINT), &ThisClass::OnSetCursor)},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, 0, AfxSig_vwww, AFX_PMSG_WND(void(UINT, UINT, UINT), &ThisClass::OnKeyDown)},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, 0, AfxSig_vwww, AFX_PMSG_WND(void(UINT, UINT, UINT), &ThisClass::OnKeyUp)},
#define ON_WM_CHAR() {WM_CHAR, 0, 0, 0, AfxSig_vwww, AFX_PMSG_WND(void(UINT, UINT, UINT), &ThisClass::OnChar)},
#define ON_WM_SYSKEYDOWN() {WM_SYSKEYDOWN, 0, 0, 0, AfxSig_vwww, AFX_PMSG_WND(void(UINT, UINT, UINT), &ThisClass::OnSysKeyDown)},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, AfxSig_vwl, AFX_PMSG_WND(void(UINT, LPARAM), &ThisClass::OnSysCommand)},
#define ON_WM_PARENTNOTIFY() {WM_PARENTNOTIFY, 0, 0, 0, AfxSig_vwl, AFX_PMSG_WND(void(UINT, LPARAM), &ThisClass::OnParentNotify)},
#define ON_WM_HSCROLL() {WM_HSCROLL, 0, 0, 0, AfxSig_vwwS, AFX_PMSG_WND(void(UINT, UINT, CScrollBar*), &ThisClass::OnHScroll)},
#define ON_WM_VSCROLL() {WM_VSCROLL, 0, 0, 0, AfxSig_vwwS, AFX_PMSG_WND(void(UINT, UINT, CScrollBar*), &ThisClass::OnVScroll)},
#define ON_WM_CTLCOLOR() {WM_CTLCOLOR, 0, 0, 0, AfxSig_hDWw, AFX_PMSG_WND(HBRUSH(CDC*, CWnd*, UINT), &ThisClass::OnCtlColor)},
#define ON_WM_DRAWITEM() {WM_DRAWITEM, 0, 0, 0, AfxSig_vDRAW, AFX_PMSG_WND(void(int, LPDRAWITEMSTRUCT), &ThisClass::OnDrawItem)},
#define ON_WM_MEASUREITEM() {WM_MEASUREITEM, 0, 0, 0, AfxSig_vMEASURE, AFX_PMSG_WND(void(int, LPMEASUREITEMSTRUCT), &ThisClass::OnMeasureItem)},
#define ON_WM_COMPAREITEM() {WM_COMPAREITEM, 0, 0, 0, AfxSig_iCOMPARE, AFX_PMSG_WND(int(int, LPCOMPAREITEMSTRUCT), &ThisClass::OnCompareItem)},
#define ON_WM_DELETEITEM() {WM_DELETEITEM, 0, 0, 0, AfxSig_vDELETE, AFX_PMSG_WND(void(int, LPDELETEITEMSTRUCT), &ThisClass::OnDeleteItem)},
#define ON_WM_GETMINMAXINFO() {WM_GETMINMAXINFO, 0, 0, 0, AfxSig_vMINMAX, AFX_PMSG_WND(void(MINMAXINFO*), &ThisClass::OnGetMinMaxInfo)},
#define ON_WM_WINDOWPOSCHANGED() {WM_WINDOWPOSCHANGED, 0, 0, 0, AfxSig_vPOS, AFX_PMSG_WND(void(WINDOWPOS*), &ThisClass::OnWindowPosChanged)},
#define ON_WM_WINDOWPOSCHANGING() {WM_WINDOWPOSCHANGING, 0, 0, 0, AfxSig_vPOS, AFX_PMSG_WND(void(WINDOWPOS*), &ThisClass::OnWindowPosChanging)},
#define ON_WM_CONTEXTMENU() {WM_CONTEXTMENU, 0, 0, 0, AfxSig_vWp, AFX_PMSG_WND(void(CWnd*, CPoint), &ThisClass::OnContextMenu)},
#define ON_WM_DROPFILES() {WM_DROPFILES, 0, 0, 0, AfxSig_vDROP, AFX_PMSG_WND(void(HDROP), &ThisClass::OnDropFiles)},
#define ON_WM_COPYDATA() {WM_COPYDATA, 0, 0, 0, AfxSig_bWCDS, AFX_PMSG_WND(BOOL(CWnd*, COPYDATASTRUCT*), &ThisClass::OnCopyData)},
#define ON_WM_HELPINFO() {WM_HELPINFO, 0, 0, 0, AfxSig_bHELP, AFX_PMSG_WND(BOOL(HELPINFO*), &ThisClass::OnHelpInfo)},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, AfxSig_wv, AFX_PMSG_WND(UINT(), &ThisClass::OnGetDlgCode)},
#define ON_WM_CANCELMODE() {WM_CANCELMODE, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnCancelMode)},
#define ON_WM_ENTERIDLE() {WM_ENTERIDLE, 0, 0, 0, AfxSig_vwW, AFX_PMSG_WND(void(UINT, CWnd*), &ThisClass::OnEnterIdle)},
#define ON_WM_QUERYENDSESSION() {WM_QUERYENDSESSION, 0, 0, 0, AfxSig_bv, AFX_PMSG_WND(BOOL(), &ThisClass::OnQueryEndSession)},
#define ON_WM_ENDSESSION() {WM_ENDSESSION, 0, 0, 0, AfxSig_vb, AFX_PMSG_WND(void(BOOL), &ThisClass::OnEndSession)},
#define ON_WM_SYSCOLORCHANGE() {WM_SYSCOLORCHANGE, 0, 0, 0, AfxSig_vv, AFX_PMSG_WND(void(), &ThisClass::OnSysColorChange)},

// Routes commands through message maps.
class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Looks nID/nCode up in this object's map chain (nCode: notification code,
    // HIWORD = WM_NOTIFY or a reflected message); calls the handler if found.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Finds the first entry of the map chain for a message, code and id.
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP_ENTRY* lpEntry, UINT nMsg, UINT nCode,
                                                    UINT nID);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static BOOL DispatchCmdMsg(CCmdTarget* pTarget, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra,
                               UINT_PTR nSig, AFX_CMDHANDLERINFO* pHandlerInfo);
};

// The wait pointer for the object's life: set at construction, the arrow again at the end.
class CWaitCursor {
public:
    CWaitCursor() { m_cmd.BeginWaitCursor(); }
    ~CWaitCursor() { m_cmd.EndWaitCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() { m_cmd.RestoreWaitCursor(); }

private:
    CCmdTarget m_cmd;
};

// Sent to a command's handlers to ask for its state (filled in by the frame code).
class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL bOn = TRUE) { m_bEnableChanged = TRUE; m_bEnabled = bOn; }
    virtual void SetCheck(int nCheck = 1) { m_nCheck = nCheck; }
    virtual void SetRadio(BOOL bOn = TRUE) { SetCheck(bOn ? 1 : 0); }
    virtual void SetText(LPCTSTR) {}
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    CMenu* m_pMenu = nullptr;     // the pop-up being updated (menu items)
    CCmdTarget* m_pOther = nullptr;  // the control being updated (bar buttons)
    UINT m_nIndexMax = 0;
};
