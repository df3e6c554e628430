// The KQWT components of the makers' network: the server configuration
// (with its saved copy "serverConfig.sav"), the login with its keep-alive,
// the leaderboards, the user's own requests, the friend list and the online
// messages. Each builds its request texts, sends them through the KQWT
// manager and reads its answers into fields the library object reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KQSocialLib/KQWTManager.h"

namespace sociallib {

// Reads a file of the game's resources into `text`; false when missing.
using KQWTResourceReader = std::function<bool(const char* name, std::string& text)>;

// Lines of "oconf.bar" and "serverConfig.sav": split at LF with one CR
// dropped, the reading stopping at the first line empty before its CR is
// dropped; key before the first ':', value after it, leading blanks gone.
// Keys are cut to 31 characters and values to 255.
std::vector<std::pair<std::string, std::string>> ReadKQWTKeyValueLines(const std::string& text);

class KQWTServerConfig : public KQWTWebComponent {
public:
    static constexpr const char* kSavedFile = "serverConfig.sav";
    static constexpr const char* kOconfFile = "oconf.bar";
    // The game number used when no "oconf.bar" is shipped.
    static constexpr int32_t kDefaultQPN = 30277;

    KQWTServerConfig(const char* baseUrl, const char* gameVersion, int64_t gameId);
    ~KQWTServerConfig() override;

    void OnUpdateResponse(int32_t function, std::string& answer, bool success) override;
    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;
    int32_t OnUpdateError(int32_t function, std::string& payload) override;
    bool LoadConfig() override;

    bool GetWebConfig(int32_t& result);
    bool loadConfigFromLocal();
    void SaveProfile();
    bool UseSavedConfig(int32_t function);

    static std::string GetConfigValue(const std::string& key) { return KQWTConfigStore::Get(key); }
    static std::string GetServerURLValue() { return KQWTConfigStore::ServerURL(); }
    static std::string GetServerVersion() { return KQWTConfigStore::ServerVersion(); }
    static int32_t GetQPN() { return KQWTConfigStore::QPN(); }
    static std::string GetGameVersion() { return KQWTConfigStore::GameVersion(); }
    static bool IsServerConfigured() { return KQWTConfigStore::IsConfigured(); }
    // 5 to 9 characters: D[D].D[D].D[D] and an optional letter.
    static bool IsGameVersionValid(const std::string& version);

    // How "oconf.bar" is read (the game's resource reader) and where the
    // saved copy is kept (null: the social library's documents folder).
    static void SetResourceReader(KQWTResourceReader reader);
    static void SetSavedFilePath(const std::string& path);
    static std::string SavedFilePath();
    static bool ReadResource(const char* name, std::string& text);

    int32_t savedYear() const { return m_savedDate[0]; }
    int32_t savedDay() const { return m_savedDate[1]; }

private:
    std::array<int32_t, 2> m_savedDate{0, 0};
    int32_t m_createdYear = 0;
    int32_t m_createdDay = 0;
};

class KQWTLogin : public KQWTWebComponent {
public:
    static constexpr uint64_t kKeepAliveMs = 90000;

    KQWTLogin();
    ~KQWTLogin() override;

    void OnUpdateResponse(int32_t function, std::string& answer, bool success) override;
    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;
    int32_t OnUpdateError(int32_t function, std::string& payload) override;
    virtual bool Update();

    bool SendLogin(const std::string& user, const std::string& password, const std::string& mac,
                   int o, const std::string& d, const std::string& l, bool kqlive,
                   const std::string& sid);
    bool SendLogout();
    bool SendKeepAlive();
    bool SendGetAPNSInfo(int t);
    bool sendRegister(const char* user, const char* password, const char* email, const char* c,
                      bool ef, const char* mac, bool o, const char* d, bool kqlive);
    bool IsKeepAliveDue() const;

    bool IsLoggedIn() const { return m_loggedIn; }
    bool IsLogoutPostponed() const { return m_logoutPostponed; }
    int64_t GetT() const { return m_t; }
    uint64_t GetLastExchangeTime() const { return m_lastExchange; }
    const std::string& GetN() const { return m_n; }
    const std::string& GetUn() const { return m_un; }
    const std::string& GetLanguage() const { return m_language; }
    const std::string& GetGct() const { return m_gct; }
    const std::string& GetTk() const { return m_tk; }
    int32_t GetTokenLifetime() const { return m_tokenLifetime; }
    const std::string& GetSid() const { return m_sid; }
    const std::string& GetSuggestedUserName() const { return m_suggestedName; }
    const std::string& GetLoginErrorText1() const { return m_loginError1; }
    const std::string& GetLoginErrorText2() const { return m_loginError2; }
    const std::string& GetPushText(int index) const;
    int32_t GetPushNumber1() const { return m_push1; }
    int32_t GetPushNumber3() const { return m_push3; }

private:
    int64_t m_t = 0;
    bool m_loggedIn = false;
    uint64_t m_lastExchange = 0;
    std::string m_push0, m_push2, m_push4, m_push5, m_push6;
    int32_t m_push1 = 0, m_push3 = 0;
    std::string m_n, m_un, m_language, m_gct, m_suggestedName, m_tk;
    int32_t m_tokenLifetime = 0;
    std::string m_sid;
    std::string m_loginError1, m_loginError2;
    bool m_logoutPostponed = false;
};

class KQWTLeaderboard : public KQWTWebComponent {
public:
    static constexpr int32_t kUnset = -666666;

