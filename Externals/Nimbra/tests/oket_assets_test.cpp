// The asset interface against the stateful assets fake: the cached copy
// and its tag file (200, then 304 with the cached text, a lost tag file, no
// tag, ranges), names that would leave the caches folder, the tag header's
// two spellings and 302, metadata lists, coupons, and answers that go wrong.
#include <gtest/gtest.h>
#include <kqwebtools/json.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Nimbra/Nimbra.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "fake_accounts.h"
#include "fake_assets.h"
#include "fake_server_suite.h"
#include "platform/bundle.h"
#include "platform/keychain.h"
#include "platform/settings.h"
#include "platform/user_defaults.h"
#include "support/temp_sandbox.h"

namespace {

using fake_services::RecordedRequest;
using fake_services::Route;

constexpr const char* kOketClientId = "1234:game:1.0";

class OketAssetsTest : public FakeClientSuite<OketAssetsTest> {
protected:
    static void SetUpTestSuite() { StartFake("oket_assets_ca.pem"); }
    static void TearDownTestSuite() { StopFake(); }
    void SetUp() override {
        OpenSandbox("oket-assets");
        AnswerConfig(kOketClientId, {"auth", "asset"});
        accounts_ = std::make_unique<fake_services::FakeAccounts>(*server_, "lobby");
        assets_ = std::make_unique<fake_services::FakeAssets>(*server_);
        services_ = platformbase::PlatformServices::GetInstance();
        client_ = Nimbra::CreateInstance(kOketClientId, services_);
        ASSERT_TRUE(client_);
        client_->RefreshDeviceRecords();
        client_->StartThread();
        std::string response;
        ASSERT_EQ(client_->InitializeWithDataCenter("", &response, false, {}, nullptr), 0);
        server_->ClearRequests();
    }
    void TearDown() override {
        StopClient();
        services_.reset();
        assets_.reset();
        accounts_.reset();
        CloseSandbox();
    }
    std::vector<RecordedRequest> Sent() {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& request : server_->Requests())
            if (request.path.rfind("/assets/", 0) == 0 || request.path.rfind("/coupons/", 0) == 0)
                out.push_back(request);
        return out;
    }
    // "GET" or "GET If-None-Match" or "GET Range=..." or "HEAD", one per request.
    std::vector<std::string> Exchanges() {
        std::vector<std::string> out;
        for (const RecordedRequest& r : Sent()) {
            std::string line = r.method;
            if (!r.Header("If-None-Match").empty())
                line += " If-None-Match=" + r.Header("If-None-Match");
            if (!r.Header("Range").empty())
                line += " Range=" + r.Header("Range");
            out.push_back(line);
        }
        server_->ClearRequests();
        return out;
    }
    static NimbraRequest RequestWith(int32_t type, const char* json) {
        Json::Value params;
        Json::Reader().parse(json, params);
        NimbraRequest request;
        request.SetRequestType(type);
        for (const std::string& key : params.getMemberNames())
            request[key] = params[key];
        return request;
    }
    static std::string Text(const NimbraRequest& request) {
        std::string text;
        request.GetResponseAsString(&text);
        return text;
    }
    static std::string FileText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return in ? all.str() : std::string("<none>");
    }
    static std::string Cache(const std::string& relative) {
        return platform::CachesPath() + "/" + relative;
    }
    int32_t Cached(const char* json, NimbraRequest* out = nullptr) {
        NimbraRequest request = RequestWith(4510, json);
        const int32_t status = client_->Assets().RunRequest(request);
        if (out != nullptr)
            *out = request;
        return status;
    }

    std::unique_ptr<fake_services::FakeAccounts> accounts_;
    std::unique_ptr<fake_services::FakeAssets> assets_;
    std::shared_ptr<platformbase::PlatformServices> services_;
};

using Lines = std::vector<std::string>;

