#include "platform/storekit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <json/json.h>

#include "platform/bundle.h"
#include "platform/files.h"
#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform::storekit {

namespace {

// The script and queue files are ours but read as outside bytes: anything
// larger than this is refused.
constexpr std::uintmax_t kFileCap = 4u << 20;

std::string StoreKitFolder() {
    return SandboxRoot() + "/StoreKit";
}

bool ReadWhole(const std::string& path, std::string& text) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kFileCap)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

bool AppendLine(const std::string& path, const std::string& line) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0)
        return false;
    const std::string text = line + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                    fsync(fd) == 0;
    close(fd);
    return ok;
}

// A member of an object, or null for anything else: JsonCpp refuses a key
// on an array or a plain value.
const Json::Value& At(const Json::Value& value, const std::string& key) {
    static const Json::Value kNull;
    return value.isObject() && value.isMember(key) ? value[key] : kNull;
}

std::optional<std::string> OptionalText(const Json::Value& value, const char* key) {
    if (value.isObject() && value[key].isString())
        return value[key].asString();
    return std::nullopt;
}

// The script's product of that id, or null.
ProductRef ScriptProduct(const Json::Value& script, const std::string& id) {
    for (const Json::Value& p : At(script, "products"))
        if (p.isObject() && p["id"].isString() && p["id"].asString() == id) {
            auto product = std::make_shared<Product>();
            product->productIdentifier = id;
            product->price = p["price"].isNumeric() ? p["price"].asDouble() : 0;
            product->priceLocale = OptionalText(p, "locale");
            product->localizedTitle = OptionalText(p, "title");
            product->localizedDescription = OptionalText(p, "description");
            return product;
        }
    return nullptr;
}

Json::Value TransactionToJson(const Transaction& t) {
    Json::Value out(Json::objectValue);
    out["state"] = t.transactionState;
    if (t.transactionIdentifier)
        out["id"] = *t.transactionIdentifier;
    if (t.payment) {
        out["quantity"] = t.payment->quantity;
        if (t.payment->productIdentifier)
            out["product"] = *t.payment->productIdentifier;
        else
            out["no_product_id"] = true;
    } else {
        out["no_payment"] = true;
    }
    if (t.transactionReceipt)
        out["receipt"] = *t.transactionReceipt;
    out["date"] = static_cast<Json::Int64>(t.transactionDate);
    if (t.originalTransactionIdentifier)
        out["original"] = *t.originalTransactionIdentifier;
    if (t.error) {
        out["error_code"] = static_cast<Json::Int64>(t.error->code);
        if (t.error->localizedDescription)
            out["error_text"] = *t.error->localizedDescription;
    }
    return out;
}

std::optional<Transaction> TransactionFromJson(const Json::Value& in) {
    if (!in.isObject() || !in["state"].isInt())
        return std::nullopt;
    Transaction t;
    t.transactionState = in["state"].asInt();
    t.transactionIdentifier = OptionalText(in, "id");
    if (!(in["no_payment"].isBool() && in["no_payment"].asBool())) {
        Payment payment;
        payment.productIdentifier = OptionalText(in, "product");
        payment.quantity = in["quantity"].isInt() ? in["quantity"].asInt() : 1;
        t.payment = payment;
    }
    t.transactionReceipt = OptionalText(in, "receipt");
    t.transactionDate = in["date"].isInt64() ? in["date"].asInt64() : 0;
    t.originalTransactionIdentifier = OptionalText(in, "original");
    if (in["error_code"].isInt64()) {
        Error error;
        error.code = in["error_code"].asInt64();
        error.localizedDescription = OptionalText(in, "error_text");
        t.error = error;
    }
    return t;
}

