// The interfaces between the batch streamer and the streamers that feed it
// (the cell-grid streamer and the LOD streamer) and the listeners told about
// resident objects and loaded batches.
#pragma once

#include <cstdint>

namespace vertix::video {
class CMaterial;
}

class IStreamObjectSink;

// A streamer run by the batch streamer's update task, on a worker thread
// (or inline on the main thread after a camera jump).
class IWorldStreamer {
public:
    virtual ~IWorldStreamer() = default;
    virtual void SetObjectSink(IStreamObjectSink* sink) = 0;
    // One streaming pass with the shared scratch buffer.
    virtual void Update(uint8_t* scratch, uint32_t scratchSize) = 0;
    virtual void RequestAbort() = 0;
    // Four-character kind tag (bytes in memory order).
    virtual uint32_t GetTypeTag() const = 0;
    virtual void Reset() = 0;
    // Largest object index + 1; sizes the batch streamer's object tables.
    virtual uint32_t GetObjectCount() const = 0;
    virtual void SetPaced(int32_t paced) = 0;
};

// Told when an object becomes resident (not for quiet adds) and when it is
// released (not for quiet releases).
class IStreamObjectListener {
public:
    virtual ~IStreamObjectListener() = default;
    virtual void Acquire(int32_t objectIndex) = 0;
    virtual void Release(int32_t objectIndex) = 0;
};

// Told when a batch is loaded and when a batch index has no loaded batch or
// variant left.
class IBatchEventListener {
public:
    virtual ~IBatchEventListener() = default;
    virtual void OnBatchLoaded(uint32_t batchIndex, vertix::video::CMaterial* material) = 0;
    virtual void OnObjectUnloaded(uint32_t batchIndex) = 0;
};

// The cell-grid streamer's second face, handed to the batch streamer.
class IStreamObjectSource {
public:
    virtual ~IStreamObjectSource() = default;
    virtual int32_t IsObjectSource() { return 1; }
};