TEST_F(OketAssetsTest, TheCachedCopyIsRevalidatedByItsTag) {
    assets_->Put("news", "first text");
    NimbraRequest request;
    ASSERT_EQ(Cached(R"({"asset_name": "news"})", &request), 0);
    EXPECT_EQ(Text(request), "first text");
    EXPECT_EQ(Exchanges(), (Lines{"GET", "HEAD"}));
    EXPECT_EQ(FileText(Cache("news/news.data")), "first text");
    std::string tag;
    ASSERT_EQ(AssetTagFile::Decode(FileText(Cache("news/news_etag.data")), &tag), 0);
    EXPECT_EQ(tag, "\"v1\"");

    // Unchanged: one conditional request, the cached text handed back.
    ASSERT_EQ(Cached(R"({"asset_name": "news"})", &request), 0);
    EXPECT_EQ(request.GetResponseCode(), 0);
    EXPECT_EQ(Text(request), "first text");
    EXPECT_EQ(Exchanges(), (Lines{"GET If-None-Match=\"v1\""}));

    // Changed: the new bytes and their tag replace both files.
    assets_->Put("news", "second");
    ASSERT_EQ(Cached(R"({"asset_name": "news"})", &request), 0);
    EXPECT_EQ(Text(request), "second");
    EXPECT_EQ(Exchanges(), (Lines{"GET If-None-Match=\"v1\"", "HEAD"}));
    EXPECT_EQ(FileText(Cache("news/news.data")), "second");
    ASSERT_EQ(AssetTagFile::Decode(FileText(Cache("news/news_etag.data")), &tag), 0);
    EXPECT_EQ(tag, "\"v2\"");
    EXPECT_EQ(FileText(Cache("news/news.data.tmp")), "<none>");

    // Bytes whose tag file is gone or unreadable are fetched again whole.
    for (const char* damage : {"", "not a tag file at all"}) {
        SCOPED_TRACE(damage);
        if (*damage == '\0')
            std::remove(Cache("news/news_etag.data").c_str());
        else
            std::ofstream(Cache("news/news_etag.data"), std::ios::binary) << damage;
        ASSERT_EQ(Cached(R"({"asset_name": "news"})", &request), 0);
        EXPECT_EQ(Text(request), "second");
        EXPECT_EQ(Exchanges(), (Lines{"GET", "HEAD"}));
    }

    // Given a folder and a file name, the files go there.
    ASSERT_EQ(Cached(R"({"asset_name": "news", "folder_structure": "a/b\\c", "file_name": "n"})"),
              0);
    EXPECT_EQ(FileText(Cache("a/b/c/n.data")), "second");
}

TEST_F(OketAssetsTest, WithoutATagEveryCallFetchesTheWholeAssetAgain) {
    assets_->SpellTagHeader("");
    assets_->Put("plain", "bytes");
    ASSERT_EQ(Cached(R"({"asset_name": "plain"})"), 0);
    EXPECT_EQ(Exchanges(), (Lines{"GET", "HEAD"}));
    NimbraRequest request;
    ASSERT_EQ(Cached(R"({"asset_name": "plain"})", &request), 0);
    EXPECT_EQ(Text(request), "bytes");
    EXPECT_EQ(Exchanges(), (Lines{"GET", "HEAD"}));
    // The other spelling of the header serves as well.
    assets_->SpellTagHeader("Etag");
    NimbraRequest tag = RequestWith(4509, R"({"asset_name": "plain"})");
    EXPECT_EQ(client_->Assets().RunRequest(tag), 0);
    EXPECT_EQ(Text(tag), assets_->Tag("plain"));
    // A redirect's tag counts: 302 is a success here, and it is not followed.
    Route moved;
    moved.method = "HEAD";
    moved.path = "/assets/1234:game:1.0/plain";
    moved.status = 302;
    moved.redirectTo = "https://127.0.0.1:1/elsewhere";
    moved.headers = {{"ETag", "\"moved\""}};
    server_->AddRoute(moved);
    NimbraRequest redirected = RequestWith(4509, R"({"asset_name": "plain"})");
    EXPECT_EQ(client_->Assets().RunRequest(redirected), 0);
    EXPECT_EQ(Text(redirected), "\"moved\"");
}