// Calls that run later, where the device would run them.
class Deliverer {
public:
    ~Deliverer() { Stop(); }
    void Post(std::function<void()> inner) {
        // A call posted before a reset belongs to a queue that is gone.
        const uint64_t generation = m_generation.load();
        std::function<void()> call = [this, generation, inner = std::move(inner)] {
            if (m_generation.load() == generation)
                inner();
        };
        if (m_delivery == Delivery::kMainRunLoop) {
            RunLoop::Main().Perform(std::move(call));
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_worker.joinable())
            m_worker = std::thread([this] { Run(); });
        m_calls.push_back(std::move(call));
        m_wake.notify_one();
    }
    void Set(Delivery delivery) {
        Stop();
        m_delivery = delivery;
    }
    void Forget() { ++m_generation; }
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
            m_wake.notify_one();
        }
        if (m_worker.joinable())
            m_worker.join();
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = false;
        m_calls.clear();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_wake.wait(lock, [this] { return m_stop || !m_calls.empty(); });
                if (m_stop)
                    return;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            call();
        }
    }
    Delivery m_delivery = Delivery::kMainRunLoop;
    std::atomic<uint64_t> m_generation{0};
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_calls;
    std::thread m_worker;
    bool m_stop = false;
};

Deliverer& Later() {
    static Deliverer* deliverer = new Deliverer();
    return *deliverer;
}

}  // namespace

struct PaymentQueue::State {
    mutable std::recursive_mutex lock;
    // Held while observers are called, and by a removal: once
    // RemoveTransactionObserver returns, no call reaches that observer, so
    // that its owner may free it then. Recursive, as an observer may remove
    // itself (or another) from inside a callback; taken before `lock`,
    // never inside it.
    std::recursive_mutex dispatch;
    bool loaded = false;
    Json::Value script{Json::objectValue};
    std::vector<PaymentTransactionObserver*> observers;
    bool handedOver = false;  // the kept transactions went to a first observer
    std::vector<TransactionRef> pending;
    // The script's promoted products already offered on this device: a
    // tap on the App Store's page offers its payment once, not at every
    // start of the game.
    std::vector<std::string> offered;
    std::map<std::string, int32_t> finishes;
    // One line per payment charged ("charge <id> <product>"), kept in the
    // queue's own file so that a charge and its transaction are saved in one
    // write; "charges.log" is its copy for the tools, rebuilt at each save
    // and at the start.
    std::vector<std::string> charges;
    int64_t nextId = 1;

    std::string ChargesText() const {
        std::string text;
        for (const std::string& line : charges)
            text += line + "\n";
        return text;
    }
    void Charge(const std::string& id, const std::string& product) {
        charges.push_back("charge " + id + " " + product);
    }

