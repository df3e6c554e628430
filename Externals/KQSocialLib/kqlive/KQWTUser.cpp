#include <algorithm>

#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

// The most entries a message list keeps.
constexpr int64_t kListCap = 4096;

bool UserHoldsBar(const char* text) {
    return text != nullptr && std::string(text).find('|') != std::string::npos;
}

void ReportArgumentError(int32_t function, int32_t code) {
    if (KQWTLibraryCallbacks* library = KQWTWebComponent::Library())
        library->OnRequestError(function, code);
}

// The friend list allocates one entry per announced friend; a total beyond
// the fields the answer holds is cut to them.
constexpr int64_t kFriendFieldsBeforeEntries = 3;

}  // namespace

// ---------------------------------------------------------------- KQWTUser

KQWTUser::KQWTUser() {
    LoadConfig();
}

KQWTUser::~KQWTUser() = default;

bool KQWTUser::Send(int32_t function, const char* logName, const std::string& text) {
    SocialLibLog(0, 3, "%s", logName);
    return SendByGet(function, this, text);
}

bool KQWTUser::sendRetrievalPassword(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        ReportArgumentError(52, 46);
        return false;
    }
    if (UserHoldsBar(name)) {
        ReportArgumentError(52, -100);
        return false;
    }
    return Send(52, "KQWTUser::sendRetrievalPassword before String2Blob",
                Head(52) + "u|" + name + "|");
}

bool KQWTUser::sendGetCountry(const char* name, const char* n, bool nf) {
    if (name == nullptr || UserHoldsBar(name) || UserHoldsBar(n)) {
        ReportArgumentError(54, -100);
        return false;
    }
    std::string text = Head(53) + "u|" + name + "|";
    if (n != nullptr)
        text += std::string("n|") + n + "|";
    text += std::string("nf|") + (nf ? "1" : "0") + "|";
    return Send(53, "KQWTUser::sendGetCountry before String2Blob", text);
}

bool KQWTUser::sendGetUserAvatar(const char* subject, bool byNumber) {
    if (UserHoldsBar(subject)) {
        ReportArgumentError(70, -100);
        return false;
    }
    std::string text = HeadWithUser(70);
    if (subject != nullptr)
        text += std::string(byNumber ? "un|" : "n|") + subject + "|";
    return Send(70, "KQWTUser::sendGetUserAvatar before String2Blob", text);
}

bool KQWTUser::sendGetUserAvatar(const char* d) {
    if (UserHoldsBar(d)) {
        ReportArgumentError(101, -100);
        return false;
    }
    std::string text = HeadWithUser(101);
    if (d != nullptr)
        text += std::string("d|") + d + "|";
    return Send(101, "KQWTUser::sendGetUserAvatar before String2Blob", text);
}

bool KQWTUser::sendGetUserInfo(const char* subject, bool byNumber) {
    if (UserHoldsBar(subject)) {
        ReportArgumentError(81, -100);
        return false;
    }
    // This request's own layout: separators before the values.
    std::string text = "f|81|i|" + std::to_string(m_gameId);
    if (HasUserName())
        text += "|u|" + m_userName;
    if (subject != nullptr)
        text += std::string(byNumber ? "|un|" : "|n|") + subject + "|";
    return Send(81, "KQWTUser::sendGetUserInfo before String2Blob", text);
}

bool KQWTUser::sendAwardTrophy(const int* trophies, int count) {
    if (count <= 0 || trophies == nullptr || !HasUserName()) {
        ReportArgumentError(85, -100);
        return false;
    }
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(trophies[i]);
        const size_t needed = list.size() + (i > 0 ? 1 : 0) + number.size();
        if (needed > 255)
            break;
        if (i > 0)
            list += ",";
        list += number;
    }
    return Send(85, "KQWTUser::sendAwardTrophy before String2Blob",
                Head(85) + "u|" + m_userName + "|t|" + list + "|");
}

bool KQWTUser::sendSetUserState(int state) {
    if ((state != 2 && state != 3) || !HasUserName()) {
        ReportArgumentError(97, -100);
        return false;
    }
    return Send(97, "KQWTUser::sendSetUserState",
                Head(97) + "u|" + m_userName + "|a|" + std::to_string(state) + "|");
}

bool KQWTUser::sendAppleUserInfo(const char* mac, const char* d, bool free, const char* l) {
    if (mac == nullptr || d == nullptr || l == nullptr || UserHoldsBar(mac) || UserHoldsBar(d) ||
        UserHoldsBar(l)) {
        ReportArgumentError(115, 98);
        return false;
    }
    return Send(115, "KQWTUser::sendAppleUserInfo",
                Head(115) + "u|Halvorin|d|" + d + "|mac|" + mac + "|s|" + (free ? "free" : "full") +
                    "|l|" + l + "|");
}

