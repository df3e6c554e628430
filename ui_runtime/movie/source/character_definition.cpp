/*
 * Makes character instances through one global factory pointer; createInstance returns null until
 * setGenericInstanceFactory has been given a factory, and also when the definition has no player
 * context.
 */
#include "ui/movie/character_definition.h"

namespace swf {

namespace {

GenericInstanceFactory gGenericInstanceFactory = nullptr;

}  // namespace

void setGenericInstanceFactory(GenericInstanceFactory factory) {
    gGenericInstanceFactory = factory;
}

GenericInstanceFactory genericInstanceFactory() {
    return gGenericInstanceFactory;
}

Character* CharacterDefinition::createInstance(Character* parent, int32_t id) {
    PlayerContext* player = definitionPlayer();
    if (player == nullptr || gGenericInstanceFactory == nullptr) {
        return nullptr;
    }
    return gGenericInstanceFactory(player, this, parent, id);
}

}  // namespace swf
