// One reward of a grant: an item id (81 stands for coins), a count and a
// name the grant may carry along. Reward grants, the daily drop boost and the
// daily goals pass lists of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RewardEntry {
    int32_t id = 0;
    int32_t count = 0;
    std::string name;
};
using RewardList = std::vector<RewardEntry>;
