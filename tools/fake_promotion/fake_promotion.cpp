/*
 * Gives the routes of a fake HTTP server the behaviour of promotion servers. AttachHandlers
 * installs a handler by path; most handlers decrypt the "data" field of the query, check that its
 * keys come in the expected order, and then answer or refuse. ServePage answers with HTML files
 * from a directory and supports entity tags. Handlers log what they saw to one mutex-guarded list,
 * which callers read with RecordedLines and empty with ClearRecordedLines.
 */
#include "fake_promotion.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "promo_defaults.h"

namespace fake_promotion {
namespace {

// Guards gLines; each function that touches the list takes this lock first, so handlers may log
// from several threads.
std::mutex gLinesMutex;
std::vector<std::string> gLines;

void Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines.push_back(line);
}

// The servers' DES runs in a library context of its own, as the client's does.
EVP_CIPHER* Des() {
    // The static initialiser runs once even when threads race to it. A failure is remembered too:
    // if the providers don't load, later calls get the same null and Decrypt keeps returning
    // nothing. The cipher and its library context live until the process ends.
    static EVP_CIPHER* des = [] {
        OSSL_LIB_CTX* library = OSSL_LIB_CTX_new();
        // OpenSSL 3 keeps single DES in the legacy provider, which is not loaded by default.
        // Loading it into this separate context leaves the providers of the default context as
        // they were.
        if (library == nullptr || OSSL_PROVIDER_load(library, "legacy") == nullptr ||
            OSSL_PROVIDER_load(library, "default") == nullptr) {
            // The cast gives both return statements the same type; a bare nullptr would break the
            // lambda's return type deduction.
            return static_cast<EVP_CIPHER*>(nullptr);
        }
        return EVP_CIPHER_fetch(library, "DES-ECB", nullptr);
    }();
    return des;
}

std::optional<std::string> DecodeBase64(const std::string& text) {
    // Base64 comes in groups of four characters, so other lengths are refused, as is empty text.
    // The upper limit also keeps the later cast to int in range.
    if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 24)) {
        return std::nullopt;
    }
    std::string out(text.size() / 4 * 3, '\0');
    // EVP_DecodeBlock yields three bytes for each four characters and counts '=' padding as zero
    // bytes, so the real length must be worked out below. "QQ==" gives 3; with two padding
    // characters the result is cut to 1 byte, "A".
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
    if (size < 0) {
        return std::nullopt;
    }
    size_t padding = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
        ++padding;
    }
    out.resize(static_cast<size_t>(size) - padding);
    return out;
}

// DES works on 8-byte blocks with an 8-byte key, so input that isn't whole blocks or a shorter key
// is refused before OpenSSL sees it. The first 8 bytes of a longer key are used.
std::optional<std::string> Decrypt(const std::string& bytes, const std::string& key) {
    EVP_CIPHER* des = Des();
    if (des == nullptr || key.size() < 8 || bytes.empty() || bytes.size() % 8 != 0) {
        return std::nullopt;
    }
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    // The spare block is the room OpenSSL asks for beyond the input length when decrypting.
    std::string out(bytes.size() + 8, '\0');
    int written = 0;
    int last = 0;
    // The chain stops at the first failing step, so the order of init, update and final holds. The
    // final step checks and strips the block padding, and this is where a wrong key usually shows.
    // ECB takes no initialisation vector, hence the null argument.
    const bool ok =
        cipher != nullptr &&
        EVP_DecryptInit_ex2(cipher, des, reinterpret_cast<const unsigned char*>(key.data()),
                            nullptr, nullptr) == 1 &&
        EVP_DecryptUpdate(cipher, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size())) == 1 &&
        EVP_DecryptFinal_ex(cipher, reinterpret_cast<unsigned char*>(out.data()) + written,
                            &last) == 1;
    // Freed before the result is examined so that both paths release it; OpenSSL accepts null
    // here.
    EVP_CIPHER_CTX_free(cipher);
    if (!ok) {
        return std::nullopt;
    }
    // Cuts off the unused room and the padding. For 16 bytes of input with 3 bytes of padding,
    // update writes 8, final writes 5, and 13 remain.
    out.resize(static_cast<size_t>(written + last));
    return out;
}

// A file that can't be opened gives nullopt, while an empty one gives an empty string.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves the route's headers alone; ServePage adds the entity tag itself.
void Answer(fake_services::Route& route, int status, const std::string& body,
            const char* type = "text/plain") {
    route.status = status;
    route.body = body;
    route.contentType = type;
}

