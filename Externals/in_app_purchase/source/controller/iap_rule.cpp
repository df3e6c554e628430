#include "controller/iap_rule.h"

#include <cstring>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "object/base/Record.h"

namespace iap {

namespace {

int32_t ReadText(const kqwebtools::JsonReader& reader, const char* name, std::string& target) {
    return reader >> kqwebtools::JsonReader::ByName<std::string>{name, target};
}

void LogRule(const char* file, int32_t line, const std::string& message) {
    Console::Log(kLevelMinor, kModeError, "IAP", file, line, message);
}

}  // namespace

bool NameLess(const std::string& left, const std::string& right) {
    // strcmp compares as unsigned bytes and stops at the first NUL.
    return std::strcmp(left.c_str(), right.c_str()) < 0;
}

int32_t Rule::Action::read(const kqwebtools::JsonReader& reader) {
    constexpr const char* kFormat = "Rule::Action parse failed [{}] on : {}\n";
    if (const int32_t code = ReadText(reader, "service", m_serviceName); code != 0) {
        ReportParseFailure(kFormat, code,
                           "reader >> kqwebtools::ByName(\"service\", m_serviceName)", __FILE__,
                           __LINE__);
        return code;
    }
    if (const int32_t code = ReadText(reader, "request", m_requestName); code != 0) {
        ReportParseFailure(kFormat, code,
                           "reader >> kqwebtools::ByName(\"request\", m_requestName)", __FILE__,
                           __LINE__);
        return code;
    }
    return 0;
}

Rule::Rule(const char* name) {
    if (name == nullptr)
        LogRule(__FILE__, __LINE__, "Invalid name for Rule");
    else
        m_name = name;
}

int32_t Rule::read(const kqwebtools::JsonReader& reader) {
    constexpr const char* kFormat = "Rule parse failed [{}] on : {}\n";
    if (const int32_t code = ReadText(reader, "name", m_name); code != 0) {
        ReportParseFailure(kFormat, code, "reader >> kqwebtools::ByName(\"name\", m_name)",
                           __FILE__, __LINE__);
        return code;
    }
    bool emptied = false;
    ActionList read;
    const int32_t code = ReadList<Action>(
        reader, "actions", [&](Action&& action) { read.push_back(std::move(action)); }, emptied);
    // A list that was reached is replaced, keeping what was read before a
    // failure; a missing one stays as it was.
    if (emptied)
        m_actions = std::move(read);
    if (code != 0) {
        ReportParseFailure(kFormat, code, "reader >> kqwebtools::ByName(\"actions\", m_actions)",
                           __FILE__, __LINE__);
        return code;
    }
    return 0;
}

bool Rule::IsValid() const {
    if (m_name.empty())
        return false;
    for (const Action& action : m_actions)
        if (!action.IsValid())
            return false;
    return true;
}

int32_t Rule::GetAction(size_t index, Action& out) const {
    if (index < m_actions.size()) {
        out = m_actions[index];
        return 0;
    }
    LogRule(__FILE__, __LINE__,
            OnlineLibsUtils::Format("Cannot find Action with index [{}] in Rule [{}]",
                                    static_cast<uint64_t>(index), m_name));
    return kErrorNotFound;
}

void Rule::Clear() {
    m_name.clear();
    m_actions.clear();
}

}  // namespace iap