bool KQWTUser::sendPostOnMyWall(const char* message) {
    if (message == nullptr || !HasUserName() || UserHoldsBar(message)) {
        ReportArgumentError(128, 98);
        return false;
    }
    return Send(128, "KQWTUser::sendPostOnMyWall",
                Head(128) + "u|" + m_userName + "|m|" + message + "|");
}

void KQWTUser::ReadAvatar(const std::vector<std::string>& fields) {
    // Tries "d", "t" and "url" in turn, each on the next field: a field
    // that does not match is passed over.
    auto readPairs = [&](size_t index, KQWTText& d, KQWTText& t, KQWTText& url) {
        struct Pair {
            const char* key;
            KQWTText* target;
            size_t cap;
        } pairs[] = {{"d", &d, 31}, {"t", &t, 31}, {"url", &url, 1023}};
        for (const Pair& pair : pairs) {
            if (index < fields.size() && fields[index] == pair.key) {
                pair.target->Set(KQWTField(fields, index + 1, pair.cap));
                index += 2;
            } else {
                index += 1;
            }
        }
    };
    if (KQWTField(fields, 0, 31) == "n") {
        m_subjectName.Set(KQWTField(fields, 1, 17));
        readPairs(2, m_otherAvatarD, m_otherAvatarTime, m_otherAvatarUrl);
    } else {
        readPairs(0, m_ownAvatarD, m_ownAvatarTime, m_ownAvatarUrl);
    }
}

void KQWTUser::ReadUserInfo(const std::vector<std::string>& fields) {
    for (KQWTText* text : {&m_infoValue1, &m_userNameInfo, &m_email, &m_country, &m_firstName,
                           &m_lastName, &m_birthday, &m_subjectName, &m_ownAvatarD,
                           &m_ownAvatarTime})
        text->Clear();
    m_infoFlag = false;
    m_female = false;
    m_infoNumber = 0;
    m_totalTrophies = 0;
    if (fields.size() == 1 && fields[0].empty())
        return;
    size_t index = 1;
    if (KQWTField(fields, 0, 255) == "n") {
        m_subjectName.Set(KQWTField(fields, 1, 17));
        index = 3;
    }
    auto next = [&](size_t cap) {
        std::string value = KQWTField(fields, index, cap);
        index += 2;
        return value;
    };
    m_infoValue1.Set(next(17));
    m_userNameInfo.Set(next(17));
    m_email.Set(next(127));
    m_infoFlag = KQWTInt(next(255)) != 0;
    m_country.Set(next(127));
    m_ownAvatarD.Set(next(127));
    m_ownAvatarTime.Set(next(127));
    m_reputation = static_cast<double>(KQWTInt(next(255)));
    m_firstName.Set(next(127));
    m_lastName.Set(next(127));
    m_female = KQWTInt(next(255)) != 0;
    m_birthday.Set(next(127));
    m_infoNumber = SocialLibAtoi(next(255).c_str());
    m_totalTrophies = KQWTInt(next(255));
}

void KQWTUser::ReadPicture(const std::vector<std::string>& fields) {
    m_picture.Clear();
    if (fields.size() == 1 && fields[0].empty())
        return;
    if (fields[0] != "n") {
        m_picture.Set(fields[0]);
    } else {
        m_subjectName.Set(KQWTField(fields, 1, 17));
        m_otherPicture.Set(KQWTField(fields, 2, std::string::npos));
    }
}

int32_t KQWTUser::OnUpdateSuccess(int32_t function, std::string& payload) {
    const std::vector<std::string> fields = SplitKQWTFields(payload, '|');
    const bool empty = payload.empty();
    switch (function) {
    case 53:
        m_country.Set(KQWTField(fields, 1, 127));
        break;
    case 70:
        if (!empty)
            ReadAvatar(fields);
        break;
    case 81:
        ReadUserInfo(fields);
        break;
    case 101:
        ReadPicture(fields);
        break;
    case 64: {
        // "n"/"un" and the subject, or none; then "t" and its number, a
        // skipped key, a short text and "a" with its number.
        size_t index = 0;
        const std::string opener = KQWTField(fields, 0, 255);
        if (opener == "n" || opener == "un") {
            m_subjectName.Set(KQWTField(fields, 1, 17));
            index = 2;
        } else if (opener != "t") {
            break;
        }
        if (KQWTField(fields, index, 255) == "t") {
            m_number64t = KQWTInt(KQWTField(fields, index + 1, 255));
            index += 2;
        }
        m_text64.Set(KQWTField(fields, index + 1, 15));
        if (KQWTField(fields, index + 2, 255) == "a")
            m_number64a = KQWTInt(KQWTField(fields, index + 3, 255));
        break;
    }
    case 69: {
        const size_t start = KQWTField(fields, 0, 255) == "n" ? 2 : 0;
        m_number69 = KQWTInt(KQWTField(fields, start, 255));
        break;
    }
    case 58:
    case 89:
    case 99:
    case 205:
    case 219:
        m_otherAnswer.Set(payload);
        break;
    case 88:
        SocialLibLog(0, 3, "%s",
                     "KQWTUser::OnUpdateSuccess() error, can't use processGetADV_RSS, undefined "
                     "KQSOCIALLIB_ENABLE_RSS.");
        return 1;
    case 204:
        SocialLibLog(0, 3, "%s",
                     "KQWTUser::OnUpdateSuccess() error, can't use processGetPromo_RSS, undefined "
                     "KQSOCIALLIB_ENABLE_RSS.");
        return 1;
    default:
        // The service's other answers (lists, counters, promotions) carry
        // nothing the library reads.
        break;
    }
    ReportSuccess(function, nullptr, 0);
    return 1;
}

