/*
 * Plays a shop's server: it verifies receipts into a ledger, closes and restores transactions, and
 * lists what was delivered. A shop request first has its headers checked, then its action reads or
 * changes the ledger, and Answered last lays a scripted answer over the result and records the
 * exchange. A scripted failure therefore does not undo what the action did, so a retry after a
 * lost answer can be played. Two more routes show the ledger and take scripts over HTTP. Handlers
 * and methods share one state under its mutex.
 */
#include "fake_ecomm.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace fake_services {

struct FakeEcomm::State {
    // Mutable because LedgerOf locks a const state.
    mutable std::mutex mutex;
    // Keyed by the action, by "restore_subscriptions" or by a list's name; the front answer of a
    // queue is used up by one request.
    std::map<std::string, std::deque<Answer>> scripts;
    // Copied into a ledger entry when it is made, so a change leaves older entries as they are.
    std::string verifyStatus = "delivered";
    std::string info;
    // Text of a JSON object whose members a transaction's answer starts from; empty for none.
    std::string verifyExtra;
    // Without a value the "isios6" header is left out.
    std::optional<std::string> isIos6 = std::string("true");
    std::string subscriptions = "[]";
    std::string subscriptionStatus =
        R"({"status":true,"next_billing_time":"2027-01-30 00:00:00+0000","renewal_count":2,)"
        R"("period":30})";
    // Nonces taken so far, by the shop route and the list routes together.
    std::set<std::string> nonces;
    // One verified transaction, kept in the ledger under the id its receipt names, while
    // `transactionId` is the id this server gave it. An empty `transactionId` marks an entry just
    // made and not yet filled.
    struct Entry {
        std::string transactionId;
        std::string status;
        std::string contentId;
        // The game account it was delivered to (see AccountOf).
        std::string account;
        // For a restore: the purchase it restores.
        std::string original;
        // Counts the accepted verifications, the first and its retries; `closed` counts the
        // closes.
        int verified = 0;
        int closed = 0;
    };
    std::map<std::string, Entry> ledger;
    // A social network's credential linked to the anonymous one it was
    // first sent beside: the same player's game account.
    std::map<std::string, std::string> links;
    // Accounts that paid under their anonymous credential alone.
    std::set<std::string> anonymousAccounts;
    // Products that stay owned (non-consumables): the only ones a restore
    // brings back.
    std::set<std::string> restorable;
    // The StoreKit stand-in's queue file; without it no receipt counts as
    // charged, unless the harness chose to take every receipt as charged.
    std::string chargesFile;
    bool chargeEvery = false;
    int next = 1;
    std::vector<Exchange> exchanges;
};

namespace {

// 66 characters, so a nonce of 64 different ones leaves two of them out.
constexpr const char* kNonceCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";

// An empty indentation makes the writer put everything on one line.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string ErrorBody(int code, const char* codeText, const std::string& message) {
    Json::Value body(Json::objectValue);
    body["code"] = code;
    body["code_str"] = codeText;
    body["message"] = message;
    return Compact(body);
}

// A "+" stays a "+", unlike in the fields FormField reads. A "%" cut short at the end is kept as
// text: "%41%2" gives "A%2".
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = std::strtol(hex.c_str(), &end, 16);
            // Both characters must have been read as hex: in "%4z" strtol stops after the 4, and
            // the text stays as it is.
            if (hex.size() == 2 && end == hex.c_str() + 2) {
                out.push_back(static_cast<char>(value));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// The transaction a receipt names, or empty when it is no Base64 of a JSON
// object with a "transaction_identifier" text; `product` gets the receipt's
// "product_id" (empty when it has none).
std::string TransactionOfReceipt(const std::string& receipt, std::string* product = nullptr,
                                 std::string* original = nullptr) {
    // Cleared first, so that an early return leaves no old value with the caller.
    if (product != nullptr)
        product->clear();
    if (original != nullptr)
        original->clear();
    // Base64 comes in groups of four characters, so a text of another length cannot be a whole
    // receipt.
    if (receipt.empty() || receipt.size() % 4 != 0)
        return std::string();
    // Four characters give three bytes: a receipt of 8 characters needs room for 6.
    std::string bytes(receipt.size() / 4 * 3, '\0');
    const int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                    reinterpret_cast<const unsigned char*>(receipt.data()),
                                    static_cast<int>(receipt.size()));
    if (got < 0)
        return std::string();
    size_t size = static_cast<size_t>(got);
    // EVP_DecodeBlock counts the padding as decoded zero bytes. They are taken off, one per "=":
    // "QUI=" decodes to 3 bytes, of which 2 are the text "AB".
    for (size_t i = receipt.size(); i > 0 && receipt[i - 1] == '=' && size > 0; --i)
        --size;
    bytes.resize(size);
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // isObject has to be asked before a member is, as JsonCpp's operator[] with a name fails on a
    // value that is a text or a number.
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &value, nullptr) ||
        !value.isObject() || !value["transaction_identifier"].isString())
        return std::string();
    if (product != nullptr && value["product_id"].isString())
        *product = value["product_id"].asString();
    if (original != nullptr && value["original_transaction_identifier"].isString())
        *original = value["original_transaction_identifier"].asString();
    return value["transaction_identifier"].asString();
}

