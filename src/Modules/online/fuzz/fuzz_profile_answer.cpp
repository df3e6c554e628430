// The cloud-profile fetch's answer from any bytes, read two ways: as the
// answer object itself (its "t", "s" and "profile" from the server), and as
// a profile the server sends properly enciphered. A decoded profile never
// keeps a null member, and a profile sent properly always decodes (unless it
// holds a packed text, which must then unpack). The bytes are also a packed
// profile's text, and a document packed comes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud_profile_cipher.h"
#include "online_json.h"
#include "server_online_manager.h"

namespace {

bool HasNullMember(const Json::Value& value) {
    if (!value.isObject())
        return false;
    for (const std::string& key : value.getMemberNames())
        if (value[key].isNull() || HasNullMember(value[key]))
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value packedText(Json::objectValue);
    packedText[kPackedProfileMember] = text;
    const Json::Value before = packedText;
    if (UnpackCloudProfile(&packedText) != 0 && packedText != before)
        std::abort();
    Json::Value parsed;
    if (!ParseOnlineJson(text, parsed, false))
        return 0;
    Json::Value profile;
    bool removed = false;
    if (DecodeProfileAnswer("token", parsed, &profile, &removed) && HasNullMember(profile))
        std::abort();

    Json::Value answer(Json::objectValue);
    std::string signature;
    std::string enciphered;
    if (EncipherCloudProfile("token", 99, parsed, &signature, &enciphered) != 0)
        return 0;
    answer["t"] = 99;
    answer["s"] = signature;
    answer["profile"] = enciphered;
    Json::Value back;
    // The writer may turn bytes that are no UTF-8 into U+FFFD: what must
    // come back is what went up, as the server reads it.
    Json::Value direct;
    if (DecipherCloudProfile("token", 99, enciphered, signature, &direct) != 0)
        std::abort();
    Json::Value unpacked = direct;
    const bool unpacks = UnpackCloudProfile(&unpacked) == 0;
    if (DecodeProfileAnswer("token", answer, &back, &removed) != unpacks || HasNullMember(back))
        std::abort();
    Json::Value packed;
    if (direct.isObject() && !direct.isMember(kPackedProfileMember) &&
        (!PackCloudProfile(direct, &packed) || UnpackCloudProfile(&packed) != 0 ||
         packed != direct))
        std::abort();
    return 0;
}