    void Load() {
        if (loaded)
            return;
        loaded = true;
        std::string text;
        Json::CharReaderBuilder builder;
        std::string errors;
        const std::string scriptPath = GetSetting("storekit.script", "");
        if (!scriptPath.empty() && ReadWhole(scriptPath, text)) {
            std::istringstream in(text);
            Json::Value parsed;
            if (Json::parseFromStream(builder, in, &parsed, &errors) && parsed.isObject())
                script = parsed;
        }
        if (ReadWhole(StoreKitFolder() + "/queue.json", text)) {
            std::istringstream in(text);
            Json::Value parsed;
            if (Json::parseFromStream(builder, in, &parsed, &errors) && parsed.isObject()) {
                if (parsed["next_id"].isInt64())
                    nextId = std::max<int64_t>(1, parsed["next_id"].asInt64());
                for (const Json::Value& item : At(parsed, "transactions"))
                    if (auto t = TransactionFromJson(item))
                        pending.push_back(std::make_shared<const Transaction>(*t));
                for (const Json::Value& id : At(parsed, "offered"))
                    if (id.isString())
                        offered.push_back(id.asString());
                if (parsed.isMember("charges")) {
                    for (const Json::Value& line : At(parsed, "charges"))
                        if (line.isString())
                            charges.push_back(line.asString());
                    // A crash between the queue's write and the log's leaves
                    // the log behind: the queue's copy is the one.
                    (void)platform::WriteFileAtomically(StoreKitFolder() + "/charges.log",
                                                        ChargesText());
                    return;
                }
            }
        }
        // A queue kept before the charges moved into it: the log holds them.
        if (ReadWhole(StoreKitFolder() + "/charges.log", text)) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line))
                if (!line.empty())
                    charges.push_back(line);
        }
    }
    bool Save() const {
        Json::Value out(Json::objectValue);
        out["next_id"] = static_cast<Json::Int64>(nextId);
        out["transactions"] = Json::Value(Json::arrayValue);
        for (const TransactionRef& t : pending)
            out["transactions"].append(TransactionToJson(*t));
        if (!offered.empty()) {
            out["offered"] = Json::Value(Json::arrayValue);
            for (const std::string& id : offered)
                out["offered"].append(id);
        }
        out["charges"] = Json::Value(Json::arrayValue);
        for (const std::string& line : charges)
            out["charges"].append(line);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        if (!platform::WriteFileAtomically(StoreKitFolder() + "/queue.json",
                                           Json::writeString(writer, out) + "\n"))
            return false;
        (void)platform::WriteFileAtomically(StoreKitFolder() + "/charges.log", ChargesText());
        return true;
    }
    std::string NewId() { return std::to_string(1000000000 + nextId++); }
    ProductRef FindProduct(const std::string& id) const { return ScriptProduct(script, id); }
    // Calls `call` on each observer registered now and still registered
    // when its turn comes.
    template <typename Call>
    void Notify(const Call& call) {
        std::lock_guard<std::recursive_mutex> calling(dispatch);
        std::vector<PaymentTransactionObserver*> targets;
        {
            std::lock_guard<std::recursive_mutex> guard(lock);
            targets = observers;
        }
        for (PaymentTransactionObserver* observer : targets) {
            {
                std::lock_guard<std::recursive_mutex> guard(lock);
                if (std::find(observers.begin(), observers.end(), observer) == observers.end())
                    continue;
            }
            call(observer);
        }
    }
    void Deliver(std::vector<TransactionRef> batch) {
        Later().Post([this, batch] {
            Notify([&](PaymentTransactionObserver* observer) { observer->UpdatedTransactions(batch); });
        });
    }
};

PaymentQueue& PaymentQueue::Default() {
    static PaymentQueue* queue = new PaymentQueue();
    return *queue;
}

namespace {
PaymentQueue::State* gQueueState = nullptr;
std::mutex gQueueStateLock;
}  // namespace

PaymentQueue::State& PaymentQueue::state() const {
    std::lock_guard<std::mutex> lock(gQueueStateLock);
    if (gQueueState == nullptr)
        gQueueState = new State();
    return *gQueueState;
}

void PaymentQueue::AddTransactionObserver(PaymentTransactionObserver* observer) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Load();
    if (std::find(s.observers.begin(), s.observers.end(), observer) == s.observers.end())
        s.observers.push_back(observer);
    const bool first = !s.handedOver;
    if (!s.handedOver && !s.pending.empty()) {
        s.handedOver = true;
        s.Deliver(s.pending);
    }
    s.handedOver = true;
    if (!first)
        return;
    // The script's "promoted" products stand for payments the user started
    // on the App Store's pages before this start: each is offered once per
    // device, and its offer is kept as made before it is posted, so a crash
    // never offers (and charges) it twice.
    std::vector<std::string> offers;
    for (const Json::Value& id : At(s.script, "promoted")) {
        if (!id.isString() || !s.FindProduct(id.asString()))
            continue;
        if (std::find(s.offered.begin(), s.offered.end(), id.asString()) != s.offered.end())
            continue;
        s.offered.push_back(id.asString());
        offers.push_back(id.asString());
    }
    if (offers.empty() || !s.Save())
        return;
    for (const std::string& id : offers)
        OfferPromotedPayment(id);
}

void PaymentQueue::RemoveTransactionObserver(PaymentTransactionObserver* observer) {
    State& s = state();
    // Waits for a delivery in progress on another thread.
    std::lock_guard<std::recursive_mutex> calling(s.dispatch);
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.observers.erase(std::remove(s.observers.begin(), s.observers.end(), observer),
                      s.observers.end());
}

