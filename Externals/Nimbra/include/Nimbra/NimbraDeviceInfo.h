// What the client tells the services about the device: the texts of the
// platform's device facts, the device identifier and, once the global device
// id service has given one, the global id that replaces it.
#pragma once

#include <cstdint>
#include <string>

struct NimbraDeviceInfo {
    std::string model;
    std::string carrier;
    std::string country;
    std::string language;
    std::string firmware;
    std::string downloadCode;
    std::string deviceId;
    std::string globalDeviceId;
    // The hardware id (MD5 of the Wi-Fi address, else the kept UUID), fetched
    // twice as the services' records carry it twice.
    std::string hardwareId;
    std::string hardwareIdAgain;
    uint32_t width = 0;
    uint32_t height = 0;

    // The identifier sent as "device_id".
    const std::string& SentDeviceId() const {
        return globalDeviceId.empty() ? deviceId : globalDeviceId;
    }
};
