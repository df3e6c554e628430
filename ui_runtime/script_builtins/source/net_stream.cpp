// NetStream: the state scripts set, the reader's frame step and the
// delivery of status entries.
#include "ui/script/net_stream.h"

#include <cmath>
#include <cstring>

#include "call_arguments.h"
#include "ui/display/root.h"
#include "ui/render/render_handler.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

ASNetStream* streamOf(FunctionCall& call) {
    ASObject* self = call.thisObject;
    return (self != nullptr && self->is(ASNetStream::kClassId)) ? static_cast<ASNetStream*>(self)
                                                                : nullptr;
}

void streamTime(FunctionCall& call) {
    if (ASNetStream* stream = streamOf(call)) {
        call.result->setNumber(stream->time);
    }
}

// "time" and the methods both script versions give each stream.
void addInstanceMembers(ASNetStream* stream) {
    PlayerContext* context = stream->context();
    RefPtr<ASCppFunction> getter(new ASCppFunction(context, streamTime));
    RefPtr<ASProperty> time(new ASProperty(context, ASValue::object(getter.get()), ASValue()));
    ASValue property;
    property.setProperty(time.get());
    stream->setMemberByName("time", property);
    static const struct {
        const char* name;
        NativeFunction function;
    } kMethods[] = {{"close", netStreamClose},
                    {"pause", netStreamPause},
                    {"play", netStreamPlay},
                    {"seek", netStreamSeek},
                    {"setBufferTime", netStreamSetBufferTime},
                    {"setLoopCount", netStreamSetLoopCount}};
    for (const auto& method : kMethods) {
        RefPtr<ASCppFunction> function(new ASCppFunction(context, method.function));
        stream->setMemberByName(method.name, ASValue::object(function.get()));
    }
}

}  // namespace

VideoFrameHolder::VideoFrameHolder() {
    slots[0].name = SwfString("0");
    slots[1].name = SwfString("1");
    slots[2].name = SwfString("2");
}

VideoFrameHolder::~VideoFrameHolder() {
    if (RenderHandler* handler = renderHandler()) {
        handler->flush();
    }
}

ASNetStream::ASNetStream(PlayerContext* context) : EventDispatcher(context) {}

ASNetStream::~ASNetStream() {
    alive = 0;
    closeFile();
}

void ASNetStream::releaseReferences() {
    statusQueue.clear();
    closeFile();
    EventDispatcher::releaseReferences();
}

void ASNetStream::closeFile() {
    file_.reset();
}

void ASNetStream::queueStatus(const char* level, const char* code) {
    statusQueue.push_back(NetStatusEntry{SwfString(level), SwfString(code)});
}

void ASNetStream::advance(float seconds) {
    if (request) {
        request = 0;
        closeFile();
        if (url.empty()) {
            // "close": the reader stops until the next "play".
            if (PlayerContext* context = this->context()) {
                if (Root* root = context->getRoot()) {
                    root->removeFrameListener(this);
                }
            }
            return;
        }
        // Only through the host's file opener, which refuses absolute,
        // drive and scheme paths and any path leaving the served folders.
        file_.reset(openHostPath(url.c_str(), "rb"));
        uint8_t header[4];
        if (!file_ || !file_->isOpen() || file_->read(header, 4) != 4 ||
            file_->seek(0, HostFile::kSet) != 0) {
            closeFile();
            queueStatus("error", "NetStream.Play.StreamNotFound");
            return;
        }
        time = 0;
        queueStatus("status", "NetStream.Play.Start");
    }
    if (!file_ || paused) {
        return;
    }
    if (seekTarget >= 0) {
        time = seekTarget;
        seekTarget = -1;
        queueStatus("status", "NetStream.Seek.Notify");
    }
    time += seconds;
}

void dispatchNetStreamStatus(ASNetStream* stream) {
    if (stream == nullptr || stream->statusQueue.empty()) {
        return;
    }
    PlayerContext* context = stream->context();
    if (context == nullptr) {
        stream->statusQueue.clear();
        return;
    }
    RefPtr<ASObject> keep(stream);
    ASValue onStatus;
    if (!context->isAs3) {
        if (!stream->getMember(-1, "onStatus", onStatus)) {
            stream->statusQueue.clear();
            return;
        }
    }
    // Handlers may queue more entries; those wait for the next delivery.
    SwfArray<NetStatusEntry> entries = stream->statusQueue;
    stream->statusQueue.clear();
    for (const NetStatusEntry& entry : entries) {
        RefPtr<ASObject> info(new ASObject(context));
        ASValue level, code;
        level.setSwfString(entry.level);
        code.setSwfString(entry.code);
        info->setMember(-1, "level", level);
        info->setMember(-1, "code", code);
        if (context->isAs3) {
            ASEvent* event = reuseNetStatusEvent(context, SwfString("netStatus"));
            event->setMember(-1, "info", ASValue::object(info.get()));
            stream->deliverEvent(event);
        } else {
            ASEnvironment environment(context);
            environment.stack.push_back(ASValue::object(info.get()));
            call_method(onStatus, &environment, ASValue::object(stream), 1, 0, "???");
        }
    }
}

