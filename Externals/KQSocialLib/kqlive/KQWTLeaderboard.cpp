/*
 * Sends scores and table requests as text made of key|value| pairs, and turns the answers into
 * rows that the getters read by index. An answer is told apart by the function number its request
 * was sent with. Whether rows carry texts, and how many rows may be kept, is remembered when a
 * table is requested and used again when the answer is parsed, so these values must not change in
 * between.
 */
#include <algorithm>

#include "KQSocialLib/KQWTComponents.h"
#include "KQSocialLib/SocialLibUtils.h"

namespace sociallib {

namespace {

// Table fields are read in 64-byte areas.
constexpr size_t kFieldCap = 63;

}  // namespace

KQWTLeaderboard::KQWTLeaderboard() {
    LoadConfig();
}

KQWTLeaderboard::~KQWTLeaderboard() {
    ClearTable();
}

// Resets the table and the player's own entry but leaves m_askedRows and m_withTexts alone: they
// describe the request, and the parser still needs them after this call.
void KQWTLeaderboard::ClearTable() {
    m_rows.clear();
    m_hasRows = false;
    m_playerExtras.clear();
    m_playerText.clear();
    m_rowCount = kUnset;
    m_rank = kUnset;
    m_score = kUnset;
}

bool KQWTLeaderboard::sendHighscore(int s, int l, int t, bool variant) {
    const int32_t function = variant ? 0 : 110;
    std::string text = HeadWithUser(function);
    // Without a user name an empty u field is added, so the field is present either way.
    if (!HasUserName())
        text += "u||";
    // A negative l means none and is left out. With l 3, t 1 and s 500 the text after the head is
    // "l|3|t|1|s|500|".
    if (l >= 0)
        text += "l|" + std::to_string(l) + "|";
    text += "t|" + std::to_string(t) + "|s|" + std::to_string(s) + "|";
    SocialLibLog(0, 3, "%s", "KQWTUser::sendHighscore before String2Blob");
    return SendByGet(function, this, text);
}

bool KQWTLeaderboard::sendRankGet(int l, int x, int p, int t, bool c, bool variant) {
    const int32_t function = variant ? 12 : 111;
    std::string text = HeadWithUser(function);
    if (!HasUserName())
        text += "u||";
    text += "p|" + std::to_string(p) + "|t|" + std::to_string(t) + "|x|" + std::to_string(x) +
            "|c|" + (c ? "1" : "0") + "|";
    if (l >= 0)
        text += "l|" + std::to_string(l) + "|";
    m_withTexts = c;
    // With p 20 and x 5 at most 15 rows are kept. The difference is taken in 64 bits so it can't
    // overflow, and a p below x gives 0, which keeps no rows.
    m_askedRows = std::max<int64_t>(static_cast<int64_t>(p) - x, 0);
    SocialLibLog(0, 3, "%s", "KQWTUser::sendRankGet before String2Blob");
    return SendByGet(function, this, text);
}

int32_t KQWTLeaderboard::OnUpdateSuccess(int32_t function, std::string& payload) {
    // The answer to a posted score only updates the rank and leaves the table as it was; table
    // answers replace everything. Other function numbers change nothing but still report success.
    if (function == 0 || function == 110) {
        const std::vector<std::string> fields = SplitKQWTFields(payload, '|');
        m_rank = KQWTInt(KQWTField(fields, 3, 31));
    } else if (function == 12 || function == 111) {
        ClearTable();
        ParseWithHeader(payload);
    } else if (function == 112 || function == 13) {
        ClearTable();
        ParsePlain(payload);
    }
    ReportSuccess(function, nullptr, 0);
    return 1;
}

// A table is cut to the rows its request asked for: an answer of nothing
// but separators would otherwise make hundreds of thousands of rows.
int64_t KQWTLeaderboard::Asked(int64_t rows) const {
    // A negative m_askedRows means no limit.
    return m_askedRows >= 0 ? std::min(rows, m_askedRows) : rows;
}

void KQWTLeaderboard::ParseWithHeader(const std::string& payload) {
    KQWTFieldReader fields(payload, '|');
    const int64_t n = std::max<int32_t>(m_extraCount, 0);
    const int64_t t = m_withTexts ? 1 : 0;
    const std::string opener = fields.Field(0, kFieldCap);
    size_t next = 0;
    int64_t headerSeparators = 0;
    if (opener == "y") {
        m_rank = KQWTInt(fields.Field(1, kFieldCap));
        // A negative rank means the player has no entry. The header then has a fixed length
        // without a text field, whatever m_withTexts says: with two extras, rows start at field 6.
        if (m_rank < 0) {
            m_rank = kUnset;
            m_score = kUnset;
            next = static_cast<size_t>(n + 4);
            headerSeparators = n + 3;
        } else {
            // Field 2 is passed over. With texts and two extras, the text is field 3, the score 4,
            // the extras 5 and 6, and rows start at 7.
            size_t index = 3;
            if (t == 1) {
                m_playerText = fields.Field(index++, kFieldCap);
            }
            m_score = KQWTInt(fields.Field(index++, kFieldCap));
            for (int64_t e = 0; e < n; ++e)
                m_playerExtras.push_back(KQWTInt(fields.Field(index++, kFieldCap)));
            next = index;
            headerSeparators = n + 3 + t;
        }
    } else if (opener == "n") {
        next = 1;
        headerSeparators = 0;
    } else {
        // Any other opener leaves the table as cleared, with m_rowCount still unset.
        return;
    }
    const int64_t separators = static_cast<int64_t>(fields.Count()) - 1;
    // A row takes n + 3 fields, plus one with texts. With two extras and texts, 18 separators less
    // 6 for the header make 12, so two rows of 6. The division drops an incomplete last row.
    const int64_t rowCount = Asked((separators - headerSeparators) / (n + 3 + t));
    // An answer shorter than its header can make the count negative; it is stored like that, but
    // no rows are made.
    m_rowCount = static_cast<int32_t>(std::max<int64_t>(rowCount, INT32_MIN));
    // The row arrays exist only for a table with rows.
    m_hasRows = rowCount > 0;
    if (rowCount <= 0)
        return;
    // Each row needs its own fields, so the count is bounded by the fields
    // the answer holds.
    m_rows.resize(static_cast<size_t>(rowCount));
    // The reads must follow the field order of the answer, since next simply runs on from one row
    // to the next.
    for (Row& row : m_rows) {
        row.first = KQWTInt(fields.Field(next++, kFieldCap));
        row.name = fields.Field(next++, kFieldCap);
        if (t == 1) {
            row.text = fields.Field(next++, kFieldCap);
            row.hasText = true;
        }
        row.second = KQWTInt(fields.Field(next++, kFieldCap));
        for (int64_t e = 0; e < n; ++e)
            row.extras.push_back(KQWTInt(fields.Field(next++, kFieldCap)));
    }
}

// Handles answers that have neither a header nor texts. A row counts only once its last field is
// closed by a separator: without extras, "1|a|5|" has three separators and gives one row, while
// "1|a|5" gives none.
void KQWTLeaderboard::ParsePlain(const std::string& payload) {
    KQWTFieldReader fields(payload, '|');
    const int64_t n = std::max<int32_t>(m_extraCount, 0);
    const int64_t separators = static_cast<int64_t>(fields.Count()) - 1;
    const int64_t rowCount = Asked(separators / (n + 3));
    m_rowCount = static_cast<int32_t>(rowCount);
    m_hasRows = rowCount > 0;
    if (rowCount <= 0)
        return;
    m_rows.resize(static_cast<size_t>(rowCount));
    size_t next = 0;
    for (Row& row : m_rows) {
        row.first = KQWTInt(fields.Field(next++, kFieldCap));
        row.name = fields.Field(next++, kFieldCap);
        row.second = KQWTInt(fields.Field(next++, kFieldCap));
        for (int64_t e = 0; e < n; ++e)
            row.extras.push_back(KQWTInt(fields.Field(next++, kFieldCap)));
    }
}

// The pointer refers to the string inside the row, so it must not be kept past the next table
// answer or ClearTable.
const char* KQWTLeaderboard::GetRowName(int index) const {
    return Valid(index) && static_cast<size_t>(index) < m_rows.size() ? m_rows[index].name.c_str()
                                                                      : nullptr;
}

const char* KQWTLeaderboard::GetRowText(int index) const {
    // The hasText flag tells a row with an empty text from a table requested without texts, which
    // gives null.
    if (!Valid(index) || static_cast<size_t>(index) >= m_rows.size() || !m_rows[index].hasText)
        return nullptr;
    return m_rows[index].text.c_str();
}

int32_t KQWTLeaderboard::GetRowFirstNumber(int index) const {
    return Valid(index) && static_cast<size_t>(index) < m_rows.size() ? m_rows[index].first : -1;
}

// Out of range this gives kUnset, while GetRowFirstNumber gives -1, so callers need a separate
// test for each.
int32_t KQWTLeaderboard::GetRowSecondNumber(int index) const {
    return Valid(index) && static_cast<size_t>(index) < m_rows.size() ? m_rows[index].second
                                                                      : kUnset;
}

}  // namespace sociallib
