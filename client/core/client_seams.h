// What start-up, the main frame and its tool bar need of parts built beside them,
// as replaceable entries: the client's dialogs (login, registration, notices, the
// information pop-up, the local settings). Every entry starts with a plain default.
#pragma once
#include <afxcmn.h>
#include <afxtempl.h>
#include <afxwin.h>

#include <functional>

struct ClientDialogHooks {
    // Login dialog in mode 0 (start-up), 1 (unlock) or 2 (exit): IDOK or IDCANCEL;
    // after IDOK the chosen user and language index.
    INT_PTR (*runLogin)(int mode, CString* user, int* languageSel);
    // Registration dialog in mode 0 (first user): IDOK or IDCANCEL; after IDOK the
    // user and the language index.
    INT_PTR (*runRegist)(int mode, CString* user, int* languageSel);
    // The skinned one-button notice.
    void (*showLoginError)(const CString& text);
    // The client's message box: IDOK or IDCANCEL.
    int (*showMessageBox)(const CString& text, const CString& caption, UINT style);
    // Creates the information pop-up (a modeless window owned by the frame), or null.
    CWnd* (*createInfo)(CWnd* parent);
    void (*hideInfo)(CWnd* info);
    // Destroys the pop-up's window and frees it.
    void (*destroyInfo)(CWnd* info);
    // The local settings dialog, modal.
    void (*runLocalSetup)(CWnd* parent);
    // Shows the information pop-up made by createInfo (kind 1 picture, 2 recording, 3 download).
    void (*showInfo)(CWnd* info, int kind, const CString& message, const CString& picturePath);
};
ClientDialogHooks& ClientDialogs();

// The live preview's device tree and poll-group tree while the preview exists
// (null otherwise); the poll-group editor copies them and keeps the second in step.
// copyDeviceTree, when set, fills a tree with a copy of the device tree from the
// preview's memory (else a copy reads the device tree item by item).
struct PreviewTreeLink {
    CTreeCtrl* deviceTree = nullptr;
    CTreeCtrl* groupTree = nullptr;
    void (*copyDeviceTree)(CTreeCtrl& to) = nullptr;
};
PreviewTreeLink& PreviewTrees();

// Device trees that show the preview device tree's records as item data (the
// remote-playback and the e-map device trees register here while they exist);
// the preview tree mirrors its image, text, insert and delete changes into them.
void RegisterMirrorTree(CTreeCtrl* tree);
void UnregisterMirrorTree(CTreeCtrl* tree);
// The registered trees, in registration order.
const CArray<CTreeCtrl*, CTreeCtrl*>& MirrorTrees();

// How far the device list's load has come on the user-interface thread: done of total devices
// (the share of its steps done, counted in devices). The main frame shows it while it fills its
// pages at sign-in; at other times nothing listens. The sink runs inside the load: it may paint,
// and must run nothing else.
void SetLoadProgressSink(std::function<void(int done, int total)> sink);
void ReportLoadProgress(int done, int total);