    KQWTLeaderboard();
    ~KQWTLeaderboard() override;

    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;
    bool sendHighscore(int s, int l, int t, bool variant);
    bool sendRankGet(int l, int x, int p, int t, bool c, bool variant);

    int32_t GetRank() const { return m_rank; }
    int32_t GetScore() const { return m_score; }
    int32_t GetRowCount() const { return m_hasRows ? m_rowCount : -1; }
    const char* GetRowName(int index) const;
    const char* GetRowText(int index) const;
    int32_t GetRowFirstNumber(int index) const;
    int32_t GetRowSecondNumber(int index) const;
    const std::string& GetPlayerText() const { return m_playerText; }
    void SetExtraCount(int32_t count) { m_extraCount = count; }

private:
    struct Row {
        std::string name;
        std::string text;
        bool hasText = false;
        int32_t first = 0;
        int32_t second = 0;
        std::vector<int32_t> extras;
    };
    void ClearTable();
    int64_t Asked(int64_t rows) const;
    void ParseWithHeader(const std::string& payload);
    void ParsePlain(const std::string& payload);
    bool Valid(int index) const { return m_hasRows && index >= 0 && index < m_rowCount; }

    int32_t m_rowCount = kUnset;
    bool m_hasRows = false;
    std::vector<Row> m_rows;
    int32_t m_extraCount = 0;
    int32_t m_rank = kUnset;
    int32_t m_score = kUnset;
    std::vector<int32_t> m_playerExtras;
    std::string m_playerText;
    bool m_withTexts = false;
    // The rows the last rank request asked for (-1: none asked); an answer
    // keeps no more.
    int64_t m_askedRows = -1;
};

// An owned text that may be absent (the answers' fields distinguish an
// absent value from an empty one).
struct KQWTText {
    bool present = false;
    std::string value;
    void Set(const std::string& text) { present = true; value = text; }
    void Clear() { present = false; value.clear(); }
    const char* c_str() const { return present ? value.c_str() : nullptr; }
    bool empty() const { return !present || value.empty(); }
};

class KQWTUser : public KQWTWebComponent {
public:
    KQWTUser();
    ~KQWTUser() override;

    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;

    bool sendRetrievalPassword(const char* name);
    bool sendGetCountry(const char* name, const char* n, bool nf);
    bool sendGetUserAvatar(const char* subject, bool byNumber);
    bool sendGetUserAvatar(const char* d);
    bool sendGetUserInfo(const char* subject, bool byNumber);
    bool sendAwardTrophy(const int* trophies, int count);
    bool sendSetUserState(int state);
    bool sendAppleUserInfo(const char* mac, const char* d, bool free, const char* l);
    bool sendPostOnMyWall(const char* message);

    const char* GetInfoUserName() const { return m_userNameInfo.c_str(); }
    const char* GetInfoEmail() const { return m_email.c_str(); }
    const char* GetInfoCountry() const { return m_country.c_str(); }
    const char* GetInfoFirstName() const { return m_firstName.c_str(); }
    const char* GetInfoLastName() const { return m_lastName.c_str(); }
    bool IsInfoFemale() const { return m_female; }
    const char* GetInfoBirthday() const { return m_birthday.c_str(); }
    int32_t GetInfoTotalTrophy() const { return m_totalTrophies; }
    double GetInfoReputation() const { return m_reputation; }
    const char* GetAvatarTime() const { return m_ownAvatarTime.c_str(); }
    const char* GetAvatarD() const { return m_ownAvatarD.c_str(); }
    const char* GetAvatarUrl() const { return m_ownAvatarUrl.c_str(); }
    const char* GetPicture() const { return m_picture.c_str(); }
    const char* GetOtherPicture() const { return m_otherPicture.c_str(); }
    const char* GetOtherAvatarD() const { return m_otherAvatarD.c_str(); }
    const char* GetOtherAvatarUrl() const { return m_otherAvatarUrl.c_str(); }
    const char* GetOtherAvatarTime() const { return m_otherAvatarTime.c_str(); }
    const char* GetSubjectName() const { return m_subjectName.c_str(); }
    const char* GetInfoValue1() const { return m_infoValue1.c_str(); }
    int64_t GetInfoNumber() const { return m_infoNumber; }

private:
    bool Send(int32_t function, const char* logName, const std::string& text);
    void ReadAvatar(const std::vector<std::string>& fields);
    void ReadUserInfo(const std::vector<std::string>& fields);
    void ReadPicture(const std::vector<std::string>& fields);

