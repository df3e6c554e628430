// Feeds the enemy data's two rule texts any bytes: the first byte chooses
// the attack-result rules ("animA|animB/h/spec;...") or the effect list
// ("first-second-third-name;..."), the rest is the text. The parsers must
// keep inside the text and never invent separators: no kept rule part or
// effect name holds the separator that split it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "enemy_effect_list.h"

namespace {

void CheckRules(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        const std::vector<EnemyResultRule> rules = ParseEnemyResultRules(text);
        CheckRules(rules.size() <= text.size() / 3 + 1);
        for (const EnemyResultRule& rule : rules) {
            CheckRules(rule.effects.find_first_of("/;") == std::string::npos);
            for (const std::string& name : rule.animations) {
                CheckRules(!name.empty() && name.find_first_of("|/;") == std::string::npos);
            }
        }
    } else {
        const std::vector<EnemyEffectSpec> specs = ParseEnemyEffectList(text);
        CheckRules(specs.size() <= text.size());
        for (const EnemyEffectSpec& spec : specs) {
            CheckRules(spec.name.find(';') == std::string::npos);
            CheckRules(spec.name.size() <= text.size());
        }
    }
    return 0;
}