// Serves a page with its proof for the link's token, and its entity tag.
void ServePage(const fake_services::RecordedRequest& request, fake_services::Route& route,
               const Options& options, const std::string& query, const std::string& name,
               const char* kind) {
    // The name can come from the request's id and becomes part of a file path, so separators and
    // ".." are refused before the file is opened.
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
        Record(std::string("[promotion] ") + kind + " refused id " + name);
        Answer(route, 400, "bad id\n");
        return;
    }
    const std::optional<std::string> page = ReadFile(options.pagesDir + "/" + name + ".html");
    if (!page) {
        Record(std::string("[promotion] ") + kind + " has no page " + name);
        Answer(route, 404, "no page\n");
        return;
    }
    // The tag is taken from the page as read from disk, before the marker is replaced, so it
    // changes with the file and not with the token. The quotes are part of an entity tag and must
    // be there for the comparison to match.
    const std::string tag = "\"" + Md5Hex(*page) + "\"";
    if (request.Header("If-None-Match") == tag) {
        Record(std::string("[promotion] ") + kind + " " + name + " not modified");
        Answer(route, 304, "");
        route.headers.emplace_back("ETag", tag);
        return;
    }
    std::string body = *page;
    // The digest covers the token followed by the link key. A missing token counts as empty, which
    // is the case for the overlay, whose key list has no "tk".
    const std::string proof = Md5Hex(ValueOf(query, "tk").value_or("") + options.linkKey);
    // Searching from the start each time still ends, because the digest is made of hex digits and
    // can't bring in a new marker. The 7 below is the marker's length.
    for (size_t at = body.find("@CHECK@"); at != std::string::npos; at = body.find("@CHECK@")) {
        body.replace(at, 7, proof);
    }
    Record(std::string("[promotion] ") + kind + " " + name +
           " lg=" + ValueOf(query, "lg").value_or("?"));
    Answer(route, 200, body, "text/html");
    route.headers.emplace_back("ETag", tag);
}

}  // namespace

// Fills in the two keys and the check value name; pagesDir keeps whatever Options starts with, so
// page routes need the caller to set it.
Options DefaultOptions() {
    Options options;
    options.trackingKey = promo::kDefaultTrackingKey;
    options.linkKey = promo::kDefaultLinkKey;
    options.checkValueName = promo::kDefaultCheckValueName;
    return options;
}

// Returns the first match as raw text, without percent-decoding. A key with nothing after its '='
// gives an empty string, while a missing key gives nullopt, and callers rely on that difference.
std::optional<std::string> ValueOf(const std::string& query, const std::string& name) {
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) {
            end = query.size();
        }
        // The comparison happens just at the start of a pair, so looking for "ver" does not match
        // inside "g_ver=2". In "a=1&lg=en", the pair for "lg" starts at 4 and ends at 9, so the
        // value is the 2 characters from 7.
        if (query.compare(at, name.size() + 1, name + "=") == 0) {
            return query.substr(at + name.size() + 1, end - at - name.size() - 1);
        }
        at = end + 1;
    }
    return std::nullopt;
}

// A missing field, bad Base64 and failed decryption all come back as nullopt, so handlers have one
// case to refuse. ValueOf splits at '&' alone, so '=' padding at the end of the value survives.
std::optional<std::string> DecryptField(const std::string& rawQuery, const std::string& name,
                                        const std::string& key) {
    const std::optional<std::string> data = ValueOf(rawQuery, name);
    if (!data) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = DecodeBase64(*data);
    return bytes ? Decrypt(*bytes, key) : std::nullopt;
}

// Checks the query's keys against a list in which a trailing '?' marks a key that may be absent.
// With {"from", "id?"}, "from=1" and "from=1&id=2" pass, while "id=2&from=1" fails at the first
// key. Values are not looked at.
bool KeysInOrder(const std::string& query, const std::vector<std::string>& keys) {
    std::vector<std::string> present;
    size_t at = 0;
    while (at < query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(at, end - at);
        present.push_back(pair.substr(0, pair.find('=')));
        at = end + 1;
    }
    size_t next = 0;
    for (const std::string& key : keys) {
        const bool optional = !key.empty() && key.back() == '?';
        const std::string name = optional ? key.substr(0, key.size() - 1) : key;
        // Each listed key uses up at most one present key, and the scan does not go back. A name
        // can be listed twice as optional, as "ctg?" is for the redirect, to allow it in either
        // place.
        if (next < present.size() && present[next] == name) {
            ++next;
        } else if (!optional) {
            return false;
        }
    }
    // Keys left over are unknown, repeated or out of place, so the query is refused.
    return next == present.size();
}

