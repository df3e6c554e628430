// The device user id: its enciphered entries, the move from the old entries,
// the first run, the adopted id file, and the failures that must lose nothing.
#include "Nimbra/HalvorinID.h"

#include <gtest/gtest.h>
#include <kqwebtools/codec.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "Nimbra/KeychainStore.h"
#include "Nimbra/XKeychainItemWrapper.h"
#include "platform/assertion_handler.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "platform_fixture.h"

namespace {

constexpr uint8_t kOldId[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

class HalvorinIdTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        platform::ClearRecordedAssertions();
        HalvorinID::ResetCache();
    }
    void TearDown() override {
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        PlatformTest::TearDown();
    }
    static std::string OldText() { return HalvorinID::FormatPropertyListData(kOldId, 16); }
    static std::string BundleId() { return store().PrivateService(); }
    static KeychainStore& store() { return KeychainStore::GetInstance(); }
    static std::string OldKeychainValue() {
        XKeychainItemWrapper old(BundleId(), BundleId(), std::nullopt);
        return old.ObjectForKey(XKeychainItemWrapper::kValue);
    }
    static void PutOldKeychainValue(const std::string& text) {
        XKeychainItemWrapper old(BundleId(), BundleId(), std::nullopt);
        old.SetObject(text, XKeychainItemWrapper::kValue);
    }
    static std::array<uint8_t, 16> OldIdArray() {
        std::array<uint8_t, 16> id{};
        std::memcpy(id.data(), kOldId, 16);
        return id;
    }
};

TEST_F(HalvorinIdTest, ShortPasswordsArePaddedWithFourSpacesAndReadBackWithout) {
    DeviceUserId user;
    user.kind = DeviceUserId::kFromBytes;
    user.id = OldIdArray();
    user.password = "abcd";
    ASSERT_TRUE(HalvorinID::EncryptAndSaveToNewLocations(user));

    const std::string stored = store().GetPrivate("KQ_PS");
    EXPECT_EQ(stored,
              HalvorinID::EncryptAndEncode(reinterpret_cast<const uint8_t*>("abcd    "), 8));
    EXPECT_EQ(store().GetDefault("KQ_PS"), stored);
    auto plain = HalvorinID::DecodeAndDecrypt(stored);
    ASSERT_TRUE(plain);
    EXPECT_EQ(std::string(plain->begin(), plain->end()), "abcd    ");

    auto back = HalvorinID::GetKquidFromNewLocations();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, DeviceUserId::kFromBytes);
    EXPECT_EQ(back->id, user.id);
    EXPECT_EQ(back->password, "abcd");

    // The id is XXTEA under the configured key, then standard base64.
    const std::array<uint32_t, 4> key = HalvorinID::UserIdKey();
    uint8_t cipher[16];
    ASSERT_TRUE(kqwebtools::XxteaEncrypt(kOldId, 16, cipher, 16, key.data()));
    std::string expected;
    kqwebtools::Base64Encode(cipher, 16, expected);
    EXPECT_EQ(store().GetPrivate("KQ_KQUN"), expected);
    EXPECT_EQ(HalvorinID::EncryptAndEncode(kOldId, 7), "");
    EXPECT_FALSE(HalvorinID::DecodeAndDecrypt("not base64 at all!"));
    EXPECT_FALSE(HalvorinID::DecodeAndDecrypt("AAAA"));
}

TEST_F(HalvorinIdTest, UserIdKeyComesFromTheSettingWhenWellFormed) {
    const std::array<uint32_t, 4> placeholder = HalvorinID::UserIdKey();
    platform::SetSetting("online.userIdKey", "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(HalvorinID::UserIdKey(),
              (std::array<uint32_t, 4>{0x00112233u, 0x44556677u, 0x8899aabbu, 0xccddeeffu}));
    for (const char* bad : {"0011", "00112233445566778899aabbccddeefg", ""}) {
        platform::SetSetting("online.userIdKey", bad);
        EXPECT_EQ(HalvorinID::UserIdKey(), placeholder) << bad;
    }
}

