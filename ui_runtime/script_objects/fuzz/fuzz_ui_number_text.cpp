// Text to number and back as scripts convert them: any bytes as a string
// value (cut at the first zero, as scripts' strings are), converted to a
// number, an integer, a truth and back to text. A number that converts is
// spelled again and read back to the same value unless it needed more than
// the 14 digits the text keeps.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ui/script_objects/as_value.h"
#include "ui/script_objects/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const swf::ASValue value = swf::ASValue::string(text.c_str());
    const double number = value.toNumber();
    (void)value.toInt();
    (void)value.toBool();
    double direct = 0;
    const bool converts = swf::stringToNumber(text.c_str(), &direct);
    if (converts != !std::isnan(number) && !(converts && std::isnan(direct))) {
        std::abort();
    }
    int32_t integer = 0;
    (void)swf::stringToInt(text.c_str(), &integer);
    const swf::SwfString spelled = swf::ASValue::number(number).toString();
    double back = 0;
    if (std::isnan(number)) {
        if (!(spelled == "NaN")) {
            std::abort();
        }
    } else if (!swf::stringToNumber(spelled.c_str(), &back) ||
               std::fabs(back - number) > std::fabs(number) * 1e-13) {
        std::abort();
    }
    return 0;
}
