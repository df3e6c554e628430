// Installs a device profile given as the XML text of its "Device" group in
// a settings manager, as start-up would after flattening a device's chain.
#pragma once

#include <memory>
#include <string>

#include "param_group_set.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"

inline void AdoptDeviceProfile(CSettingsManager& settings, const std::string& deviceGroup) {
    const std::string text =
        "<attributes><group name=\"Device\">" + deviceGroup + "</group></attributes>";
    vertix::Ref<vertix::io::IReadFile> file(new vertix::io::CMemoryReadFile(
        text.data(), int64_t(text.size()), "DeviceProfile.xml", false));
    auto set = std::make_unique<CParamGroupSet>();
    set->LoadFromXml(file.get());
    settings.AdoptTable("DeviceProfile", std::move(set));
}
