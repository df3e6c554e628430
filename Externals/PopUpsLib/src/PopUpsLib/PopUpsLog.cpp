/*
 * Builds one record under the library's tag per call and dispatches it directly, without
 * filtering.
 */
#include "PopUpsLib/PopUpsLog.h"

#include "Utilities/log_dispatcher.h"

namespace popups {

void PopUpsLog(int32_t level, const char* sourceFile, int32_t line, const std::string& message) {
    icp::LogDispatcher::Dispatch(icp::LogRecord(level, kLogTag, sourceFile, line, message));
}

}  // namespace popups
