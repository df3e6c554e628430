// The catalogue's item icons and the in-store items asset: kept as files,
// checked against the server's hash, fetched when missing or different.
// The icons live in a folder of their own under the save folder, so that
// no catalogue name can stand for a file the store or the game keeps there
// (the save game, the credit journal, the pending purchases).
#include "iap_store/iap_store.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "controller/iap_controller.h"
#include "iap_store/iap_icon_files.h"
#include "internal/Console.h"
#include "kqwebtools/codec.h"
#include "kqwebtools/json.h"
#include "service/ios_billing/iap_ios_billing.h"

namespace iap {

namespace {

constexpr const char* kNoIcon = "icon_not_available.jpg";
constexpr const char* kInstoreItems = "ios_instore_items";
constexpr int32_t kNoItems = -10006;
constexpr const char* kIconFolder = "icons/";

void LogIcons(int32_t line, const std::string& message) {
    Console::Log(kLevelMajor, kModeError, "IAP", __FILE__, line, message);
}

// The server names the files the store reads and writes: only a plain name
// inside the save folder is taken.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name.find("..") != std::string::npos)
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

// Where a file of this name is kept: the in-store items asset in the save
// folder, where the billing layer reads it, an icon in the icon folder.
std::string LocalPath(const std::string& savePath, const std::string& name) {
    return name == kInstoreItems ? savePath + name : savePath + kIconFolder + name;
}

std::string MemberText(const kqwebtools::JsonReader& reader, const char* name) {
    std::string out;
    if (reader.GetValue().isObject())
        reader[name].ReadString(out);
    return out;
}

}  // namespace

bool ReadIconFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size < 0) {
        std::fclose(file);
        return false;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    out.resize(static_cast<size_t>(size));
    const size_t read = size == 0 ? 0 : std::fread(out.data(), 1, out.size(), file);
    std::fclose(file);
    out.resize(read);
    return true;
}

std::string IconDigest(const std::vector<uint8_t>& bytes) {
    if (bytes.empty())
        return std::string();
    char text[64];
    kqwebtools::Sha256(bytes.data(), bytes.size(), text);
    return std::string(text, sizeof text);
}

namespace {

// Writes beside the target and renames, so that a crash never leaves half
// an icon under its name.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
    const std::string partial = path + ".part";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (file == nullptr)
        return;
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(partial.c_str(), path.c_str()) != 0)
        std::remove(partial.c_str());
}

}  // namespace

bool Store::FileExists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

void Store::DownloadIcons(const std::string& catalogueText, std::function<void(bool)> onDone) {
    m_iconsDoneFunction = std::move(onDone);
    m_cbIconsDownloaded = nullptr;
    const int32_t code = StartIconBatch(catalogueText);
    if (code == 0)
        return;
    // A batch that does not start is over for a caller that waits on it.
    std::function<void(bool)> done = std::move(m_iconsDoneFunction);
    m_iconsDoneFunction = nullptr;
    if (done)
        done(false);
}

int32_t Store::DownloadIcons(const std::string& catalogueText, void (*onDone)()) {
    m_cbIconsDownloaded = onDone;
    m_iconsDoneFunction = nullptr;
    return StartIconBatch(catalogueText);
}

int32_t Store::StartIconBatch(const std::string& catalogueText) {
    if (!m_isInitialized || m_controller == nullptr) {
        LogIcons(__LINE__, "[Store Download Icons] The store must be initialized.");
        return kStoreNotInitialized;
    }
    if (m_checkMetadataCommandId != 0) {
        LogIcons(__LINE__, "[Store Download Icons] The store is downloading icons.");
        return kStoreNotInitialized;
    }
    kqwebtools::JsonReader reader;
    reader.Parse(catalogueText);
    if (!reader.GetValue().isObject())
        return kNoItems;
    const kqwebtools::JsonReader items = reader["items"];
    if (!(items.GetValue().isArray() || items.GetValue().isObject()) || items.size() == 0)
        return kNoItems;
    m_pendingIconCount = 0;
    for (const Json::Value& item : items.GetValue()) {
        std::string icon;
        if (item.isObject() && item["icon"].isString())
            icon = item["icon"].asString();
        if (icon == kNoIcon)
            continue;
        if (icon == kInstoreItems) {
            // The store's own asset is not the catalogue's to fetch.
            LogIcons(__LINE__, "[Store Download Icons] icon name \"" + icon + "\" refused");
            continue;
        }
        // A hash check counts in the batch like a download, so that a batch
        // of checks ends too.
        if (IsPlainName(icon) && FileExists(LocalPath(m_savePath, icon))) {
            ++m_pendingIconCount;
            if (!StartIconCheck(icon))
                --m_pendingIconCount;
        } else {
            DownloadIcon(icon);
        }
    }
    return 0;
}

void Store::RefreshIcons() {
    if (m_iconsRefreshing || m_iconsReady)
        return;
    if (FileExists(m_savePath + kInstoreItems))
        CheckIconMetadata(kInstoreItems);
    else
        DownloadIcon(kInstoreItems);
    m_iconsRefreshing = true;
}

