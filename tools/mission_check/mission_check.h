// The checks the build runs over the mission files before they are packed:
// the nine chapter files and the mission control file the device answers
// mission requests from. A fault here would reach the player as a mission
// that is never offered, a reward of an item that does not exist, or a
// chapter that cannot be answered, so every key's type and range is checked
// and every error names its file.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mission_check {

// The numeric ids of an "ItemData.xml" text ("Items"/"Item"/"id" name); an
// error when the text is no item catalogue.
bool ReadItemIds(const std::string& xml, std::set<int64_t>& ids, std::string& error);

struct MissionFile {
    std::string name;
    std::string text;
};

// The errors of the chapter files (chapter 0 first) and the control file;
// empty when they hold.
std::vector<std::string> CheckMissionFiles(const std::vector<MissionFile>& chapters,
                                           const MissionFile& control,
                                           const std::set<int64_t>& items);

}  // namespace mission_check