// Declared here because Install uses it and its definition comes later. It locks the state itself,
// so a caller must not hold the lock.
std::string LedgerOf(const FakeEcomm::State& state);

// The answer goes out as the action's next scripted answer changes it (its
// headers replacing the fake's of the same name), and the exchange is
// recorded. The caller holds the state's lock.
void Answered(FakeEcomm::State& state, const std::string& key, const std::string& action,
              const RecordedRequest& request, const std::string& form, int status, std::string body,
              HeaderList headers, Route& out) {
    // The key can differ from the recorded action: a restore of subscriptions looks up
    // "restore_subscriptions" but is recorded as "restore".
    auto script = state.scripts.find(key);
    if (script != state.scripts.end() && !script->second.empty()) {
        // Copied, as pop_front destroys the element.
        const FakeEcomm::Answer scripted = script->second.front();
        script->second.pop_front();
        // What the script leaves unset keeps the fake's own value, so an answer scripted just to
        // stall still has the real status and body.
        if (scripted.status)
            status = *scripted.status;
        if (scripted.body)
            body = *scripted.body;
        for (const auto& header : scripted.headers) {
            bool replaced = false;
            // Names are compared with their case: a scripted "IsIos6" would be sent beside
            // "isios6", not instead of it.
            for (auto& mine : headers)
                if (mine.first == header.first) {
                    mine.second = header.second;
                    replaced = true;
                }
            if (!replaced)
                headers.push_back(header);
        }
        out.stallMs = scripted.stallMs;
        out.cutAfter = scripted.cutAfter;
        out.dripBytes = scripted.dripBytes;
        out.dripIntervalMs = scripted.dripIntervalMs;
    }
    // From here on the values are those that go out, and the exchange records the same ones.
    out.status = status;
    out.body = body;
    out.headers = headers;
    FakeEcomm::Exchange exchange;
    exchange.action = action;
    exchange.method = request.method;
    exchange.path = request.path;
    exchange.form = form;
    exchange.headers = request.headers;
    exchange.status = status;
    // Moved, which is possible because `out` got its copy of the body above.
    exchange.answer = std::move(body);
    state.exchanges.push_back(std::move(exchange));
}

// Gives a null value for text that does not parse; isObject is then false, so callers need no
// separate error path.
Json::Value Parsed(const std::string& text) {
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr))
        return Json::Value();
    return value;
}