void PaymentQueue::AddPayment(const ProductRef& product) {
    if (!product)
        return;
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Load();
    const std::string productId = product->productIdentifier;
    const Json::Value& rule = At(At(s.script, "outcomes"), productId);
    const std::string outcome = rule.isString() ? rule.asString()
                                : rule.isObject() && rule["result"].isString() ? rule["result"].asString()
                                                                               : "purchased";
    Transaction t;
    t.transactionDate = static_cast<int64_t>(time(nullptr));
    t.payment = Payment{productId, 1};
    std::vector<TransactionRef> batch;
    if (outcome == "failed" || outcome == "cancelled") {
        t.transactionState = kFailed;
        t.transactionIdentifier = s.NewId();
        Error error;
        error.code = outcome == "cancelled" ? 2 : (At(rule, "code").isInt64() ? At(rule, "code").asInt64() : 0);
        error.localizedDescription = OptionalText(rule, "text");
        if (outcome == "cancelled" && !error.localizedDescription)
            error.localizedDescription = "Cannot connect to iTunes Store";
        t.error = error;
    } else if (outcome == "deferred") {
        t.transactionState = kDeferred;
        t.transactionIdentifier = s.NewId();
    } else {
        t.transactionState = kPurchased;
        if (outcome != "no_id")
            t.transactionIdentifier = s.NewId();
        if (outcome == "no_payment")
            t.payment.reset();
        if (outcome == "no_product_id")
            t.payment->productIdentifier.reset();
        // The transaction's own receipt, and its line in the app receipt
        // (which a purchase needs before it is delivered).
        Json::Value receipt(Json::objectValue);
        receipt["transaction_identifier"] = t.transactionIdentifier.value_or("");
        receipt["product_id"] = productId;
        receipt["quantity"] = 1;
        receipt["purchase_date"] = static_cast<Json::Int64>(t.transactionDate);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        t.transactionReceipt = Json::writeString(writer, receipt);
        const std::string receiptPath = AppStoreReceiptPath();
        if (!AppStoreReceiptExists())
            AppendLine(receiptPath, "SKR1");
        AppendLine(receiptPath, *t.transactionReceipt);
    }
    auto ref = std::make_shared<const Transaction>(t);
    if (t.transactionState != kFailed) {
        s.pending.push_back(ref);
        // A deferred payment is charged when it is approved, not now.
        if (t.transactionState != kDeferred)
            s.Charge(t.transactionIdentifier.value_or("-"), productId);
        // The charge is kept with its transaction before the call returns: a
        // crash from here on finds both again at the next start.
        s.Save();
    }
    batch.push_back(ref);
    if (outcome == "twice")
        s.Deliver(batch);
    s.Deliver(batch);
}

void PaymentQueue::FinishTransaction(const TransactionRef& transaction) {
    if (!transaction)
        return;
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Load();
    const std::string id = transaction->transactionIdentifier.value_or("");
    ++s.finishes[id];
    auto it = std::find(s.pending.begin(), s.pending.end(), transaction);
    if (it == s.pending.end() && !id.empty())
        it = std::find_if(s.pending.begin(), s.pending.end(), [&](const TransactionRef& t) {
            return t->transactionIdentifier == transaction->transactionIdentifier;
        });
    if (it == s.pending.end())
        return;
    const bool deferred = (*it)->transactionState == kDeferred;
    const std::string product =
        (*it)->payment && (*it)->payment->productIdentifier ? *(*it)->payment->productIdentifier : "";
    s.pending.erase(it);
    // A deferred payment approved later comes back as a purchase of its own.
    if (deferred) {
        Transaction approved;
        approved.transactionState = kPurchased;
        approved.transactionIdentifier = s.NewId();
        approved.payment = Payment{product, 1};
        approved.transactionDate = static_cast<int64_t>(time(nullptr));
        Json::Value receipt(Json::objectValue);
        receipt["transaction_identifier"] = *approved.transactionIdentifier;
        receipt["product_id"] = product;
        receipt["quantity"] = 1;
        receipt["purchase_date"] = static_cast<Json::Int64>(approved.transactionDate);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        approved.transactionReceipt = Json::writeString(writer, receipt);
        if (!AppStoreReceiptExists())
            AppendLine(AppStoreReceiptPath(), "SKR1");
        AppendLine(AppStoreReceiptPath(), *approved.transactionReceipt);
        auto ref = std::make_shared<const Transaction>(approved);
        s.pending.push_back(ref);
        s.Charge(*approved.transactionIdentifier, product);
        // Saved before it is delivered: the approval and its charge are
        // one write.
        s.Save();
        s.Deliver({ref});
        return;
    }
    s.Save();
}

