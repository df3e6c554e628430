// The enemy data's effect lists: pieces separated by ';', each
// "first-second-third-name" ("sp" special list, "f" follow the node, "l"
// loop), the name an effect file optionally followed by '|' and node names.
// Enemies parse them where they use them; the parsed form lets a caller that
// applies one list often parse it once.
#pragma once

#include <string>
#include <vector>

struct EnemyEffectSpec {
    bool special = false;
    bool follow = false;
    bool loop = false;
    std::string name;
};

// One piece; the name may hold '-' itself, so only the first three
// separators split.
EnemyEffectSpec ParseEnemyEffectSpec(const std::string& piece);
// Every non-empty piece of a list, in order.
std::vector<EnemyEffectSpec> ParseEnemyEffectList(const std::string& list);
