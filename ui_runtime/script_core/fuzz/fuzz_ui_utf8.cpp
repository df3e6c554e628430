// Any bytes as runtime text: decoding, code-point access, substrings, the
// UTF-16 round and the case-folded hash must stay inside the text, and the
// kept code-point count of a text and of a join must be what decoding gives.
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

    if (size <= static_cast<size_t>(swf::SwfString::kMaxLength / 2)) {
        // Every byte, NULs included.
        const swf::SwfString whole(text.data(), static_cast<int32_t>(size));
        if (whole.codePointCount() !=
            swf::SwfString::utf8Length(whole.c_str(), whole.length())) {
            __builtin_trap();
        }
        swf::SwfString joined;
        if (swf::SwfString::join(whole, s, joined) &&
            joined.codePointCount() !=
                swf::SwfString::utf8Length(joined.c_str(), joined.length())) {
            __builtin_trap();
        }
    }
    return 0;
}
