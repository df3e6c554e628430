// The promotion servers' side for the loopback fake: handlers that read the
// enciphered "data=" of each link as the servers do (the raw query value,
// base64, DES-ECB with PKCS#7; never parsed as a form), check its fields'
// order, and answer: the tracking and redirect services, the welcome and
// overlay pages with their check value filled in and entity tags, the
// auto-login profile and the social-player report. Every request they read
// is recorded as one line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_promotion {

struct Options {
    std::string trackingKey;     // the tracking request's key
    std::string linkKey;         // the welcome-screen and overlay links' key
    std::string checkValueName;  // the pages' proof
    std::string pagesDir;        // "<id>.html", "welcome.html", "overlay.html"
};
// The client's placeholder keys and names, and no pages folder.
Options DefaultOptions();

// The plain query of the raw value of `name` in a raw query, or none when it
// is missing, not base64 or does not decrypt under `key`.
std::optional<std::string> DecryptField(const std::string& rawQuery, const std::string& name,
                                        const std::string& key);
// The value of `name` in an "a=b&c=d" text taken as it is; none when absent.
std::optional<std::string> ValueOf(const std::string& query, const std::string& name);
// Whether the query's keys are `keys` in order; a key ending in "?" may be absent.
bool KeysInOrder(const std::string& query, const std::vector<std::string>& keys);
// Lower-case hex MD5.
std::string Md5Hex(const std::string& text);

// Gives the routes whose paths the promotion servers serve their handlers;
// the other routes stay as scripted.
void AttachHandlers(std::vector<fake_services::Route>& routes, const Options& options);

// The lines recorded so far, oldest first, and the next unread ones.
std::vector<std::string> RecordedLines();
void ClearRecordedLines();

}  // namespace fake_promotion
