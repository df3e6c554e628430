// Facts of the device's system libraries that a Linux host has no answer
// for: the user-interface idiom, the operating-system version record and the
// Foundation library's version number.
#pragma once

#include <cstdint>

namespace platform {

enum UserInterfaceIdiom : int64_t {
    kIdiomUnspecified = -1,
    kIdiomPhone = 0,
    kIdiomPad = 1,
    kIdiomTV = 2,
};

// Setting "device.hasIdiom" (default true): whether the device object offers
// the idiom at all (old systems do not).
bool DeviceOffersIdiom();
// Setting "device.idiom": "phone" (default), "pad", "tv", "unspecified", or a number.
int64_t DeviceIdiom();

struct OperatingSystemVersion {
    int64_t major = 0;
    int64_t minor = 0;
    int64_t patch = 0;
};
// The process information's version record, parsed from "device.systemVersion";
// false when "device.hasOsVersionRecord" (default true) is off.
bool ProcessOperatingSystemVersion(OperatingSystemVersion& version);

// Setting "foundation.version" (default 1140.11, a system with the radio
// technology constants).
double FoundationVersionNumber();

}  // namespace platform
