// The device tree's load: each table read once, its rows grouped by area and device in memory,
// then the records and items made in the stored order (areas by AreaID, below an area its
// devices by DevID and then its child areas, below a device its channels by ChannelID).
//
// A tree view may look for every item it is handed among all its items (Wine's does), so a
// message about an item costs as much as the items inserted before it: every area and device
// item is inserted before any channel item, so that a channel's insert names a parent near the
// front; the items of the tree's order stay the same.
//
// A tree view keeps its items in one array that grows a few entries at a time. Filled side by
// side, each tree's array has the others' items allocated after it, so that every growth moves
// it and leaves the old array behind as a hole that nothing later fits (under Wine: 640 MB of
// holes and seconds of copying at 85,000 items in each of three trees). So a load fills
// one tree at a time: the owner's, then each mirror in turn.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "client_db.h"
#include "client_seams.h"
#include "device_password.h"
#include "device_tree_model.h"
#include "device_tree_rules.h"
#include "lang_ids.h"
#include "language_table.h"
#include "live_players.h"
#include "mfc_helpers.h"
#include "vistrel_app.h"

using namespace vistrel::model;

namespace {

CString FieldText(const Recordset& rs, LPCWSTR column) { return GetFieldText(GetField(rs, column)); }
int FieldInt(const Recordset& rs, LPCWSTR column) { return GetFieldInt(GetField(rs, column)); }

// Area keys (and a pin's channel) compare as texts without regard to the case of ASCII letters:
// rows are grouped by the lowered text.
std::wstring KeyOf(const CString& text) {
    std::wstring key = text.GetString();
    for (wchar_t& c : key)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return key;
}

// The channel row's columns that go into the record as numbers.
const struct {
    LPCWSTR column;
    LONG _CHANNEL_INFO__::*field;
} kChannelFields[] = {
    {L"SaveCodeStream", &_CHANNEL_INFO__::SaveCodeStream},   {L"AlarmEnableM", &_CHANNEL_INFO__::AlarmEnableM},
    {L"AlarmFlickerM", &_CHANNEL_INFO__::AlarmFlickerM},     {L"AlarmVoiceM", &_CHANNEL_INFO__::AlarmVoiceM},
    {L"VoiceFileIndexM", &_CHANNEL_INFO__::VoiceFileIndexM}, {L"AlarmVideoM", &_CHANNEL_INFO__::AlarmVideoM},
    {L"AlarmCaptureM", &_CHANNEL_INFO__::AlarmCaptureM},     {L"AlarmRecordM", &_CHANNEL_INFO__::AlarmRecordM},
    {L"AlarmEnableL", &_CHANNEL_INFO__::AlarmEnableL},       {L"AlarmFlickerL", &_CHANNEL_INFO__::AlarmFlickerL},
    {L"AlarmVoiceL", &_CHANNEL_INFO__::AlarmVoiceL},         {L"VoiceFileIndexL", &_CHANNEL_INFO__::VoiceFileIndexL},
    {L"AlarmEnableS", &_CHANNEL_INFO__::AlarmEnableS},       {L"AlarmFlickerS", &_CHANNEL_INFO__::AlarmFlickerS},
    {L"AlarmVoiceS", &_CHANNEL_INFO__::AlarmVoiceS},         {L"VoiceFileIndexS", &_CHANNEL_INFO__::VoiceFileIndexS},
};
constexpr size_t kChannelFieldCount = sizeof kChannelFields / sizeof kChannelFields[0];

const LPCWSTR kChannelColumns =
    L"ChannelID, DevID, ChNo, ChName, SaveCodeStream, AlarmEnableM, AlarmFlickerM, AlarmVoiceM, VoiceFileIndexM, "
    L"AlarmVideoM, AlarmCaptureM, AlarmRecordM, AlarmEnableL, AlarmFlickerL, AlarmVoiceL, VoiceFileIndexL, "
    L"AlarmEnableS, AlarmFlickerS, AlarmVoiceS, VoiceFileIndexS";

}  // namespace

// How far a load of the device list has come, told in devices (ReportLoadProgress): its steps,
// each its share of the time at a site's size, unprotecting the passwords the largest.
struct DeviceTreeModel::LoadProgress {
    enum Step { kPasswords, kChannelRows, kOwnerTree, kMirrors, kSteps };
    int devices = 0;
    void Tell(Step step, size_t done, size_t of) const {
        static const double kShare[kSteps] = {0.45, 0.25, 0.15, 0.15};
        double share = 0;
        for (int s = 0; s < step; ++s) share += kShare[s];
        if (of) share += kShare[step] * double(std::min(done, of)) / double(of);
        ReportLoadProgress(std::min(devices, int(share * devices + 0.5)), devices);
    }
};