TEST_F(OketAssetsTest, RangesGoToTheFirstDownloadOnly) {
    assets_->Put("big", std::string(300, 'x') + std::string(300, 'y'));
    const struct {
        const char* params;
        const char* range;
    } ranges[] = {
        {R"({"asset_name": "big", "from_offset": 100, "to_offset": 199})", "bytes=100-199"},
        {R"({"asset_name": "big", "from_offset": 100})", "bytes=100-"},
        {R"({"asset_name": "big", "to_offset": 500})", "bytes=-500"},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.range);
        NimbraRequest request;
        // The server answers the range with 206: handed back, nothing written.
        EXPECT_EQ(Cached(r.params, &request), 206);
        EXPECT_EQ(Exchanges(), (Lines{std::string("GET Range=") + r.range}));
        EXPECT_EQ(FileText(Cache("big/big.data")), "<none>");
    }
    NimbraRequest direct = RequestWith(4501, R"({"asset_name": "big", "from_offset": 590})");
    EXPECT_EQ(client_->Assets().RunRequest(direct), 206);
    EXPECT_EQ(Text(direct), std::string(10, 'y'));
    Exchanges();
    // Once cached, revalidation asks for the whole asset.
    ASSERT_EQ(Cached(R"({"asset_name": "big"})"), 0);
    ASSERT_EQ(Cached(R"({"asset_name": "big", "from_offset": 100, "to_offset": 199})"), 0);
    EXPECT_EQ(Exchanges(), (Lines{"GET", "HEAD", "GET If-None-Match=\"v1\""}));
}

TEST_F(OketAssetsTest, NamesThatLeaveTheCachesFolderAreRefusedUnsent) {
    assets_->Put("x", "x");
    const char* refused[] = {
        R"({"asset_name": ""})",
        R"({"asset_name": ".."})",
        R"({"asset_name": "x", "file_name": "../../escape"})",
        R"({"asset_name": "x", "file_name": "a/b"})",
        R"({"asset_name": "x", "folder_structure": "/etc"})",
        R"({"asset_name": "x", "folder_structure": "a/../.."})",
        R"({"asset_name": "x", "folder_structure": "."})",
    };
    for (const char* params : refused) {
        SCOPED_TRACE(params);
        NimbraRequest request = RequestWith(4510, params);
        request.SetAsync(true);  // refused before it could be queued
        EXPECT_EQ(client_->Assets().RunRequest(request), -22);
        EXPECT_EQ(request.GetResponseCode(), -22);
    }
    NimbraRequest withNul = RequestWith(4510, "{}");
    withNul["asset_name"] = std::string("x\0y", 3);
    EXPECT_EQ(client_->Assets().RunRequest(withNul), -22);
    kqwebtools::Sleep(50);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(OketAssetsTest, MetadataCouponsAndUploads) {
    assets_->Put("a", "abcd");
    NimbraRequest size = RequestWith(4505, R"({"asset_name": "a"})");
    EXPECT_EQ(client_->Assets().RunRequest(size), 0);
    std::vector<NimbraResponse> list;
    size.GetResponseList(&list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].value["size"].asInt(), 4);
    EXPECT_EQ(list[0].messageType, 26);

    NimbraRequest upload =
        RequestWith(4503, R"({"accountType": 20, "asset_name": "up", "data": "payload"})");
    EXPECT_EQ(client_->Assets().RunRequest(upload), 0);
    EXPECT_EQ(assets_->Bytes("up"), "payload");
    const std::vector<RecordedRequest> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().body.find("only_this_client=true"), std::string::npos);
    EXPECT_EQ(sent.back().body.find("override"), std::string::npos);

    NimbraRequest create = RequestWith(4506, R"({"accountType": 20, "data": "{\"gift\": 5}"})");
    create["length"] = 8u;
    NimbraRequest signedCount = create;
    signedCount["num"] = 2;  // a signed number where an unsigned one belongs
    EXPECT_EQ(client_->Assets().RunRequest(signedCount), -22);
    create = RequestWith(4506, R"({"accountType": 20, "data": "{\"gift\": 5}"})");
    create["length"] = 8u;
    create["num"] = 2u;
    ASSERT_EQ(client_->Assets().RunRequest(create), 0);
    Json::Value codes;
    ASSERT_TRUE(Json::Reader().parse(Text(create), codes));
    ASSERT_EQ(codes.size(), 2u);
    NimbraRequest redeem = RequestWith(4507, "{}");
    redeem["coupon_code"] = codes[0].asString();
    EXPECT_EQ(client_->Assets().RunRequest(redeem), 0);
    EXPECT_EQ(Text(redeem), "{\"gift\": 5}");
    NimbraRequest again = RequestWith(4507, "{}");
    again["coupon_code"] = codes[0].asString();
    EXPECT_EQ(client_->Assets().RunRequest(again), 410);

    // The argument form hands the bytes in a buffer the caller frees.
    void* data = nullptr;
    int32_t length = 0;
    EXPECT_EQ(client_->Assets().GetAsset("a", &data, &length, 1, 2, false, {}, nullptr), 206);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), static_cast<size_t>(length)), "bc");
    std::free(data);
    EXPECT_EQ(client_->Assets().GetAsset("", &data, &length, -1, -1, false, {}, nullptr), -22);
}

