// The process-wide table of retry delays by service key, URL pattern and
// method, loaded from the client's JSON configuration. The key "*" holds the
// rules for every service.
#pragma once

#include <kqwebtools/thread.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <json/json.h>

class RetryRule {
public:
    virtual ~RetryRule() = default;

    // 0, or -300 for anything but {"url": text, "method": text,
    // "retries": [32-bit whole numbers]}.
    int32_t Parse(const Json::Value& value);
    // The request's method, trimmed and lower-cased, must equal the rule's
    // exactly; the pattern's "*"-separated pieces must occur in the path in
    // order, unanchored.
    bool Matches(const std::string& path, const std::string& method) const;

    std::string urlPattern;
    std::string method;
    std::vector<int32_t> delays;  // seconds
};

class RetryPolicy {
public:
    static RetryPolicy* GetInstance();
    static RetryPolicy* Get();
    // Deletes the policy only when its use count fell below 1, which nothing
    // does: the policy lives as long as the process.
    static void Release();

    // 0, or -300 with the previous table kept.
    int32_t Load(const std::string& text);
    // 0 with the delay for this attempt, or -304 when no rule applies.
    int32_t GetRetryDelay(const std::string& serviceKey, const std::string& path,
                          const std::string& method, int32_t attempt, double* delay);

private:
    RetryPolicy() = default;
    bool FindRule(const std::string& key, const std::string& path, const std::string& method,
                  const RetryRule** rule) const;

    kqwebtools::Mutex mutex_;
    std::map<std::string, std::vector<RetryRule>> rules_;
    int32_t uses_ = 1;
};
