// The sandboxes the migration runs start from: each generation of entries
// the writer makes is what the client reads, moves and reports.
#include "nimbra_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "Nimbra/HalvorinID.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "platform_fixture.h"

namespace {

constexpr const char* kId = "00112233445566778899aabbccddeeff";

class NimbraFilesTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::ResetKeychain();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        ASSERT_TRUE(nimbra_files::ParseId(kId, id_));
    }
    void TearDown() override {
        HalvorinID::ResetCache();
        platform::ResetKeychain();
        PlatformTest::TearDown();
    }
    nimbra_files::UserId id_{};
};

TEST_F(NimbraFilesTest, EachGenerationIsReadAndTheOldOnesMove) {
    const struct {
        const char* name;
        std::function<bool(const nimbra_files::UserId&)> write;
        const char* before;  // a line Describe shows before the run
        bool derived;        // the password the run ends with is derived
    } cases[] = {
        {"old defaults", [](auto& id) { return nimbra_files::WriteOldEntries(id, 1); },
         "old defaults: id 00112233445566778899aabbccddeeff\nold keychain: none\n", true},
        {"old keychain", [](auto& id) { return nimbra_files::WriteOldEntries(id, 2); },
         "old defaults: none\nold keychain: id 00112233445566778899aabbccddeeff\n", true},
        {"shared pair",
         [](auto& id) { return nimbra_files::WriteNewEntries(id, "Sixteen-char-pw1", 2); },
         "shared keychain: id 00112233445566778899aabbccddeeff, password of 16 characters\n",
         false},
        {"id file", [](auto& id) { return nimbra_files::WriteAdoptedIdFile(id); },
         "id file: id 00112233445566778899aabbccddeeff\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ResetKeychain();
        PlatformTest::TearDown();
        PlatformTest::SetUp();
        platform::UserDefaults::Standard().Reload();
        HalvorinID::ResetCache();
        ASSERT_TRUE(c.write(id_));
        EXPECT_NE(nimbra_files::Describe().find(c.before), std::string::npos)
            << nimbra_files::Describe();
        const DeviceUserId user = HalvorinID::RetrieveDeviceKQUID();
        EXPECT_EQ(nimbra_files::IdText(user.id), kId);
        EXPECT_EQ(HalvorinID::IsDerivedPassword(user.password), c.derived);
        const std::string after = nimbra_files::Describe();
        EXPECT_NE(after.find("old defaults: none\nold keychain: none\n"), std::string::npos)
            << after;
        EXPECT_NE(after.find("defaults: id 00112233445566778899aabbccddeeff, password of"),
                  std::string::npos)
            << after;
        EXPECT_NE(after.find("id file: none\n"), std::string::npos) << after;
    }
}

TEST_F(NimbraFilesTest, IdsAreThirtyTwoHexDigits) {
    nimbra_files::UserId id{};
    for (const char* bad :
         {"", "0011", "00112233445566778899aabbccddeefg", "00112233445566778899aabbccddeeff00",
          "0x112233445566778899aabbccddeeff"})
        EXPECT_FALSE(nimbra_files::ParseId(bad, id)) << bad;
    EXPECT_TRUE(nimbra_files::ParseId("00112233445566778899AABBCCDDEEFF", id));
    EXPECT_EQ(nimbra_files::IdText(id), kId);
}

}  // namespace