std::string Md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Each byte gives two digits, high half first: 0xA5 becomes "a5". MD5's 16 bytes make 32
    // lower-case characters.
    for (unsigned int i = 0; i < size; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

// Changes the given routes in place and leaves those with other paths untouched. Handlers that
// need the options capture a copy, so they don't depend on the caller's object staying alive, and
// later changes to it have no effect on them.
void AttachHandlers(std::vector<fake_services::Route>& routes, const Options& options) {
    for (fake_services::Route& route : routes) {
        if (route.path == "/redir/iphoneloading.php") {
            route.handler = [options](const fake_services::RecordedRequest& request,
                                      fake_services::Route& answer) {
                // Tracking has its own key; the page and redirect handlers decrypt with linkKey.
                const auto query = DecryptField(request.query, "data", options.trackingKey);
                static const std::vector<std::string> kOrder = {
                    "game",  "country", "lg",      "ver",  "d",    "f",    "udid", "date_r",
                    "g_ver", "ddate",   "resume?", "ate?", "idfa", "idfv", "fbId?"};
                // The rfind call with position 0 is a prefix test. It also ensures that the body
                // has at least 6 characters, which the subtraction below needs to avoid wrapping
                // round.
                if (!query || !KeysInOrder(*query, kOrder) ||
                    request.body.rfind("&data=", 0) != 0) {
                    Record("[promotion] tracking refused");
                    Answer(answer, 400, "bad request\n");
                    return;
                }
                // The number logged as failures is the length of what follows "&data=" in the
                // body, not a count of entries: "&data=abcd" logs 4. An absent "resume" is logged
                // as 0.
                Record("[promotion] tracking game=" + ValueOf(*query, "game").value_or("") +
                       " lg=" + ValueOf(*query, "lg").value_or("") +
                       " resume=" + ValueOf(*query, "resume").value_or("0") +
                       " failures=" + std::to_string(request.body.size() - 6));
                // A body already set on the route is kept; otherwise a short reply is filled in
                // with the route's own status.
                if (answer.body.empty()) {
                    Answer(answer, answer.status, "OK\n", "text/html");
                }
            };
        } else if (route.path == "/redir/ads/splashscreen_view.php" ||
                   route.path == "/redir/freemium/ifreemium.php") {
            // Both paths share one handler, and this flag, copied into it, picks the key list, the
            // log label and the page.
            const bool welcome = route.path == "/redir/ads/splashscreen_view.php";
            route.handler = [options, welcome](const fake_services::RecordedRequest& request,
                                               fake_services::Route& answer) {
                const auto query = DecryptField(request.query, "data", options.linkKey);
                static const std::vector<std::string> kWelcome = {
                    "from", "country", "lg",     "udid", "d",    "f",  "game_ver",
                    "ver",  "tk",      "is_pau", "idfa", "idfv", "id?"};
                static const std::vector<std::string> kOverlay = {
                    "from", "country", "lg", "udid", "ver", "d", "f", "idfa", "idfv"};
                const char* kind = welcome ? "welcome" : "overlay";
                if (!query || !KeysInOrder(*query, welcome ? kWelcome : kOverlay)) {
                    Record(std::string("[promotion] ") + kind + " refused");
                    Answer(answer, 400, "bad request\n");
                    return;
                }
                // An absent or empty id selects the page named "welcome"; another id names its own
                // page file. The overlay has one fixed page.
                const std::string id = ValueOf(*query, "id").value_or("");
                ServePage(request, answer, options, *query,
                          welcome ? (id.empty() ? "welcome" : id) : "overlay", kind);
            };
        } else if (route.path == "/redir/") {
            route.handler = [options](const fake_services::RecordedRequest& request,
                                      fake_services::Route& answer) {
                const auto query = DecryptField(request.query, "data", options.linkKey);
                // "pp" is read from the plain outer query, not from the decrypted one. If it is
                // absent, the comparison with "1" is false and the request is refused.
                if (!query || ValueOf(request.query, "pp") != std::optional<std::string>("1") ||
                    !KeysInOrder(*query, {"from", "op", "game", "country", "lg", "udid", "ver", "d",
                                          "f", "ctg?", "t?", "ctg?", "idfa", "idfv", "clientid?",
                                          "ctg_source?"})) {
                    Record("[promotion] redirect refused");
                    Answer(answer, 400, "bad request\n");
                    return;
                }
                // An accepted redirect is just logged, so the route's configured reply stands.
                Record("[promotion] redirect ctg=" + ValueOf(*query, "ctg").value_or("") +
                       " game=" + ValueOf(*query, "game").value_or("") +
                       " source=" + ValueOf(*query, "ctg_source").value_or(""));
            };
        } else if (route.path == "/scripts/autologin.php") {
            route.handler = [](const fake_services::RecordedRequest& request,
                               fake_services::Route& answer) {
                // Checks presence alone, in any order; a key with an empty value still counts as
                // present.
                const bool ok = ValueOf(request.query, "udid") && ValueOf(request.query, "idfa") &&
                                ValueOf(request.query, "QPN");
                Record(std::string("[promotion] autologin ") + (ok ? "QPN=" : "refused") +
                       ValueOf(request.query, "QPN").value_or(""));
                if (!ok) {
                    Answer(answer, 400, "bad request\n");
                }
            };
        } else if (route.path == "/social_player.php") {
            // Nothing is checked or refused here, and the route's reply is left as it is.
            route.handler = [](const fake_services::RecordedRequest& request,
                               fake_services::Route&) {
                Record("[promotion] report status=" +
                       ValueOf(request.query, "connectionstatus").value_or("?"));
            };
        }
    }
}

// Returns a copy made under the lock, so the caller can go through it while handlers keep adding
// lines.
std::vector<std::string> RecordedLines() {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    return gLines;
}

void ClearRecordedLines() {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines.clear();
}

}  // namespace fake_promotion