TEST_F(HalvorinIdTest, DerivedPasswordIsFourLettersFromTheLittleEndianWordsNeverZ) {
    struct Case {
        uint32_t words[4];
        const char* password;
    } cases[] = {
        {{0, 24, 25, 49}, "ayay"},
        {{0x01000000u, 0xffffffffu, 26, 0x00000100u}, "qubg"},
    };
    for (const Case& c : cases) {
        DeviceUserId user;
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b)
                user.id[4 * w + b] = static_cast<uint8_t>(c.words[w] >> (8 * b));
        HalvorinID::DerivePassword(user);
        EXPECT_EQ(user.password, c.password);
        EXPECT_TRUE(HalvorinID::IsDerivedPassword(user.password));
    }
    for (int round = 0; round < 200; ++round) {
        DeviceUserId user = HalvorinID::GenerateKQUID();
        HalvorinID::DerivePassword(user);
        EXPECT_EQ(user.password.find('z'), std::string::npos);
        EXPECT_TRUE(HalvorinID::IsDerivedPassword(user.password));
    }
    for (const char* other : {"abcz", "abc", "abcde", "Abcd", "a1cd"})
        EXPECT_FALSE(HalvorinID::IsDerivedPassword(other)) << other;
}

TEST_F(HalvorinIdTest, PropertyListDataTexts) {
    EXPECT_EQ(HalvorinID::FormatPropertyListData(kOldId, 16),
              "<10325476 98badcfe 01234567 89abcdef>");
    struct Case {
        const char* text;
        size_t bytes;
    } cases[] = {
        {"<10325476 98badcfe 01234567 89abcdef>", 16},
        {"<0A0b>", 2},
        {"<1>", 0},
        {"<>", 0},
        {"<0011", 0},
        {"0011>", 0},
        {"<00xx>", 0},
    };
    for (const Case& c : cases) {
        auto bytes = HalvorinID::ParsePropertyListData(c.text);
        EXPECT_EQ(bytes ? bytes->size() : 0u, c.bytes) << c.text;
    }
}

TEST_F(HalvorinIdTest, OldDefaultsEntryMovesToTheNewLocationsWithTheDerivedPassword) {
    store().SetDefault("HALVORIN_KQUID", OldText());
    ASSERT_TRUE(HalvorinID::KQUIDDataExistsInOldLocations());

    // Reconciling alone writes the keychain value from the defaults.
    DeviceUserId fromOld = HalvorinID::GetKquidFromOldLocations();
    EXPECT_EQ(fromOld.id, OldIdArray());
    EXPECT_EQ(OldKeychainValue(), OldText());

    const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(user.id, OldIdArray());
    EXPECT_TRUE(HalvorinID::IsDerivedPassword(user.password));
    EXPECT_EQ(store().GetDefault("HALVORIN_KQUID"), "");
    EXPECT_EQ(OldKeychainValue(), "");
    EXPECT_FALSE(HalvorinID::KQUIDDataExistsInOldLocations());

    HalvorinID::ResetCache();
    const DeviceUserId again = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(again.id, user.id);
    EXPECT_EQ(again.password, user.password);
}

TEST_F(HalvorinIdTest, OldKeychainValueWinsOverADifferentDefaultsEntry) {
    uint8_t other[16];
    std::memcpy(other, kOldId, 16);
    other[0] ^= 0xff;
    store().SetDefault("HALVORIN_KQUID", HalvorinID::FormatPropertyListData(other, 16));
    PutOldKeychainValue(OldText());
    DeviceUserId user = HalvorinID::GetKquidFromOldLocations();
    EXPECT_EQ(user.id, OldIdArray());
    EXPECT_EQ(store().GetDefault("HALVORIN_KQUID"), OldText());
}

TEST_F(HalvorinIdTest, AFailedSaveKeepsTheOldEntriesForTheNextRun) {
    store().SetDefault("HALVORIN_KQUID", OldText());
    PutOldKeychainValue(OldText());
    platform::KeychainFailures failures;
    failures.add = true;
    platform::SetKeychainFailures(failures);
    const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(user.id, OldIdArray());
    platform::ResetKeychain();
    EXPECT_EQ(store().GetDefault("HALVORIN_KQUID"), OldText());
    EXPECT_EQ(OldKeychainValue(), OldText());
}

TEST_F(HalvorinIdTest, DefaultsPairIsCopiedUnchangedToThePrivateKeychain) {
    DeviceUserId user;
    user.kind = DeviceUserId::kFromBytes;
    user.id = OldIdArray();
    user.password = "Secret12345";
    ASSERT_TRUE(HalvorinID::EncryptAndSaveToNewLocations(user));
    const std::string name = store().GetDefault("KQ_KQUN");
    const std::string pass = store().GetDefault("KQ_PS");
    store().DeletePrivate("KQ_KQUN");
    store().DeletePrivate("KQ_PS");

    const DeviceUserId got = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(got.id, user.id);
    EXPECT_EQ(got.password, "Secret12345");
    EXPECT_EQ(store().GetPrivate("KQ_KQUN"), name);
    EXPECT_EQ(store().GetPrivate("KQ_PS"), pass);
}