// The argument forms of the upload and the coupons, run now and queued: the
// upload sends the caller's bytes up to the size given, and a refused
// override or a used-up coupon is the service's status.
TEST_F(OketAssetsTest, ArgumentFormsUploadAndMakeAndRedeemCoupons) {
    const char bytes[] = "payload and more";
    EXPECT_EQ(client_->Assets().UploadAsset(20, "up", bytes, 7, false, true, false, {}, nullptr),
              0);
    EXPECT_EQ(assets_->Bytes("up"), "payload");
    EXPECT_EQ(client_->Assets().UploadAsset(20, "up", bytes, 3, false, false, false, {}, nullptr),
              409);
    std::vector<RecordedRequest> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[0].body.find("only_this_client=true"), std::string::npos) << sent[0].body;
    EXPECT_EQ(sent[0].body.find("override"), std::string::npos);
    EXPECT_EQ(sent[1].body.find("only_this_client"), std::string::npos) << sent[1].body;
    server_->ClearRequests();
    EXPECT_EQ(client_->Assets().UploadAsset(20, "", bytes, 3, true, true, false, {}, nullptr), -22);
    EXPECT_EQ(client_->Assets().UploadAsset(7, "", bytes, 3, true, true, false, {}, nullptr), -19);
    EXPECT_TRUE(Sent().empty());

    std::string coupons;
    ASSERT_EQ(
        client_->Assets().CreateCoupons(20, "{\"gift\": 5}", &coupons, 8, 2, 1, false, {}, nullptr),
        0);
    Json::Value codes;
    ASSERT_TRUE(Json::Reader().parse(coupons, codes));
    ASSERT_EQ(codes.size(), 2u);
    void* data = nullptr;
    int32_t size = 0;
    EXPECT_EQ(client_->Assets().RedeemCoupon(codes[0].asString(), &data, &size, false, {}, nullptr),
              0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(data), static_cast<size_t>(size)), "{\"gift\": 5}");
    std::free(data);
    data = nullptr;
    EXPECT_EQ(client_->Assets().RedeemCoupon(codes[0].asString(), &data, &size, false, {}, nullptr),
              410);
    std::free(data);

    // Queued: the upload's bytes stay the caller's until the callback, the
    // second coupon is redeemed once.
    std::mutex mutex;
    std::condition_variable signal;
    std::vector<int32_t> statuses;
    auto done = [&](int32_t, const std::string&, int32_t status, void*) {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
        signal.notify_all();
    };
    void* later = nullptr;
    int32_t laterSize = 0;
    ASSERT_EQ(client_->Assets().UploadAsset(20, "up", bytes, 16, true, true, true, done, nullptr),
              0);
    ASSERT_EQ(client_->Assets().RedeemCoupon(codes[1].asString(), &later, &laterSize, true, done,
                                             nullptr),
              0);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(
            signal.wait_for(lock, std::chrono::seconds(10), [&] { return statuses.size() == 2; }));
    }
    EXPECT_EQ(statuses, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(assets_->Bytes("up"), "payload and more");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(later), static_cast<size_t>(laterSize)),
              "{\"gift\": 5}");
    std::free(later);
}

