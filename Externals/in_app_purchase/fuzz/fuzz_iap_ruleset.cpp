// Rule-set texts of any shape, up to 1 MiB: no crash and no overrun; a text
// that reads gives rules in strict name order, and a copy finds every rule
// and every action of the original.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "controller/iap_ruleset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    iap::RuleSet ruleSet;
    const int32_t code = iap::ReadRuleSet(reinterpret_cast<const char*>(data), size, ruleSet);
    if (code > 0)
        std::abort();
    const iap::Rule* previous = nullptr;
    for (const iap::Rule& rule : ruleSet) {
        if (previous != nullptr && std::strcmp(previous->GetName(), rule.GetName()) >= 0)
            std::abort();
        previous = &rule;
    }
    if (code != 0)
        return 0;
    const iap::RuleSet copy(ruleSet);
    for (const iap::Rule& rule : ruleSet) {
        iap::Rule found;
        if (copy.GetRule(rule.GetName(), found) != 0 ||
            found.GetActionCount() != rule.GetActionCount())
            std::abort();
        iap::Rule::Action action;
        for (size_t i = 0; i < rule.GetActionCount(); ++i)
            if (found.GetAction(i, action) != 0)
                std::abort();
        if (found.GetAction(rule.GetActionCount(), action) == 0)
            std::abort();
    }
    return 0;
}
