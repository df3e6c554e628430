// Small platform services of the framework: the hardware facts of the device,
// the plain functions the start-up uses (build UUID, Wi-Fi address and name,
// disk sizes), the network-reachability watcher and the blocking alert, whose
// visibility stops the frame.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class AlertView;
class Reachability;
}  // namespace platform

// The device's hardware facts. The App's platform part keeps one.
class UIDeviceHardware {
public:
    // The host facts fetched once at construction.
    struct HostBasicInfo {
        int32_t maxCpus = 0;
        int32_t availCpus = 0;
        uint32_t memorySize = 0;  // bytes, capped at 2 GB as the 32-bit field is
        int32_t cpuType = 0;
        int32_t cpuSubtype = 0;
        int32_t cpuThreadType = 0;
        int32_t physicalCpu = 0;
        int32_t physicalCpuMax = 0;
        int32_t logicalCpu = 0;
        int32_t logicalCpuMax = 0;
        uint64_t maxMem = 0;  // bytes
    };
    static_assert(sizeof(HostBasicInfo) == 48);

    // Hardware ids of getSysInfo.
    enum SysInfoId : int32_t {
        kMaxSocketBuffer = 1,
        kCoreCount = 3,
        kPhysicalMemory = 5,
        kUserMemory = 6,
        kBusFrequency = 14,
        kCpuFrequency = 15,
    };

    UIDeviceHardware();

    const HostBasicInfo& getCpuInfo();
    // "hw.machine", "hw.model"; empty for any other name.
    std::string getSysInfoByName(const char* name);
    std::string platform();
    std::string hwmodel();
    // The integer hardware fact of that id; 0 when the host does not tell.
    uint64_t getSysInfo(int32_t id);
    uint64_t cpuFrequency();
    uint64_t busFrequency();
    uint64_t totalMemory();
    uint64_t userMemory();
    uint64_t coreNumber();
    uint64_t maxSocketBufferSize();
    // Bytes available to new work; 0 when they cannot be read.
    uint64_t freeMemory();
    // Total and free bytes of the file system holding the home folder.
    uint64_t totalDiskSpace();
    uint64_t freeDiskSpace();
    // The model type and its display text (see the type table in device.cpp).
    int32_t platformType();
    std::string platformString();
    static int32_t PlatformTypeOf(const std::string& machine, float mainScreenWidthPoints);
    static const char* PlatformStringOf(int32_t type);
    // The MAC address of "en0" as "%02X:%02X:..."; empty after printing why.
    std::optional<std::string> macaddress();
    void anInstanceMethod() {}

private:
    bool mHaveHostInfo = false;
    HostBasicInfo mHostInfo;
};

// The executable's image UUID (this host: its build id) as 32 lower-case
// hexadecimal digits. The text is cut to fit `size` (always terminated);
// false, with an empty text, when the executable carries none.
bool GetBuildUuid(char* buffer, size_t size);
// The link-level address of "en0" as "%02X:%02X:%02X:%02X:%02X:%02X"; false
// when there is none or the buffer cannot hold the 17 characters and the
// terminator.
bool GetWifiMacAddress(char* buffer, size_t size);
// The SSID of the Wi-Fi network, empty when none.
std::string GetWifiSsid();
void GetDiskSizes(uint64_t& total, uint64_t& free);

// Network status values.
enum NetworkStatus : int32_t {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

// A watcher of the network's reachability for a host, an address, the
// internet or the local Wi-Fi link. Its notifier posts
// "kNetworkReachabilityChangedNotification" with the watcher as object.
class Reachability {
public:
    static std::unique_ptr<Reachability> reachabilityWithHostName(const char* hostName);
    static std::unique_ptr<Reachability> reachabilityWithAddress(const sockaddr_in& address);
    static std::unique_ptr<Reachability> reachabilityForInternetConnection();
    static std::unique_ptr<Reachability> reachabilityForLocalWiFi();
    ~Reachability();  // stops the notifier and releases the platform object
    Reachability(const Reachability&) = delete;
    Reachability& operator=(const Reachability&) = delete;

    // Watches on the calling thread's run loop.
    bool startNotifier();
    void stopNotifier();
    int32_t currentReachabilityStatus();
    bool connectionRequired();
    static int32_t localWiFiStatusForFlags(uint32_t flags);
    static int32_t networkStatusForFlags(uint32_t flags);

    bool IsLocalWiFi() const { return localWiFiRef; }

private:
    explicit Reachability(std::unique_ptr<platform::Reachability> ref, bool localWiFi);

    std::unique_ptr<platform::Reachability> reachabilityRef;
    bool localWiFiRef = false;
};

// Try-lock and unlock of the process-wide mutex over reachability queries,
// for the game's own reachability code.
bool ReachabilityTryLock();
void ReachabilityUnlock();

// A blocking alert. On the main thread it runs the main run loop until a
// button is chosen; on any other thread it has the main thread show it and
// waits. Alerts are shown one at a time.
class MyAlert {
public:
    // Answers the chosen button: 0 is cancel, the others follow in order.
    static int32_t showModal(const char* title, const char* message, const char* cancel,
                             const std::vector<std::string>& elems);
    // The list of button titles ends at the first null.
    static int32_t showModal(const char* title, const char* message, const char* cancel,
                             const char* const* others);

    MyAlert();
    int32_t show(const std::shared_ptr<platform::AlertView>& alertView);
    void alertViewClickedButtonAtIndex(int32_t index);

    // Whether a modal alert is on screen; frames are skipped meanwhile.
    static bool IsShowingModal();

private:
    std::atomic<int32_t> buttonResult{-1};
};