void PaymentQueue::RestoreCompletedTransactions() {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Load();
    const Json::Value& failure = At(s.script, "restore_error");
    if (failure.isObject()) {
        Error error;
        error.code = failure["code"].isInt64() ? failure["code"].asInt64() : 0;
        error.localizedDescription = OptionalText(failure, "text");
        Later().Post([&s, error] {
            s.Notify([&](PaymentTransactionObserver* observer) {
                observer->RestoreCompletedTransactionsFailed(error);
            });
        });
        return;
    }
    std::vector<TransactionRef> batch;
    for (const Json::Value& item : At(s.script, "restorable")) {
        if (!item.isObject() || !item["product"].isString())
            continue;
        Transaction t;
        t.transactionState = kRestored;
        t.transactionIdentifier = s.NewId();
        t.payment = Payment{item["product"].asString(), 1};
        t.originalTransactionIdentifier = OptionalText(item, "id");
        t.transactionDate = static_cast<int64_t>(time(nullptr));
        // A restored transaction carries a receipt of its own, naming the
        // purchase it restores; the server verifies it like a purchase's.
        Json::Value receipt(Json::objectValue);
        receipt["transaction_identifier"] = *t.transactionIdentifier;
        receipt["original_transaction_identifier"] = t.originalTransactionIdentifier.value_or("");
        receipt["product_id"] = *t.payment->productIdentifier;
        receipt["quantity"] = 1;
        receipt["purchase_date"] = static_cast<Json::Int64>(t.transactionDate);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        t.transactionReceipt = Json::writeString(writer, receipt);
        auto ref = std::make_shared<const Transaction>(t);
        s.pending.push_back(ref);
        batch.push_back(ref);
    }
    s.Save();
    if (!batch.empty())
        s.Deliver(batch);
    Later().Post([&s] {
        s.Notify([](PaymentTransactionObserver* observer) {
            observer->RestoreCompletedTransactionsFinished();
        });
    });
}

bool PaymentQueue::OfferPromotedPayment(const std::string& productId) {
    State& s = state();
    ProductRef product;
    {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.Load();
        product = s.FindProduct(productId);
    }
    if (!product)
        return false;
    Later().Post([this, &s, product] {
        bool asked = false;
        bool add = true;
        s.Notify([&](PaymentTransactionObserver* observer) {
            asked = true;
            add = observer->ShouldAddStorePayment(Payment{product->productIdentifier, 1}, product) && add;
        });
        if (asked && add)
            AddPayment(product);
    });
    return true;
}

std::vector<TransactionRef> PaymentQueue::PendingTransactions() const {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.Load();
    return s.pending;
}

int32_t PaymentQueue::FinishCount(const std::string& transactionId) const {
    State& s = state();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    auto it = s.finishes.find(transactionId);
    return it == s.finishes.end() ? 0 : it->second;
}

// ---------------------------------------------------------------- products

ProductsRequest::ProductsRequest(std::vector<std::string> identifiers)
    : m_identifiers(std::move(identifiers)) {}

void ProductsRequest::SetDelegate(ProductsRequestDelegate* delegate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delegate = delegate;
}

