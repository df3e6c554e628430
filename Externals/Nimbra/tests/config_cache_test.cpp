// The user-configuration cache: sealed blobs (read back by an independent
// Python reader too), expiry texts, the index and the configuration files in
// the documents folder, purging and dropping.
#include <gtest/gtest.h>
#include <kqwebtools/codec.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Nimbra/Nimbra.h"
#include "Nimbra/NimbraClock.h"
#include "Nimbra/NimbraServices.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "Utilities/text_codecs.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/temp_sandbox.h"

namespace {

constexpr const char* kTestKey = "0123abcd-4567-89ef-fedc-ba9876543210";

std::vector<uint8_t> Sealed(const std::string& payload) {
    std::vector<uint8_t> blob;
    EXPECT_EQ(Nimbra_Ambrol::SealBlob(payload, &blob), 0);
    return blob;
}

// A blob with the given plain bytes, enciphered under the test key.
std::vector<uint8_t> EncipherPlain(std::vector<uint8_t> plain) {
    icp::XxteaKey key;
    EXPECT_EQ(icp::ParseUuidKey(kTestKey, key), 0);
    std::vector<uint8_t> out(plain.size());
    EXPECT_TRUE(
        kqwebtools::XxteaEncrypt(plain.data(), plain.size(), out.data(), out.size(), key.words));
    return out;
}

class ConfigCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = platform::testing::MakeTempFolder("config-cache");
        ASSERT_FALSE(root_.empty());
        platform::SetSandboxRoot(root_);
        platform::ResetSettings();
        platform::SetSetting("online.configCacheKey", kTestKey);
        std::filesystem::create_directories(platform::DocumentsPath());
        services_ = platformbase::PlatformServices::GetInstance();
        client_ = Nimbra::CreateInstance("1234:game:1.0", services_);
        ASSERT_TRUE(client_);
        ambrol_ = std::make_unique<Nimbra_Ambrol>(client_);
    }
    void TearDown() override {
        ambrol_.reset();
        Nimbra::Shutdown();
        client_.reset();
        services_.reset();
        nimbra::SetWallClockForTesting({});
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    static std::string Document(const std::string& name) {
        return platform::DocumentsPath() + "/" + name;
    }
    static void WriteDocument(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(Document(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> ReadDocument(const std::string& name) {
        std::ifstream in(Document(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static Json::Value Config(const char* text) {
        Json::Value value;
        EXPECT_TRUE(Json::Reader().parse(text, value)) << text;
        return value;
    }
    int32_t Store(const char* text, const std::string& etag) {
        return ambrol_->StoreConfig({Config(text)}, etag);
    }

    std::string root_;
    std::shared_ptr<platformbase::PlatformServices> services_;
    std::shared_ptr<Nimbra> client_;
    std::unique_ptr<Nimbra_Ambrol> ambrol_;
};

TEST_F(ConfigCacheTest, SealedBlobsRoundTripAtEveryPadding) {
    const struct {
        std::string payload;
        size_t size;
    } cases[] = {{"", 36},     {"x", 40},     {"abc", 40},
                 {"abcd", 40}, {"abcde", 44}, {std::string(1000, 'q'), 1036}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.size());
        const std::vector<uint8_t> blob = Sealed(c.payload);
        EXPECT_EQ(blob.size(), c.size);
        std::string opened = "before";
        ASSERT_EQ(Nimbra_Ambrol::OpenSealedBlob(blob, &opened), 0);
        EXPECT_EQ(opened, c.payload);
    }
}

TEST_F(ConfigCacheTest, AnIndependentReaderOpensASealedBlob) {
    const std::string payload = "{\"expiry\": \"2030-01-01 00:00:00Z\", \"iap\": {\"en\": 1}}";
    WriteDocument("blob.bin", Sealed(payload));
    const std::string script = std::string(KQ_NIMBRA_TEST_DATA) + "/open_sealed_blob.py";
    const std::string command =
        "python3 '" + script + "' " + kTestKey + " '" + Document("blob.bin") + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(output, payload);
}

TEST_F(ConfigCacheTest, DamagedBlobsAreRefusedWithoutReadingPastThem) {
    const std::vector<uint8_t> good = Sealed("{\"expiry\": null}");
    std::string opened = "kept";
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0x40;
        const int32_t status = Nimbra_Ambrol::OpenSealedBlob(bad, &opened);
        EXPECT_TRUE(status == -3 || status == -4) << at << ": " << status;
    }
    EXPECT_EQ(opened, "kept");
    std::vector<uint8_t> odd = good;
    odd.pop_back();
    EXPECT_EQ(Nimbra_Ambrol::OpenSealedBlob(odd, &opened), -3);
    EXPECT_EQ(Nimbra_Ambrol::OpenSealedBlob({}, &opened), -3);

    // Length words that would reach past the buffer, up to one whose sum
    // with the overhead wraps a 32-bit count.
    for (uint32_t length : {5u, 6u, 0xFFFFFFFFu, 0xFFFFFFE0u}) {
        std::vector<uint8_t> plain(40, 0);
        std::memcpy(plain.data(), &length, 4);
        EXPECT_EQ(Nimbra_Ambrol::OpenSealedBlob(EncipherPlain(plain), &opened), -3) << length;
    }
    EXPECT_EQ(opened, "kept");
}

TEST_F(ConfigCacheTest, ExpiryTexts) {
    const struct {
        const char* text;
        uint64_t seconds;
    } cases[] = {
        {"2014-07-01 12:00:00Z", 1404216000},
        {"2014-07-01T12:00:00Z", 1404216000},
        {"1970-01-01 00:00:00Z", 0},
        {"2016-02-29 00:00:00Z", 1456704000},
        {"2038-12-31 23:59:59Z", 2177452799},
        {"2014-07-01 12:00:00", Nimbra_Ambrol::kNoExpiry},
        {"2014-13-01 00:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"2014-02-29 00:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"2039-01-01 00:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"2014-06-31 00:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"1969-12-31 23:59:59Z", Nimbra_Ambrol::kNoExpiry},
        {"2014-07-01 24:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"2014-07-00 12:00:00Z", Nimbra_Ambrol::kNoExpiry},
        {"2014-07-01 12:0a:00Z", Nimbra_Ambrol::kNoExpiry},
        {"", Nimbra_Ambrol::kNoExpiry},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Nimbra_Ambrol::ParseExpiry(c.text), c.seconds) << c.text;
}

TEST_F(ConfigCacheTest, StoredConfigurationsAreFiledUnderTheirExpiry) {
    EXPECT_EQ(ambrol_->StoreConfig({}, "e0"), -12);
    EXPECT_EQ(Store("{\"expiry\": 5}", "e1"), -34);
    EXPECT_EQ(Store("{\"no_expiry\": 1}", "e1"), -34);
    EXPECT_TRUE(ambrol_->CacheTable().empty());

    ASSERT_EQ(Store("{\"expiry\": null, \"n\": 1}", "e1"), 0);
    ASSERT_EQ(ambrol_->CacheTable().count(Nimbra_Ambrol::kNoExpiry), 1u);
    EXPECT_EQ(ambrol_->CacheTable().at(Nimbra_Ambrol::kNoExpiry).fileName, "config2145938400");
    EXPECT_TRUE(std::filesystem::exists(Document("config2145938400")));
    // The same key again changes nothing, not even its entity tag.
    ASSERT_EQ(Store("{\"expiry\": \"\", \"n\": 2}", "e2"), 0);
    EXPECT_EQ(ambrol_->CacheTable().at(Nimbra_Ambrol::kNoExpiry).etag, "e1");

    ASSERT_EQ(Store("{\"expiry\": \"2030-01-01 00:00:00Z\", \"n\": 3}", "e3"), 0);
    std::string current;
    ASSERT_EQ(ambrol_->ReadCurrentConfig(&current), 0);
    EXPECT_EQ(Config(current.c_str())["n"].asInt(), 3);

    // A fresh manager finds both through the index.
    Nimbra_Ambrol reloaded(client_);
    ASSERT_EQ(reloaded.LoadCacheIndex(), 0);
    ASSERT_EQ(reloaded.CacheTable().size(), 2u);
    EXPECT_EQ(reloaded.CacheTable().begin()->second.etag, "e3");
    EXPECT_EQ(reloaded.CacheTable().rbegin()->second.fileName, "config2145938400");

    // A damaged current file is refused, not read as a configuration.
    std::vector<uint8_t> bytes = ReadDocument(reloaded.CacheTable().begin()->second.fileName);
    bytes[10] ^= 1;
    WriteDocument(reloaded.CacheTable().begin()->second.fileName, bytes);
    current = "kept";
    const int32_t status = reloaded.ReadCurrentConfig(&current);
    EXPECT_TRUE(status == -3 || status == -4) << status;
    EXPECT_EQ(current, "kept");
}

TEST_F(ConfigCacheTest, IndexLoadsKeepWhatIsHeldAndTheFirstOccurrence) {
    EXPECT_EQ(ambrol_->LoadCacheIndex(), -7);
    WriteDocument(Nimbra_Ambrol::kIndexFileName, {});
    EXPECT_EQ(ambrol_->LoadCacheIndex(), -5);
    WriteDocument(Nimbra_Ambrol::kIndexFileName, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(ambrol_->LoadCacheIndex(), -3);
    WriteDocument(Nimbra_Ambrol::kIndexFileName, Sealed("[ {\"key\": "));
    EXPECT_EQ(ambrol_->LoadCacheIndex(), -15);
    EXPECT_TRUE(ambrol_->CacheTable().empty());

    ASSERT_EQ(Store("{\"expiry\": \"2030-01-01 00:00:00Z\"}", "held"), 0);
    const std::string key2030 = std::to_string(Nimbra_Ambrol::ParseExpiry("2030-01-01 00:00:00Z"));
    const std::string index = "[{\"key\": \"" + key2030 +
                              "\", \"fileName\": \"x\", \"etag\": \"file\", \"UTC\": 0, "
                              "\"monotonic\": 0},"
                              " {\"key\": \"100\", \"fileName\": \"first\", \"etag\": \"a\"},"
                              " {\"key\": \"100\", \"fileName\": \"second\", \"etag\": \"b\"},"
                              " {\"key\": \"99999999999999999999999\", \"fileName\": \"big\"},"
                              " {\"key\": 7, \"fileName\": \"number\"}]";
    WriteDocument(Nimbra_Ambrol::kIndexFileName, Sealed(index));
    ASSERT_EQ(ambrol_->LoadCacheIndex(), 0);
    ASSERT_EQ(ambrol_->CacheTable().size(), 2u);
    EXPECT_EQ(ambrol_->CacheTable().at(100).fileName, "first");
    EXPECT_EQ(ambrol_->CacheTable().rbegin()->second.etag, "held");
}

TEST_F(ConfigCacheTest, PurgeKeepsTheLastEntryAndDropRemovesTheIndex) {
    ASSERT_EQ(Store("{\"expiry\": \"2020-01-01 00:00:00Z\"}", "a"), 0);
    ASSERT_EQ(Store("{\"expiry\": \"2021-01-01 00:00:00Z\"}", "b"), 0);
    ASSERT_EQ(Store("{\"expiry\": \"2030-01-01 00:00:00Z\"}", "c"), 0);
    const uint64_t key2021 = Nimbra_Ambrol::ParseExpiry("2021-01-01 00:00:00Z");

    // 2020-06-01: only the first has expired.
    nimbra::SetWallClockForTesting([] { return int64_t{1590969600} * 1000000; });
    ASSERT_EQ(ambrol_->PurgeExpiredConfigs(), 0);
    EXPECT_EQ(ambrol_->CacheTable().size(), 2u);
    EXPECT_EQ(ambrol_->CacheTable().begin()->first, key2021);
    EXPECT_FALSE(std::filesystem::exists(Document("config1577836800")));

    // 2031: everything has expired, the newest stays.
    nimbra::SetWallClockForTesting([] { return int64_t{1924992000} * 1000000; });
    ASSERT_EQ(ambrol_->PurgeExpiredConfigs(), 0);
    ASSERT_EQ(ambrol_->CacheTable().size(), 1u);
    EXPECT_EQ(ambrol_->CacheTable().begin()->second.etag, "c");
    Nimbra_Ambrol reloaded(client_);
    ASSERT_EQ(reloaded.LoadCacheIndex(), 0);
    EXPECT_EQ(reloaded.CacheTable().size(), 1u);

    const std::string file = ambrol_->CacheTable().begin()->second.fileName;
    EXPECT_EQ(ambrol_->DropConfigsFrom(0), -12);
    EXPECT_TRUE(ambrol_->CacheTable().empty());
    EXPECT_FALSE(std::filesystem::exists(Document(file)));
    // A stale index would bring the dropped entity tags back at the next start.
    EXPECT_FALSE(std::filesystem::exists(Document(Nimbra_Ambrol::kIndexFileName)));
    Nimbra_Ambrol afterDrop(client_);
    EXPECT_EQ(afterDrop.LoadCacheIndex(), -7);
}

TEST_F(ConfigCacheTest, WithoutClientOrFileSystem) {
    Nimbra::Shutdown();
    client_.reset();
    std::vector<uint8_t> sealed = Sealed("{}");
    EXPECT_EQ(ambrol_->LoadCacheIndex(), 811);
    EXPECT_EQ(ambrol_->WriteConfigFile(sealed, "config1"), 811);

    std::shared_ptr<Nimbra> bare = Nimbra::CreateInstance("1234:game:1.0");
    ASSERT_TRUE(bare);
    Nimbra_Ambrol withoutServices(bare);
    EXPECT_EQ(withoutServices.LoadCacheIndex(), -16);
    EXPECT_EQ(withoutServices.WriteConfigFile(sealed, "config1"), -16);
    Nimbra::Shutdown();
}

}  // namespace
