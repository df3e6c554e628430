/*
 * Loads a named set of rules from JSON and finds rules in it by name. ReadRuleSet parses the text
 * and passes the value to RuleSet::read, which fills in the name first and the rules second.
 * IsValid and GetRule then work on what was read.
 */
#include "controller/iap_ruleset.h"

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "object/base/Record.h"

namespace iap {

RuleSet::RuleSet(const char* name) {
    if (name == nullptr)
        Console::Log(kLevelMinor, kModeError, "IAP", __FILE__, __LINE__,
                     "Invalid name for RuleSet");
    else
        m_name = name;
}

int32_t RuleSet::read(const kqwebtools::JsonReader& reader) {
    constexpr const char* kFormat = "RuleSet parse failed [{}] on : {}\n";
    if (const int32_t code = reader >> kqwebtools::JsonReader::ByName<std::string>{"name", m_name};
        code != 0) {
        ReportParseFailure(kFormat, code, "reader >> kqwebtools::ByName(\"name\", m_name)",
                           __FILE__, __LINE__);
        return code;
    }
    bool emptied = false;
    Rules read;
    // insert keeps the first rule of a name and drops later ones silently.
    const int32_t code = ReadList<Rule>(
        reader, "rules", [&](Rule&& rule) { read.insert(std::move(rule)); }, emptied);
    // Replacement depends on the flag alone and comes before the code is checked, so a list that
    // sets the flag and then fails still replaces the old rules.
    if (emptied)
        m_rules = std::move(read);
    if (code != 0) {
        ReportParseFailure(kFormat, code, "reader >> kqwebtools::ByName(\"rules\", m_rules)",
                           __FILE__, __LINE__);
        return code;
    }
    return 0;
}

bool RuleSet::IsValid() const {
    // A named set without rules passes, since the loop then finds nothing to reject.
    if (m_name.empty())
        return false;
    for (const Rule& rule : m_rules)
        if (!rule.IsValid())
            return false;
    return true;
}

int32_t RuleSet::GetRule(const char* name, Rule& out) const {
    // The set is ordered by name alone, so a rule built from just the name is enough as the search
    // key.
    const Rule key(name);
    auto found = m_rules.find(key);
    if (found != m_rules.end()) {
        out = *found;
        return 0;
    }
    Console::Log(
        kLevelMinor, kModeError, "IAP", __FILE__, __LINE__,
        OnlineLibsUtils::Format("Cannot find Rule [{}] in RuleSet [{}]", key.m_name, m_name));
    return kErrorNotFound;
}

int32_t ReadRuleSet(const char* text, size_t length, RuleSet& out) {
    if (text == nullptr)
        return kqwebtools::kResultWrongState;
    Json::Value value;
    if (kqwebtools::ParseJson(text, length, value) != kqwebtools::kResultOk || value.isNull())
        return kqwebtools::kResultWrongState;
    return out.read(kqwebtools::JsonReader(value));
}

}  // namespace iap
