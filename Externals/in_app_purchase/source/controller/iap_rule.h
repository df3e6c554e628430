// A rule: a named, ordered list of actions, each naming one service and one
// request that service answers. A command runs the actions one after the
// other on its own copy of the rule.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/Alloc.h"
#include "kqwebtools/json.h"

namespace iap {

inline constexpr int32_t kErrorNotFound = -10002;

// Names order as NUL-terminated byte strings compared as unsigned bytes.
bool NameLess(const std::string& left, const std::string& right);

class Rule {
public:
    class Action {
    public:
        Action() = default;
        int32_t read(const kqwebtools::JsonReader& reader);
        bool IsValid() const { return !m_serviceName.empty() && !m_requestName.empty(); }

        std::string m_serviceName;
        std::string m_requestName;
    };
    using ActionList = std::vector<Action, Allocator<Action>>;

    Rule() = default;
    // A null text leaves the name empty and logs.
    explicit Rule(const char* name);

    int32_t read(const kqwebtools::JsonReader& reader);
    bool IsValid() const;
    const char* GetName() const { return m_name.c_str(); }
    size_t GetActionCount() const { return m_actions.size(); }
    ActionList::const_iterator begin() const { return m_actions.begin(); }
    ActionList::const_iterator end() const { return m_actions.end(); }
    // -10002 with a log line and `out` untouched past the end.
    int32_t GetAction(size_t index, Action& out) const;
    void Clear();

    std::string m_name;
    ActionList m_actions;
};

// A member read as a list: an array by elements, an object by member values
// in name order, any other value as no elements. `add` takes each read
// element and answers nothing. -100003 for a null element.
template <typename Element, typename Add>
int32_t ReadList(const kqwebtools::JsonReader& reader, const char* name, Add&& add, bool& emptied) {
    emptied = false;
    const Json::Value& value = reader.GetValue();
    if (value.isNull() || !value.isObject())
        return kqwebtools::kResultWrongState;
    const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
    if (member == nullptr)
        return kqwebtools::kResultInvalidArgument;
    emptied = true;
    if (!member->isArray() && !member->isObject())
        return kqwebtools::kResultOk;
    // JsonCpp walks an object's members in name order already.
    for (const Json::Value& item : *member) {
        if (item.isNull())
            return kqwebtools::kResultWrongState;
        Element element;
        if (const int32_t code = element.read(kqwebtools::JsonReader(item));
            code != kqwebtools::kResultOk)
            return code;
        add(std::move(element));
    }
    return kqwebtools::kResultOk;
}

}  // namespace iap
