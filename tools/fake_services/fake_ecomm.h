// The e-commerce server's stateful fake. POST forms with "action"
// pre_transaction, transaction, end_transaction and restore (with
// "subscriptions=1" the subscriptions' restore) and GET "action=check_limit"
// on one path, GET "purchases/" and "subscriptions/" below it; bodies are read raw ("+" stays "+"),
// the store's headers checked (application, version, product, a fresh
// 64-character nonce, the Accept version). A ledger keyed by the App Store
// transaction that "rdata" names (Base64 of JSON with its
// "transaction_identifier"; "receipt_id" names it when closing) answers a
// second verification as the first and a second close with "1" again.
// Answers can be scripted wrongly: status texts, "info", "isios6" header
// values, error bodies, 500, 201, 204, non-JSON, cut bodies, stalls.
// Every exchange is recorded. For a harness in another process, GET
// PATH/_ledger answers the ledger as JSON and POST PATH/_script (a JSON
// object: "action", "status", "body", "stall_ms", "cut_after") scripts the
// next answer of an action ({"action", "clear": true} drops those still
// scripted). Handed the StoreKit stand-in's queue file, it
// refuses a purchase's receipt the stand-in never charged; a transaction
// delivered to one account (the form's federation credential) is refused
// for another, and answered again as the first for the same one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_https.h"

namespace fake_services {

class FakeEcomm {
public:
    // One scripted answer for the next request of an action ("restore",
    // "restore_subscriptions", "purchases" and "subscriptions" for the
    // restores and the two lists); what is left unset keeps the fake's own
    // answer.
    struct Answer {
        std::optional<int> status;
        std::optional<std::string> body;
        HeaderList headers;
        int stallMs = 0;
        int64_t cutAfter = -1;
        // The body goes this many bytes at a time, with this pause between.
        int dripBytes = 0;
        int dripIntervalMs = 0;
    };
    struct Exchange {
        std::string action;
        std::string method;
        std::string path;
        std::string form;  // the body of a POST, the query of a GET, raw
        HeaderList headers;
        int status = 0;
        std::string answer;
    };

    // Answers on `path` (for example "/ecomm") of the server.
    FakeEcomm(FakeHttpsServer& server, std::string path);
    ~FakeEcomm();
    void Install();

    void Script(const std::string& action, const Answer& answer);
    // The "status" text a first verification answers ("delivered").
    void SetVerifyStatus(const std::string& status);
    // The "info" member of verification answers (JSON text; empty: none).
    void SetInfo(const std::string& json);
    // The "isios6" header of verification answers; nullopt: no header.
    void SetIsIos6(std::optional<std::string> value);
    // The StoreKit stand-in's queue file (its "charges": "charge <id>
    // <product>" lines), read at each first verification. Without one (the
    // default) no receipt was charged: every new purchase is refused, as a
    // server refuses what the App Store cannot vouch for.
    void SetChargesFile(const std::string& path);
    // For a harness without the StoreKit stand-in, chosen there: every
    // receipt counts as charged (until a queue file is set).
    void ChargeEveryReceipt();
    // The products a restore may bring back (non-consumables; none by
    // default): a consumable's restore is refused.
    void SetRestorable(const std::set<std::string>& products);
    // Members added to every verification answer (a JSON object's text).
    void SetVerifyExtra(const std::string& json);
    // The answer of a subscriptions' restore (JSON text; "[]" at first).
    void SetSubscriptions(const std::string& json);
    // The answer of "subscriptions/" (JSON text; an active monthly one).
    void SetSubscriptionStatus(const std::string& json);

    std::vector<Exchange> Exchanges() const;
    void ClearExchanges();
    // How often the transaction was delivered by a first verification (0
    // or 1), verified at all, and closed.
    int Delivered(const std::string& transaction) const;
    int Verified(const std::string& transaction) const;
    int Closed(const std::string& transaction) const;
    size_t LedgerSize() const;
    // {transaction: {"transaction_id", "status", "content_id", "verified",
    // "closed"}} as JSON text.
    std::string LedgerJson() const;

    struct State;

private:
    FakeHttpsServer& server_;
    std::string path_;
    std::shared_ptr<State> state_;
};

// A raw form's value by name: the bytes between "name=" and the next "&",
// undecoded; nullopt when the pair is absent.
std::optional<std::string> RawFormValue(const std::string& form, const std::string& name);

}  // namespace fake_services
