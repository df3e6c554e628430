// The device as the program sees it: its names and system version (from
// settings, since a Linux host has none of them), its orientation (injected),
// and the hardware facts that Linux does have (from the host itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Physical orientations of the device.
enum DeviceOrientation : int32_t {
    kDeviceOrientationUnknown = 0,
    kDeviceOrientationPortrait = 1,
    kDeviceOrientationPortraitUpsideDown = 2,
    kDeviceOrientationLandscapeLeft = 3,
    kDeviceOrientationLandscapeRight = 4,
    kDeviceOrientationFaceUp = 5,
    kDeviceOrientationFaceDown = 6,
};

class Device {
public:
    // Settings "device.name" (default: the host name), "device.systemName"
    // ("iOS"), "device.systemVersion" ("8.0"), "device.model" ("iPhone"),
    // "device.localizedModel" (the model).
    static std::string Name();
    static std::string SystemName();
    static std::string SystemVersion();
    static std::string Model();
    static std::string LocalizedModel();
    static bool IsMultitaskingSupported() { return true; }
    // Compares the system version numerically, part by part.
    static bool SystemVersionAtLeast(int major, int minor);
    // -1, 0 or 1 as version text `a` is below, equal to or above `b` ("3.10" > "3.2").
    static int CompareVersions(const std::string& a, const std::string& b);

    static int32_t Orientation();
    // While on, every orientation change posts kDeviceOrientationDidChange.
    static void BeginGeneratingOrientationNotifications();
    static void EndGeneratingOrientationNotifications();
    static bool IsGeneratingOrientationNotifications();
    // Turns the device (any thread): on the main thread the orientation
    // changes, the notification is posted, and the key window's view
    // controller is asked whether the interface follows.
    static void InjectOrientation(int32_t orientation);
};

// Hardware facts of the host.
namespace hardware {

// "hw.machine": the setting of that name, else uname's machine ("x86_64").
std::string MachineName();
// "hw.model": the setting of that name, else the host's product name, else "".
std::string ModelName();
int CoreCount();
uint64_t TotalMemory();
// Memory available to new work; 0 when it cannot be read.
uint64_t FreeMemory();
// The fastest CPU clock in Hz; 0 when the host does not tell.
uint64_t CpuFrequency();
size_t PageSize();
// Total and free bytes of the file system holding the sandbox.
bool DiskSpace(uint64_t& total, uint64_t& free);
// This process's resident and virtual size in bytes (/proc/self/statm).
bool ProcessMemory(uint64_t& resident, uint64_t& virtualSize);
// The executable's build id (its ELF note), usually 20 bytes; false when the
// executable carries none.
bool BuildId(std::vector<uint8_t>& id);
// The first 16 bytes of the build id (zero-padded): the image UUID of this host.
bool BuildUuid(uint8_t uuid[16]);
// The build id note of an ELF image held in memory; every offset is checked.
bool ElfBuildId(const uint8_t* data, size_t size, std::vector<uint8_t>& id);
// The Wi-Fi interface's hardware address: the setting "wifi.mac"
// ("12:34:56:78:9a:bc"), else the first network interface of the host with a
// non-zero address; false when there is none.
bool WifiMacAddress(uint8_t mac[6]);
// Nanoseconds of the monotonic clock.
uint64_t MonotonicNanoseconds();

}  // namespace hardware
}  // namespace platform