// While the outermost one lives, the items the model inserts into every tree reach the mirrors
// only at its end, each mirror's in one go.
class DeviceTreeModel::MirrorCopies {
public:
    MirrorCopies(DeviceTreeModel& model, bool allTrees) : m_model(model) {
        if (allTrees && !m_model.m_copies) m_model.m_copies = &m_kept;
    }
    ~MirrorCopies() {
        if (m_model.m_copies != &m_kept) return;
        m_model.m_copies = nullptr;
        const LoadProgress* progress = m_model.m_progress;
        m_model.CopyIntoMirrors(m_kept, [progress](size_t done, size_t of) {
            if (progress) progress->Tell(LoadProgress::kMirrors, done, of);
        });
    }
    MirrorCopies(const MirrorCopies&) = delete;
    MirrorCopies& operator=(const MirrorCopies&) = delete;

private:
    DeviceTreeModel& m_model;
    std::vector<MirrorCopy> m_kept;
};

// A stored channel row, as the record takes it.
struct DeviceTreeModel::ChannelRow {
    LONG channelId, number;
    CString name;
    LONG fields[kChannelFieldCount];
};

// Pins: the first pin (by PinID) of each channel, by its lowered ChannelID text.
struct DeviceTreeModel::PinRows {
    std::unordered_map<std::wstring, int> first;
};

struct DeviceTreeModel::SiteRows {
    struct Area {
        CString key, name;
    };
    std::unordered_map<std::wstring, std::vector<Area>> areasBelow;  // by the parent's key, in AreaID order
    // The client user's devices by their area's key, in DevID order; records not yet listed.
    std::unordered_map<std::wstring, std::vector<_SERVER_INFO__*>> devicesIn;
    std::vector<std::pair<int, CString>> inClear;                  // passwords an older client stored in clear
    bool channelsRead = false;                                     // false: the channel rows are unknown
    std::unordered_map<LONG, std::vector<ChannelRow>> channelsOf;  // by DevID, in ChannelID order
    PinRows pins;
    std::set<std::wstring> placedAreas;
    std::vector<_SERVER_INFO__*> placed;  // listed, in load order
    ~SiteRows() {
        // Devices of areas that are not below the loaded ones were never listed.
        for (auto& [key, devices] : devicesIn)
            for (_SERVER_INFO__* s : devices)
                if (s) FreeServerInfo(s);
    }
};

void DeviceTreeModel::Reload() {
    m_owner.DeleteAllItems();
    ClearMirrors();
    m_loadedAreas.clear();
    // Before a login there is no database and nothing to show.
    if (!theApp.m_pConnection) return;
    ProtectP2PServerPasswords();
    LoadAreas(L"00000", TVI_ROOT, true);
}

