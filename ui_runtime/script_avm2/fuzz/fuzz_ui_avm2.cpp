// Any bytes as an ActionScript 3 block, read and then run: the first byte
// chooses the form (even: DoABC, odd: the runtime's compact tag 300), the
// rest is the block, of any size. A block the reader keeps runs its entry
// script, then every method with a body is called once with no arguments.
// Only this target bounds the instructions a run may carry out, so that
// fuzzed loops end.
#include <cstddef>
#include <cstdint>

#include "ui/classlib/class_library.h"
#include "ui/player/player.h"
#include "ui/script/as3_runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    swf::RefPtr<swf::Player> player(new swf::Player());
    swf::PlayerContext* context = player->createContext();
    swf::initSwfRuntimeAs3(context);
    {
        swf::RefPtr<swf::AbcFile> file(new swf::AbcFile(context, "fuzz.swf"));
        const int64_t length = static_cast<int64_t>(size - 1);
        const bool ok =
            (data[0] & 1) ? file->readCompact(data + 1, length) : file->read(data + 1, length);
        if (ok) {
            const swf::ASValue global = swf::ASValue::object(context->globalObject());
            if (swf::as_3_function* entry = file->entryMethod()) {
                swf::ASEnvironment env(context);
                swf::call_method(swf::ASValue::object(entry), &env, global, 0, -1, "fuzz");
            }
            swf::RefPtr<swf::ASObject> self(new swf::ASObject(context));
            for (int32_t i = 0; i < file->methodCount(); ++i) {
                if (swf::as_3_function* method = file->method(i)) {
                    swf::ASEnvironment env(context);
                    swf::call_method(swf::ASValue::object(method), &env,
                                     swf::ASValue::object(self.get()), 0, -1, "fuzz");
                }
            }
        }
    }
    player.reset();
    return 0;
}
