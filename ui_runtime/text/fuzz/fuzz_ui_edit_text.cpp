// Any bytes as a movie read with the text loaders; every text field found
// in the dictionary is made into a field and asked what scripts and the
// renderer ask of it.
#include <cstddef>
#include <cstdint>

#include "ui/display/place_object.h"
#include "ui/movie/movie_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/swf_file.h"
#include "ui/script_objects/player_context.h"
#include "ui/script_objects/standard_members.h"
#include "ui/text/edit_text.h"
#include "ui/text/glyph_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static swf::PlayerContext* context = [] {
        swf::installDisplayTagLoaders();
        swf::installTextTagLoaders();
        swf::registerTagLoaders();
        const swf::GlyphProvider::PageSize page{64, 64};
        swf::initGlyphProvider(&page, 1, 1.0f);
        auto* player = new swf::PlayerContext(nullptr);
        player->addRef();
        return player;
    }();
    const int32_t length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
    swf::RefPtr<swf::MovieDefImpl> movie(
        new swf::MovieDefImpl(context, nullptr, false, false, "fuzz.swf"));
    movie->read(swf::makeMemoryFile(data, length));
    for (int32_t id = 0; id < 16; ++id) {
        auto* definition = dynamic_cast<swf::EditTextDefinition*>(movie->getDefinition(id));
        if (definition == nullptr) {
            continue;
        }
        swf::RefPtr<swf::Character> instance(definition->createInstance(nullptr, id));
        auto* field = static_cast<swf::EditTextCharacter*>(instance.get());
        if (field == nullptr) {
            continue;
        }
        swf::ASValue value;
        for (int32_t member = swf::kMemberText; member <= swf::kMemberNumLines; ++member) {
            field->getStandardMember(member, value);
        }
        for (int32_t i = 0; i < 4; ++i) {
            field->getCharBoundaries(i);
        }
        field->setStandardMember(swf::kMemberHtmlText, swf::ASValue::string("<p>a</p>"));
        field->advance(0);
        field->releaseReferences();
    }
    movie = nullptr;
    // The fields and what they made wait in the heap for a collection,
    // which a player runs as it advances: one here gives the next input the
    // heap this one found. Without it every input left its movie behind,
    // and libFuzzer's leak check after each new one scanned all of them.
    context->beginCollection();
    context->markRoots();
    for (int i = 0; i < 4 && context->phase() != swf::PlayerContext::kIdle; ++i) {
        context->collectStep(-1);
    }
    return 0;
}
