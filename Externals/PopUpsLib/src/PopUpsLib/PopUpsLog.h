// The pop-up library's one log call: every line goes to the platform's log
// dispatcher under the tag "PopUpsLib", level 1 for progress and 3 for
// failures, with the calling source file and line.
#pragma once

#include <cstdint>
#include <string>

namespace popups {

inline constexpr const char* kLogTag = "PopUpsLib";

void PopUpsLog(int32_t level, const char* sourceFile, int32_t line, const std::string& message);

}  // namespace popups

// `file` names the calling source as the library's own paths do.
#define POPUPS_LOG(level, file, message) ::popups::PopUpsLog((level), (file), __LINE__, (message))
