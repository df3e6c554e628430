// GPU queries and fences. A query counts what the GPU did between its begin
// and its end (samples that passed the depth test, primitives generated or
// captured, elapsed time); a fence lets the CPU wait until the GPU has
// finished every command issued before it. The driver creates both
// (createQuery, createFence) and drives them (beginQuery, endQuery,
// insertFence). Counted; the creator gets one reference.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::video {

enum E_QUERY_TYPE : uint8_t {
    EQT_SAMPLES_PASSED = 0,
    EQT_ANY_SAMPLES_PASSED = 1,
    EQT_ANY_SAMPLES_PASSED_CONSERVATIVE = 2,
    EQT_PRIMITIVES_GENERATED = 3,
    EQT_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN = 4,
    EQT_TIME_ELAPSED = 5,
    EQT_COUNT = 6,
};

// The GL target a query of this type begins and ends on; 0 for an unknown
// type.
uint32_t getGLQueryTarget(uint32_t type);

class IQuery : public IRefCounted {
public:
    explicit IQuery(uint8_t type) : queryType_(type) {}

    uint8_t getQueryType() const { return queryType_; }
    uint8_t getObjectKind() const { return 0; }

    // The result of the last begin/end pair; waits until it exists.
    virtual uint32_t getResult() = 0;
    virtual bool isResultAvailable() = 0;

protected:
    ~IQuery() override = default;

private:
    uint8_t queryType_;
};

class IFence : public IRefCounted {
public:
    explicit IFence(uint8_t value) : value_(value) {}

    uint8_t getValue() const { return value_; }
    uint8_t getObjectKind() const { return 1; }

    // Waits at most `timeoutNanoseconds` for the commands before the last
    // insert to finish. True when they have: the fence is then spent until
    // the next insert. False on a time-out, a failure or without an insert.
    virtual bool wait(uint64_t timeoutNanoseconds) = 0;

protected:
    ~IFence() override = default;

private:
    uint8_t value_;
};

}  // namespace vertix::video
