// The seed corpora of the fuzz targets beside this file, written with the
// project's own writers. tools/fuzz_seeds lists this file's table and
// writes each target's seeds into build/fuzz/seeds/NAME/.
#include <string>

#include "Utilities/text_codecs.h"
#include "seed_output.h"

namespace fuzz_seeds {

namespace {

// A UUID key text followed by ciphers the encryptor made, small and large,
// and texts the key reader or the decryptor must refuse.
void xxteaUuidKeySeeds() {
    const std::string keyText = "01234567-89AB-cdef-0123-456789ABCDEF";
    icp::XxteaKey key;
    if (icp::ParseUuidKey(keyText, key) != 0) {
        gOk = false;
        return;
    }
    const auto cipherOf = [&key](const std::string& plain) {
        std::string cipher;
        icp::XxteaEncryptString(plain, cipher, key);
        return cipher;
    };
    seed("one_byte.bin", keyText + cipherOf("a"));
    seed("nine_bytes.bin", keyText + cipherOf("ninebytes"));
    seed("large.bin", keyText + cipherOf(std::string((1u << 20) + 5, 'L')));
    seed("short_cipher.bin", keyText + "abcdefg");
    seed("odd_cipher.bin", keyText + "abcdefghij");
    seed("bad_key.bin", "01234567-89AB-cdef-0123-456789ABCDEG" + cipherOf("key"));
}

// Launch options of every kind the notifications info tells apart, a user
// activity, and a large and a deeply nested text.
void launchOptionsSeeds() {
    const std::string activity =
        R"({"$class": "NSUserActivity", "activityType": "NSUserActivityTypeBrowsingWeb",)"
        R"( "webpageURL": "https://veld2.example/a"})";
    seed("remote.json", R"({"UIApplicationLaunchOptionsRemoteNotificationKey": {"aps": {}}})");
    seed("local.json", R"({"UIApplicationLaunchOptionsLocalNotificationKey": {}})");
    seed("aps.json", R"({"aps": {"alert": "gift", "badge": 1}})");
    seed("local_object.json", R"({"$class": "UILocalNotification", "alertBody": "x"})");
    seed("activity_launch.json",
         R"({"UIApplicationLaunchOptionsUserActivityDictionaryKey": {"a": )" + activity + "}}");
    seed("activity.json", activity);
    std::string large = R"({"aps": {"alert": ")" + std::string(1u << 20, 'g') + "\"}}";
    seed("large.json", large);
    seed("deep.json", std::string(100, '[') + std::string(100, ']'));
}

}  // namespace

std::span<const Target> iosUtilitiesSeeds() {
    static const Target targets[] = {
        {"fuzz_xxtea_uuid_key", xxteaUuidKeySeeds},
        {"fuzz_launch_options", launchOptionsSeeds},
    };
    return targets;
}

}  // namespace fuzz_seeds
