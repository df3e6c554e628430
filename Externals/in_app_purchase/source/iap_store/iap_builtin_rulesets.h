// The rule sets the store carries built in, kept scrambled in the program
// (written by tools/iap_rulesets from content/store/rulesets at build time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace iap {

struct BuiltInRuleSet {
    const char* label;
    const char* text;  // the scrambled form
    int32_t firstSeed;
    int32_t secondSeed;
};

extern const BuiltInRuleSet kBuiltInRuleSets[];
extern const size_t kBuiltInRuleSetCount;

// The plain text of the built-in rule set with that label; empty when none.
std::string BuiltInRuleSetText(const std::string& label);

}  // namespace iap
