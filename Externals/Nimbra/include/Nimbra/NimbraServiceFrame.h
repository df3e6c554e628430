// The frame every service interface runs its operations in: the checks of
// the client and of the parameters, the queueing of asynchronous calls, the
// creation of the service's REST manager at its located host on first use,
// the token step, the cancellation and the records of a service's log
// channel. A service describes itself once (its slot, locator name, word,
// channel, queue and lookup type) and adds to each row of the dispatch
// table the columns only its request form needs: the exact parameter types
// with their defaults, the scope and the kind of answer. The queued keys
// stay the dispatch table's.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Nimbra/NimbraRequest.h"
#include "Nimbra/NimbraServices.h"

class BaseServiceManager;
struct DispatchRow;

struct ServiceDescription {
    int32_t slot;
    // The locator's name of the service ("auth"); the token scope of the
    // services that use their own name as their scope.
    const char* key;
    // The word of the "[NIMBRA]:: <Word> could not be Initialized" line.
    const char* word;
    // The log channel, or nullptr for a service that writes no records.
    const char* channel;
    // The source path the records name.
    const char* source;
    // The ThreadManager queue CancelRequest(1) empties; 0 for none.
    int32_t queue;
    // The locator lookup CancelRequest cancels before the manager exists.
    int32_t lookupType;
};

// What a request form stores besides its status.
enum class AnswerKind : int32_t { kStatus = 0, kList = 1, kData = 2, kText = 3, kNumber = 4 };

// A request-form parameter: its key, the JSON type it must have exactly,
// whether it must be there, and the value an absent optional one takes.
struct OperationParam {
    std::string key;
    int32_t jsonType = kNimbraJsonNull;
    bool required = true;
    Json::Value fallback;
};

// The columns one operation adds to its dispatch row. `params` lists
// "key:T" (required) or "key:T?" (optional) or "key:T?=default", with T one
// of i (int), u (uint), r (real), s (text), b (boolean), a (array),
// o (object), in the order the checks run.
struct OperationColumns {
    int32_t type;
    const char* params;
    // One scope, or several separated by blanks; "" when no token is sent.
    const char* scope;
    AnswerKind answer;
    // The message type a list answer's records carry.
    int32_t messageType;
};

// The parameters of a columns' text; a malformed entry is a bug of the
// table, caught by the frame's tests, and reads as a required text.
std::vector<OperationParam> ParseOperationParams(const char* text);

// The record texts of the services' channels through the online libraries'
// formatter: "{}" takes the next argument, "{N}" the N-th.
std::string FormatRecordText(const char* text, const std::vector<std::string>& arguments);

// The texts an operation's failure records carry; nullptr writes none. The
// first serves -21 and a client that has gone (811), the second -22, the
// third a failed Initialize.
struct FormRecords {
    const char* uninitialised = nullptr;
    const char* invalid = nullptr;
    const char* failed = nullptr;
};

class ServiceFrame : public NimbraInterface {
public:
    ServiceFrame(std::weak_ptr<Nimbra> client, const ServiceDescription& service,
                 std::initializer_list<OperationColumns> operations);

    const ServiceDescription& Service() const { return service_; }
    // The columns of a type of this service; nullptr for another type.
    const OperationColumns* Columns(int32_t type) const;
    const std::vector<OperationParam>& Params(int32_t type) const;
    // Extra pairs as the catalogue sends them: a pair with an empty value is
    // not sent at all, not even its "&".
    static Json::Value NonEmptyPairs(const Json::Value& pairs);

    // Makes sure the service's REST manager exists: -21, 811, -1 when the
    // locator gave no host (logged; the next call asks again), else 0.
    int32_t Initialize();
    // The manager, or an empty pointer before Initialize succeeded.
    std::shared_ptr<BaseServiceManager> Manager();

    // Synchronous authorization of an account type for a scope.
    int32_t Authorize(int32_t accountType, const std::string& scope);
    // The account type's token from the client (811 without one).
    int32_t ClientToken(int32_t accountType, std::string* token);
    // Authorize for the scope, then ClientToken.
    int32_t AuthorizedToken(int32_t accountType, const std::string& scope, std::string* token);
    // "accountType" and "scope" of the request; -21 stored before the
    // client is initialised.
    int32_t AuthorizeRequest(NimbraRequest& request);
    // The token step of a request form: a preset token as it is, otherwise
    // the account type's token after authorizing it for the scope (which
    // replaces the request's "scope").
    int32_t PrepareAccessToken(NimbraRequest& request, const std::string& scope,
                               std::string* token);
    // Mode 1 also empties the service's worker queue. Before the manager
    // exists only the locator's lookup of this service is cancelled.
    int32_t CancelRequest(int32_t mode);
    int32_t CancelAllRequests(int32_t level) override { return CancelRequest(level); }

    // One record on the service's channel, at level 0.
    void Record(int line, const char* text, const std::vector<std::string>& arguments) const;
    void Record(int line, const char* text, int32_t value) const {
        Record(line, text, {std::to_string(value)});
    }

    // The request form of `type`: the client's and the parameters' checks,
    // the queueing, Initialize and the client's lock; then `body(client,
    // args)` with the parameters read (absent optional ones at their
    // defaults) runs the operation and returns its status, which is stored.
    template <class Body>
    int32_t RequestForm(NimbraRequest& request, int32_t type, const FormRecords& records,
                        Body&& body);

