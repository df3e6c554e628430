// Names inside a streamed level's archive, shared by the game that opens it
// and the tools that write it. Header-only so the writer needs nothing else of
// the game.
#pragma once

#include <cstdint>

namespace kqgame::streaming {

// The only level the game streams; its archive is this name plus ".zip" and
// its materials file this name plus "_materials.bdae".
inline constexpr const char kLevelName[] = "level_01";
inline constexpr const char kArchiveSuffix[] = ".zip";
inline constexpr const char kMaterialsSuffix[] = "_materials.bdae";

inline constexpr const char kBihStructMember[] = "bih_struct.bin";
inline constexpr const char kBihDataMember[] = "bih_data.bin";
inline constexpr const char kBatchInfoMember[] = "batch_info.bin";
inline constexpr const char kStreamInfoMember[] = "stream_info.bin";
inline constexpr const char kLodSelectorMember[] = "lod_selector.bin";
inline constexpr const char kLodDataMember[] = "lod_data.bin";
inline constexpr const char kLodTableMember[] = "lod_table.bin";

// The most each member may hold: what its reader takes for a level a phone
// streams (the demo level's largest, lod_data.bin, is 300 KB). The archive
// refuses a larger member before inflating it. stream_info.bin is read for
// its 32 bytes alone and lod_selector.bin for a few selectors.
inline constexpr uint32_t kMaxStreamInfoBytes = 4u << 10;
inline constexpr uint32_t kMaxLodSelectorBytes = 64u << 10;
inline constexpr uint32_t kMaxTableMemberBytes = 16u << 20;  // bih_struct, lod_table, materials
inline constexpr uint32_t kMaxBatchInfoBytes = 32u << 20;
inline constexpr uint32_t kMaxDataMemberBytes = 64u << 20;  // bih_data, lod_data

// Members without which the level can't stream at all. The LOD members are
// optional as a set: without all three the city streams at one detail.
inline constexpr const char* const kRequiredMembers[] = {kBihStructMember, kBihDataMember,
                                                         kBatchInfoMember, kStreamInfoMember};
inline constexpr const char* const kLodMembers[] = {kLodSelectorMember, kLodDataMember,
                                                    kLodTableMember};

}  // namespace kqgame::streaming
