// The per-cut-scene information of "CutsceneInfo.bin": one record per
// cut-scene name, of which only the yaw is used (the scene is turned by it
// about the vertical axis when it loads); the other fields are kept as read.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct CCutsceneInfo {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string name;
    int32_t value1 = 0;
    int32_t yaw = 0;
};

using CutsceneInfoMap = std::map<std::string, CCutsceneInfo>;

// What a read of the file found.
struct CutsceneInfoReadResult {
    // The count the file declares (0 when even that is missing).
    int32_t declared = 0;
    // The whole records stored (a later record of the same name replaces an
    // earlier one and counts again).
    int32_t read = 0;
    // Empty when every declared record was read; otherwise why the read
    // stopped. The records read before stay in the map.
    std::string error;
    // Bytes after the last declared record (read past, not an error).
    uint64_t trailingBytes = 0;
    bool Ok() const { return error.empty(); }
};

// Parses the file's bytes into `out` (entries are added or replaced, never
// removed). Every length is checked against the bytes that remain before
// anything is copied, so a truncated or damaged file keeps the records
// before the damage and reports where it stopped.
CutsceneInfoReadResult ReadCutsceneInfo(const uint8_t* data, uint64_t size, CutsceneInfoMap& out);