void ProductsRequest::Start() {
    auto self = shared_from_this();
    Later().Post([self] {
        PaymentQueue& queue = PaymentQueue::Default();
        (void)queue;
        std::vector<ProductRef> products;
        std::vector<std::string> invalid;
        std::optional<Error> failure;
        {
            // The products come from the queue's script.
            static std::mutex scriptLock;
            std::lock_guard<std::mutex> guard(scriptLock);
            std::string text;
            Json::Value script;
            const std::string path = GetSetting("storekit.script", "");
            if (!path.empty() && ReadWhole(path, text)) {
                Json::CharReaderBuilder builder;
                std::string errors;
                std::istringstream in(text);
                Json::parseFromStream(builder, in, &script, &errors);
            }
            if (script.isObject() && script["products_error"].isObject()) {
                Error error;
                error.code = script["products_error"]["code"].isInt64()
                                 ? script["products_error"]["code"].asInt64()
                                 : 0;
                error.localizedDescription = OptionalText(script["products_error"], "text");
                failure = error;
            } else {
                for (const std::string& id : self->m_identifiers) {
                    const ProductRef found = ScriptProduct(script, id);
                    if (found)
                        products.push_back(found);
                    else
                        invalid.push_back(id);
                }
            }
        }
        // The delegate is called under the request's lock: one that clears
        // itself (before it is destroyed) on another thread waits until the
        // call is over instead of being called after it is gone.
        std::lock_guard<std::mutex> lock(self->m_lock);
        ProductsRequestDelegate* delegate = self->m_delegate;
        if (delegate == nullptr)
            return;
        if (failure)
            delegate->DidFail(*failure);
        else
            delegate->DidReceiveResponse(products, invalid);
    });
}

void ProductsRequest::Cancel() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
}

// ---------------------------------------------------------------- receipt

void ReceiptRefreshRequest::SetDelegate(RequestDelegate* delegate) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delegate = delegate;
}

void ReceiptRefreshRequest::Start() {
    auto self = shared_from_this();
    Later().Post([self] {
        std::string outcome = "write";
        std::string text;
        const std::string path = GetSetting("storekit.script", "");
        Json::Value script;
        if (!path.empty() && ReadWhole(path, text)) {
            Json::CharReaderBuilder builder;
            std::string errors;
            std::istringstream in(text);
            if (Json::parseFromStream(builder, in, &script, &errors) && At(script, "refresh").isString())
                outcome = At(script, "refresh").asString();
        }
        if (outcome == "delete")
            std::remove(AppStoreReceiptPath().c_str());
        else if (outcome != "fail" && !AppStoreReceiptExists())
            AppendLine(AppStoreReceiptPath(), "SKR1");
        // Called under the request's lock, as a product answer is: a delegate
        // that clears itself on another thread before it goes away waits for
        // the call instead of being called once it is gone.
        std::lock_guard<std::mutex> lock(self->m_lock);
        RequestDelegate* delegate = self->m_delegate;
        if (delegate == nullptr)
            return;
        if (outcome == "fail")
            delegate->RequestDidFail(Error{5, std::string("The receipt could not be refreshed")});
        else
            delegate->RequestDidFinish();
    });
}

std::string AppStoreReceiptPath() {
    return GetSetting("storekit.receiptPath", StoreKitFolder() + "/receipt");
}

bool AppStoreReceiptExists() {
    struct stat info {};
    return stat(AppStoreReceiptPath().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> ReadAppStoreReceipt() {
    std::string text;
    if (!ReadWhole(AppStoreReceiptPath(), text))
        return std::nullopt;
    return text;
}

double FoundationVersionNumber() {
    return GetSettingFloat("storekit.foundationVersion", 1673.126, 0, 1e9);
}

void SetDelivery(Delivery delivery) {
    Later().Set(delivery);
}

void ResetForTesting(bool removeFiles) {
    Later().Stop();
    Later().Forget();
    {
        std::lock_guard<std::mutex> lock(gQueueStateLock);
        delete gQueueState;
        gQueueState = nullptr;
    }
    if (removeFiles) {
        std::error_code ignored;
        std::filesystem::remove_all(StoreKitFolder(), ignored);
    }
}

}  // namespace platform::storekit
