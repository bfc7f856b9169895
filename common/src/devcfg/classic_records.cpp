// Bounded accessors of the classic user record.
#include "vistrel/devcfg/classic_records.h"

namespace vistrel::devcfg {

namespace {
uint8_t* RightByte(ClassicUserEntry& e, size_t off) {
    if (off >= offsetof(ClassicUserEntry, localRights) && off < offsetof(ClassicUserEntry, channelRights))
        return reinterpret_cast<uint8_t*>(&e) + off;
    return nullptr;
}
}  // namespace

bool ClassicUserEntry::Right(size_t entryOffset) const {
    const uint8_t* b = RightByte(const_cast<ClassicUserEntry&>(*this), entryOffset);
    return b && *b;
}

void ClassicUserEntry::SetRight(size_t entryOffset, bool granted) {
    if (uint8_t* b = RightByte(*this, entryOffset)) *b = granted ? 1 : 0;
}

bool ClassicUserEntry::ChannelRight(size_t list, size_t channel) const {
    return list < kChannelRightLists && channel < kChannels && channelRights[list][channel];
}

void ClassicUserEntry::SetChannelRight(size_t list, size_t channel, bool granted) {
    if (list < kChannelRightLists && channel < kChannels) channelRights[list][channel] = granted ? 1 : 0;
}

}  // namespace vistrel::devcfg
