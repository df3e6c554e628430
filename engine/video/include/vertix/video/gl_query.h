// The OpenGL ES forms of queries, fences and transform feedback objects, one
// template over the driver type: the ES 2.0 driver (8) calls the EXT query
// and APPLE sync entry points and has no GL transform feedback objects, the
// ES 3.0 driver (16) calls the core forms.
#pragma once

#include <cstdint>

#include "vertix/video/query.h"
#include "vertix/video/transform_feedback.h"

namespace vertix::video {

class CCommonGLDriverBase;

template <uint32_t T>
class CGLQuery : public IQuery {
public:
    // Generates the GL query name at once.
    CGLQuery(CCommonGLDriverBase* driver, uint8_t type);

    uint32_t getResult() override;
    bool isResultAvailable() override;
    uint32_t getGLName() const { return name_; }

protected:
    ~CGLQuery() override;

private:
    uint32_t name_ = 0;
    CCommonGLDriverBase* driver_;
};

template <uint32_t T>
class CGLFence : public IFence {
public:
    CGLFence(CCommonGLDriverBase* driver, uint8_t value) : IFence(value), driver_(driver) {}

    bool wait(uint64_t timeoutNanoseconds) override;
    // Replaces the sync object by one after the commands issued so far.
    void insert();
    bool hasSync() const { return sync_ != nullptr; }

protected:
    ~CGLFence() override;

private:
    void deleteSync();

    void* sync_ = nullptr;
    CCommonGLDriverBase* driver_;
};

template <uint32_t T>
class CGLTransformFeedback : public ITransformFeedback {
public:
    CGLTransformFeedback(CCommonGLDriverBase* driver, const char* name,
                         const STransformFeedbackDescription& description)
        : ITransformFeedback(name, description), driver_(driver) {}

    uint32_t getGLName() const { return name_; }
    void setGLName(uint32_t name) { name_ = name; }

protected:
    ~CGLTransformFeedback() override;

private:
    uint32_t name_ = 0;
    CCommonGLDriverBase* driver_;
};

extern template class CGLQuery<8>;
extern template class CGLQuery<16>;
extern template class CGLFence<8>;
extern template class CGLFence<16>;
extern template class CGLTransformFeedback<8>;
extern template class CGLTransformFeedback<16>;

}  // namespace vertix::video
