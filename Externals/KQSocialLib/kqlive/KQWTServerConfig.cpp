#include <algorithm>
#include <cstdio>
#include <ctime>

#include <mutex>
#include <regex>

#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SocialLibUtils.h"
#include "platform/files.h"

namespace sociallib {

namespace {

std::mutex gHooksLock;
KQWTResourceReader gReader;
std::string gSavedPath;

void ConfigLog(const char* text) {
    SocialLibLog(0, 3, "%s", text);
}

std::string ConfigLeftTrimmed(std::string text) {
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.substr(start);
}

}  // namespace

std::vector<std::string> SplitKQWTFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            fields.emplace_back(text, start);
            break;
        }
        fields.emplace_back(text, start, end - start);
        start = end + 1;
    }
    return fields;
}

KQWTFieldReader::KQWTFieldReader(const std::string& text, char separator)
    : m_text(text),
      m_separator(separator),
      m_count(static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1) {}

std::string KQWTFieldReader::Field(size_t index, size_t cap) {
    if (index < m_index || index >= m_count)
        return std::string();
    while (m_index < index) {
        m_start = m_text.find(m_separator, m_start) + 1;
        ++m_index;
    }
    const size_t end = std::min(m_text.find(m_separator, m_start), m_text.size());
    return m_text.substr(m_start, std::min(end - m_start, cap));
}

std::string KQWTField(const std::vector<std::string>& fields, size_t index, size_t cap) {
    if (index >= fields.size())
        return std::string();
    const std::string& field = fields[index];
    return field.size() > cap ? field.substr(0, cap) : field;
}

int32_t KQWTInt(const std::string& text) {
    return SocialLibAtoi(text.c_str());
}

std::vector<std::pair<std::string, std::string>> ReadKQWTKeyValueLines(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // A line empty before its CR is dropped ends the reading; one that
        // held only a CR does not.
        if (line.empty())
            break;
        if (line.back() == '\r')
            line.pop_back();
        const size_t colon = line.find(':');
        std::string key = ConfigLeftTrimmed(line.substr(0, colon));
        std::string value = colon == std::string::npos ? std::string() : ConfigLeftTrimmed(line.substr(colon + 1));
        if (key.size() > 31)
            key.resize(31);
        if (value.size() > 255)
            value.resize(255);
        lines.emplace_back(std::move(key), std::move(value));
        start = end + 1;
    }
    return lines;
}

void KQWTServerConfig::SetResourceReader(KQWTResourceReader reader) {
    std::lock_guard<std::mutex> lock(gHooksLock);
    gReader = std::move(reader);
}

bool KQWTServerConfig::ReadResource(const char* name, std::string& text) {
    KQWTResourceReader reader;
    {
        std::lock_guard<std::mutex> lock(gHooksLock);
        reader = gReader;
    }
    text.clear();
    return reader && reader(name, text);
}

void KQWTServerConfig::SetSavedFilePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gHooksLock);
    gSavedPath = path;
}

std::string KQWTServerConfig::SavedFilePath() {
    {
        std::lock_guard<std::mutex> lock(gHooksLock);
        if (!gSavedPath.empty())
            return gSavedPath;
    }
    char path[1024];
    if (!SocialLibGetDocumentsPath(path, sizeof path, kSavedFile))
        return std::string();
    return path;
}

bool KQWTServerConfig::IsGameVersionValid(const std::string& version) {
    static const std::regex form("[0-9]{1,2}\\.[0-9]{1,2}\\.[0-9]{1,2}[A-Za-z]?");
    return std::regex_match(version, form);
}

KQWTServerConfig::KQWTServerConfig(const char* baseUrl, const char* gameVersion, int64_t gameId) {
    KQWTConfigStore::SetGameVersion(gameVersion != nullptr ? gameVersion : "");
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    m_createdYear = local.tm_year;
    m_createdDay = local.tm_yday;
    KQWTConfigStore::SetQPN(static_cast<int32_t>(gameId));
    m_gameId = gameId;
    m_serverUrl = std::string(baseUrl != nullptr ? baseUrl : "") + "/ServerConfig.php";
    LoadConfig();
}

KQWTServerConfig::~KQWTServerConfig() = default;

bool KQWTServerConfig::LoadConfig() {
    ConfigLog("[KQWTServerConfig] load config - KQWTServerConfig::LoadConfig() ");
    std::string text;
    if (!ReadResource(kOconfFile, text) || text.empty()) {
        ConfigLog("[KQWTServerConfig] load config - oconf.bar not found ");
        if (m_gameId == 0)
            m_gameId = kDefaultQPN;
        KQWTConfigStore::SetQPN(static_cast<int32_t>(m_gameId));
        return false;
    }
    for (const auto& [key, value] : ReadKQWTKeyValueLines(text)) {
        if (key != "QPN")
            continue;
        if (m_gameId == 0)
            m_gameId = KQWTInt(value);
        KQWTConfigStore::SetQPN(static_cast<int32_t>(m_gameId));
    }
    return true;
}

