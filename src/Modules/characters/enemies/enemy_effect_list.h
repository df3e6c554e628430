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

// One attack-result rule "animA|animB/condition/spec": the effect list
// `spec` runs after a strike in one of the named animations; condition "h"
// admits it only when the strike connected.
struct EnemyResultRule {
    std::vector<std::string> animations;
    bool needsConnection = false;
    std::string effects;
};

// The rules of a ';'-separated list; a rule without exactly three
// '/'-separated parts is skipped.
std::vector<EnemyResultRule> ParseEnemyResultRules(const std::string& rules);
