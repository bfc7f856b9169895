// Every device configuration record made from arbitrary bytes: made only at
// its own size, bytes back unchanged, every accessor stays inside its record
// (ASan sees any read past it) and reads back what it wrote.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vistrel/cfg_record.h"
#include "vistrel/devcfg/classic_picture.h"
#include "vistrel/devcfg/classic_records.h"
#include "vistrel/devcfg/commands.h"
#include "vistrel/devcfg/newer_net_records.h"
#include "vistrel/devcfg/newer_records.h"

using namespace vistrel;
using namespace vistrel::devcfg;

namespace {

// Aborting, unlike assert, still works in a build with NDEBUG, and the fuzzer reports the abort as
// a crash with the input that caused it.
void Check(bool ok) {
    if (!ok) std::abort();
}

// The record is made on the heap at its exact size, so ASan catches any
// accessor that reads or writes past it.
template <class R>
std::unique_ptr<R> Make(const uint8_t* data, size_t size) {
    auto r = std::make_unique<R>();
    // A refusal is right only for a wrong size. Input of exactly sizeof(R) bytes must be accepted
    // whatever it holds, since callers take nullptr to mean "input too short" and skip the record.
    if (!cfg::FromBytes(data, size, r.get())) {
        Check(size != sizeof(R));
        return nullptr;
    }
    // Comparing vectors covers the length as well as the content, so a byte lost, changed or added
    // on the way through the record fails here.
    Check(cfg::ToBytes(*r) == std::vector<uint8_t>(data, data + size));
    return r;
}

// N is deduced from the array, so a field must be passed as the member itself; a char pointer
// would not match.
template <size_t N>
void TextField(char (&f)[N]) {
    // Both readings are taken before the first write, because WriteGbk overwrites the bytes that
    // the UTF-8 reading needs.
    std::wstring g = cfg::ReadGbk(f);
    std::wstring u = cfg::ReadUtf8(f);
    cfg::WriteGbk(f, g);
    Check(f[N - 1] == 0);
    // Writing back may cut the text to make room for the final zero, so it can come back shorter
    // but not longer.
    Check(cfg::ReadGbk(f).size() <= g.size());
    cfg::WriteUtf8Terminated(f, u);
    cfg::WriteGbkTerminated(f, g);
}

// Passing ~old asks for every bit to change, so a merge that reaches outside the mask shows up.
// With a mask of 0x0F and a low byte of 0xA5, ~old gives 0x5A there and the upper A must remain.
void Linkage(AlarmLinkage& l) {
    uint32_t old = l.handlingFlags;
    l.handlingFlags = cfg::MergeBits<uint32_t>(old, kLinkageShownFlags, ~old);
    Check((l.handlingFlags & ~kLinkageShownFlags) == (old & ~kLinkageShownFlags));
}

// An empty segment is exempt, so no start time is demanded of it; any other segment must give a
// non-negative one even when its hour and minute are arbitrary bytes.
void Schedule(ArmSchedule& s) {
    for (auto& day : s.segments)
        for (auto& seg : day) Check(seg.Empty() || seg.StartMinutes() >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each record is made from the first bytes of the input (refused when the
    // input is shorter), so one input reaches every record.
    auto at = [&](size_t n) { return size >= n ? n : size; };
    // The same byte is also the first byte of every record, so the indexes derived from it are
    // tied to the record's content. Empty input gives 0 without touching data.
    uint8_t sel = size ? data[0] : 0;

    // With 100 bytes of input, at() returns 100, Make checks that the record refuses them, and the
    // body is skipped. The later records are still tried.
    if (auto r = Make<ClassicDeviceCfg>(data, at(sizeof(ClassicDeviceCfg)))) {
        TextField(r->deviceName);
        TextField(r->serialNumber);
        TextField(r->deviceTypeName);
    }
    // Reading data[24] is in range here because Make returns a record only when the input holds at
    // least sizeof(DstCfg) bytes.
    if (auto r = Make<DstCfg>(data, at(sizeof(DstCfg)))) Check(r->offsetValue == data[24]);
    if (auto r = Make<ClassicNetCfg>(data, at(sizeof(ClassicNetCfg)))) {
        // Listing the fields as char pointers drops their array size, so the width has to be
        // passed to each call below.
        for (char* f : {r->ipAddress, r->subnetMask, r->alarmHostAddress, r->preferredDns, r->alternateDns,
                        r->multicastAddress, r->gateway}) {
            std::string t = cfg::ReadAddressText(f, kAddressFieldBytes);
            Check(t.size() <= cfg::kAddressTextBytes);
            cfg::WriteAddressText(f, kAddressFieldBytes, t);
        }
        TextField(r->pppoeUser);
        TextField(r->pppoePassword);
    }
    if (auto r = Make<DdnsCfg>(data, at(sizeof(DdnsCfg)))) {
        Check((r->Current() != nullptr) == (r->provider < DdnsCfg::kProviders));
        // The record holds ten blocks (1880 / 188 bytes), so indexes 10 and 11 ask for blocks past
        // the end and rely on the null test.
        for (size_t i = 0; i < 12; ++i)
            if (DdnsProvider* p = r->Provider(i)) {
                TextField(p->user);
                TextField(p->password);
                TextField(p->domain);
                TextField(p->server);
            }
    }
    if (auto r = Make<ClassicNtpCfg>(data, at(sizeof(ClassicNtpCfg)))) TextField(r->server);
    if (auto r = Make<ClassicPictureCfg>(data, at(sizeof(ClassicPictureCfg)))) {
        TextField(r->channelName);
        Check(r->PrivacyMaskCount() <= ClassicPictureCfg::kPrivacyMasks);
        for (AlarmLinkage* l : {&r->videoLossLinkage, &r->motionLinkage, &r->coverLinkage}) Linkage(*l);
        for (ArmSchedule* s : {&r->videoLossSchedule, &r->motionSchedule, &r->coverSchedule}) Schedule(*s);
        // The grid is 64 rows by 96 columns, so many values fall outside it: sel 65 gives row 65,
        // and sel 200 gives row 60 but column 200. Both accessors must cope with that.
        r->motionGrid.SetWatched(sel % 70, sel, !r->motionGrid.Watched(sel % 70, sel));
    }
    // For records without a body, the checks inside Make are the whole test, and the returned
    // record is freed at once.
    Make<ClassicSerialCfg>(data, at(sizeof(ClassicSerialCfg)));
    Make<ClassicDecoderCfg>(data, at(sizeof(ClassicDecoderCfg)));
    if (auto r = Make<PtzProtocolList>(data, at(sizeof(PtzProtocolList)))) {
        Check(r->Count() <= PtzProtocolList::kMaxEntries);
        // The bound is inclusive to ask for one entry past the count; with a full list of 200 that
        // is At(200), just beyond the array.
        for (size_t i = 0; i <= r->Count(); ++i)
            if (const PtzProtocolList::Entry* e = r->At(i)) Check(cfg::ReadGbk(e->name).size() <= 16);
    }
    if (auto r = Make<RecordCfg>(data, at(sizeof(RecordCfg))))
        for (auto& day : r->segments)
            for (auto& s : day) Check(s.time.Empty() || s.time.EndMinutes() >= 0);
    if (auto r = Make<ClassicUserCfg>(data, at(sizeof(ClassicUserCfg)))) {
        size_t n = r->UserCount();
        Check(n <= ClassicUserCfg::kMaxUsers);
        // As with the protocol list, the last round asks for the user after the counted ones.
        for (size_t u = 0; u <= n; ++u)
            if (ClassicUserEntry* e = r->User(u)) {
                TextField(e->name);
                TextField(e->password);
                for (size_t off = 40; off < 120; ++off) e->SetRight(off, !e->Right(off));
                // List 8 is one past the eight 64-byte lists, so the setter and getter are also
                // tried with an index that has no storage.
                for (size_t l = 0; l < 9; ++l)
                    for (size_t c = 30; c < 34; ++c) e->SetChannelRight(l, c, !e->ChannelRight(l, c));
            }
    }
    // There are 32 types, so sel % 40 also yields 32 to 39; sel 75 gives 35, for example.
    if (auto r = Make<ClassicExceptionCfg>(data, at(sizeof(ClassicExceptionCfg))))
        if (AlarmLinkage* l = r->Type(sel % 40)) Linkage(*l);
    Make<ClassicDiskCfg>(data, at(sizeof(ClassicDiskCfg)));
    if (auto r = Make<ClassicDiskGroupCfg>(data, at(sizeof(ClassicDiskGroupCfg)))) {
        Check(r->GroupCount() <= ClassicDiskGroupCfg::kMaxGroups);
        // Flipping the last channel byte touches the far end of the channel list. A seventeenth
        // group would start at byte 1224, where the record's fields end, and ASan would see the
        // write.
        for (size_t g = 0; g <= r->GroupCount(); ++g)
            if (ClassicDiskGroup* grp = r->Group(g)) grp->channels[31] ^= 1;
    }

    Make<NewModelCode>(data, at(sizeof(NewModelCode)));
    Make<NewUserCfg>(data, at(sizeof(NewUserCfg)));
    if (auto r = Make<NewDeviceCfg>(data, at(sizeof(NewDeviceCfg)))) {
        std::wstring name = r->Name();
        r->SetName(name);
        NewOutputCfg out = MakeOutputCfg(*r);
        Check(out.outputResolution == r->outputResolution);
    }
    if (auto r = Make<NewVideoSystemCfg>(data, at(sizeof(NewVideoSystemCfg)))) {
        NewVideoStandardCfg s = MakeVideoStandardCfg(sel & 1, *r);
        // The whole system record must be carried over unchanged, including its reserved bytes,
        // not just the standard.
        Check(std::memcmp(&s.system, r.get(), sizeof *r) == 0);
    }
    Make<NewOutputCfg>(data, at(sizeof(NewOutputCfg)));
    Make<NewVideoStandardCfg>(data, at(sizeof(NewVideoStandardCfg)));
    if (auto r = Make<NewDateTimeCfg>(data, at(sizeof(NewDateTimeCfg)))) {
        // A missing name is accepted only for a zone number outside the table.
        Check(TimeZoneName(r->timeZone) != nullptr || r->timeZone >= kTimeZones);
        std::wstring s = r->NtpServer();
        r->SetNtpServer(s);
    }
    if (auto r = Make<NewDstCfg>(data, at(sizeof(NewDstCfg))))
        Check(DaysInMonth(r->startMonth) >= 0 && DaysInMonth(r->endMonth) <= 31);
    Make<NewNetPortCfg>(data, at(sizeof(NewNetPortCfg)));
    if (auto r = Make<NewChannelNameCfg>(data, at(sizeof(NewChannelNameCfg)))) {
        std::wstring n = r->Name();
        // The name field covers bytes 8 to 139, but SetName may change only its first 12. The 120
        // bytes from 20 on are saved before the call and compared after it.
        std::vector<uint8_t> tail(reinterpret_cast<uint8_t*>(r.get()) + 20, reinterpret_cast<uint8_t*>(r.get()) + 140);
        r->SetName(n);
        Check(std::memcmp(reinterpret_cast<uint8_t*>(r.get()) + 20, tail.data(), tail.size()) == 0);
    }
    if (auto r = Make<NewOsdMaskCfg>(data, at(sizeof(NewOsdMaskCfg)))) Check(r->MaskCount() <= NewOsdMaskCfg::kMasks);
    if (auto r = Make<NewMotionCfg>(data, at(sizeof(NewMotionCfg)))) {
        cfg::GridShape g = r->Grid();
        Check(g.rows * g.stride <= NewMotionCfg::kMaskBytes);
        // The inclusive bounds also try row g.rows, and column g.columns when it is a multiple of
        // seven. The caps of 100 and 200 limit the time spent on one input.
        for (size_t row = 0; row <= g.rows && row < 100; ++row)
            for (size_t col = 0; col <= g.columns && col < 200; col += 7) r->SetCell(row, col, !r->Cell(row, col));
    }
    if (auto r = Make<NewScheduleCfg>(data, at(sizeof(NewScheduleCfg)))) {
        uint64_t last = 0;
        // Day 6, hour 23 is the last 8-byte mask: (6 * 24 + 23) * 8 = 1336, ending at 1344. An
        // hour uses 60 bits, so the top four must survive the write.
        std::memcpy(&last, r->masks + 1336, 8);
        r->SetHourMinutes(6, 23, ~r->HourMinutes(6, 23));
        uint64_t now = 0;
        std::memcpy(&now, r->masks + 1336, 8);
        Check((now >> 60) == (last >> 60));
        // Each remainder can go one past its range: day 7, hour 24 or minute 60. With sel 60 the
        // day is 4 and the hour 10, but the minute is out of range.
        r->SetMinute(sel % 8, sel % 25, sel % 61, true);
    }
    Make<NewSensorCfg>(data, at(sizeof(NewSensorCfg)));
    if (auto r = Make<NewAlarmOutCfg>(data, at(sizeof(NewAlarmOutCfg)))) {
        std::wstring n = r->Name();
        r->SetName(n);
    }
    Make<NewBuzzerCfg>(data, at(sizeof(NewBuzzerCfg)));
    Make<NewAlarmLinkCfg>(data, at(sizeof(NewAlarmLinkCfg)));
    if (auto r = Make<NewAlarmTriggerCfg>(data, at(sizeof(NewAlarmTriggerCfg)))) {
        uint8_t high = r->snapshot[2];
        cfg::SetBits(r->snapshot, 0, NewAlarmTriggerCfg::kShownChannels, sel);
        // Byte 2 starts at bit 16, so the write must end below that bit, while the lowest eight
        // bits must read back as sel.
        Check(r->snapshot[2] == high && cfg::GetBits(r->snapshot, 0, 8) == sel);
    }
    Make<NewAlarmPtzCfg>(data, at(sizeof(NewAlarmPtzCfg)));
    Make<NewExceptionAlarmCfg>(data, at(sizeof(NewExceptionAlarmCfg)));
    // Network records: the lists stay inside their fields, the slot rule inside its slot.
    if (auto r = Make<NewNetCfg>(data, at(sizeof(NewNetCfg)))) {
        const NewNetCfg before = *r;
        const uint32_t type = sel & 1;
        Write3gSet(r.get(), type, Read3gSet(*r, type));
        Check(std::memcmp(r->pppoeUser, before.pppoeUser, sizeof r->pppoeUser) == 0);
        // The APN checked belongs to the type that was not written: type 1 must leave wcdmaApn
        // alone, and type 0 must leave cdmaApn alone.
        Check(std::memcmp(type ? r->wcdmaApn : r->cdmaApn, type ? before.wcdmaApn : before.cdmaApn, 24) == 0);
    }
    if (auto r = Make<NewDdnsCfg>(data, at(sizeof(NewDdnsCfg)))) {
        Check(ListedDdnsProviders(*r).size() <= NewDdnsCfg::kProviderBytes);
        for (uint8_t code : ListedDdnsProviders(*r)) Check(DdnsProviderText(code) != nullptr);
    }
    if (auto r = Make<NewEmailCfg>(data, at(sizeof(NewEmailCfg)))) {
        // Even a list of zeros must offer one choice, and a list without a terminator must stop at
        // kChoices.
        Check(AttachmentChoiceList(*r).size() >= 1 && AttachmentChoiceList(*r).size() <= NewEmailCfg::kChoices);
        Check(IntervalChoiceList(*r).size() >= 1 && IntervalChoiceList(*r).size() <= NewEmailCfg::kChoices);
        TextField(r->smtpServer);
    }
    // A record compared with itself must count as unchanged for any bytes, including text fields
    // that have no terminator.
    if (auto r = Make<NewFtpCfg>(data, at(sizeof(NewFtpCfg)))) Check(!FtpCfgChanged(*r, *r));
    (void)ScheduleCommand(sel);
    (void)AlarmLinkCommandsOf(sel);
    return 0;
}
