// Settings tables and policy files from arbitrary bytes: the XML is read into
// a table with the pattern kind registered, every value is formatted back,
// and the start of the input's first line is compiled as a pattern and searched for in
// the rest. The table is then held to the settings ranges as the device
// profile, and every number read from it afterwards must be finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "param_group_set.h"
#include "regex.h"
#include "settings_ranges.h"
#include "vertix/io/memory_read_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vertix::Ref<vertix::io::IReadFile> file(
        new vertix::io::CMemoryReadFile(data, static_cast<int64_t>(size), "fuzz.xml", false));
    CParamGroupSet set;
    set.RegisterType(new CRegexParamType(), true);
    set.LoadFromXml(file.get());
    size_t total = 0;
    for (const auto& [name, block] : set.Groups()) {
        for (const auto& [key, offset] : block.Keys()) {
            if (offset == -1) {
                continue;
            }
            const uint32_t type = block.TypeAt(offset);
            CParamTypeHandler* handler = nullptr;
            switch (type) {
                case kParamBool:
                    handler = &BoolParamType();
                    break;
                case kParamInt:
                    handler = &IntParamType();
                    break;
                case kParamFloat:
                    handler = &FloatParamType();
                    break;
                case kParamVector2d:
                    handler = &Vector2dParamType();
                    break;
                case kParamVector3d:
                    handler = &Vector3dParamType();
                    break;
                case kParamVector4d:
                    handler = &Vector4dParamType();
                    break;
                case kParamMatrix:
                    handler = &MatrixParamType();
                    break;
                case kParamColor:
                    handler = &ColorParamType();
                    break;
                case kParamString:
                    handler = &StringParamType();
                    break;
                default:
                    break;
            }
            if (handler != nullptr) {
                total += handler->Format(block, offset).size();
            } else if (type == kParamRegex) {
                total += CRegexParamType().Format(block, offset).size();
            }
        }
    }
    ApplySettingRanges("DeviceProfile", set, false);
    for (const auto& [name, block] : set.Groups()) {
        for (const auto& [key, offset] : block.Keys()) {
            if (offset == -1) {
                continue;
            }
            const uint32_t type = block.TypeAt(offset);
            const int count = type == kParamFloat ? 1
                              : type >= kParamVector2d && type <= kParamVector4d
                                  ? int(type - kParamVector2d) + 2
                                  : 0;
            for (int k = 0; k < count; ++k) {
                float value = 0.0f;
                std::memcpy(&value, block.PayloadAt(offset) + 4 * k, sizeof(value));
                if (!std::isfinite(value)) {
                    __builtin_trap();
                }
            }
        }
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    // Backtracking is exponential in the number of repeats by design; data
    // files hold short patterns, so the fuzzer does too.
    const std::string pattern = text.substr(0, std::min<size_t>(newline, 24)).c_str();
    const std::string subject =
        newline == std::string::npos ? std::string() : text.substr(newline + 1, 256).c_str();
    if (RegexNode* program = RegexCompile(pattern.c_str())) {
        total += static_cast<size_t>(RegexFind(program, subject.c_str()) + 1);
        RegexFree(program);
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