TEST_F(OketAssetsTest, TheBanMessageTextComesFromItsCachedAsset) {
    assets_->Put("ban_tool_custom_messages",
                 R"({"permission_removal_text": {"en": "Removed.", "fr": "Retir\u00e9."}})");
    assets_->Put("ban_texts", R"({"cheat": {"en": "Cheating."}})");
    auto message = [&](const std::string& reason, const char* language) {
        Json::Value answer(Json::objectValue);
        answer["reason"] = reason;
        NimbraRequest request;
        request.SetRequestType(504);
        request["error_response"] = kqwebtools::JsonText(answer);
        if (language != nullptr)
            request["language"] = language;
        int32_t status = 0;
        EXPECT_TRUE(client_->RunRequestForm(request, &status));
        return std::make_pair(status, status == 0 ? Text(request) : std::string());
    };
    // A reason that is no JSON reads the ban tool's own text, English by
    // default; one that is names the asset and the text.
    EXPECT_EQ(message("no json", nullptr), std::make_pair(0, std::string("Removed.")));
    EXPECT_EQ(message("no json", "fr"), std::make_pair(0, std::string("Retir\xc3\xa9.")));
    EXPECT_EQ(message(R"({"asset_name": "ban_texts", "text_id": "cheat"})", nullptr),
              std::make_pair(0, std::string("Cheating.")));
    // The second read revalidates the cached copy.
    EXPECT_EQ(message("no json", nullptr), std::make_pair(0, std::string("Removed.")));
    EXPECT_EQ(FileText(Cache("ban_texts/ban_texts.data")), R"({"cheat": {"en": "Cheating."}})");
    // Every failure on the way is 808.
    for (const std::string& reason :
         {std::string(R"({"asset_name": "ban_texts"})"), std::string("[1]"),
          std::string(R"({"asset_name": "missing", "text_id": "x"})"),
          std::string(R"({"asset_name": "ban_texts", "text_id": "other"})")}) {
        SCOPED_TRACE(reason);
        EXPECT_EQ(message(reason, nullptr).first, 808);
    }
    EXPECT_EQ(message("no json", "de").first, 808);
}

TEST_F(OketAssetsTest, AnswersThatGoWrongLeaveTheCacheAsItWas) {
    assets_->Put("n", "good");
    ASSERT_EQ(Cached(R"({"asset_name": "n"})"), 0);
    const struct {
        const char* name;
        int status;
        int64_t cutAfter;
        int stallMs;
    } cases[] = {
        {"server error", 500, -1, 0},
        {"cut", 200, 3, 0},
        {"slow and cut", 200, 2, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Route route;
        route.method = "GET";
        route.path = "/assets/1234:game:1.0/n";
        route.status = c.status;
        route.body = "replacement bytes";
        route.cutAfter = c.cutAfter;
        route.stallMs = c.stallMs;
        server_->AddRoute(route);
        NimbraRequest request = RequestWith(4510, R"({"asset_name": "n"})");
        request.TransferState().maxRetries = 0;
        EXPECT_NE(client_->Assets().RunRequest(request), 0);
        EXPECT_EQ(FileText(Cache("n/n.data")), "good");
    }
    // A list that is no JSON fails the request form.
    Route garbage;
    garbage.method = "GET";
    garbage.path = "/assets/1234:game:1.0/n/metadata/hash";
    garbage.body = "<html>";
    server_->AddRoute(garbage);
    NimbraRequest hash = RequestWith(4504, R"({"asset_name": "n"})");
    EXPECT_EQ(client_->Assets().RunRequest(hash), -12);
}

}  // namespace
