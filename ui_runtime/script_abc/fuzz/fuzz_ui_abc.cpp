// Any bytes as an ActionScript 3 block: the first byte chooses the form
// (even: DoABC, odd: the runtime's compact tag 300), the rest is the block,
// of any size: the reader's own checks are all that bound it. A block the
// reader keeps then has its names resolved, its classes initialised (trait
// layout included) and an instance of each given its trait values.
#include <cstddef>
#include <cstdint>

#include "ui/script/abc_file.h"
#include "ui/script/class_registry.h"
#include "ui/script/trait_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    swf::PlayerContext* context = new swf::PlayerContext(nullptr);
    context->addRef();
    {
        swf::RefPtr<swf::AbcFile> file(new swf::AbcFile(context, "fuzz.swf"));
        const int64_t length = static_cast<int64_t>(size - 1);
        const bool ok =
            (data[0] & 1) ? file->readCompact(data + 1, length) : file->read(data + 1, length);
        if (ok) {
            swf::ClassRegistry* registry = swf::ClassRegistry::of(context);
            for (int32_t i = 0; i < file->multinameCount(); ++i) {
                file->namespaceName(i);
                file->multinameText(i);
            }
            for (int32_t i = 0; i < file->classCount(); ++i) {
                const int32_t name = file->instance(i)->name;
                swf::ASClass* cls =
                    registry->findClass(file->namespaceName(name), file->multinameText(name), true);
                if (cls == nullptr) {
                    continue;
                }
                swf::RefPtr<swf::ASObject> instance(new swf::ASObject(context));
                for (int32_t k = cls->classChain.size() - 1; k >= 0; --k) {
                    swf::TraitsHolder* entry = cls->classChain[k]->instanceEntry;
                    if (entry && entry->file) {
                        swf::initTraitValues(entry->file, instance.get(), *entry);
                    }
                }
            }
            file->entryMethod();
        }
    }
    context->releaseScriptObjects();
    context->dropRef();
    return 0;
}