// Whether the StoreKit stand-in's queue file lists a charge of the
// transaction for the product ("charge <id> <product>" in its "charges").
// A file that cannot be read lists none: a server never delivers what the
// App Store cannot vouch for.
bool Charged(const std::string& queueFile, const std::string& transaction,
             const std::string& product) {
    // Read anew on each call, so a charge written between two requests counts for the second.
    std::ifstream file(queueFile, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const Json::Value queue = file ? Parsed(text.str()) : Json::Value();
    if (!queue.isObject() || !queue["charges"].isArray())
        return false;
    // The whole line must match: for transaction 1001 and product gems it is "charge 1001 gems",
    // so a charge of another product does not count.
    const std::string wanted = "charge " + transaction + " " + product;
    for (const Json::Value& line : queue["charges"]) {
        if (line.isString() && line.asString() == wanted)
            return true;
    }
    return false;
}

// The game account a form speaks for: its social network's credential when
// it names one, else its anonymous one. The caller holds the state's lock.
std::string AccountOf(FakeEcomm::State& state, const std::string& form) {
    const std::string anonymous =
        PercentDecoded(RawFormValue(form, "anon_credentials").value_or(""));
    const std::string federation =
        PercentDecoded(RawFormValue(form, "federation_credentials").value_or(""));
    // A network's credential first sent beside an anonymous one is linked
    // to that anonymous player.
    if (!anonymous.empty() && !federation.empty())
        state.links.emplace(federation, anonymous);
    // emplace keeps an earlier link: a network credential sent first beside guest 1 and later
    // beside guest 2 stays linked to guest 1.
    return !federation.empty() ? federation : anonymous;
}

// Whether a form speaks for the account a payment was delivered to. A
// payment made anonymously stays the anonymous player's once a network is
// linked: a form naming that anonymous credential, or a network credential
// linked to it, is the same player. The caller holds the state's lock.
bool SameAccount(const FakeEcomm::State& state, const std::string& delivered,
                 const std::string& form, const std::string& account) {
    if (account == delivered)
        return true;
    // Beyond an exact match, a payment is open to other credentials only if it was made under an
    // anonymous one alone; a payment delivered to a network credential stays with that credential.
    if (delivered.empty() || state.anonymousAccounts.count(delivered) == 0)
        return false;
    const std::string anonymous =
        PercentDecoded(RawFormValue(form, "anon_credentials").value_or(""));
    // The form names the paying guest itself, for instance beside the network it has just linked.
    if (anonymous == delivered)
        return true;
    // Here the form need not name the guest: the link kept from an earlier form leads from the
    // network credential back to it.
    const auto linked = state.links.find(account);
    return linked != state.links.end() && linked->second == delivered;
}

std::string HeaderOf(const RecordedRequest& request, const char* name) {
    return request.Header(name);
}

// Whether the store's headers are there; the reason when not.
std::string HeaderFault(const RecordedRequest& request, bool limits,
                        std::set<std::string>& nonces) {
    // The first missing header is the one reported, and the nonce is not spent.
    for (const char* name : {"X-App", "X-App-Version", "X-App-Product-Id"})
        if (HeaderOf(request, name).empty())
            return std::string("missing ") + name;
    const std::string accept = HeaderOf(request, "Accept");
    const std::string nonce = HeaderOf(request, "X-App-Nounce");
    // A limit check has an Accept value of its own and must come without a nonce, so it returns
    // before the nonce rules.
    if (limits) {
        if (accept != "application/com.halvorin.ecomm.crm-v1.3+json")
            return "wrong Accept " + accept;
        if (!nonce.empty())
            return "a nonce on a limit check";
        return std::string();
    }
    if (accept != "application/com.halvorin.ecomm.crm-v1.5+json")
        return "wrong Accept " + accept;
    const std::string allowed = kNonceCharacters;
    // A repeated character fails just as a foreign one does, so the 64 characters asked for below
    // are 64 different ones. An empty nonce passes this loop and fails on its length.
    std::set<char> seen;
    for (char c : nonce)
        if (allowed.find(c) == std::string::npos || !seen.insert(c).second)
            return "bad nonce";
    if (nonce.size() != 64)
        return "bad nonce";
    // Spent once the other header rules hold and before the action is looked at, so a retry needs
    // a new nonce even when the first try was refused for its receipt.
    if (!nonces.insert(nonce).second)
        return "nonce used again";
    return std::string();
}

}  // namespace

