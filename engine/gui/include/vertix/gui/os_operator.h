// What the engine knows of the operating system it runs on: its name, the
// clock rate and the clipboard. The engine device creates one and hands it to the GUI.
#pragma once

#include <cstdint>
#include <string>

#include "vertix/ref_counted.h"

namespace vertix {

class IOSOperator : public IRefCounted {
public:
    virtual const wchar_t* getSystemName() const = 0;
    // The length in bytes of an 8-bit text.
    virtual uint32_t getTextLength(const char* text) const = 0;
    virtual const char* getReserved() const { return nullptr; }
    // Clock ticks per second; false when the system does not tell.
    virtual bool getClockRate(int32_t* ticksPerSecond) const = 0;
    virtual int32_t getReservedValue() const { return 0; }
    // 8-bit text on the system clipboard. Without a clipboard the text is
    // dropped and reading answers null.
    virtual void setClipboardText(const char*) {}
    virtual const char* getClipboardText() const { return nullptr; }
};

}  // namespace vertix
