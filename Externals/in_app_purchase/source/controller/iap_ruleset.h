// A named collection of rules, ordered and unique by rule name. A rule set
// is read once from its JSON text and never changed afterwards; the
// controller keeps its own copy.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "controller/iap_rule.h"

namespace iap {

struct RuleNameLess {
    bool operator()(const Rule& left, const Rule& right) const {
        return NameLess(left.m_name, right.m_name);
    }
};

class RuleSet {
public:
    using Rules = std::set<Rule, RuleNameLess, Allocator<Rule>>;

    RuleSet() = default;
    // A null text leaves the name empty and logs.
    explicit RuleSet(const char* name);

    int32_t read(const kqwebtools::JsonReader& reader);
    bool IsValid() const;
    const char* GetName() const { return m_name.c_str(); }
    Rules::const_iterator begin() const { return m_rules.begin(); }
    Rules::const_iterator end() const { return m_rules.end(); }
    size_t GetRuleCount() const { return m_rules.size(); }
    // -10002 with a log line and `out` untouched when no rule has the name.
    int32_t GetRule(const char* name, Rule& out) const;

    std::string m_name;
    Rules m_rules;
};

// Reads a whole rule-set text: -100003 when it does not parse or is null.
int32_t ReadRuleSet(const char* text, size_t length, RuleSet& out);

}  // namespace iap