// ---------------------------------------------------------------- KQWTUserFriend

KQWTUserFriend::KQWTUserFriend() {
    LoadConfig();
}

KQWTUserFriend::~KQWTUserFriend() = default;

void KQWTUserFriend::Clear() {
    m_entries.clear();
    m_total = 0;
    m_count = 0;
}

bool KQWTUserFriend::sendAddUserFriend(const char* friendName, const char* message, bool byNumber) {
    if (UserHoldsBar(friendName) || UserHoldsBar(message)) {
        ReportArgumentError(59, -100);
        return false;
    }
    std::string text = HeadWithUser(59);
    if (friendName != nullptr)
        text += std::string(byNumber ? "un|" : "n|") + friendName + "|";
    if (message != nullptr)
        text += std::string("m|") + message + "|";
    SocialLibLog(0, 3, "%s", "KQWTUser::sendAddUserFriend before String2Blob");
    return SendByGet(59, this, text);
}

bool KQWTUserFriend::sendGetUserFriends(int start, int count, bool hp, bool avt) {
    if (!HasUserName()) {
        ReportArgumentError(61, -100);
        return false;
    }
    const std::string text = Head(61) + "u|" + m_userName + "|s|" + std::to_string(start) + "|c|" +
                             std::to_string(count) + "|hp|" + (hp ? "1" : "0") + "|avt|" +
                             (avt ? "1" : "0") + "|";
    SocialLibLog(0, 3, "%s", "KQWTUser::sendGetUserFriends before String2Blob");
    return SendByGet(61, this, text);
}

int32_t KQWTUserFriend::OnUpdateSuccess(int32_t function, std::string& payload) {
    if (function == 61) {
        Clear();
        if (!payload.empty()) {
            const std::vector<std::string> fields = SplitKQWTFields(payload, '|');
            const int64_t announced = KQWTInt(KQWTField(fields, 1, 255));
            const int64_t present =
                std::max<int64_t>(static_cast<int64_t>(fields.size()) - kFriendFieldsBeforeEntries, 0);
            const int64_t total = std::clamp<int64_t>(announced, 0, present);
            m_total = static_cast<int32_t>(total);
            m_entries.resize(static_cast<size_t>(total));
            for (int64_t i = 0; i < total; ++i) {
                const std::string& field = fields[static_cast<size_t>(i + kFriendFieldsBeforeEntries)];
                if (field.empty())
                    continue;
                const std::vector<std::string> parts = SplitKQWTFields(field, '^');
                Entry& entry = m_entries[static_cast<size_t>(i)];
                entry.userNumber.Set(KQWTField(parts, 0, 127));
                entry.name.Set(KQWTField(parts, 1, 127));
                entry.country.Set(KQWTField(parts, 2, 127));
                const std::vector<std::string> numbers = SplitKQWTFields(KQWTField(parts, 3, 255), ',');
                entry.numberA = SocialLibAtof(KQWTField(numbers, 0, 63).c_str());
                entry.numberB = KQWTInt(KQWTField(numbers, 1, 63));
                entry.numberC = KQWTInt(KQWTField(numbers, 2, 63));
                entry.value4 = KQWTInt(KQWTField(parts, 4, 63));
                entry.state = KQWTInt(KQWTField(parts, 5, 63));
                entry.currentGame.Set(KQWTField(parts, 6, 127));
                entry.value7 = KQWTInt(KQWTField(parts, 7, 63));
                entry.language.Set(KQWTField(parts, 8, 2));
                entry.picture.Set(KQWTField(parts, 9, 1023));
                entry.imageTime.Set(KQWTField(parts, 10, 31));
                entry.mark = KQWTInt(KQWTField(parts, 11, 63));
                ++m_count;
            }
        }
    } else if (function == 73) {
        Clear();
        m_total = KQWTInt(KQWTField(SplitKQWTFields(payload, '|'), 0, 255));
    }
    ReportSuccess(function, nullptr, 0);
    return 1;
}