TEST_F(HalvorinIdTest, EntriesThatDoNotDecodeAreKeptAndNoNewIdIsMade) {
    store().SetPrivate("KQ_KQUN", "AAAAAAAA");
    store().SetPrivate("KQ_PS", "AAAAAAAA");
    // Too short for a cipher block, and not base64: neither place decodes.
    store().SetDefault("KQ_KQUN", "@@@@");
    store().SetDefault("KQ_PS", "@@@@");

    const DeviceUserId got = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(got.kind, DeviceUserId::kEmpty);
    EXPECT_EQ(store().GetPrivate("KQ_KQUN"), "AAAAAAAA");
    EXPECT_EQ(store().GetPrivate("KQ_PS"), "AAAAAAAA");
}

TEST_F(HalvorinIdTest, FirstRunMakesAStrongPasswordAndLaterRetrievalsUseTheCache) {
    const DeviceUserId first = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(first.kind, DeviceUserId::kFromBytes);
    EXPECT_NE(first.id, (std::array<uint8_t, 16>{}));
    ASSERT_EQ(first.password.size(), 16u);
    EXPECT_EQ(first.password.find_first_not_of(HalvorinID::kPasswordAlphabet), std::string::npos);
    EXPECT_NE(first.password, HalvorinID::GeneratePassword());

    store().DeletePrivate("KQ_KQUN");
    store().RemoveDefault("KQ_KQUN");
    const DeviceUserId cached = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(cached.id, first.id);
    EXPECT_EQ(cached.password, first.password);

    HalvorinID::ResetCache();
    EXPECT_NE(HalvorinID::RetrieveDeviceKQUID().id, first.id);
}

TEST_F(HalvorinIdTest, AnEarlierBuildsIdFileIsAdoptedAndRemovedOnceSaved) {
    const std::string path = platform::LibraryPath() + "/NimbraDeviceIdentity.dat";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(kOldId), 16);
    }
    const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
    EXPECT_EQ(user.id, OldIdArray());
    EXPECT_EQ(user.password.size(), 16u);
    struct stat info;
    EXPECT_NE(::stat(path.c_str(), &info), 0);
    HalvorinID::ResetCache();
    EXPECT_EQ(HalvorinID::RetrieveDeviceKQUID().id, OldIdArray());

    // A damaged file (all zero) is not an id.
    platform::ResetKeychain();
    store().DeletePrivate("KQ_KQUN");
    store().DeletePrivate("KQ_PS");
    store().RemoveDefault("KQ_KQUN");
    store().RemoveDefault("KQ_PS");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(std::string(16, '\0').data(), 16);
    }
    HalvorinID::ResetCache();
    EXPECT_NE(HalvorinID::RetrieveDeviceKQUID().id, (std::array<uint8_t, 16>{}));
}

TEST_F(HalvorinIdTest, ANewPasswordIsSavedWhereverTheIdIs) {
    store().SetDefault("HALVORIN_KQUID", OldText());
    const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
    ASSERT_TRUE(HalvorinID::IsDerivedPassword(user.password));
    store().SetShared("KQ_KQUN", store().GetPrivate("KQ_KQUN"));
    store().SetShared("KQ_PS", store().GetPrivate("KQ_PS"));

    const std::string fresh = HalvorinID::GeneratePassword();
    ASSERT_TRUE(HalvorinID::SavePassword(user, fresh));
    EXPECT_EQ(HalvorinID::RetrieveDeviceKQUID().password, fresh);
    for (const std::string& stored :
         {store().GetPrivate("KQ_PS"), store().GetShared("KQ_PS"), store().GetDefault("KQ_PS")}) {
        auto plain = HalvorinID::DecodeAndDecrypt(stored);
        ASSERT_TRUE(plain);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(plain->data()), 16), fresh);
    }
    DeviceUserId stranger = user;
    stranger.id[3] ^= 1;
    EXPECT_FALSE(HalvorinID::SavePassword(stranger, fresh));
}

TEST_F(HalvorinIdTest, KeychainItemWrapperReportsFailedWritesAndKeepsTheItem) {
    PutOldKeychainValue("first");
    platform::KeychainFailures failures;
    failures.update = true;
    platform::SetKeychainFailures(failures);
    PutOldKeychainValue("second");
    platform::ResetKeychain();
    EXPECT_EQ(OldKeychainValue(), "first");
    const auto reports = platform::RecordedAssertions();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Couldn't update the Keychain Item."), std::string::npos);
    EXPECT_NE(reports[0].find("XCode/XKeychainItemWrapper"), std::string::npos);
}

}  // namespace
