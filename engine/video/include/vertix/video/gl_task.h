// GL work requested on a thread without a current context travels as a task
// to a thread that has one: the context-graphic worker while it holds a
// spare context, else the engine queue the frame thread drains. A caller that
// must see the result waits for the task; the task holds a reference to its
// resource, so an abandoned wait leaves nothing dangling.
#pragma once

#include <cstdint>
#include <functional>

#include "vertix/ref_counted.h"

namespace kqf {
class Task;
}

namespace vertix {

// Queues `task` on the context-graphic worker's queue (run at once when that
// queue runs tasks inline).
void PostContextGraphicTask(kqf::Task* task, bool wake);

namespace video {

class CBuffer;
class ITexture;

// Posts GL work of a resource: to the context worker while it holds a
// context, else to the engine queue of the frame thread.
void postGLTask(kqf::Task* task);

// Posts `bind`(flags without 0x2, 0) of the buffer; with bind flag 0x2 waits
// for it (time-out in milliseconds, 0 = no limit).
void postBufferBind(CBuffer* buffer, uint32_t bindFlags, uint32_t timeout);
// Posts the buffer's setSubDataImpl. With EBMF_NO_WAIT the call returns at
// once (EBMF_COPY_DATA copies the data first, EBMF_TASK_FREES_DATA hands the
// block over); otherwise it waits.
// Posts `bind`(flags without 0x2, 0) of the texture; with bind flag 0x2
// waits for it as postBufferBind does.
void postTextureBind(ITexture* texture, uint32_t bindFlags, uint32_t timeout);
// Runs `work` where a context is current and waits for it without a time
// limit; the work must keep alive what it uses.
void postGLWorkAndWait(std::function<void()> work);
void postBufferUpload(CBuffer* buffer, uint32_t offset, uint32_t size, const void* data,
                      uint32_t mapFlags, uint32_t timeout);

}  // namespace video
}  // namespace vertix
