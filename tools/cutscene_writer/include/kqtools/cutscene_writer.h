// Writes "CutsceneInfo.bin" and reads its readable source.
//
// The source: one block per record, in file order. A block opens with the
// cut-scene name in brackets; `key = value` lines follow. Blank lines and
// lines beginning with '#' are skipped; spaces around keys and values are
// dropped.
//
//   [story01_mission01]
//   yaw = 30        whole degrees (default 0)
//   value1 = 0      kept by the game, unused (default 0)
//   text1 = ...     three texts kept by the game, unused (default empty)
//   text2 = ...
//   text3 = ...
//
// "[]" is a record with the empty name. A later block of the same name is
// written too: the game keeps the last one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cutscene_info.h"

namespace kqtools {

// A record as the game keeps it.
using CutsceneInfoRecord = CCutsceneInfo;

// The file's bytes: the count, then every record.
std::vector<uint8_t> WriteCutsceneInfo(const std::vector<CutsceneInfoRecord>& records);

// Parses the readable source; false with `error` naming the line otherwise.
bool ParseCutsceneInfoSource(const std::string& text, std::vector<CutsceneInfoRecord>& out,
                             std::string& error);

}  // namespace kqtools
