#include "ui/script/abc_file.h"

#include "ui/player/player.h"
#include "ui/script/trait_layout.h"

namespace swf {

// A class's first use. The flag is set before any work, so that a class
// whose initialisation names itself does not run it twice. The super class
// is initialised first; then the traits are laid out, the method values of
// the chain filled from the outermost base inward (a subclass replaces what
// its bases define) and the static traits given their values.
void ASClass::initialize() {
    initialised = 1;
    if (instanceEntry == nullptr || !file) {
        return;
    }
    AbcFile* abc = file.get();
    as_3_function* iinit = abc->method(instanceEntry->iinit);
    if (iinit) {
        constructorFunction = iinit;
    }
    classChain.clear();
    for (ASClass* c = this; c != nullptr && classChain.size() < 4096; c = c->superClass()) {
        classChain.push_back(c);
    }
    if (ASClass* base = superClass()) {
        // The uninitialised super classes are initialised from the root
        // down, each finding its own super class done: a long chain never
        // nests the calls.
        for (int32_t i = classChain.size() - 1; i >= 1; --i) {
            if (!classChain[i]->initialised) {
                classChain[i]->initialize();
            }
        }
        if (iinit) {
            iinit->owningClass = this;
        }
        for (int32_t k = 0; k < instanceEntry->traits.size(); ++k) {
            const TraitRecord& t = instanceEntry->traits[k];
            if (t.kind == kTraitMethod || t.kind == kTraitGetter || t.kind == kTraitSetter) {
                if (as_3_function* m = abc->method(t.index)) {
                    m->owningClass = this;
                }
            }
        }
    }
    TraitsHolder* statics = classEntry();
    // Static methods know their class too: their names are looked up in it
    // when no scope holds them.
    if (statics != nullptr) {
        for (int32_t k = 0; k < statics->traits.size(); ++k) {
            const TraitRecord& t = statics->traits[k];
            if (t.kind == kTraitMethod || t.kind == kTraitGetter || t.kind == kTraitSetter) {
                as_3_function* m = abc->method(t.index);
                if (m != nullptr && m->owningClass == nullptr) {
                    m->owningClass = this;
                }
            }
        }
    }
    layoutInstanceTraits(this);
    if (statics) {
        layoutStaticTraits(*statics);
    }
    for (int32_t i = classChain.size() - 1; i >= 0; --i) {
        ASClass* c = classChain[i];
        if (c->instanceEntry && c->instanceEntry->file) {
            buildClassMethodValues(c->instanceEntry->file, this, c->instanceEntry->traits);
        }
    }
    if (statics) {
        initTraitValues(abc, this, *statics);
        // The class initialiser runs once; its method is let go after.
        RefPtr<as_3_function> cinit(abc->method(statics->index));
        if (cinit && as3ClassInitRunner() != nullptr) {
            abc->releaseMethod(statics->index);
            as3ClassInitRunner()(this, *cinit);
        }
    }
    if (PlayerContext* owner = context()) {
        if (Player* player = owner->player()) {
            player->classInitialised(this);
        }
    }
}

}  // namespace swf
