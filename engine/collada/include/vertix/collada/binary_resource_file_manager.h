// The manager of loaded binary scene files. The engine device creates one,
// which becomes the process-wide manager until it is destroyed, and tells it
// once the driver is known whether the renderer is the fixed-function one.
#pragma once

#include "vertix/ref_counted.h"

namespace vertix {
class IDevice;
}

namespace vertix::collada {

class CBinaryResourceFileManager : public IRefCounted {
public:
    explicit CBinaryResourceFileManager(IDevice* device);
    ~CBinaryResourceFileManager() override;

    // The process-wide manager, or null.
    static CBinaryResourceFileManager* getInstance();

    IDevice* getDevice() const { return device_; }
    bool isFixedFunction() const { return fixedFunction_; }
    void setFixedFunction(bool fixedFunction) { fixedFunction_ = fixedFunction; }

private:
    IDevice* device_;
    bool fixedFunction_ = false;
};

}  // namespace vertix::collada
