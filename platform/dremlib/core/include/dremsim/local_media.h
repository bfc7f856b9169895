// The stand-in's own recordings read back for its local file player: an AVI
// file of its writer ('vfam' chunk, 'kkdc' frames of the k-th channel in 'AVI '
// and 'AVIX' RIFFs; a converted dump keeps its group records in its frames) or
// raw H.264 led by the family record (a live recording or a DevType 1 dump,
// whose groups carry their channel and time), as an index of frames. The
// family record names the player family (the writer's DevType) and the
// channels. A growing or cut AVI file is indexed to its last whole chunk; a raw
// stream has no lengths, so its last unit counts as whole. Bytes of any other
// kind are refused. Pure functions over the file seam; any thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vistrel/file_io.h"

namespace dremsim {

struct LocalFrame {
    uint64_t offset = 0;  // of the access unit's bytes
    uint32_t size = 0;
    bool key = false;
    int channel = -1;     // a dump's group channel, else the file's first channel
    int64_t second = -1;  // a dump's group time (civil seconds), else -1
};

struct LocalMedia {
    int family = -1;  // DevType of the family record
    std::vector<int> channels;
    bool avi = false;
    int frameRate = 25;  // AVI: from its stream header
    std::vector<LocalFrame> frames;
};

// "DevType=<t> channels=<a>,<b>,..." into its parts; false when malformed.
bool ParseFamilyText(const std::string& text, int* devType, std::vector<int>* channels);

// Indexes a recording; false and why for a file that is none of the stand-in's
// (no family record, an unknown form, no frame) or cannot be read.
constexpr uint64_t kMaxRawRecording = uint64_t(256) << 20;  // raw files are read whole
bool ReadLocalMedia(vistrel::IFile& file, LocalMedia* out, std::string* why);

}  // namespace dremsim
