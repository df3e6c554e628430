// What the online session hands the save game from the server, and the
// credit journal's stored file: the first byte chooses the answer to an
// upload (with a result code), the server's copy of the key-value document
// or the journal's file; the rest is the JSON text. The manager is then
// ticked so that the copy is applied and reloaded, and the text is described
// and compared as the conflict question does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "online_doubles.h"
#include "online_json.h"
#include "save_game.h"
#include "section_packing.h"

namespace {

struct Cloud {
    Cloud() {
        const uint8_t device[16] = {7};
        SetSaveDeviceIdentity(device);
        // A folder of its own, so that parallel runs do not share files.
        folder = std::filesystem::temp_directory_path() /
                 ("fuzz_save_cloud_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder);
        online.LogIn();
        manager = std::make_unique<CSaveManager>(folder.string());
        SaveCloudHooks hooks;
        hooks.stateAllowsUpload = [] { return true; };
        hooks.networkReachable = [] { return true; };
        hooks.experienceLimit = [] { return 7; };
        manager->SetCloudHooks(std::move(hooks));
        manager->SetDecisionTaken(true);
        manager->ReloadOwnFiles();
        manager->Update(0);
        manager->Update(0);
        manager->Update(16);
    }
    ~Cloud() {
        manager.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
    CScriptedOnlineManager online;
    std::unique_ptr<CSaveManager> manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Cloud cloud;
    if (size == 0) {
        return 0;
    }
    CSaveManager& manager = *cloud.manager;
    manager.JsonSection().LoadFromJson(CSaveJsonSection::DefaultDocument());
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Json::Value parsed;
    ParseOnlineJson(text, parsed, false);
    if ((data[0] & 1) == 0) {
        manager.ResetUploadCooldown(false);
        manager.Update(16);
        const int32_t codes[] = {0, 0, -1, CSaveManager::kUploadNeedsLogin};
        cloud.online.CompleteProfileUpload(codes[(data[0] >> 1) & 3], parsed);
        cloud.online.LogIn();
    } else if ((data[0] & 2) != 0) {
        // The text as the credit journal's stored file, read by a manager
        // started on the folder, then written back through it.
        const std::string path = (cloud.folder / CSaveManager::kCreditJournalName).string();
        WriteSaveFile(path, text);
        CSaveManager reader(cloud.folder.string());
        const Json::Value credits = reader.CreditJournal();
        reader.StoreCreditJournal(credits);
        reader.StoreCreditJournal(parsed);
        std::filesystem::remove(path + ".damaged");
    } else {
        manager.SetPendingServerDocument(parsed);
        for (int i = 0; i < 4; ++i) {
            manager.Update(16);
        }
    }
    SProgressSummary summary;
    manager.DescribeDocument(parsed, summary);
    manager.DescribeDocument(manager.JsonSection().ToJson(), summary);
    CSaveManager::IsFreshDocument(parsed);
    manager.TimeZoneDiffers(parsed);
    manager.HasNoTimeZone();
    return 0;
}
