// The device tree's model, without a window: the logged-in client user's areas,
// devices and channels read from the database into the shared records (g_AreaList,
// g_ServerList, g_ChannelList own them), a device's channel rows fitted to the count
// it reports, areas, devices and channels deleted with every row, record and poll
// entry that names them, and the items that stand for a record in the owner's tree
// and in every copy of it: the mirror trees (the registered ones, and any Mirror
// given) and the poll-group tree's entries.
//
// A channel's state is kept in its record (Offline, StaleLive, beside LiveHandle and
// Recording), set where it changes, and read from the record (StateOf), never from an
// image: the trees only show it. What a change needs of windows goes through Owner,
// which the device tree implements; a test can implement it without a window.
// User-interface thread only.
#pragma once
#include <afxwin.h>
#include <commctrl.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "device_model.h"
#include "device_tree_rows.h"

// The address as the record takes it: one too long to fit (kept whole in the database by a
// device that does not log in by address) leaves DevIP empty and is marked, never cut.
void SetRecordAddress(_SERVER_INFO__* s, const CString& address);

namespace vistrel::db {
class Recordset;
}

class DeviceTreeModel {
public:
    using Item = HTREEITEM;

    class Owner {
    public:
        virtual ~Owner() = default;
        // The owner's tree: an item showing record, last below parent (TVI_ROOT: at the top).
        virtual Item InsertItem(Item parent, const CString& text, int image, void* record) = 0;
        virtual void SetItemImage(Item item, int image) = 0;
        virtual void SetItemText(Item item, const CString& text) = 0;
        // The item goes with its subtree.
        virtual void DeleteItem(Item item) = 0;
        virtual void DeleteAllItems() = 0;
        virtual void ExpandItem(Item item) = 0;
        // What an item shows: its record (null for none), text and image; its place.
        virtual void* RecordOf(Item item) = 0;
        virtual CString TextOf(Item item) = 0;
        virtual int ImageOf(Item item) = 0;
        virtual Item ParentOf(Item item) = 0;
        // In order; TVI_ROOT gives the top-level items.
        virtual std::vector<Item> ChildrenOf(Item item) = 0;
        // Before records go: every view of the device's channels closed (wall windows,
        // e-map pop-ups) and their playback let go.
        virtual void CloseViewsOfDevice(_SERVER_INFO__* server) = 0;
        // The same for one channel, its playback stopped too.
        virtual void CloseViewsOfChannel(_CHANNEL_INFO__* channel) = 0;
        // The channel's remote playback stopped.
        virtual void StopPlaybackOfChannel(_CHANNEL_INFO__* channel) = 0;
        // The shown map loads again (without the hot points of channels that went).
        virtual void RedrawMap() = 0;
    };

    // A copy of the owner's tree whose items carry the same records.
    class Mirror {
    public:
        virtual ~Mirror() = default;
        // parent: the record below which it goes; null at the top.
        virtual void Insert(const void* parent, const CString& text, int image, void* record) = 0;
        virtual void SetImage(const void* record, int image) = 0;
        virtual void SetText(const void* record, const CString& text) = 0;
        // The record's item goes with its subtree.
        virtual void Remove(const void* record) = 0;
        virtual void Clear() = 0;
    };

    explicit DeviceTreeModel(Owner& owner) : m_owner(owner) {}
    DeviceTreeModel(const DeviceTreeModel&) = delete;
    DeviceTreeModel& operator=(const DeviceTreeModel&) = delete;

    // Mirrors besides the registered mirror trees (RegisterMirrorTree), in the order given.
    void AddMirror(Mirror* mirror);
    void RemoveMirror(Mirror* mirror);

    // ---- rows ----
    // Every item deleted in every tree, then the areas below the root key "00000" loaded into
    // every tree (nothing without a database).
    void Reload();
    // The area items of the last Reload, in load order, each with the top-level item it is below
    // (an area at the top: itself).
    const std::vector<std::pair<Item, Item>>& LoadedAreas() const { return m_loadedAreas; }
    // The areas below parentKey, each with its devices and their channels, then the areas
    // below it, in the owner's tree (and every mirror when allTrees). Each table is read once;
    // a database error is shown, and a table that cannot be read gives no rows (channels that
    // could not be read leave the devices' ChannelRows unknown, -1).
    void LoadAreas(const CString& parentKey, Item parentItem, bool allTrees = false);
    // Channel records and items of a device's stored rows (in every tree when allTrees), or of
    // those of its rows whose ChannelID is in `only`; state: kOffline, or kIdle for a device
    // logged in.
    void LoadChannels(int devId, Item deviceItem,
                      vistrel::model::ChannelState state = vistrel::model::ChannelState::kOffline,
                      bool allTrees = false, const std::vector<long>* only = nullptr);
    // A new area record below parentItem, in every tree.
    _AREA_INFO__* AddArea(Item parentItem, int areaId, const CString& name);
    void RenameArea(_AREA_INFO__* area, const CString& name);
    // The channel's name in its record, every tree and its row.
    void RenameChannel(_CHANNEL_INFO__* channel, const CString& name);
    // The area item's subtree: rows of its devices (of any client user) and areas, views,
    // items and records. All rows or none: false, with nothing in memory changed, when the
    // database refused a write.
    bool DeleteArea(Item areaItem);
    // The device's rows, views, items and records; all rows or none, as DeleteArea.
    bool DeleteDevice(Item deviceItem);
    // The device's channel rows, with their pins and poll entries, then its items and records
    // (views closed first). All rows or none: false, with nothing in memory changed.
    bool RemoveChannelRows(Item deviceItem);
    // The device's channels fitted to the count it reports: channels 1..count keep their
    // rows, names, settings, pins and poll entries; the others go with theirs (views closed
    // first) and the missing numbers get default rows. All rows or none: false, with nothing
    // changed, when the database refused a write.
    bool FitChannelRows(Item deviceItem, int count);
    // The device's count of stored channel rows read again (ChannelRows: -1 when unknown), and
    // its rows loaded, idle in every tree, when it has none shown yet.
    void RecountChannelRows(Item deviceItem);
    // The device's address: the record's, or the stored one the record could not hold whole.
    static CString StoredAddress(const _SERVER_INFO__& server);
    // The wall window a channel's row saved it in, and whether it recorded.
    struct SavedView {
        int window;
        bool record;
    };
    // The device's channel rows that saved a view, by ChannelID: one read of its rows.
    static std::map<long, SavedView> SavedViews(int devId);