    KQWTText m_infoValue1, m_userNameInfo, m_email, m_country, m_firstName, m_lastName,
        m_birthday;
    bool m_infoFlag = false;
    bool m_female = false;
    int64_t m_infoNumber = 0;
    int32_t m_totalTrophies = 0;
    double m_reputation = 0;
    KQWTText m_ownAvatarD, m_ownAvatarUrl, m_ownAvatarTime;
    KQWTText m_otherAvatarD, m_otherAvatarUrl, m_otherAvatarTime;
    KQWTText m_picture, m_otherPicture, m_subjectName;
    // Answers the library never reads, each kept as its last text.
    KQWTText m_otherAnswer;
    KQWTText m_text64;
    int32_t m_number64a = -1, m_number64t = -1, m_number69 = -1;
};

class KQWTUserFriend : public KQWTWebComponent {
public:
    KQWTUserFriend();
    ~KQWTUserFriend() override;

    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;
    bool sendAddUserFriend(const char* friendName, const char* message, bool byNumber);
    bool sendGetUserFriends(int start, int count, bool hp, bool avt);

    int32_t GetFriendCount() const { return m_count; }
    int32_t GetFriendTotal() const { return m_total; }
    const char* GetFriendUserNumber(int i) const;
    const char* GetFriendName(int i) const;
    const char* GetFriendCountry(int i) const;
    int32_t GetFriendState(int i) const;
    const char* GetFriendCurrentGame(int i) const;
    const char* GetFriendLanguage(int i) const;
    const char* GetFriendPicture(int i) const;
    const char* GetFriendImageTime(int i) const;
    bool IsFriendMarked(int i) const;

private:
    struct Entry {
        KQWTText userNumber, name, country, currentGame, language, picture, imageTime;
        double numberA = 0;
        int32_t numberB = 0, numberC = 0, value4 = 0, state = 0, value7 = 0, mark = 0;
    };
    bool Valid(int i) const { return i >= 0 && i < m_count && i < static_cast<int>(m_entries.size()); }
    void Clear();

    int32_t m_total = 0;
    int32_t m_count = 0;
    std::vector<Entry> m_entries;
};

class KQWTMessage : public KQWTWebComponent {
public:
    KQWTMessage();
    ~KQWTMessage() override;

    int32_t OnUpdateSuccess(int32_t function, std::string& payload) override;
    bool SendOnlineMessage(const std::string& to, int32_t type, const std::string& l,
                           const std::string& o, int32_t level, bool key);

    struct ListEntry {
        int32_t first = 0;
        int32_t second = 0;
        std::array<std::string, 4> texts;
        bool flag = false;
    };
    int32_t GetNumber(int row, int column) const { return m_numbers[row][column]; }
    int32_t GetListCount() const { return static_cast<int32_t>(m_list.size()); }
    const ListEntry& GetListEntry(int i) const { return m_list[static_cast<size_t>(i)]; }
    const char* GetKeptText() const { return m_keptText.c_str(); }
    int32_t GetKeptNumber() const { return m_keptNumber; }

private:
    std::array<std::array<int32_t, 3>, 6> m_numbers{};
    std::vector<ListEntry> m_list;
    KQWTText m_keptText;
    int32_t m_keptNumber = 0;
};

// Splits at `separator`: field n is the text between the n-th separator and
// the next (or the end).
std::vector<std::string> SplitKQWTFields(const std::string& text, char separator);
// Field `index` cut to `cap` characters; empty past the last field.
std::string KQWTField(const std::vector<std::string>& fields, size_t index, size_t cap);
int32_t KQWTInt(const std::string& text);

// The fields of a text read in increasing order of index without splitting
// it: an answer of a million separators makes no million strings.
class KQWTFieldReader {
public:
    KQWTFieldReader(const std::string& text, char separator);
    // The number of fields (separators + 1).
    size_t Count() const { return m_count; }
    // Field `index` cut to `cap` characters; empty past the last field or
    // for an index below one read before.
    std::string Field(size_t index, size_t cap);

private:
    const std::string& m_text;
    char m_separator;
    size_t m_count;
    size_t m_index = 0;  // the field that starts at m_start
    size_t m_start = 0;
};

}  // namespace sociallib
