// Animation records of a binary scene file beside the channels: the clip
// library and the whole timeline, animation sets with their libraries and
// packages, streamed segments (key-data blocks in the trailing region, read
// on demand) and animation event blocks.
//
// Layouts (offsets from the start of each record, little-endian; rel = signed
// 32-bit offset counted from the field itself; pointer = 8-byte field):
//   whole timeline: root 0x30 s32 start ms, 0x34 s32 end ms.
//   clip library (root 0x54): s32 clip count, rel to the clip entries sorted
//     by name (byte-wise), s32 time-index count, rel to u16 clip numbers
//     sorted by start time.
//   clip entry (24): 0 pointer to the name, 8 s32 start ms, 12 s32 end ms,
//     16 s32 reference time ms (the pose relative values are taken from),
//     20 zero. The clip library is the sub-clip table of the file's
//     animation.
//   animation-set entry (64, root table 0x64): 0 pointer to the name, 8 s32
//     keep-all-tracks flag, 20 s32 library count, 24 rel to the library
//     entries, 28 s32 package count, 32 rel to the package records, 44 s32
//     controller count, 48 rel to the controller records; the other bytes
//     zero. The "animator" fields of the entry hold the set's parametric
//     controllers: contiguous 16-byte records as writeParametricControllers
//     (bdae_parametric.h) lays them out, with their type data after them.
//   library entry (24): 0 pointer to the name, 8 pointer to the file path
//     relative to the set's file ("" = that file), 16 zero.
//   package record (24): 0 pointer to the name, 8 pointer to the base
//     package's name (null for none), 16 s32 clip count, 20 rel to the clip
//     entries, sorted by package-level name.
//   package clip entry (24): 0 pointer to the package-level name, 8 pointer
//     to the library name, 16 pointer to the clip's name in that library.
//   segment table (root 0x4C rel to: u32 count, rel to 40-byte entries sorted
//     by start): 0 s32 start ms, 4 s32 end ms, 8 the 32-byte on-demand block
//     descriptor. The animation flags (root 0x50) get bit 1: blocks are read
//     from the file. Each block is a key-data block (u32 word, rel to the
//     buffer table; 8-byte entries s32 length, rel to the bytes).
//   event block: 0 u32 key-time encoding (1 u8 frames, 3 u16 frames, 4 s32
//     ms), 4 zero, 8 s32 key count, 12 rel to the key times, 16 s32 key
//     count, 20 rel to 8-byte event lists (s32 event count, rel to that many
//     pointers to names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_parametric.h"
#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Records start 8-aligned right after the root directory: the image offset
// of a record, counted from the root directory, is this plus the record's
// position in the records section.
constexpr uint32_t kBdaeRecordsFromRoot = (kBdaeRootSize + 7u) & ~7u;

struct BdaeClip {
    std::string name;
    int32_t start = 0;
    int32_t end = 0;
    int32_t reference = 0;
};

// Writes the whole timeline and the clip library (sorted by name, with the
// start-ordered index). Clips may be empty: the file then plays its timeline.
void writeClipLibrary(BdaeSceneWriter& writer, const std::vector<BdaeClip>& clips,
                      int32_t timelineStart, int32_t timelineEnd);

struct BdaeAnimationLibrary {
    std::string name;
    // Relative to the directory of the file that holds the set; "" = itself.
    std::string path;
};

struct BdaePackageClip {
    std::string name;
    std::string library;
    std::string clip;
};

struct BdaeAnimationPackage {
    std::string name;
    // The base package's name; without one the field is null.
    bool hasBase = false;
    std::string base;
    std::vector<BdaePackageClip> clips;
};

struct BdaeAnimationSet {
    std::string name;
    int32_t keepAllTracks = 0;
    std::vector<BdaeAnimationLibrary> libraries;
    std::vector<BdaeAnimationPackage> packages;
    // Clip numbers are those of the set's first package.
    std::vector<BdaeParametricController> controllers;
};

void writeAnimationSets(BdaeSceneWriter& writer, const std::vector<BdaeAnimationSet>& sets);

struct BdaeAnimationSegment {
    int32_t start = 0;
    int32_t end = 0;
    uint32_t word = 0;
    std::vector<std::vector<uint8_t>> buffers;
    bool compressed = false;
};

// The segment table with each segment's key-data block in the trailing
// region; sets the on-demand animation flag.
void writeAnimationSegments(BdaeSceneWriter& writer,
                            const std::vector<BdaeAnimationSegment>& segments);

struct BdaeEventKey {
    int32_t time = 0;
    std::vector<std::string> events;
};

// The root field that points at the file's event block.
constexpr uint32_t kBdaeRootAnimationEvents = 0x48;

struct BdaeEventBlock {
    uint32_t encoding = 4;
    std::vector<BdaeEventKey> keys;
};

// Writes an event block (8-aligned) and answers its position in the records
// section (see kBdaeRecordsFromRoot).
uint32_t writeAnimationEvents(BdaeSceneWriter& writer, const BdaeEventBlock& block);

}  // namespace kqtools
