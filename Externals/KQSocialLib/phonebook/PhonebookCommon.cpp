#include <cstdio>

#include "KQSocialLib/PhonebookSNSWrappers.h"

namespace sociallib::phonebook {

std::string DisplayName(const std::optional<std::string>& first,
                        const std::optional<std::string>& last, const std::string& fallback) {
    std::string name = first.value_or("");
    if (last && !last->empty()) {
        if (!name.empty())
            name += ' ';
        name += *last;
    }
    return name.empty() ? fallback : name;
}

std::string UniqueName(std::set<std::string>& used, const std::string& name) {
    std::string chosen = name;
    for (int64_t counter = 2; used.count(chosen) != 0; ++counter)
        chosen = name + "(" + std::to_string(counter) + ")";
    used.insert(chosen);
    return chosen;
}

std::vector<std::string> FilterFriends(const std::map<std::string, std::string>& known,
                                       int32_t filter, const std::vector<std::string>& ids) {
    const std::set<std::string> wanted(ids.begin(), ids.end());
    std::vector<std::string> kept;
    for (const auto& [value, name] : known) {
        (void)name;
        const bool listed = wanted.count(value) != 0;
        if ((filter == FRIEND_PLAYING && !listed) || (filter == FRIEND_NOT_PLAYING && listed))
            continue;
        kept.push_back(value);
    }
    return kept;
}

BookRead ReadContacts(const std::vector<platform::social::Contact>& people, bool emails) {
    BookRead read;
    for (const platform::social::Contact& person : people) {
        const auto& values = emails ? person.emails : person.phones;
        if (!values || values->empty())
            continue;
        std::vector<std::string> collected;
        for (const std::optional<std::string>& value : *values)
            if (value && (!emails || value->find('@') != std::string::npos))
                collected.push_back(*value);
        if (collected.empty())
            continue;
        const std::string name =
            UniqueName(read.names, DisplayName(person.firstName, person.lastName, collected[0]));
        for (const std::string& value : collected)
            read.valueToName[value] = name;
    }
    return read;
}

}  // namespace sociallib::phonebook
