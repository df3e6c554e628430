/*
 * Ends the process on purpose when a marker file can be deleted, and only while a setting allows
 * it.
 */
#include "service/common/iap_security.h"

#include <cstdio>
#include <cstdlib>

#include "OnlineLibsUtils/String/String.h"
#include "internal/Console.h"
#include "platform/settings.h"

namespace iap {

int32_t CheckCrashFile(const std::string& path) {
    if (!platform::GetSettingBool("store.crashTests", false))
        return 1;
    if (const int result = std::remove(path.c_str()); result != 0)
        return result;
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, __LINE__,
                 OnlineLibsUtils::Format("Crash file found: {}. CRASHING...", path));
    // std::abort need not flush stdio buffers, so the log line could be lost.
    std::fflush(stdout);
    std::abort();
}

}  // namespace iap
