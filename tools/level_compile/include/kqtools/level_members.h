// Builds every member file of a streamed level from a box city, with the
// member writers of level_writer.
#pragma once

#include <string>
#include <vector>

#include "kqtools/archive_writer.h"
#include "kqtools/box_city.h"

namespace kqtools {

// The members in archive order. False (with `error`) when a writer refuses
// the city (too many objects for a format, a mesh beyond 16-bit indices).
bool BuildLevelMembers(const BoxCity& city, std::vector<ArchiveEntry>& members, std::string* error);

// The level's sun-occlusion file ("<level>.soc"): one volume over the city
// whose cells are lit above the blocks' roofs and in the open, shaded
// inside and beside the towers on the side away from the sun.
bool BuildSunOcclusion(const BoxCity& city, std::vector<uint8_t>& out, std::string* error);

// The level's dynamic occluders ("<level>.docc"): one per block, the lower
// half of its footprint, which every level of detail of the block covers, so
// that nothing is hidden behind a wall a coarser level does not draw.
std::vector<uint8_t> BuildOccluders(const BoxCity& city);

// The level's static collision, appended to `members`: the description
// "<level>_Collision.xml", one physics file and one material file per grid
// row (the row's ground strip as sub-part 0, its blocks' full-height boxes as
// sub-part 1) and the colour table "bullet_materials.xml".
bool BuildStaticCollision(const BoxCity& city, std::vector<ArchiveEntry>& members,
                          std::string* error);

}  // namespace kqtools