const char* KQWTUserFriend::GetFriendUserNumber(int i) const {
    return Valid(i) ? m_entries[i].userNumber.c_str() : nullptr;
}
const char* KQWTUserFriend::GetFriendName(int i) const {
    return Valid(i) ? m_entries[i].name.c_str() : nullptr;
}
const char* KQWTUserFriend::GetFriendCountry(int i) const {
    return Valid(i) ? m_entries[i].country.c_str() : nullptr;
}
int32_t KQWTUserFriend::GetFriendState(int i) const {
    return Valid(i) ? m_entries[i].state : -1;
}
const char* KQWTUserFriend::GetFriendCurrentGame(int i) const {
    return Valid(i) ? m_entries[i].currentGame.c_str() : nullptr;
}
const char* KQWTUserFriend::GetFriendLanguage(int i) const {
    return Valid(i) ? m_entries[i].language.c_str() : nullptr;
}
const char* KQWTUserFriend::GetFriendPicture(int i) const {
    return Valid(i) ? m_entries[i].picture.c_str() : nullptr;
}
const char* KQWTUserFriend::GetFriendImageTime(int i) const {
    return Valid(i) ? m_entries[i].imageTime.c_str() : nullptr;
}
bool KQWTUserFriend::IsFriendMarked(int i) const {
    return Valid(i) && m_entries[i].mark == 1;
}

// ---------------------------------------------------------------- KQWTMessage

KQWTMessage::KQWTMessage() {
    LoadConfig();
}

KQWTMessage::~KQWTMessage() = default;

bool KQWTMessage::SendOnlineMessage(const std::string& to, int32_t type, const std::string& l,
                                    const std::string& o, int32_t level, bool key) {
    const bool valid = type == 8 ? !to.empty()
                                 : (!to.empty() && !l.empty() && !o.empty() && type != 1);
    const bool bars = to.find('|') != std::string::npos || l.find('|') != std::string::npos ||
                      o.find('|') != std::string::npos;
    if (!valid || bars) {
        ReportArgumentError(77, -100);
        return false;
    }
    std::string text = HeadWithUser(77);
    text += "t|" + std::to_string(type) + "|l|" + l + "|o|" + o + (key ? "|un|" : "|n|") + to + "|";
    if (level != -1)
        text += "level|" + std::to_string(level) + "|";
    SocialLibLog(0, 3, "%s", "[SendOnlineMessage]");
    return SendByGet(77, this, text);
}

int32_t KQWTMessage::OnUpdateSuccess(int32_t function, std::string& payload) {
    KQWTFieldReader fields(payload, '|');
    switch (function) {
    case 74:
        m_numbers = {};
        if (!payload.empty())
            for (size_t r = 0; r < 6; ++r) {
                const std::vector<std::string> parts = SplitKQWTFields(fields.Field(r, 31), '^');
                for (size_t c = 0; c < 3; ++c)
                    m_numbers[r][c] = KQWTInt(KQWTField(parts, c + 1, 7));
            }
        break;
    case 75:
    case 92: {
        m_list.clear();
        if (payload.empty())
            break;
        const int64_t announced = KQWTInt(fields.Field(1, 255));
        // No more entries are made than the answer carries fields for (a
        // trailing separator's empty field included), nor than any list of
        // the service holds: a count alone makes no memory.
        const int64_t present = std::max<int64_t>(static_cast<int64_t>(fields.Count()) - 3, 0);
        const int64_t count = std::clamp<int64_t>(announced, 0, std::min(present, kListCap));
        m_list.resize(static_cast<size_t>(count));
        for (int64_t k = 0; k < count; ++k) {
            const std::vector<std::string> parts =
                SplitKQWTFields(fields.Field(static_cast<size_t>(k + 3), 255), '^');
            ListEntry& entry = m_list[static_cast<size_t>(k)];
            size_t p = 0;
            entry.first = KQWTInt(KQWTField(parts, p++, 127));
            if (function == 75)
                entry.second = KQWTInt(KQWTField(parts, p++, 127));
            for (std::string& text : entry.texts)
                text = KQWTField(parts, p++, 127);
            if (function == 75)
                entry.flag = KQWTInt(KQWTField(parts, p++, 127)) != 0;
        }
        break;
    }
    case 76:
    case 93:
        m_keptText.Set(payload);
        break;
    case 91:
        m_keptNumber = KQWTInt(fields.Field(0, 15));
        break;
    default:
        break;
    }
    ReportSuccess(function, nullptr, 0);
    return 1;
}

}  // namespace sociallib
