/*
 * Holds the program's text settings in one map, filled on first use from platform.cfg in the
 * bundle and changed afterwards by setters or further files. Lookups copy the text out under the
 * mutex; the typed getters then parse that copy without the lock and fall back to the caller's
 * default, with a message on stderr, when it does not fit. The info functions sit on top: a
 * setting named "info." plus the key overrides a built-in value. Code that touches the map loads
 * the file first, apart from the reset, which makes the next use load it again.
 */
#include "platform/settings.h"

#include <sys/utsname.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/bundle.h"

namespace platform {
namespace {

// Guards g_values and g_loaded. It is not recursive, so EnsureLoaded() expects it held and does
// not lock it.
std::mutex g_settingsMutex;
std::map<std::string, std::string> g_values;
bool g_loaded = false;

// Cuts blanks from both ends, keeping those inside: " a = 1\r" has begin 1 and end 5, which gives
// the five characters "a = 1". Removing the \r lets files with Windows line ends read the same.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A line longer than this is no setting anyone wrote by hand; it is refused
// whole rather than kept cut, which would store a wrong value or key.
constexpr size_t kMaxLineLength = 1 << 20;

// Reads "key = value" lines into `out`, later lines replacing earlier ones.
bool ReadFile(const std::string& path, std::map<std::string, std::string>& out) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    std::string line;
    bool tooLong = false;
    int number = 0;
    // An int, not a char, so that EOF stays distinct from the byte 0xFF.
    int c;
    bool done = false;
    while (!done) {
        c = std::fgetc(file);
        if (c != EOF && c != '\n') {
            if (line.size() < kMaxLineLength) {
                line.push_back(static_cast<char>(c));
            } else {
                tooLong = true;
            }
            continue;
        }
        // The end of the file closes a line as a newline does, so a last line without one is still
        // read. After a final newline this yields an empty line, which is skipped below.
        done = (c == EOF);
        ++number;
        if (tooLong) {
            std::fprintf(stderr, "[platform] %s:%d: line longer than %zu bytes, skipped\n",
                         path.c_str(), number, kMaxLineLength);
            line.clear();
            tooLong = false;
            continue;
        }
        std::string text = Trim(line);
        line.clear();
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c". An
        // empty value is kept; an empty key is refused.
        size_t eq = text.find('=');
        if (eq == std::string::npos || Trim(text.substr(0, eq)).empty()) {
            std::fprintf(stderr, "[platform] %s:%d: not a setting, skipped\n", path.c_str(),
                         number);
            continue;
        }
        out[Trim(text.substr(0, eq))] = Trim(text.substr(eq + 1));
    }
    std::fclose(file);
    return true;
}

void EnsureLoaded() {
    if (g_loaded) {
        return;
    }
    // Set before reading, so a missing file is looked for once and not again at each lookup.
    g_loaded = true;
    std::map<std::string, std::string> fromFile;
    if (ReadFile(BundlePath() + "/platform.cfg", fromFile)) {
        // Values set before the first lookup win over the file.
        for (auto& [key, value] : fromFile) {
            // emplace leaves a key that is already there untouched.
            g_values.emplace(key, value);
        }
    }
}

// Copies the value out while the lock is held, so no caller keeps a reference into the map.
// `value` is left alone when the key is absent.
bool Lookup(const std::string& key, std::string& value) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    EnsureLoaded();
    auto it = g_values.find(key);
    if (it == g_values.end()) {
        return false;
    }
    value = it->second;
    return true;
}

std::string HostName() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        return "localhost";
    }
    return names.nodename;
}

// `found` tells an unknown key apart from a known one, since both come back as a plain string.
std::string DefaultInfo(const std::string& key, bool& found) {
    found = true;
    if (key == "CFBundleName")
        return "VELD2";
    if (key == "CFBundleVersion")
        return "1.0";
    if (key == "CFBundleIdentifier")
        return "com.veld2.game";
    if (key == "buildId")
        return "local";
    if (key == "buildMachine")
        return HostName();
    if (key == "buildTime")
        return __DATE__ " " __TIME__;
    if (key == "UISupportedInterfaceOrientations") {
        // Separated by a space, which InfoArray() splits on.
        return "UIInterfaceOrientationLandscapeRight UIInterfaceOrientationLandscapeLeft";
    }
    found = false;
    return std::string();
}

