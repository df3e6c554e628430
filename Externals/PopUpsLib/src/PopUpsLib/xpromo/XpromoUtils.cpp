#include "PopUpsLib/xpromo/XpromoUtils.h"

#include "Nimbra/KeychainStore.h"
#include "OnlineLibsUtils/String/String.h"
#include "PopUpsLib/PopUpsLog.h"

namespace popups {
namespace {

constexpr const char* kXpromoFile = "PopUpsLib/src/PopUpsLib/xpromo/XpromoUtils";

std::string MessageKey(const std::string& game) {
    return std::string(kXpromoMessagePrefix) + game;
}

}  // namespace

std::set<std::string> SplitGameList(const std::string& text) {
    // Every piece between separators counts, so ";a" holds the empty name
    // as well; a text ending in ";" adds no piece after it.
    std::set<std::string> games;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos) {
            games.insert(text.substr(start));
            break;
        }
        games.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return games;
}

std::set<std::string> GetGamesForKey(const std::string& key) {
    const std::string value = KeychainStore::GetInstance().GetShared(key);
    POPUPS_LOG(1, kXpromoFile, OnlineLibsUtils::Format("GetGamesForKey returned: {0}", value));
    return SplitGameList(value);
}

std::set<std::string> XpromoUtils::GetInstalledGames() {
    return GetGamesForKey(kXpromoInstalledKey);
}

void XpromoUtils::AddInstalledGame(const std::string& game) {
    KeychainStore& store = KeychainStore::GetInstance();
    const std::string list = store.GetShared(kXpromoInstalledKey);
    store.SetShared(kXpromoInstalledKey, list + ";" + game);
}

void XpromoUtils::RemoveInstalledGame(const std::string& game) {
    std::set<std::string> games = GetInstalledGames();
    games.erase(game);
    std::string joined;
    for (const std::string& name : games)
        joined += name + ";";
    if (!joined.empty())
        joined.pop_back();
    KeychainStore::GetInstance().SetShared(kXpromoInstalledKey, joined);
}

std::string XpromoUtils::GetMessageForGame(const std::string& game) {
    const std::string message = KeychainStore::GetInstance().GetShared(MessageKey(game));
    POPUPS_LOG(1, kXpromoFile, OnlineLibsUtils::Format("GetMessageForGame message: {0}", message));
    return message;
}

void XpromoUtils::SetMessageForGame(const std::string& message, const std::string& game) {
    KeychainStore::GetInstance().SetShared(MessageKey(game), message);
}

void XpromoUtils::DeleteMessageForGame(const std::string& game) {
    KeychainStore::GetInstance().DeleteShared(MessageKey(game));
}

std::string BuildInstallReport(const XpromoInstallReport& report) {
    std::string message = "report_install";
    for (const std::string* text :
         {&report.link, &report.game, &report.pointcut_arguments, &report.pointcut_id,
          &report.asset_id, &report.client_id, &report.campaign_id}) {
        message += "|";
        message += *text;
    }
    message += "|";
    message += std::to_string(static_cast<uint32_t>(report.tracking_id));
    return message;
}

void ReportInstall(IXpromoUtils& utils, const std::string& game,
                   const XpromoInstallReport& report) {
    utils.SetMessageForGame(BuildInstallReport(report), game);
}

bool IsGameInstalled(IXpromoUtils& utils, const std::string& game) {
    const std::set<std::string> games = utils.GetInstalledGames();
    return games.count(game) != 0;
}

}  // namespace popups