void netStreamConstructor(FunctionCall& call) {
    PlayerContext* context = call.environment->context();
    if (context == nullptr) {
        return;
    }
    RefPtr<ASNetStream> stream(new ASNetStream(context));
    addInstanceMembers(stream.get());
    call.thisObject = stream.get();
    call.result->setObject(stream.get());
}

ASObject* netStreamInstanceMaker(PlayerContext* context) {
    ASNetStream* stream = new ASNetStream(context);
    RefPtr<ASCppFunction> resume(new ASCppFunction(context, netStreamResume));
    stream->addBuiltinMember("resume", ASValue::object(resume.get()));
    return stream;
}

void netStreamAs3Constructor(FunctionCall& call) {
    if (ASNetStream* stream = streamOf(call)) {
        addInstanceMembers(stream);
    }
}

void netStreamClose(FunctionCall& call) {
    if (ASNetStream* stream = streamOf(call)) {
        stream->url = SwfString("");
        stream->request = 1;
    }
}

void netStreamPause(FunctionCall& call) {
    ASNetStream* stream = streamOf(call);
    if (stream == nullptr) {
        return;
    }
    PlayerContext* context = stream->context();
    if (context != nullptr && context->isAs3) {
        stream->paused = 1;
    } else if (argumentCount(call) >= 1) {
        stream->paused = call.arg(0).toBool() ? 1 : 0;
    } else {
        stream->paused = stream->paused ? 0 : 1;
    }
}

void netStreamResume(FunctionCall& call) {
    if (ASNetStream* stream = streamOf(call)) {
        stream->paused = 0;
    }
}

void netStreamPlay(FunctionCall& call) {
    ASNetStream* stream = streamOf(call);
    if (stream == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("NetStream play needs args\n");
        return;
    }
    PlayerContext* context = stream->context();
    if (context == nullptr) {
        return;
    }
    const SwfString name = call.arg(0).toString();
    // A name with a scheme or drive (any ':') or a leading '/' stands
    // alone; the opener refuses it unless the host serves it.
    if (std::strchr(name.c_str(), ':') != nullptr || name.c_str()[0] == '/') {
        stream->url = name;
    } else {
        SwfString path = context->getWorkingDirectory();
        path.append(name.c_str(), name.length());
        stream->url = path;
    }
    stream->request = 1;
    stream->frameHolder.reset();
    // The reader is the stream's step on the frame list: "play" returns at
    // once and the file opens on the next frame, on the frame thread.
    if (Root* root = context->getRoot()) {
        root->addFrameListener(stream);
        stream->readerStarted_ = 1;
    }
}

void netStreamSeek(FunctionCall& call) {
    ASNetStream* stream = streamOf(call);
    if (stream == nullptr) {
        return;
    }
    if (argumentCount(call) < 1) {
        logError("NetStream seek needs args\n");
        return;
    }
    stream->seekTarget = call.arg(0).toNumber();
}

void netStreamSetBufferTime(FunctionCall&) {
    logMessage("%s:unimplemented \n", "setBufferTime");
}

void netStreamSetLoopCount(FunctionCall& call) {
    ASNetStream* stream = streamOf(call);
    if (stream == nullptr) {
        return;
    }
    const double count = argumentCount(call) >= 1 ? call.arg(0).toNumber() : 0;
    stream->loopCount =
        std::isnan(count) ? 0 : static_cast<int32_t>(ASValue::number(count).toInt());
}

void addNetGlobals(ASObject* global) {
    PlayerContext* context = global->context();
    RefPtr<ASCppFunction> connection(new ASCppFunction(context, netConnectionConstructor));
    global->addBuiltinMember("NetConnection", ASValue::object(connection.get()));
    RefPtr<ASCppFunction> stream(new ASCppFunction(context, netStreamConstructor));
    global->addBuiltinMember("NetStream", ASValue::object(stream.get()));
}

}  // namespace swf
