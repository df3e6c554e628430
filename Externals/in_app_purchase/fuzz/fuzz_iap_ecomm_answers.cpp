// The e-commerce service's readers of outside bytes: the first byte picks
// the reader (an error body, a 200 answer of each request with its input,
// the result record from JSON, the creation settings, the verification and
// closing branches' inputs, the item assembly). The input and the answer are
// the parts before and after the first NUL. None may crash or overrun; a
// result that reads back writes the same text again, an error body ends in
// one of the frame's three codes, and a form value the request sends raw
// never adds a pair. A restore's answer (arrays with holes, objects,
// scalars) gives null or an array no longer than the answer's, the list of
// non-consumables an object holding it, the subscription check its eight
// members or nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "internal/Alloc.h"
#include "internal/Console.h"
#include "kqwebtools/json.h"
#include "kqwebtools/kqwebtools.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "platform/storekit.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_requests.h"
#include "service/kq_ecomm_crm/iap_kq_ecomm_crm_service.h"

namespace {

using iap::KQEcommCRMService;

// The service of the branches it answers itself, made once: starting and
// ending its library took far longer than the requests under test. After
// each input it holds again what Initialize left: no request, no event,
// the first request id.
class ReusedService final : public KQEcommCRMService {
public:
    void Restore(int32_t firstId) {
        for (iap::Request* request : m_requests) {
            request->Cancel();
            iap::Delete(request);
        }
        m_requests.clear();
        m_events.Clear();
        m_nextRequestId = firstId;
    }
};

kqwebtools::KqWebTools* g_web = nullptr;
std::shared_ptr<ReusedService>* g_service = nullptr;
int32_t g_firstRequestId = 0;
KQEcommCRMService::CreationSettings* g_settings = nullptr;
std::string* g_cache = nullptr;

const char* const kRequests[] = {
    "pre_buy_registration",  "verify_transaction",  "end_transaction",     "check_limitations",
    "restore_transactions",  "restore_subscriptions", "get_non_consumables", "verify_subscription"};

// What a request that read its 200 answer must have made of it.
void CheckAnswer(const std::string& name, int32_t code, const std::string& answer,
                 const std::string& output) {
    if (code != 0)
        return;
    Json::Value made;
    const bool json =
        kqwebtools::ParseJson(output.data(), output.size(), made) == kqwebtools::kResultOk;
    if (name == "restore_transactions" || name == "restore_subscriptions") {
        Json::Value given;
        if (!json || !(made.isNull() || made.isArray()) ||
            kqwebtools::ParseJson(answer.data(), answer.size(), given) != kqwebtools::kResultOk)
            std::abort();
        if (!given.isArray() ? !made.isNull() : made.isArray() && made.size() > given.size())
            std::abort();
        for (const Json::Value& element : made)
            if (!element.isNull() && (!element.isObject() || !element["restore"].asBool()))
                std::abort();
    } else if (name == "get_non_consumables") {
        if (!json || !made.isObject() || made.size() != 1 || !made.isMember("restore_items_cc"))
            std::abort();
    } else if (name == "verify_subscription") {
        if (!output.empty() && (!json || !made.isObject() || made.size() != 8))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        return 0;
    const char* folder = std::getenv("TMPDIR");
    g_cache = new std::string(std::string(folder ? folder : "/tmp") + "/fuzz_ecomm_" +
                              std::to_string(getpid()) + ".bin");
    // The store facade makes the console in the game; the requests number
    // their log records through it.
    iap::Console::CreateInstance();
    platform::SetSetting("store.cacheKey", "00112233445566778899aabbccddeeff");
    g_web = new kqwebtools::KqWebTools;
    kqwebtools::KqWebTools::CreationSettings library;
    library.ownUpdateThread = false;
    library.defaultGroupMinWorkers = 0;
    g_web->Initialize(library);
    g_settings = new KQEcommCRMService::CreationSettings;
    g_settings->m_cachePath.Set(*g_cache);
    g_settings->m_clientId = "c";
    g_settings->m_deviceUDID.Set("DEV");
    // The restores read the app receipt from the stand-in's sandbox.
    platform::SetSandboxRoot(std::string(folder ? folder : "/tmp") + "/fuzz_ecomm_sandbox_" +
                             std::to_string(getpid()));
    const std::string receipt = platform::storekit::AppStoreReceiptPath();
    std::string command = "mkdir -p '" + receipt.substr(0, receipt.rfind('/')) + "'";
    if (std::system(command.c_str()) == 0)
        if (FILE* file = std::fopen(receipt.c_str(), "wb")) {
            std::fwrite("\xFB\xFF\xBF\xFB", 1, 4, file);
            std::fclose(file);
        }
    // After the sandbox, whose documents folder the service keeps: a
    // service with no online client (a paid record only queues a request).
    g_service = new std::shared_ptr<ReusedService>(std::make_shared<ReusedService>());
    const std::string settings =
        R"({"QVX_shortcode":"q","client_id":"c","product_id":"p",)"
        R"("app_version":"1","federation_dc":"eu","save_path":"/nonexistent"})";
    if ((*g_service)->Initialize("KQEcommCRMService", settings.c_str(), nullptr) != 0)
        std::abort();
    g_firstRequestId = (*g_service)->GetNextRequestId();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (4u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = text.find('\0');
    const std::string input = cut == std::string::npos ? text : text.substr(0, cut);
    const std::string answer = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const uint8_t pick = data[0];
    std::remove(g_cache->c_str());
    switch (pick % 8) {
        case 0:
        case 1: {
            // A request's whole life past the transfer: prepared from the
            // input, then given the answer as a 200 or an error status.
            std::unique_ptr<KQEcommCRMService::EcommRequest,
                            void (*)(KQEcommCRMService::EcommRequest*)>
                request(iap::MakeEcommRequest(kRequests[(pick >> 3) % 8], 1, 1, g_settings, {}),
                        [](KQEcommCRMService::EcommRequest* r) { iap::Delete(r); });
            if (!request)
                return 0;
            request->m_data = input;
            request->m_serviceUrl = "https://127.0.0.1:1/ecomm";
            kqwebtools::UrlRequest http = g_web->CreateUrlRequest();
            const int32_t prepared = request->PrepareRequest(http);
            if (http.IsHandleValid())
                http.Release();
            // The library's update reclaims a released request (the game's
            // update thread does it); without it every input left one
            // behind, and libFuzzer's leak check after each new one
            // scanned all of them.
            g_web->Update();
            if (pick % 8 == 0) {
                const int32_t code = request->ProcessResponseData(answer);
                CheckAnswer(request->GetName(), code, answer, request->m_responseData);
            } else {
                request->m_responseData = request->m_data;
                const int32_t code = request->ProcessResponseError(400 + (pick >> 5), answer);
                if (code != -11002 && code != -11005 && code != -11006 && code != -10002)
                    std::abort();
            }
            (void)prepared;
            Json::Value value;
            // The list of non-consumables hands over an error's "title" text,
            // a restore its failure's message.
            const bool titled = std::string(request->GetName()) == "get_non_consumables";
            const bool told = request->m_responseData == request->m_result.m_errorString.Get();
            if (!titled && !told && !request->m_responseData.empty() &&
                kqwebtools::ParseJson(request->m_responseData.data(),
                                      request->m_responseData.size(), value) != 0 &&
                request->m_responseData != input && request->m_responseData != answer)
                std::abort();  // a record the request made must be JSON
            break;
        }
        case 2: {
            KQEcommCRMService::ResultEcomm result;
            if (result.FromJson(text) == 0) {
                KQEcommCRMService::ResultEcomm back;
                const std::string once = result.ToJson();
                if (back.FromJson(once) != 0 || back.ToJson() != once)
                    std::abort();
            }
            break;
        }
        case 3: {
            KQEcommCRMService::CreationSettings settings;
            kqwebtools::JsonReader reader(text);
            if (settings.read(reader) == 0 &&
                settings.m_cachePath.Get().find("/tcache.bin") == std::string::npos)
                std::abort();
            break;
        }
        case 4:
        case 5: {
            // The branches the service answers itself.
            ReusedService* service = g_service->get();
            int32_t id = 0;
            service->StartRequest(pick % 8 == 4 ? "verify_transaction" : "end_transaction",
                                  input.c_str(), 1, id);
            iap::EventPtr event;
            while (service->PopEvent(event) == 0) {
            }
            service->Restore(g_firstRequestId);
            break;
        }
        case 6: {
            kqwebtools::StringPairList members;
            iap::AssembleVerifiedItem(input, answer, members);
            kqwebtools::JsonWriter writer;
            writer.WriteObjectMap(members);
            break;
        }
        case 7: {
            if (iap::IsSafeRawFormValue(text) && text.find_first_of("&# \n") != std::string::npos)
                std::abort();
            break;
        }
    }
    return 0;
}