void DeviceTreeModel::LoadAreas(const CString& parentKey, Item parentItem, bool allTrees) {
    SiteRows rows;
    {
        auto rs = OpenRecordset(L"SELECT AreaID, AreaName, ParentAreaID FROM [DevAreaMng] ORDER BY AreaID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext())
            rows.areasBelow[KeyOf(FieldText(*rs, L"ParentAreaID"))].push_back(
                {FieldText(*rs, L"AreaID"), FieldText(*rs, L"AreaName")});
    }
    // The devices' stored passwords, read together once the rows are.
    std::vector<_SERVER_INFO__*> read;
    std::vector<CString> stored;
    {
        auto rs = OpenRecordset(
            L"SELECT DevID, AreaID, UserName, ServerName, DevType, AutoLogin, DevPort, DevIP, LoginPsw, LoginName, "
            L"ConnectType, P2pID, P2PGroupID, TutkID FROM [DeviceInfoMng] ORDER BY DevID ASC");
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            // Client user names compare exactly.
            if (FieldText(*rs, L"UserName") != theApp.m_strCurUser) continue;
            _SERVER_INFO__* s = NewServerInfo();
            s->DevID = FieldInt(*rs, L"DevID");
            SetField(s->ServerName, FieldText(*rs, L"ServerName"));
            s->DevType = BYTE(FieldInt(*rs, L"DevType"));
            s->AutoLogin = FieldInt(*rs, L"AutoLogin");
            s->DevPort = FieldInt(*rs, L"DevPort");
            // An address the record cannot hold whole is not cut: the login reports it instead.
            SetRecordAddress(s, FieldText(*rs, L"DevIP"));
            stored.push_back(FieldText(*rs, L"LoginPsw"));
            read.push_back(s);
            SetField(s->LoginName, FieldText(*rs, L"LoginName"));
            s->ConnectType = BYTE(FieldInt(*rs, L"ConnectType"));
            SetField(s->P2pID, FieldText(*rs, L"P2pID"));
            const CString group = FieldText(*rs, L"P2PGroupID");
            s->P2PGroupID = group.IsEmpty() ? -1 : _wtoi(group);
            SetField(s->TutkID, FieldText(*rs, L"TutkID"));
            s->RestorePending = 1;
            rows.devicesIn[KeyOf(FieldText(*rs, L"AreaID"))].push_back(s);
        }
    }
    LoadProgress progress;
    progress.devices = int(read.size());
    m_progress = &progress;
    progress.Tell(LoadProgress::kPasswords, 0, 0);
    {
        std::vector<CString> clear;
        std::vector<bool> readable;
        ReadDevicePasswords(stored, &clear, &readable,
                            [&](size_t taken) { progress.Tell(LoadProgress::kPasswords, taken, read.size()); });
        for (size_t i = 0; i < read.size(); ++i) {
            _SERVER_INFO__* s = read[i];
            s->PasswordUnreadable = readable[i] ? 0 : 1;
            SetField(s->LoginPsw, clear[i]);
            if (readable[i] && !IsProtectedDevicePassword(stored[i]))
                rows.inClear.push_back({int(s->DevID), stored[i]});
        }
    }
    {
        auto rs =
            OpenRecordset(CString(L"SELECT ") + kChannelColumns + L" FROM [CarmeraInfoMng] ORDER BY ChannelID ASC");
        rows.channelsRead = rs->IsOpen();
        size_t done = 0;
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            ChannelRow row;
            ReadChannelRow(*rs, &row);
            rows.channelsOf[FieldInt(*rs, L"DevID")].push_back(row);
            progress.Tell(LoadProgress::kChannelRows, ++done, rs->RowCount());
        }
    }
    ReadPins(*OpenRecordset(L"SELECT PinID, ChannelID FROM [MapHotPointMng] ORDER BY PinID ASC"), &rows.pins);

    const void* parentRecord = parentItem == TVI_ROOT ? nullptr : m_owner.RecordOf(parentItem);
    {
        MirrorCopies copies(*this, allTrees);
        PlaceAreas(&rows, parentKey, parentItem, parentRecord, nullptr, allTrees);
        ProtectPasswordsStoredInClear(L"DeviceInfoMng", L"DevID", L"LoginPsw", rows.inClear);
        size_t done = 0;
        for (_SERVER_INFO__* s : rows.placed) {
            auto found = rows.channelsOf.find(s->DevID);
            if (found != rows.channelsOf.end())
                AddChannels(s, s->TreeItem, found->second, rows.pins, ChannelState::kOffline, allTrees, nullptr);
            progress.Tell(LoadProgress::kOwnerTree, ++done, rows.placed.size());
        }
    }
    m_progress = nullptr;
    progress.Tell(LoadProgress::kSteps, 0, 0);
}

void DeviceTreeModel::PlaceAreas(SiteRows* rows, const CString& parentKey, Item parentItem, const void* parentRecord,
                                 Item top, bool allTrees) {
    auto below = rows->areasBelow.find(KeyOf(parentKey));
    if (below == rows->areasBelow.end()) return;
    for (const SiteRows::Area& row : below->second) {
        // An area that names itself, or one below itself, as its parent is loaded once.
        if (!rows->placedAreas.insert(KeyOf(row.key)).second) continue;
        const CString name(AreaDisplayName(row.name.GetString(), GetLangString(lang::kDeviceList).GetString()).c_str());
        g_csArea.Lock();
        _AREA_INFO__* area = NewAreaInfo();
        area->AreaID = _wtoi(row.key);
        SetField(area->AreaName, name);
        Item item = InsertIn(parentItem, parentRecord, area->AreaName, kImgArea, area, allTrees);
        area->TreeItem = item;
        AddAreaInfo(area);
        g_csArea.Unlock();
        m_loadedAreas.push_back({top ? top : item, item});

        auto devices = rows->devicesIn.find(KeyOf(row.key));
        if (devices != rows->devicesIn.end()) {
            for (_SERVER_INFO__*& s : devices->second) {
                s->AreaID = area->AreaID;
                g_csServer.Lock();
                auto channels = rows->channelsOf.find(s->DevID);
                // -1: unknown, read again at login
                s->ChannelRows = !rows->channelsRead                  ? -1
                                 : channels == rows->channelsOf.end() ? 0
                                                                      : LONG(channels->second.size());
                s->Rights = new CUsersBase;
                s->TreeItem = InsertIn(item, area, s->ServerName, kImgDevIdle, s, allTrees);
                AddServerInfo(s);
                g_csServer.Unlock();
                rows->placed.push_back(s);
                s = nullptr;  // listed: the list owns it
            }
        }
        PlaceAreas(rows, row.key, item, area, top ? top : item, allTrees);
    }
}

