// What every App Store request shares: the input handed to StartRequest,
// the result it ends with and the output that goes back with it; the
// get_transaction and finish_transaction requests, which move records
// between the transaction observer and the store core.
#pragma once

#include <cstdint>
#include <string>

#include "service/common/iap_request.h"

namespace iap::ios_billing {

class TransactionObserver;

// When the last payment or restore started (store time, ms); read to log
// how long a transaction took to arrive.
extern int64_t s_transactionWaitStart;

class IOSBillingRequest : public Request {
public:
    IOSBillingRequest(int32_t requestId, int32_t commandId) : Request(requestId, commandId) {}

    std::string m_inputData;
    Result m_result;
    std::string m_outputData;
};

// Takes the oldest record off the observer's queue when it is made.
class GetTransactionRequest : public IOSBillingRequest {
public:
    GetTransactionRequest(int32_t requestId, int32_t commandId, TransactionObserver* observer);
    bool IsInProgress() const override { return false; }
    bool IsFinished() const override { return true; }
    bool IsCancelled() const override { return false; }
    void Update() override {}
    int32_t Cancel() override { return -10003; }
    const char* GetName() const override { return "get_transaction"; }

    int64_t m_popTimeMs = 0;
    double m_waitSeconds = 0;
};

// Hands the record of its input back to the observer, which finishes the
// StoreKit transaction of the same identifier.
class FinishTransactionRequest : public IOSBillingRequest {
public:
    FinishTransactionRequest(int32_t requestId, int32_t commandId, TransactionObserver* observer)
        : IOSBillingRequest(requestId, commandId), m_transactionObserver(observer) {}
    bool IsInProgress() const override { return !m_isDone; }
    bool IsFinished() const override { return m_isDone; }
    bool IsCancelled() const override { return false; }
    void Update() override;
    int32_t Cancel() override { return -10003; }
    const char* GetName() const override { return "finish_transaction"; }

private:
    TransactionObserver* m_transactionObserver;
    bool m_isDone = false;
};

}  // namespace iap::ios_billing
