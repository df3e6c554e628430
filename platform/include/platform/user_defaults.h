// The user's defaults: small typed values that survive launches, kept in one
// file under the sandbox's Library/Preferences folder.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class UserDefaults {
public:
    static UserDefaults& Standard();
    // The store can be switched off (setting "defaults.unavailable", or a
    // test): callers that must write through it report it unavailable.
    static bool IsAvailable();
    static void SetUnavailable(bool unavailable);

    // 0 when absent or not an integer.
    int64_t IntegerForKey(const std::string& key);
    // Empty when absent or not a string.
    std::optional<std::string> StringForKey(const std::string& key);
    bool HasKey(const std::string& key);

    void SetInteger(const std::string& key, int64_t value);
    void SetString(const std::string& key, const std::string& value);
    void Remove(const std::string& key);

    // Writes every value to the file (through a fresh temporary file beside it,
    // synced, then renamed over it, so a crash never leaves half of it). False
    // when it cannot be written. Nothing is written when no value changed
    // since this file was last written and it is still there.
    bool Synchronize();
    // Forgets what is in memory; the file is read again on the next access
    // (from the sandbox root as it is then).
    void Reload();
    // The file: <Library>/Preferences/<CFBundleIdentifier>.defaults; empty,
    // with a warning, when the identifier is not a plain name (then nothing is
    // read or saved).
    static std::string FilePath();
    // A name that stays in its folder: not empty, not "." or "..", no '/', no NUL.
    static bool IsPlainName(const std::string& name);

private:
    struct Value {
        bool isString = false;
        int64_t integer = 0;
        std::string text;
    };
    UserDefaults() = default;
    void EnsureLoaded();
    // Sets a value, and forgets the file written when it changes one.
    void Put(const std::string& key, Value entry);

    std::mutex mutex_;
    bool loaded_ = false;
    std::map<std::string, Value> values_;
    // The file the values were last written to, unchanged since (empty when
    // they were not, or changed after).
    std::string writtenPath_;
};

}  // namespace platform