// Returns the value as sent, undecoded, and keeps a missing field apart from an empty one: in
// "a=1&b", "a" gives "1", "b" an empty text and "c" nullopt. The first pair of a name wins.
// Splitting at the first "=" keeps Base64 padding: "rdata=QUI=" gives "QUI=".
std::optional<std::string> RawFormValue(const std::string& form, const std::string& name) {
    size_t start = 0;
    // `start` equals the size after a closing "&"; substr then gives an empty pair and the loop
    // ends.
    while (start <= form.size()) {
        const size_t end = form.find('&', start);
        const std::string pair =
            form.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return std::nullopt;
}

FakeEcomm::FakeEcomm(FakeHttpsServer& server, std::string path)
    : server_(server), path_(std::move(path)), state_(std::make_shared<State>()) {
    // Comes last, as the routes are built from the path and the state.
    Install();
}

FakeEcomm::~FakeEcomm() = default;

// Adds the shop's own route, the two lists below it, and the ledger and script routes. The
// handlers hold a weak pointer, so routes left in the server do not keep the state alive after the
// fake is gone.
void FakeEcomm::Install() {
    std::weak_ptr<State> weak = state_;
    Route route;
    route.path = path_;
    route.contentType = "application/json";
    route.handler = [weak](const RecordedRequest& request, Route& out) {
        std::shared_ptr<State> state = weak.lock();
        out.contentType = "application/json";
        if (!state) {
            out.status = 500;
            out.body = "{}";
            return;
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        const bool get = request.method == "GET";
        // A GET has its fields in the query, other methods in the body. The actions below ask for
        // the method too, so a GET of "transaction" ends as an unknown action.
        const std::string& form = get ? request.query : request.body;
        const std::string action = PercentDecoded(RawFormValue(form, "action").value_or(""));
        std::string key = action == "check_limit" ? "check_limit" : action;
        int status = 200;
        std::string body;
        HeaderList headers;
        // Runs before the actions are told apart, and spends the nonce when it finds no fault.
        const std::string fault = HeaderFault(request, action == "check_limit", state->nonces);
        if (!fault.empty()) {
            status = 400;
            body = ErrorBody(8, "bad_headers", fault);
        } else if (action == "pre_transaction" && !get) {
            // Just acknowledged: the ledger is not touched until a receipt arrives.
            body = R"({"status":"1"})";
        } else if (action == "transaction" && !get) {
            std::string product;
            std::string original;
            // The receipt is passed on with no percent decoding, so it must arrive as plain
            // Base64.
            const std::string transaction =
                TransactionOfReceipt(RawFormValue(form, "rdata").value_or(""), &product, &original);
            const std::string contentId = PercentDecoded(RawFormValue(form, "cid").value_or(""));
            // This also records a new link between two credentials, even if the transaction is
            // then refused below.
            const std::string account = AccountOf(*state, form);
            const auto known = state->ledger.find(transaction);
            // A restore's receipt names the purchase it restores: one this
            // server never verified (or verified for another item) was
            // never made.
            const auto restored =
                original.empty() ? state->ledger.end() : state->ledger.find(original);
            // The refusals go from the receipt itself to the ledger, the charges and last the
            // account, and the first that fits answers. None of them changes the ledger, so a
            // refused transaction leaves no entry behind.
            if (transaction.empty()) {
                status = 400;
                body = ErrorBody(20, "bad_receipt", "the receipt names no transaction");
            } else if (product != contentId) {
                // A receipt is for one product: one sent for another item
                // is forged, or another purchase's.
                status = 400;
                body = ErrorBody(20, "bad_receipt", "the receipt is not for this item");
            } else if (known != state->ledger.end() && known->second.contentId != contentId) {
                status = 400;
                // A known transaction keeps the item it was first verified for.
                body = ErrorBody(20, "bad_receipt", "the transaction was charged for another item");
            } else if (!original.empty() && (restored == state->ledger.end() ||
                                             restored->second.contentId != contentId)) {
                status = 400;
                body = ErrorBody(20, "bad_receipt", "the restored purchase was never made");
            } else if (!original.empty() && state->restorable.count(contentId) == 0) {
                // A consumable is used up once delivered: the App Store
                // never restores it, and neither does its server.
                status = 400;
                // SetRestorable says which items may be restored; until it is called, none may.
                body = ErrorBody(20, "bad_receipt", "a consumable purchase is never restored");
            } else if (original.empty() && known == state->ledger.end() && !state->chargeEvery &&
                       !Charged(state->chargesFile, transaction, product)) {
                // A purchase's receipt vouches for a payment only when the
                // App Store took it; a restore names the purchase it
                // restores, which the ledger has.
                status = 400;
                // The charge is asked for while the transaction is unknown. A retry finds its
                // entry in the ledger and passes, even if the queue file no longer lists the
                // charge.
                body = ErrorBody(20, "bad_receipt", "the App Store never charged this transaction");
            } else if (known != state->ledger.end() &&
                       !SameAccount(*state, known->second.account, form, account)) {
                // One payment is delivered to one account; its own retries
                // are answered as the first.
                status = 400;
                body = ErrorBody(22, "delivered_elsewhere",
                                 "the transaction was delivered to another account");
            } else {
                // A restore is delivered once per purchase and account: a
                // later restore of it for the same account is answered as
                // the first, not delivered again.
                std::string at = transaction;
                // A restore with a new transaction id looks for an entry that restores the same
                // purchase for the same player. Say T1 was bought and T2 restored it: a later
                // restore T3 of T1 is counted on T2's entry, gets the id given to T2 and adds no
                // row.
                if (!original.empty() && known == state->ledger.end()) {
                    for (const auto& [id, kept] : state->ledger)
                        if (kept.original == original &&
                            SameAccount(*state, kept.account, form, account))
                            at = id;
                }
                // operator[] makes the entry when there is none; its empty `transactionId` then
                // lets the block below fill it, once.
                State::Entry& entry = state->ledger[at];
                if (entry.transactionId.empty()) {
                    // Remembered so that SameAccount can later match this payment to a network
                    // linked to the guest.
                    if (RawFormValue(form, "federation_credentials").value_or("").empty())
                        state->anonymousAccounts.insert(account);
                    entry.original = original;
                    // Ids count up from "ec-1" and stay with the entry, so a retry gets the same
                    // one back.
                    entry.transactionId = "ec-" + std::to_string(state->next++);
                    entry.status = state->verifyStatus;
                    entry.contentId = PercentDecoded(RawFormValue(form, "cid").value_or(""));
                    entry.account = account;
                }
                // Retries count as well: with the default status, three accepted sends of one
                // receipt make Verified return 3 and Delivered still 1.
                ++entry.verified;
                Json::Value answer(Json::objectValue);
                // The extra members go in first, so `status` and `transaction_id` below overwrite
                // them, while an extra "subscription" is kept. The text must be a JSON object, as
                // members are then added to what it parses to.
                if (!state->verifyExtra.empty()) {
                    Json::CharReaderBuilder builder;
                    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                    const std::string& extra = state->verifyExtra;
                    reader->parse(extra.data(), extra.data() + extra.size(), &answer, nullptr);
                }
                answer["status"] = entry.status;
                answer["transaction_id"] = entry.transactionId;
                if (!answer.isMember("subscription"))
                    answer["subscription"] = false;
                if (!state->info.empty()) {
                    Json::Value info;
                    Json::CharReaderBuilder builder;
                    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                    // Text that does not parse leaves "info" out of the answer.
                    if (reader->parse(state->info.data(), state->info.data() + state->info.size(),
                                      &info, nullptr))
                        answer["info"] = info;
                }
                body = Compact(answer);
                if (state->isIos6)
                    headers.emplace_back("isios6", *state->isIos6);
            }
        } else if (action == "end_transaction" && !get) {
            // Both fields name the receipt's transaction, not the "ec-" id of the answer.
            // `receipt_id` is used when it is given; the receipt is decoded only without it.
            std::string transaction = RawFormValue(form, "receipt_id").value_or("");
            if (transaction.empty())
                transaction = TransactionOfReceipt(RawFormValue(form, "rdata").value_or(""));
            auto found = state->ledger.find(transaction);
            if (found == state->ledger.end()) {
                status = 404;
                body = ErrorBody(21, "unknown_transaction", "nothing to close");
            } else {
                // Closing again is accepted and counted; the entry stays in the ledger.
                ++found->second.closed;
                body = R"({"status":"1"})";
            }
        } else if (action == "restore" && !get) {
            const bool subscriptions = RawFormValue(form, "subscriptions").value_or("") == "1";
            // A key of its own lets a test script the two kinds of restore apart.
            if (subscriptions)
                key = "restore_subscriptions";
            // The receipt only has to be there; it is not decoded.
            if (RawFormValue(form, "rdata").value_or("").empty()) {
                status = 400;
                body = ErrorBody(20, "bad_receipt", "no receipt to restore from");
            } else if (subscriptions) {
                body = state->subscriptions;
            } else {
                // Every purchase the ledger verified, as the server keeps it.
                Json::Value answer(Json::arrayValue);
                // Goes in the order of the receipts' transaction ids, which is the map's, not in
                // the order of purchase.
                for (const auto& [transaction, entry] : state->ledger) {
                    Json::Value element(Json::objectValue);
                    element["status"] = entry.status;
                    element["item_id"] = entry.contentId;
                    element["transaction_id"] = entry.transactionId;
                    if (!state->info.empty())
                        element["info"] = Parsed(state->info);
                    answer.append(element);
                }
                body = Compact(answer);
            }
        } else if (action == "check_limit" && get) {
            Json::Value answer(Json::objectValue);
            answer["enabled"] = true;
            // Sent back as it came, still percent-encoded.
            answer["shop"] = RawFormValue(form, "shop").value_or("");
            body = Compact(answer);
        } else {
            status = 400;
            body = ErrorBody(1, "unknown_action", "no such action");
        }
        // Refused requests come through here too, so they use up a scripted answer and are
        // recorded like the others.
        Answered(*state, key, action, request, form, status, body, headers, out);
    };
    server_.AddRoute(route);
    for (const char* list : {"purchases", "subscriptions"}) {
        Route listRoute;
        listRoute.contentType = "application/json";
        const std::string name = list;
        listRoute.handler = [weak, name](const RecordedRequest& request, Route& out) {
            std::shared_ptr<State> state = weak.lock();
            out.contentType = "application/json";
            if (!state) {
                out.status = 500;
                out.body = "{}";
                return;
            }
            std::lock_guard<std::mutex> lock(state->mutex);
            int status = 200;
            std::string body;
            // The lists follow the shop's header rules and draw on the same nonces, so a nonce
            // used there fails here.
            const std::string fault = HeaderFault(request, false, state->nonces);
            if (!fault.empty()) {
                status = 400;
                body = ErrorBody(8, "bad_headers", fault);
            } else if (request.method != "GET") {
                status = 405;
                body = R"({"title":"Method not allowed"})";
            } else if (!RawFormValue(request.query, "fcid") && name == "subscriptions") {
                status = 400;
                // A missing `fcid` is refused; an empty one passes.
                body = ErrorBody(3, "no_client", "no client id");
            } else if (name == "subscriptions") {
                // Sent as it was set, whatever the client id.
                body = state->subscriptionStatus;
            } else {
                // The delivered purchases: non-consumables stay owned.
                Json::Value answer(Json::arrayValue);
                for (const auto& [transaction, entry] : state->ledger) {
                    // Goes by the status the entry was made with, so a later SetVerifyStatus
                    // neither adds nor removes it.
                    if (entry.status != "delivered")
                        continue;
                    Json::Value element(Json::objectValue);
                    element["item_id"] = entry.contentId;
                    element["transaction_id"] = entry.transactionId;
                    answer.append(element);
                }
                body = Compact(answer);
            }
            // The list's name serves as script key and as action. The query is recorded as the
            // form, even for a refused POST.
            Answered(*state, name, name, request, request.query, status, body, HeaderList(), out);
        };
        // Below a path that ends in "/", with the slash doubled or not: the
        // exchange's path tells which.
        listRoute.path = path_ + "/" + list + "/";
        // For the path "/shop" this is "/shop/purchases/". For "/shop/" it is "/shop//purchases/",
        // and the second route below adds "/shop/purchases/".
        server_.AddRoute(listRoute);
        if (!path_.empty() && path_.back() == '/') {
            listRoute.path = path_ + list + "/";
            server_.AddRoute(listRoute);
        }
    }
    // Adds the slash if the path lacks it: "/shop" and "/shop/" both give "/shop/_ledger".
    const std::string base = !path_.empty() && path_.back() == '/' ? path_ : path_ + "/";
    Route ledger;
    ledger.method = "GET";
    ledger.path = base + "_ledger";
    // No header check and no record: looking at the ledger spends no nonce and leaves the
    // exchanges as they are. LedgerOf takes the lock, so this handler must not hold it.
    ledger.handler = [weak](const RecordedRequest&, Route& out) {
        out.contentType = "application/json";
        const std::shared_ptr<State> state = weak.lock();
        out.body = state ? LedgerOf(*state) : std::string("{}");
    };
    server_.AddRoute(ledger);
    Route control;
    control.method = "POST";
    control.path = base + "_script";
    control.handler = [weak](const RecordedRequest& request, Route& out) {
        out.contentType = "application/json";
        const std::shared_ptr<State> state = weak.lock();
        // Const, so asking for a missing member gives a null value and adds nothing.
        const Json::Value order = Parsed(request.body);
        if (!state || !order.isObject() || !order["action"].isString()) {
            out.status = 400;
            out.body = ErrorBody(2, "bad_script", "an object with an \"action\" text");
            return;
        }
        // {"action": A, "clear": true} drops what is still scripted for A.
        if (order["clear"].isBool() && order["clear"].asBool()) {
            std::lock_guard<std::mutex> lock(state->mutex);
            // Answers queued by Script for this action are dropped too, as both ways fill the same
            // queue.
            state->scripts.erase(order["action"].asString());
            out.body = R"({"status":"1"})";
            return;
        }
        // A field that is missing or of another type keeps the Answer's default. Headers and
        // dripping are not read here; a test sets those through Script.
        Answer answer;
        if (order["status"].isInt())
            answer.status = order["status"].asInt();
        if (order["body"].isString())
            answer.body = order["body"].asString();
        if (order["stall_ms"].isInt())
            answer.stallMs = order["stall_ms"].asInt();
        if (order["cut_after"].isInt64())
            answer.cutAfter = order["cut_after"].asInt64();
        {
            // The order is parsed by now, so the lock is held just for the push.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->scripts[order["action"].asString()].push_back(answer);
        }
        out.body = R"({"status":"1"})";
    };
    server_.AddRoute(control);
}

namespace {

// Rows are named by the receipt's transaction, with the server's own id inside; "original" appears
// for restores alone.
std::string LedgerOf(const FakeEcomm::State& state) {
    std::lock_guard<std::mutex> lock(state.mutex);
    Json::Value ledger(Json::objectValue);
    for (const auto& [transaction, entry] : state.ledger) {
        Json::Value row(Json::objectValue);
        row["transaction_id"] = entry.transactionId;
        row["status"] = entry.status;
        row["content_id"] = entry.contentId;
        row["account"] = entry.account;
        if (!entry.original.empty())
            row["original"] = entry.original;
        row["verified"] = entry.verified;
        row["closed"] = entry.closed;
        ledger[transaction] = row;
    }
    return Compact(ledger);
}

}  // namespace

std::string FakeEcomm::LedgerJson() const {
    return LedgerOf(*state_);
}

// Sent as given to a restore of subscriptions; the text is not checked.
void FakeEcomm::SetSubscriptions(const std::string& json) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->subscriptions = json;
}

// Answers the "subscriptions" list route, not the restore that SetSubscriptions serves.
void FakeEcomm::SetSubscriptionStatus(const std::string& json) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->subscriptionStatus = json;
}