void Store::CheckIconMetadata(const std::string& name) {
    StartIconCheck(name);
}

bool Store::StartIconCheck(const std::string& name) {
    uint32_t commandId = 0;
    if (StartRule("check_metadata", name, commandId, &Store::OnIconMetadata) != 0)
        return false;
    m_checkMetadataCommandId = commandId;
    m_iconChecks[commandId] = name;
    return true;
}

void Store::DownloadIcon(const std::string& name) {
    // The in-store items asset is not one of the batch's icons: its answer
    // never lowers the count, so counting it would keep the batch open.
    if (name != kInstoreItems)
        ++m_pendingIconCount;
    uint32_t commandId = 0;
    const int32_t code = StartRule(
        "download_icons", name, commandId,
        name == kInstoreItems ? &Store::OnInstoreItemsDownloaded : &Store::OnIconDownloaded);
    if (code == 0) {
        m_downloadIconsCommandId = commandId;
    } else if (name != kInstoreItems) {
        // A download that never starts never answers: it leaves the batch
        // at once instead of keeping it open until a reset.
        --m_pendingIconCount;
    }
}

void Store::EndIconBatch() {
    m_checkMetadataCommandId = 0;
    m_downloadIconsCommandId = 0;
    m_pendingIconCount = -1;
    if (m_cbIconsDownloaded != nullptr)
        m_cbIconsDownloaded();
    if (m_iconsDoneFunction) {
        std::function<void(bool)> done = m_iconsDoneFunction;
        done(true);
    }
}

void Store::MarkInstoreItemsReady() {
    m_iconsRefreshing = false;
    m_iconsReady = true;
    SetInStoreItemsReady(true);
}

void Store::OnIconMetadata(Store* store, const CommandResultEvent* event) {
    std::string asked;
    if (event != nullptr) {
        auto found = store->m_iconChecks.find(static_cast<uint32_t>(event->m_commandId));
        if (found != store->m_iconChecks.end()) {
            asked = found->second;
            store->m_iconChecks.erase(found);
        }
    }
    const bool inBatch = asked != kInstoreItems && store->m_pendingIconCount > 0;
    kqwebtools::JsonReader reader;
    if (event != nullptr)
        reader.Parse(event->m_data);
    const std::string hash = MemberText(reader, "icon_hash");
    const std::string asset = MemberText(reader, "asset_name");
    std::vector<uint8_t> bytes;
    if (IsPlainName(asset) && ReadIconFile(LocalPath(store->m_savePath, asset), bytes)) {
        const std::string digest = IconDigest(bytes);
        bool same = digest.size() == hash.size();
        for (size_t i = 0; same && i < digest.size(); ++i)
            same = std::toupper(static_cast<unsigned char>(digest[i])) ==
                   std::toupper(static_cast<unsigned char>(hash[i]));
        if (!same)
            store->DownloadIcon(asset);
        // A changed asset is ready once its new copy is written.
        if (asset == kInstoreItems && same)
            store->MarkInstoreItemsReady();
    }
    if (inBatch) {
        --store->m_pendingIconCount;
        if (store->m_pendingIconCount == 0)
            store->EndIconBatch();
    }
}

// The path the answer names, when it is a plain name in the save folder.
std::string Store::IconPathOf(const std::string& iconName) const {
    if (iconName.size() <= m_savePath.size() || iconName.compare(0, m_savePath.size(), m_savePath))
        return std::string();
    return IsPlainName(iconName.substr(m_savePath.size())) ? iconName : std::string();
}

void Store::WriteIcon(const CommandResultEvent* event, std::string& iconName,
                      bool instoreAsset) {
    kqwebtools::JsonReader reader;
    if (event != nullptr)
        reader.Parse(event->m_data);
    iconName = MemberText(reader, "icon_name");
    if (IconPathOf(iconName).empty())
        return;
    const std::string name = iconName.substr(m_savePath.size());
    // An icon's answer never writes the in-store items asset, nor the
    // asset's answer an icon.
    if ((name == kInstoreItems) != instoreAsset)
        return;
    if (!instoreAsset)
        mkdir((m_savePath + kIconFolder).c_str(), 0755);
    std::string bytes;
    kqwebtools::UrlDecode(MemberText(reader, "icon_data"), bytes);
    WriteWholeFile(LocalPath(m_savePath, name), bytes);
}

void Store::OnIconDownloaded(Store* store, const CommandResultEvent* event) {
    std::string name;
    store->WriteIcon(event, name);
    if (store->m_pendingIconCount > 0)
        --store->m_pendingIconCount;
    if (store->m_pendingIconCount == 0)
        store->EndIconBatch();
}

void Store::OnInstoreItemsDownloaded(Store* store, const CommandResultEvent* event) {
    std::string name;
    store->WriteIcon(event, name, true);
    const size_t slash = name.rfind('/');
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last == kInstoreItems && !store->IconPathOf(name).empty())
        store->MarkInstoreItemsReady();
    store->m_downloadIconsCommandId = 0;
}

}  // namespace iap
