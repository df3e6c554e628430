// The stand-in OS's configuration: every fact that a phone would know from its
// hardware or its installed bundle but a Linux host does not (screen size, system
// version, network state, the bundle's info dictionary) is read from here.
//
// Values are text. They come, lowest precedence first, from built-in defaults
// given by each caller, the file "platform.cfg" in the bundle folder (lines of
// "key = value", "#" starts a comment), files loaded with LoadSettingsFile, and
// SetSetting (tests and the program's own command line). A line of the file
// longer than 1 MiB is skipped with a warning naming it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

std::string GetSetting(const std::string& key, const std::string& fallback);
// Numbers are range-checked, because the callers convert them to narrower
// types: a value that is not a number (whole, for the integer form), not
// finite, or outside [min, max] is refused with a warning naming its key, and
// `fallback` is used. An empty value is the same as no value.
int64_t GetSettingInt(const std::string& key, int64_t fallback, int64_t min, int64_t max);
double GetSettingFloat(const std::string& key, double fallback, double min, double max);
// "1", "true", "yes" and "on" are true; "0", "false", "no" and "off" are false;
// anything else is refused with a warning, and `fallback` is used.
bool GetSettingBool(const std::string& key, bool fallback);
bool HasSetting(const std::string& key);

void SetSetting(const std::string& key, const std::string& value);
void ClearSetting(const std::string& key);
// Forgets every value; "platform.cfg" is read again on the next lookup.
void ResetSettings();
// Merges a settings file; false when it cannot be read. Malformed lines are
// skipped with a warning.
bool LoadSettingsFile(const std::string& path);

// The main bundle's info dictionary. The keys the program reads have defaults:
// "CFBundleName" "VELD2", "CFBundleVersion" "1.0", "CFBundleIdentifier"
// "com.veld2.game", "buildId" "local", "buildMachine" (this host's name),
// "buildTime" (when this library was compiled) and
// "UISupportedInterfaceOrientations" (both landscape orientations). A setting
// "info.<key>" replaces a value; an empty value removes the key.
bool HasInfoValue(const std::string& key);
std::string InfoString(const std::string& key);
// An array entry is written as its items separated by spaces or commas.
std::vector<std::string> InfoArray(const std::string& key);

}  // namespace platform
