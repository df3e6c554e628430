// Feeds arbitrary bytes as "CRMActionData.dat" (plain JSON, or Base64 over
// DES over JSON) and as "CRMPopup.dat": the manager restores what it can,
// saves again, and a saved file always reads back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crm/crm_action_file.h"
#include "crm/crm_manager.h"
#include "fuzz_folder.h"

namespace {

// Both files are written, read and saved again in one folder for the whole
// run; the saver syncs each file, so the folder lies in memory.
std::string Folder() {
    static const std::string folder = kq_fuzz::ScratchFolder("fuzz_crm") + "/";
    return folder;
}

class FileServices : public CrmServices {
public:
    std::string DocumentsPath() override { return Folder(); }
    bool PopupsAlive() override { return true; }
    bool DownloadPopup(const std::string&) override { return true; }
    int32_t ShowPopup(const std::string&, const std::string&) override { return 0; }
    void RequestServerTime(int32_t, std::function<void(int64_t)> done) override {
        done(1700000000);
    }
    int32_t SendSecured(int32_t, const Json::Value&,
                        std::function<void(int32_t, std::string)>) override {
        return -22;
    }
};

void Write(const std::string& name, const uint8_t* data, size_t size) {
    FILE* file = std::fopen((Folder() + name).c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Json::Value document;
    (void)ReadCrmActionText(text, document, kCrmActionFileDefaultKey);
    Write("CRMActionData.dat", data, size);
    Write("CRMPopup.dat", data, size);
    SetCrmClock([] { return uint32_t(1700000000); });
    std::shared_ptr<CrmManager> manager =
        CrmManager::CreateInstance({}, std::make_shared<FileServices>());
    if (!manager)
        std::abort();
    Json::Value config(Json::objectValue);
    Json::Value campaign(Json::objectValue);
    campaign["id"] = "c";
    campaign["type"] = "give_object";
    campaign["item"] = "coins";
    campaign["quantity"] = 5;
    campaign["frequency"] = 1;
    config["pointcut_actions"].append(campaign);
    if (manager->Initialize(config) != 0)
        std::abort();
    manager->Update();
    if (manager->SerializeActions() != 0)
        std::abort();
    std::string saved;
    {
        FILE* file = std::fopen((Folder() + "CRMActionData.dat").c_str(), "rb");
        if (file == nullptr)
            std::abort();
        char chunk[4096];
        size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            saved.append(chunk, got);
        std::fclose(file);
    }
    Json::Value back;
    if (!ReadCrmActionText(saved, back, CrmActionFileKey()))
        std::abort();
    return 0;
}
