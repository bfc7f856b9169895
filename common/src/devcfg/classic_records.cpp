// Bounded accessors of the classic user record.
#include "vistrel/devcfg/classic_records.h"

namespace vistrel::devcfg {

namespace {
// True for the offset of a byte of the local or remote rights array.
bool IsRightOffset(size_t entryOffset) {
    return entryOffset >= offsetof(ClassicUserEntry, localRights) &&
           entryOffset < offsetof(ClassicUserEntry, channelRights);
}
}  // namespace

bool ClassicUserEntry::Right(size_t entryOffset) const {
    return IsRightOffset(entryOffset) && reinterpret_cast<const uint8_t*>(this)[entryOffset] != 0;
}

void ClassicUserEntry::SetRight(size_t entryOffset, bool granted) {
    if (IsRightOffset(entryOffset)) reinterpret_cast<uint8_t*>(this)[entryOffset] = granted ? 1 : 0;
}

bool ClassicUserEntry::ChannelRight(size_t list, size_t channel) const {
    return list < kChannelRightLists && channel < kChannels && channelRights[list][channel];
}

void ClassicUserEntry::SetChannelRight(size_t list, size_t channel, bool granted) {
    if (list < kChannelRightLists && channel < kChannels) channelRights[list][channel] = granted ? 1 : 0;
}

}  // namespace vistrel::devcfg
