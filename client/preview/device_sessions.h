// The logins of the device tree's devices, without a window: a login asked of the
// network library with the device's login block, the logout with its alarm
// channel, the library's connection events (WM_DEVICE_EVENT, posted to the
// owner's event window) applied to the device records, the counts and rights a
// login brings (that device's alone), the periodic refresh of the device-user
// rights (each device's about every kRightsRefreshMs, a few devices a tick) and
// the two-way talk.
//
// The device records are the shared model's (g_ServerList owns them). Each login
// hands the library a ticket of its own as the block's user data; an event counts
// only for a login still outstanding and for the record that made it, found by
// device id and holding that ticket still (a record deleted meanwhile, or a new one
// at its address or with its id, gets none of it). Any program may post
// WM_DEVICE_EVENT: the address it carries is read only when it can be the library's
// copy of a block, and read so that memory gone meanwhile drops the event. What a
// session changes in the tree, the wall and the talk goes through Owner, which the
// device tree implements; a test can implement it without a window. User-interface
// thread only.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "device_model.h"

class DeviceSessions {
public:
    // A device's rights are read again this long after their last read (its login's or the
    // refresh's), in ms; the owner's timer calls RefreshDueRights every kRightsTickMs.
    static constexpr UINT kRightsRefreshMs = 30000;
    static constexpr UINT kRightsTickMs = 500;

    class Owner {
    public:
        virtual ~Owner() = default;
        // Receives WM_DEVICE_EVENT of every login this object asks for.
        virtual HWND EventWindow() = 0;
        // The device's image in every tree.
        virtual void ShowDevice(_SERVER_INFO__* server, int image) = 0;
        // Its channels shown offline (those below the reported count).
        virtual void ShowChannelsOffline(_SERVER_INFO__* server) = 0;
        virtual void ExpandDevice(_SERVER_INFO__* server, bool expand) = 0;
        // The channel records of the device's items, at most the reported count.
        virtual std::vector<_CHANNEL_INFO__*> ChannelsOf(_SERVER_INFO__* server) = 0;
        // For a stored password that does not unprotect: asks for it; true when
        // the device now has a password to log in with.
        virtual bool AskPassword(_SERVER_INFO__* server) = 0;
        // Before a logout: every view of the device's channels closed.
        virtual void CloseChannelViews(_SERVER_INFO__* server) = 0;
        // The connection ended (206) and its players with it: every view of them (wall
        // windows, e-map pop-ups, setup previews) lets go of them without a call on them,
        // and what the wall saved for the next login stays saved. Called once the device
        // shows logged out, before the stops of its alarms' reactions.
        virtual void ConnectionEnded(_SERVER_INFO__* server) = 0;
        // A talk started (on) or stopped: the wall's tool bar follows.
        virtual void TalkChanged(bool on) = 0;
        // The tree's part of a login success: device image and items, channel rows
        // for the reported count, channel images.
        virtual void ShowLoggedIn(_SERVER_INFO__* server) = 0;
        // The wall windows saved for the device's channels opened again.
        virtual void RestoreViews(_SERVER_INFO__* server) = 0;
        // A login succeeded: what waited for this device's connection goes on.
        virtual void ConnectionResumed(_SERVER_INFO__* server) = 0;
        // The device's rights wanted soon (a type-2 login): RefreshRights(server->DevID) then.
        virtual void RefreshRightsSoon(_SERVER_INFO__* server) = 0;
    };

    explicit DeviceSessions(Owner& owner) : m_owner(owner) {}
    DeviceSessions(const DeviceSessions&) = delete;
    DeviceSessions& operator=(const DeviceSessions&) = delete;

    // Starts a login; the outcome comes as WM_DEVICE_EVENT to the event window.
    // Nothing when the password is unreadable and none is given; a device type
    // without protocol stays logging in.
    void Login(_SERVER_INFO__* server);
    // Closes the views of the device's channels and the talk and, while a login
    // runs, closes the alarm channel and logs out, under g_csAlarmLogout; the
    // closing event (206) then resets the record.
    void Logout(_SERVER_INFO__* server);
    // A WM_DEVICE_EVENT: code and lParam as posted, trusted in nothing. A 206 the
    // operator did not ask for (the device or the network closed the connection)
    // also shows the channels offline and has the next login open the saved windows
    // again.
    void OnEvent(int code, const DvrLoginBlock* block);
    // Every device's rights now: the type-2 devices logged in with their link up, read outside
    // g_csServer.
    void RefreshRights();
    // The rights of one device, when it is such a device still (a login's refresh).
    void RefreshRights(LONG devId);
    // A tick of the periodic refresh at `now` (GetTickCount): of those devices, the ones whose
    // rights were read kRightsRefreshMs ago or longer, oldest read first, and at most the share
    // of them one tick owes (connected x kRightsTickMs / kRightsRefreshMs, at least one). A
    // device not read since its login is left to its login's read.
    void RefreshDueRights(DWORD now);
    // The connection behind a device's login id: the ticket of the login that made it, 0 while
    // the device has none. A later connection is another one, whatever login id it is given.
    using Connection = std::uintptr_t;
    static Connection ConnectionOf(const _SERVER_INFO__* server);
    // Tests: runs between the check of a posted address and the copy from it.
    void SetCopySeam(std::function<void(const void* posted)> seam) { m_copySeam = std::move(seam); }
    // Two-way talk. Start gives image 40, log 354 and TalkChanged(true) (a refusal
    // only logs 355); stop (also by a logout and a lost connection) gives image 1,
    // log 356 and TalkChanged(false). Stop does nothing without a talk.
    void StartTalk(_SERVER_INFO__* server);
    void StopTalk(_SERVER_INFO__* server);

private:
    using Ticket = std::uintptr_t;
    // A login handed to the library and not yet taken back (its 206, or the record's next login).
    struct Outstanding {
        LONG devId;
        HWND window;
        bool logoutAsked;
    };

    void OnLoginSucceeded(_SERVER_INFO__* server, const DvrLoginBlock& block);
    // The device's rights read, when it has some to read, and the time noted.
    void ReadRights(LONG devId, DWORD now);
    // ask: the library still has the talk (not after its connection ended).
    void EndTalk(_SERVER_INFO__* server, bool ask);

    Owner& m_owner;
    std::map<Ticket, Outstanding> m_logins;
    std::map<LONG, DWORD> m_rightsReadAt;  // DevID -> when its rights were last read (this connection)
    Ticket m_lastTicket = 0;
    std::function<void(const void*)> m_copySeam;
};
