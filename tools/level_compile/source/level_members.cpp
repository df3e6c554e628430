#include "kqtools/level_members.h"

namespace kqtools {

bool BuildLevelMembers(const BoxCity& city, std::vector<ArchiveEntry>& members,
                       std::string* error) {
    members.clear();
    (void)city;
    if (error) *error = "the member writers are not linked yet";
    return false;
}

}  // namespace kqtools