void DeviceTreeModel::ReadPins(Recordset& rs, PinRows* pins) {
    for (; rs.IsOpen() && !rs.IsEOF(); rs.MoveNext())
        pins->first.emplace(KeyOf(FieldText(rs, L"ChannelID")), FieldInt(rs, L"PinID"));
}

void DeviceTreeModel::ReadChannelRow(const Recordset& rs, ChannelRow* row) {
    row->channelId = FieldInt(rs, L"ChannelID");
    row->number = FieldInt(rs, L"ChNo");
    row->name = FieldText(rs, L"ChName");
    for (size_t i = 0; i < kChannelFieldCount; ++i) row->fields[i] = FieldInt(rs, kChannelFields[i].column);
}

void DeviceTreeModel::LoadChannels(int devId, Item deviceItem, ChannelState state, bool allTrees,
                                   const std::vector<long>* only) {
    std::vector<ChannelRow> channels;
    {
        auto rs = OpenRecordset(
            CString(L"SELECT ") + kChannelColumns + L" FROM [CarmeraInfoMng] WHERE DevID = ? ORDER BY ChannelID ASC",
            {devId});
        for (; rs->IsOpen() && !rs->IsEOF(); rs->MoveNext()) {
            channels.emplace_back();
            ReadChannelRow(*rs, &channels.back());
        }
    }
    if (channels.empty()) return;
    PinRows pins;
    ReadPins(*OpenRecordset(L"SELECT PinID, ChannelID FROM [MapHotPointMng] WHERE ChannelID IN "
                            L"(SELECT ChannelID FROM [CarmeraInfoMng] WHERE DevID = ?) ORDER BY PinID ASC",
                            {devId}),
             &pins);
    MirrorCopies copies(*this, allTrees);
    AddChannels(m_owner.RecordOf(deviceItem), deviceItem, channels, pins, state, allTrees, only);
}

void DeviceTreeModel::AddChannels(const void* deviceRecord, Item deviceItem, const std::vector<ChannelRow>& rows,
                                  const PinRows& pins, ChannelState state, bool allTrees,
                                  const std::vector<long>* only) {
    const auto* device = static_cast<const _SERVER_INFO__*>(deviceRecord);
    const LONG devId = device ? device->DevID : 0;
    const int image = ImageOfState(state);
    const CString word = GetLangString(lang::kChannelNamePrefixS);
    for (const ChannelRow& row : rows) {
        if (only && std::find(only->begin(), only->end(), long(row.channelId)) == only->end()) continue;
        const CString shown(ChannelDisplayName(row.name.GetString(), word.GetString()).c_str());
        g_csChannel.Lock();
        _CHANNEL_INFO__* c = NewChannelInfo();
        c->ChannelID = row.channelId;
        c->DevID = devId;
        c->ChNo = row.number - 1;
        SetField(c->ChName, shown);
        for (size_t i = 0; i < kChannelFieldCount; ++i) c->*kChannelFields[i].field = row.fields[i];
        ClearPlayerFields(c);
        c->PlaybackIndex = -1;
        c->PlaybackHandle = -1;
        c->Offline = state == ChannelState::kOffline;
        CString id;
        id.Format(L"%ld", long(c->ChannelID));
        auto pin = pins.first.find(KeyOf(id));
        if (pin != pins.first.end()) {
            c->PinID = pin->second;
            c->HasPin = 1;
        }
        c->TreeItem = InsertIn(deviceItem, deviceRecord, c->ChName, image, c, allTrees);
        AddChannelInfo(c);
        g_csChannel.Unlock();
    }
}

DeviceTreeModel::Item DeviceTreeModel::InsertIn(Item parentItem, const void* parentRecord, const CString& text,
                                                int image, void* record, bool allTrees) {
    if (allTrees && m_copies)
        m_copies->push_back({parentRecord, text, image, record});
    else if (allTrees)
        InsertInMirrors(parentRecord, text, image, record);
    return m_owner.InsertItem(parentItem, text, image, record);
}