// Answers queue up: two calls for one action change its next two answers, in that order, and the
// third is the fake's own again.
void FakeEcomm::Script(const std::string& action, const Answer& answer) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->scripts[action].push_back(answer);
}

// Counts for entries made from now on. A status other than "delivered" keeps them off the
// purchases list and makes Delivered return 0.
void FakeEcomm::SetVerifyStatus(const std::string& status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->verifyStatus = status;
}

// An empty text leaves "info" out of verifications and restores alike.
void FakeEcomm::SetInfo(const std::string& json) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->info = json;
}

void FakeEcomm::SetIsIos6(std::optional<std::string> value) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->isIos6 = std::move(value);
}

// Also ends ChargeEveryReceipt, so the later of the two calls decides. Just the path is kept; the
// file is read when a receipt is verified.
void FakeEcomm::SetChargesFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->chargesFile = path;
    state_->chargeEvery = false;
}

// The file's path is kept, but the file is not asked while this holds.
void FakeEcomm::ChargeEveryReceipt() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->chargeEvery = true;
}

// Replaces the whole set rather than adding to it.
void FakeEcomm::SetRestorable(const std::set<std::string>& products) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->restorable = products;
}

void FakeEcomm::SetVerifyExtra(const std::string& json) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->verifyExtra = json;
}

// A copy taken under the lock, so it stays as it is while further requests are answered.
std::vector<FakeEcomm::Exchange> FakeEcomm::Exchanges() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exchanges;
}

// Ledger, nonces and scripts stay: a nonce seen before is still refused.
void FakeEcomm::ClearExchanges() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->exchanges.clear();
}

// 0 or 1 however often the receipt was sent, as retries share one entry.
int FakeEcomm::Delivered(const std::string& transaction) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->ledger.find(transaction);
    return found != state_->ledger.end() && found->second.status == "delivered" ? 1 : 0;
}

// Takes the receipt's transaction id. A restore counted on an earlier one's entry has none of its
// own and gives 0 here.
int FakeEcomm::Verified(const std::string& transaction) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->ledger.find(transaction);
    return found == state_->ledger.end() ? 0 : found->second.verified;
}

int FakeEcomm::Closed(const std::string& transaction) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    auto found = state_->ledger.find(transaction);
    return found == state_->ledger.end() ? 0 : found->second.closed;
}

// Counts purchases and restores alike, whatever their status.
size_t FakeEcomm::LedgerSize() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->ledger.size();
}

}  // namespace fake_services
