// Texture references in settings tables: a "string" value written as
// "TEX(name,OPTION=VALUE,...)" loads the texture through the driver's texture
// manager while the table is read, applies its wrap and filter options and
// stores a counted reference (type 10). A table that wants these values
// registers one instance, owned, before reading its file.
#pragma once

#include "param_group_set.h"

namespace vertix::video {
class IVideoDriver;
}

class CTexParamType : public CParamTypeHandler {
public:
    explicit CTexParamType(vertix::video::IVideoDriver* driver) : mDriver(driver) {}

    bool Accepts(const std::string& typeName, const std::string& qualifier) const override;
    // Always sets the key: to null when the texture cannot be had.
    void Parse(const std::string& text, CParamBlock& block, const FixedString128& key) override;
    std::string Format(const CParamBlock& block, int32_t offset) const override;

private:
    vertix::video::IVideoDriver* mDriver;
};
