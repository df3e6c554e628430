/*
 * Builds the program's picture of the device from settings and the Device class. The idiom setting
 * may hold a word or a number, and the system version is split from dotted text into three
 * numbers.
 */
#include "platform/device_facts.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/device.h"
#include "platform/settings.h"

namespace platform {

bool DeviceOffersIdiom() {
    return GetSettingBool("device.hasIdiom", true);
}

int64_t DeviceIdiom() {
    std::string text = GetSetting("device.idiom", "phone");
    if (text == "phone")
        return kIdiomPhone;
    if (text == "pad")
        return kIdiomPad;
    if (text == "tv")
        return kIdiomTV;
    if (text == "unspecified")
        return kIdiomUnspecified;
    // Text that is none of the four words goes to the integer reader instead, with the phone idiom
    // as its default and -1000 to 1000 as its limits.
    return GetSettingInt("device.idiom", kIdiomPhone, -1000, 1000);
}

bool ProcessOperatingSystemVersion(OperatingSystemVersion& version) {
    if (!GetSettingBool("device.hasOsVersionRecord", true))
        return false;
    // Starts from a fresh record, so "9.3" sets major 9 and minor 3 and the caller's old patch
    // cannot survive.
    version = OperatingSystemVersion();
    std::string text = Device::SystemVersion();
    int64_t* parts[] = {&version.major, &version.minor, &version.patch};
    size_t pos = 0;
    for (int64_t* part : parts) {
        if (pos >= text.size())
            break;
        size_t end = text.find('.', pos);
        if (end == std::string::npos)
            end = text.size();
        // Each part is a small number; a malformed one reads as 0.
        std::string piece = text.substr(pos, end - pos);
        char* stop = nullptr;
        long long value = std::strtoll(piece.c_str(), &stop, 10);
        *part = (stop && *stop == '\0' && value >= 0 && value < 1000000) ? value : 0;
        // Without a further dot, end is the text's size, so pos passes it and the loop stops.
        pos = end + 1;
    }
    return true;
}

double FoundationVersionNumber() {
    return GetSettingFloat("foundation.version", 1140.11, 0.0, 1e6);
}

}  // namespace platform
