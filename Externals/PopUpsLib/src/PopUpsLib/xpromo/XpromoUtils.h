// The cross-promotion values the makers' games share on one device through
// the keychain's shared access group: the list of games recorded as
// installed ("xpromo_installed", names joined by ";") and one message per
// game ("xpromo_msg_" + name). The other games read and write the same keys,
// so the texts' formats are fixed. XpromoUtils holds no state: every value
// lives in the keychain, and it is made on the stack where it is needed.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace popups {

inline constexpr const char* kXpromoInstalledKey = "xpromo_installed";
inline constexpr const char* kXpromoMessagePrefix = "xpromo_msg_";

class IXpromoUtils {
public:
    virtual ~IXpromoUtils() = default;
    virtual std::set<std::string> GetInstalledGames() = 0;
    virtual void AddInstalledGame(const std::string& game) = 0;
    virtual void RemoveInstalledGame(const std::string& game) = 0;
    virtual std::string GetMessageForGame(const std::string& game) = 0;
    virtual void SetMessageForGame(const std::string& message, const std::string& game) = 0;
    virtual void DeleteMessageForGame(const std::string& game) = 0;
};

class XpromoUtils : public IXpromoUtils {
public:
    std::set<std::string> GetInstalledGames() override;
    // Appends ";" + name to the stored list, repeats and all.
    void AddInstalledGame(const std::string& game) override;
    // Writes the list back as its set without the name, in set order.
    void RemoveInstalledGame(const std::string& game) override;
    std::string GetMessageForGame(const std::string& game) override;
    void SetMessageForGame(const std::string& message, const std::string& game) override;
    void DeleteMessageForGame(const std::string& game) override;
};

// What a followed cross-promotion link reports to the promoted game.
struct XpromoInstallReport {
    std::string link;
    std::string game;
    std::string pointcut_arguments;
    std::string pointcut_id;
    std::string asset_id;
    std::string client_id;
    std::string campaign_id;
    int32_t tracking_id = 0;
};

// The stored list of `key` split at every ";", the empty piece included.
std::set<std::string> GetGamesForKey(const std::string& key);
// The list format's split of a stored text.
std::set<std::string> SplitGameList(const std::string& text);
// "report_install|" + the seven texts joined by "|" + "|" + the tracking id
// as the unsigned number of its 32 bits.
std::string BuildInstallReport(const XpromoInstallReport& report);
void ReportInstall(IXpromoUtils& utils, const std::string& game, const XpromoInstallReport& report);
bool IsGameInstalled(IXpromoUtils& utils, const std::string& game);

}  // namespace popups