    // The argument form's opening: -21, the texts that must not be empty
    // (-22), the client (811) and, with `accountType` set, its check. On 0
    // the caller queues or runs the operation.
    int32_t OpenArgumentForm(const FormRecords& records,
                             std::initializer_list<const std::string*> nonEmpty,
                             const int32_t* accountType, std::shared_ptr<Nimbra>* client);
    // Queues an argument-form call under its dispatch keys.
    static int32_t QueueCall(int32_t type, Json::Value params, NimbraArgumentCallback callback,
                             void* userData, void* output1 = nullptr, void* output2 = nullptr);
    // Initialize, then `body()`; an Initialize failure is recorded.
    template <class Body>
    int32_t RunArgumentForm(const FormRecords& records, Body&& body);

protected:
    // The service's REST manager for its located host.
    virtual std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                            const std::string& clientId) = 0;
    // The level-1 line of a failed lookup, "[NIMBRA]:: <Word> could not be
    // Initialized" unless the service has its own.
    virtual std::string InitializeFailureText() const;
    // Where Initialize asks for the service's host; the transactions
    // service is located for the device account whatever the caller's.
    virtual int32_t LocateHost(Nimbra& client, std::string* host);
    // What Authorize runs once the manager exists; the accounts service
    // runs its own sign-in here.
    virtual int32_t AuthorizeNow(int32_t accountType, const std::string& scope,
                                 const NimbraRequest* request);

    // The parameters checked in order (every check runs); false when one
    // failed, the request then carrying -22.
    bool CheckParams(NimbraRequest& request, int32_t type) const;
    // The parameters with the defaults of the absent optional ones.
    Json::Value ReadParams(const NimbraRequest& request, int32_t type) const;
    int32_t QueueRequest(const NimbraRequest& request, int32_t type);
    // Nimbra::IsInitialized, for the templates that see Nimbra incomplete.
    static bool ClientReady();
    std::shared_ptr<Nimbra> LockClient() const { return client_.lock(); }
    // The catalogue call of `type` on the service's manager, with the
    // answer's text (or its bytes) in `body` and, when asked, its entity tag
    // in `etag`. False, nothing sent and `status` 811, before the manager
    // exists.
    bool CatalogueExchange(int32_t type, const Json::Value& args, NimbraRequest* request,
                           int32_t* status, std::string* body, std::string* etag = nullptr);

private:
    const ServiceDescription& service_;
    std::vector<OperationColumns> operations_;
    std::vector<std::vector<OperationParam>> params_;
};

template <class Body>
int32_t ServiceFrame::RequestForm(NimbraRequest& request, int32_t type, const FormRecords& records,
                                  Body&& body) {
    if (!ClientReady()) {
        if (records.uninitialised != nullptr)
            Record(__LINE__, records.uninitialised, -21);
        request.SetResponseCode(-21);
        return -21;
    }
    if (!CheckParams(request, type)) {
        if (records.invalid != nullptr)
            Record(__LINE__, records.invalid, -22);
        return request.GetResponseCode();
    }
    if (request.IsAsync())
        return QueueRequest(request, type);
    int32_t status = Initialize();
    if (status != 0) {
        if (records.failed != nullptr)
            Record(__LINE__, records.failed, status);
        request.SetResponseCode(status);
        return status;
    }
    std::shared_ptr<Nimbra> client = LockClient();
    if (!client) {
        if (records.uninitialised != nullptr)
            Record(__LINE__, records.uninitialised, 811);
        request.SetResponseCode(811);
        return 811;
    }
    status = body(*client, ReadParams(request, type));
    request.SetResponseCode(status);
    return status;
}

template <class Body>
int32_t ServiceFrame::RunArgumentForm(const FormRecords& records, Body&& body) {
    const int32_t status = Initialize();
    if (status != 0) {
        if (records.failed != nullptr)
            Record(__LINE__, records.failed, status);
        return status;
    }
    return body();
}

struct RestOutcome;

// The catalogue's rows of a slot whose interface lives outside the slot
// table (the raffles' 8 and the data centres' 17), in both forms, on the
// frame: the frame's checks, queueing, manager and token step. Its
// arguments are the row's argument names; "accountType" (default 20, the
// device account) chooses the account, and a row that sends an access
// token takes "access_token" when the caller gives one, else the account's
// token for the service's scope.
class Nimbra_Rest : public ServiceFrame {
public:
    Nimbra_Rest(std::weak_ptr<Nimbra> client, int32_t slot);

    // The request form: its parameters are the arguments; the status is
    // stored in the request, the answer's text is its response.
    int32_t RunRequest(NimbraRequest& request);
    // The argument form: `out` receives the answer (text, bytes, entity
    // tag); when asynchronous it must live until the callback has run.
    int32_t Call(int32_t type, const Json::Value& args, RestOutcome* out, bool async,
                 NimbraArgumentCallback callback, void* userData);
    // The operation on this thread, for both forms.
    int32_t RunSynchronously(int32_t type, const Json::Value& args, NimbraRequest* request,
                             RestOutcome* out);

    // A queued argument-form record's parameters, under the dispatch
    // table's keys, as the catalogue's arguments (renamed and composed
    // where the two differ; keys already named as the catalogue names them
    // pass as they are).
    static Json::Value CatalogueArguments(int32_t type, const Json::Value& tableArgs);

protected:
    std::shared_ptr<BaseServiceManager> MakeManager(const std::string& host,
                                                    const std::string& clientId) override;
    int32_t LocateHost(Nimbra& client, std::string* host) override;

private:
    // The caller's checks: -21 before initialisation, 811 without a
    // client, -1996 for another service's row, the account type's check.
    int32_t Check(int32_t type, int32_t accountType, std::shared_ptr<Nimbra>* client);
};
