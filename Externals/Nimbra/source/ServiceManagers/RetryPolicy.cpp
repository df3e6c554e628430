// Retry delays by service, URL pattern and method.
#include "Nimbra/ServiceManagers/RetryPolicy.h"

#include <kqwebtools/json.h>

#include <algorithm>
#include <limits>

namespace {

// Never destroyed: a worker still letting go of the last client while the
// process exits takes it after static destructors have run.
kqwebtools::Mutex& PolicyLock() {
    // A function-local static is initialised once even when two threads arrive together, so the
    // first callers share one mutex.
    static kqwebtools::Mutex* lock = new kqwebtools::Mutex();
    return *lock;
}

RetryPolicy* gPolicy = nullptr;

constexpr const char* kWildcardKey = "*";

std::string TrimmedLower(const std::string& text) {
    const char* const blanks = " \t\r\n\f\v";
    const size_t first = text.find_first_not_of(blanks);
    // Blank text has no first character to cut from, and substr with npos would throw.
    if (first == std::string::npos) {
        return "";
    }
    const size_t last = text.find_last_not_of(blanks);
    std::string out = text.substr(first, last - first + 1);
    for (char& c : out) {
        // Only ASCII letters change, whatever the locale: " GET" becomes "get".
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace

int32_t RetryRule::Parse(const Json::Value& value) {
    // JsonCpp reports an error for a member lookup on a value such as a number or text, so the
    // type is checked first. A missing member then reads as null and fails the checks below.
    if (!value.isObject()) {
        return -300;
    }
    const Json::Value& url = value["url"];
    const Json::Value& verb = value["method"];
    const Json::Value& list = value["retries"];
    if (!url.isString() || !verb.isString() || !list.isArray()) {
        return -300;
    }
    std::vector<int32_t> parsed;
    parsed.reserve(list.size());
    for (const Json::Value& delay : list) {
        // A delay of 1.5 or one beyond 32 bits is refused, and one bad delay refuses the whole
        // rule.
        if (!delay.isIntegral() || !delay.isInt()) {
            return -300;
        }
        parsed.push_back(delay.asInt());
    }
    // Members are set only after every check, so a failed Parse leaves the rule as it was. The
    // method is kept as written, and Matches compares it with a lower-case one.
    urlPattern = url.asString();
    method = verb.asString();
    delays = std::move(parsed);
    return 0;
}

bool RetryRule::Matches(const std::string& path, const std::string& requestMethod) const {
    if (TrimmedLower(requestMethod) != method) {
        return false;
    }
    size_t at = 0;
    size_t start = 0;
    while (start <= urlPattern.size()) {
        size_t end = urlPattern.find('*', start);
        if (end == std::string::npos) {
            end = urlPattern.size();
        }
        if (end > start) {
            const size_t found = path.find(urlPattern.data() + start, at, end - start);
            if (found == std::string::npos) {
                return false;
            }
            at = found + (end - start);
        }
        start = end + 1;
    }
    return true;
}

RetryPolicy* RetryPolicy::GetInstance() {
    kqwebtools::ScopedMutex lock(PolicyLock());
    if (gPolicy == nullptr) {
        gPolicy = new RetryPolicy();
    }
    return gPolicy;
}

RetryPolicy* RetryPolicy::Get() {
    kqwebtools::ScopedMutex lock(PolicyLock());
    return gPolicy;
}

void RetryPolicy::Release() {
    kqwebtools::ScopedMutex lock(PolicyLock());
    // A policy that is still counted in uses_ stays, and a later Release can delete it.
    if (gPolicy != nullptr && gPolicy->uses_ < 1) {
        delete gPolicy;
        gPolicy = nullptr;
    }
}

int32_t RetryPolicy::Load(const std::string& text) {
    Json::Value root;
    if (kqwebtools::ParseJson(text.data(), text.size(), root) != 0 || !root.isObject()) {
        return -300;
    }
    const Json::Value& retries = root["retries"];
    if (!retries.isObject()) {
        return -300;
    }
    // The new table is built aside and swapped in under the lock, so bad text leaves the old rules
    // in force and readers never meet half a table.
    std::map<std::string, std::vector<RetryRule>> table;
    for (const std::string& key : retries.getMemberNames()) {
        const Json::Value& list = retries[key];
        if (!list.isArray()) {
            return -300;
        }
        std::vector<RetryRule> rules;
        for (const Json::Value& entry : list) {
            RetryRule rule;
            if (rule.Parse(entry) != 0) {
                return -300;
            }
            rules.push_back(std::move(rule));
        }
        if (!rules.empty()) {
            table[key] = std::move(rules);
        }
    }
    kqwebtools::ScopedMutex lock(mutex_);
    rules_ = std::move(table);
    return 0;
}

// The rule handed out points into rules_, so the caller must hold mutex_ until it has finished
// reading it; Load replaces the whole table.
bool RetryPolicy::FindRule(const std::string& key, const std::string& path,
                           const std::string& method, const RetryRule** rule) const {
    auto it = rules_.find(key);
    if (it == rules_.end()) {
        return false;
    }
    const RetryRule* catchAll = nullptr;
    for (const RetryRule& candidate : it->second) {
        // This test comes before Matches, so the method of a catch-all is not looked at. It is
        // used only when no specific rule fits, wherever it stands in the list.
        if (candidate.urlPattern == "*") {
            catchAll = &candidate;  // a later catch-all replaces an earlier one
            continue;
        }
        if (candidate.Matches(path, method)) {
            *rule = &candidate;
            return true;
        }
    }
    *rule = catchAll;
    return catchAll != nullptr;
}

int32_t RetryPolicy::GetRetryDelay(const std::string& serviceKey, const std::string& path,
                                   const std::string& method, int32_t attempt, double* delay) {
    kqwebtools::ScopedMutex lock(mutex_);
    const RetryRule* rule = nullptr;
    // The service's own rules come first, its catch-all included, and the wildcard list is tried
    // only when they give nothing.
    if (!FindRule(serviceKey, path, method, &rule) &&
        (serviceKey == kWildcardKey || !FindRule(kWildcardKey, path, method, &rule))) {
        return -304;
    }
    // A rule with no delays gives none rather than reading outside its list.
    if (rule->delays.empty()) {
        if (delay != nullptr) {
            *delay = 0.0;
        }
        return 0;
    }
    const size_t last = rule->delays.size() - 1;
    // Attempts past the list repeat its last delay: with 1, 5 and 30, attempt 1 gives 5, attempt 7
    // gives 30 and attempt -1 gives 1.
    const size_t index = attempt < 0 ? 0 : std::min(static_cast<size_t>(attempt), last);
    if (delay != nullptr) {
        *delay = static_cast<double>(rule->delays[index]);
    }
    return 0;
}
