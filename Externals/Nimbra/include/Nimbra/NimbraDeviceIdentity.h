// The online-services client's device-identity record: the 16-byte device
// identifier of this install, which the save game mixes into the cipher key
// of its device-bound sections. The client that will own the record is not
// written yet; until it is, the record lives in a file of the sandbox's
// Library folder, made once per install and read on every later start.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct NimbraDeviceIdentity {
    std::array<uint8_t, 16> deviceId{};

    // The record's file in `libraryFolder`.
    static std::string FilePath(const std::string& libraryFolder);

    // Reads the record kept in `libraryFolder`; when there is none, or the
    // stored one is damaged (not exactly 16 bytes, or all zero), makes a new
    // random identifier and stores it. False, with the reason in `error`,
    // when no identifier can be read or stored: then `out` is unchanged.
    static bool LoadOrCreate(const std::string& libraryFolder, NimbraDeviceIdentity& out,
                             std::string* error = nullptr);
};