bool KQWTServerConfig::GetWebConfig(int32_t& result) {
    if (m_gameId == 0) {
        result = -1;
        return false;
    }
    const std::string version = KQWTConfigStore::GameVersion();
    if (version.empty() || !IsGameVersionValid(version)) {
        ConfigLog("[GetWebConfig] format of GameVersion is incorrect.");
        result = -2;
        return false;
    }
    if (KQWTConfigStore::IsConfigured()) {
        result = 1;
        return true;
    }
    KQWTConfigStore::Clear();
    const std::string text =
        "f|1|i|" + std::to_string(m_gameId) + "|v|" + version + "|";
    char* packed = String2Blob(text.data(), text.size());
    std::string query = "b=";
    if (packed != nullptr)
        query += packed;
    delete[] packed;
    ConfigLog("SendByGet");
    // Sent past the busy flag: the configuration comes before everything
    // else and waits behind a request in flight.
    KQWTManager::GetInstance()->SendRequest(1, this, m_serverUrl, query);
    result = 0;
    return true;
}

void KQWTServerConfig::OnUpdateResponse(int32_t, std::string& answer, bool) {
    int32_t function = 0;
    std::string status;
    if (ReadFraming("KQWTServerConfig::OnUpdateResponse() error, null ptr.",
                    "KQWTServerConfig::OnUpdateResponse() error, cancel request.", answer,
                    function, status))
        Dispatch(function, status, answer);
}

int32_t KQWTServerConfig::OnUpdateSuccess(int32_t function, std::string& payload) {
    if (function != 1)
        return 1;
    for (;;) {
        const std::string key = PopToken(payload);
        if (key.empty())
            break;
        const std::string value = PopToken(payload);
        if (key == "configured" || value.empty())
            continue;
        KQWTConfigStore::Insert(key, value);
    }
    if (!KQWTConfigStore::IsComplete()) {
        ReportError(1, 40);
        return 1;
    }
    KQWTConfigStore::SetConfigured(true);
    SaveProfile();
    ReportSuccess(1, payload.c_str(), static_cast<int32_t>(payload.size()));
    return 1;
}

int32_t KQWTServerConfig::OnUpdateError(int32_t function, std::string& payload) {
    const int32_t code = PopTokenInt(payload);
    if (function != 1)
        return 1;
    if (code == 101) {
        for (;;) {
            const std::string key = PopToken(payload);
            if (key.empty())
                break;
            const std::string value = PopToken(payload);
            if (!value.empty())
                KQWTConfigStore::Insert(key, value);
        }
    }
    ReportError(1, code);
    return 1;
}

void KQWTServerConfig::SaveProfile() {
    const std::string path = SavedFilePath();
    char header[512];
    snprintf(header, sizeof header, "%s: %s\r\n%s: %ld\r\n%s: %d-%d\r\n", "GameVer",
             KQWTConfigStore::GameVersion().c_str(), "QPN", static_cast<long>(m_gameId), "Date",
             m_createdYear, m_createdDay);
    std::string text = header;
    for (const auto& [key, value] : KQWTConfigStore::Pairs())
        text += key + ": " + value + "\r\n";
    // Written whole and renamed over the old copy, so that a crash never
    // leaves half a configuration behind.
    if (path.empty() || !platform::WriteFileAtomically(path, text))
        ConfigLog("SaveProfile(), Error creating file serverConfig.sav ");
}

bool KQWTServerConfig::loadConfigFromLocal() {
    if (KQWTConfigStore::IsConfigured())
        return true;
    const std::string path = SavedFilePath();
    FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (file == nullptr) {
        ConfigLog("[KQVirelaySereverConfig] loadConfigFromLocal - serverConfig.sav not found ");
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n = 0;
    // The saved copy is a few hundred bytes; a larger file is not ours.
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20))
        text.append(chunk, n);
    fclose(file);
    for (const auto& [key, value] : ReadKQWTKeyValueLines(text)) {
        if (key == "QPN")
            continue;
        if (key == "Date") {
            const size_t minus = value.find('-');
            m_savedDate[0] = KQWTInt(value.substr(0, std::min<size_t>(minus, 7)));
            m_savedDate[1] = minus == std::string::npos ? 0 : KQWTInt(value.substr(minus + 1, 7));
            continue;
        }
        if (!value.empty())
            KQWTConfigStore::Insert(key, value);
    }
    if (!KQWTConfigStore::IsComplete())
        return false;
    KQWTConfigStore::SetConfigured(true);
    return true;
}

bool KQWTServerConfig::UseSavedConfig(int32_t function) {
    if (function != 1 || !loadConfigFromLocal())
        return false;
    ReportSuccess(1, nullptr, 0);
    return true;
}

}  // namespace sociallib
