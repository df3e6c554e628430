// Any bytes as runtime text: decoding, code-point access, substrings, the
// UTF-16 round and the case-folded hash must stay inside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/script/swf_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    swf::SwfString s(text.c_str());
    const char* p = s.c_str();
    int32_t count = 0;
    while (swf::utf8DecodeNext(&p) != 0) {
        ++count;
    }
    s.codePointAt(count / 2);
    s.codePointAt(count + 3);
    swf::SwfString::utf8Length(s.c_str(), s.length());
    swf::SwfString sub = s.substring(count / 3, count);
    swf::SwfArray<uint16_t> units;
    s.toUtf16Array(units);
    units.push_back(0);
    swf::SwfString back;
    back.setFromUtf16(units.data());
    back.hash();
    s.toUpper().hash();
    swf::SwfArray<swf::SwfString> parts;
    s.split(',', parts);
    std::wstring wide;
    s.toWide(wide);
    char copy[16];
    swf::swfStrcpy(copy, sizeof(copy), s.c_str());
    return 0;
}