    // ---- items ----
    // The four operations that keep every tree in step. An image only shows: it sets no state.
    void SetImage(Item item, int image);
    void Rename(Item item, const CString& text);
    Item Insert(Item parent, const CString& text, int image, void* record);
    // The item goes from every tree with the poll entries of its channels and devices.
    void Delete(Item item);
    // The owner's tree copied into every mirror.
    void CopyToMirrors();
    // The device tree as the model last made it (the owner's and every mirror's content), copied
    // into `tree` (emptied first) from memory, its items known to that tree as a mirror: a tree
    // made after the load is filled without reading the owner's control item by item.
    static void CopyShownTreeInto(CTreeCtrl& tree);

    // The record of an item when it is of that kind, else null.
    template <class T>
    T* RecordOf(Item item, BYTE kind) {
        return KindOf(item) == kind ? static_cast<T*>(m_owner.RecordOf(item)) : nullptr;
    }
    BYTE KindOf(Item item);
    // The device record of a channel item's parent.
    _SERVER_INFO__* ServerOfChannel(Item channelItem);
    // The device item's channel items, all of them (kept rows too).
    std::vector<Item> ChannelItems(Item deviceItem);
    // An item's subtree depth first, the item itself last.
    std::vector<Item> Below(Item item);

    // ---- channel state ----
    // A channel's state is set in its record where it changes (Offline and StaleLive here,
    // LiveHandle and Recording by the wall's windows); the trees only show it.
    // The channel's state, from its record.
    static vistrel::model::ChannelState StateOf(const _CHANNEL_INFO__& channel);
    // The device's connection ended: its channels are offline.
    void ShowChannelsOffline(Item deviceItem);
    // The device logged in: its channels are online, a live view its kind does not take up
    // again stale (MarksAfterLogin), shown as ChannelImageAfterLogin.
    void ShowChannelsLoggedIn(Item deviceItem);
    // A wall window changed the channel to state (its LiveHandle and Recording set by the
    // window): the record's marks follow, and the preview's trees (PreviewTrees) and every
    // registered mirror show the state. For the wall's windows, which know no model.
    static void ShowChannel(_CHANNEL_INFO__* channel, vistrel::model::ChannelState state);

private:
    struct ChannelRow;
    struct PinRows;
    struct SiteRows;
    static void ReadChannelRow(const vistrel::db::Recordset& rs, ChannelRow* row);
    static void ReadPins(vistrel::db::Recordset& rs, PinRows* pins);
    void PlaceAreas(SiteRows* rows, const CString& parentKey, Item parentItem, const void* parentRecord, Item top,
                    bool allTrees);
    void AddChannels(const void* deviceRecord, Item deviceItem, const std::vector<ChannelRow>& rows,
                     const PinRows& pins, vistrel::model::ChannelState state, bool allTrees,
                     const std::vector<long>* only);
    // An item in the owner's tree below parentItem, and in every mirror below parentRecord (at
    // the top when null) when allTrees.
    Item InsertIn(Item parentItem, const void* parentRecord, const CString& text, int image, void* record,
                  bool allTrees);
    void InsertInMirrors(const void* parentRecord, const CString& text, int image, void* record);
    // A load fills one tree at a time: the owner's, then each mirror with the items it kept.
    struct MirrorCopy {
        const void* parent;
        CString text;
        int image;
        void* record;
    };
    class MirrorCopies;
    // tell: how many of the inserts into every mirror are done, of how many.
    void CopyIntoMirrors(const std::vector<MirrorCopy>& copies,
                         const std::function<void(size_t done, size_t of)>& tell = nullptr);
    struct LoadProgress;
    void ClearMirrors();
    // f(Mirror&) for every mirror, registered and given.
    template <class F>
    void ForEachMirror(F f);
    void RemovePollEntries(Item item);
    // The device's rows in every table; false at the first refused statement (the caller's
    // savepoint then takes back the others).
    static bool DeleteDeviceRows(int devId);
    // Records, items, views and poll entries of these channels of the device go.
    void RemoveChannelRecords(_SERVER_INFO__* server, const std::vector<long>& channelIds);

    Owner& m_owner;
    std::vector<Mirror*> m_mirrors;
    std::vector<std::pair<Item, Item>> m_loadedAreas;
    std::vector<MirrorCopy>* m_copies = nullptr;  // while a load keeps the mirrors' items
    const LoadProgress* m_progress = nullptr;     // while LoadAreas tells how far it has come
};