// Says which setting was refused; the caller's default is used instead.
// Settings are read again and again (each screen size query reads the
// screen's three): each refused value is said once a run.
void Refuse(const std::string& key, const std::string& value, const std::string& why) {
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // insert() reports false for a text already in the set. The newlines keep the three parts
        // apart in the joined entry.
        if (!said.insert(key + '\n' + value + '\n' + why).second) {
            return;
        }
    }
    // A value thousands of characters long is shown by its start.
    constexpr size_t kShown = 40;
    std::string shown = value.substr(0, kShown);
    if (value.size() > kShown) {
        shown += "...";
    }
    std::fprintf(stderr, "[platform] setting %s = \"%s\" %s; the default is used\n", key.c_str(),
                 shown.c_str(), why.c_str());
}

// %g drops needless zeros, so a limit of 1.0 is shown as "1".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

std::string GetSetting(const std::string& key, const std::string& fallback) {
    std::string value;
    return Lookup(key, value) ? value : fallback;
}

int64_t GetSettingInt(const std::string& key, int64_t fallback, int64_t min, int64_t max) {
    std::string value;
    // An empty value leaves the setting at its default, as if it were absent.
    if (!Lookup(key, value) || value.empty()) {
        return fallback;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    // Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8.
    const long long number = std::strtoll(value.c_str(), &end, 0);
    // The whole text must be used up: "12px" stops at the 'p' and is refused. Both limits are
    // inclusive, and the fallback itself is not checked against them.
    if (end != value.c_str() + value.size()) {
        Refuse(key, value, "is not a whole number");
    } else if (errno == ERANGE || number < min || number > max) {
        Refuse(key, value, "is outside " + std::to_string(min) + " to " + std::to_string(max));
    } else {
        return number;
    }
    return fallback;
}

double GetSettingFloat(const std::string& key, double fallback, double min, double max) {
    std::string value;
    if (!Lookup(key, value) || value.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size()) {
        // strtod also accepts "nan" and "inf". The finite test comes before the range test because
        // comparisons with NaN are false, and NaN would pass as in range.
        Refuse(key, value, "is not a number");
    } else if (!std::isfinite(number)) {
        // Also a value too large for a double, which strtod turns into infinity.
        Refuse(key, value, "is not a finite number");
    } else if (number < min || number > max) {
        Refuse(key, value, "is outside " + Number(min) + " to " + Number(max));
    } else {
        return number;
    }
    return fallback;
}

bool GetSettingBool(const std::string& key, bool fallback) {
    std::string value;
    if (!Lookup(key, value) || value.empty()) {
        return fallback;
    }
    // The match is exact, case included: "True" is refused and gives the fallback.
    for (const char* yes : {"1", "true", "yes", "on"}) {
        if (value == yes)
            return true;
    }
    for (const char* no : {"0", "false", "no", "off"}) {
        if (value == no)
            return false;
    }
    Refuse(key, value, "is not true or false");
    return fallback;
}

// True for a setting with an empty value too, unlike the typed getters, which treat it as absent.
bool HasSetting(const std::string& key) {
    std::string value;
    return Lookup(key, value);
}

void SetSetting(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    EnsureLoaded();
    g_values[key] = value;
}

void ClearSetting(const std::string& key) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    // Loading first matters: erasing from a map not yet filled would let a later load bring the
    // file's value back.
    EnsureLoaded();
    g_values.erase(key);
}

// Drops values set by code as well as those from files.
void ResetSettings() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_values.clear();
    g_loaded = false;
}

bool LoadSettingsFile(const std::string& path) {
    std::map<std::string, std::string> fromFile;
    // Read before the lock is taken, and into a separate map, so a file that cannot be opened
    // changes nothing.
    if (!ReadFile(path, fromFile)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    EnsureLoaded();
    for (auto& [key, value] : fromFile) {
        // Replaces what is there, in contrast to the emplace in EnsureLoaded().
        g_values[key] = value;
    }
    return true;
}

bool HasInfoValue(const std::string& key) {
    std::string value;
    if (Lookup("info." + key, value)) {
        // An empty override hides the built-in value: the key then counts as missing.
        return !value.empty();
    }
    bool found = false;
    DefaultInfo(key, found);
    return found;
}

std::string InfoString(const std::string& key) {
    std::string value;
    if (Lookup("info." + key, value)) {
        return value;
    }
    bool found = false;
    return DefaultInfo(key, found);
}

std::vector<std::string> InfoArray(const std::string& key) {
    std::vector<std::string> items;
    std::string text = InfoString(key);
    std::string item;
    // Runs one step past the end, where a made-up space closes the last item. Empty items are
    // dropped, so "a, b" gives "a" and "b" although a comma and a space stand between them.
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ' ';
        if (c == ' ' || c == ',' || c == '\t') {
            if (!item.empty()) {
                items.push_back(item);
                item.clear();
            }
        } else {
            item.push_back(c);
        }
    }
    return items;
}

}  // namespace platform
