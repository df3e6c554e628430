#include "ui/script/timeline.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/display/place_object.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/abc_file.h"
#include "ui/script/action_interpreter.h"
#include "ui/script/builtins.h"
#include "ui/script/button.h"
#include "ui/script/do_action.h"
#include "ui/script/host.h"
#include "ui/script/library_characters.h"
#include "ui/script/media_classes.h"
#include "ui/script/random_clock.h"
#include "ui/script/script_function.h"

namespace swf {

namespace {

// Most passes of jump actions in one advance: a script that jumps from
// every jump's actions ends here instead of looping for ever.
constexpr int32_t kMaxGotoPasses = 12;

// Clip events sent by the frame step.
constexpr int32_t kEventLoad = 10;
constexpr int32_t kEventEnterFrame = 12;

enum TagCode : int32_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kDefineButton = 7,
    kDefineSound = 14,
    kDefineButtonSound = 17,
    kDefineShape2 = 22,
    kDefineShape3 = 32,
    kDefineButton2 = 34,
    kDefineShape4 = 83,
    kDoAction = 12,
    kDefineBitsLossless = 20,
    kPlaceObject2 = 26,
    kDefineBitsLossless2 = 36,
    kRemoveObject2 = 28,
    kDefineSprite = 39,
    kFrameLabel = 43,
    kExportAssets = 56,
    kDoInitAction = 59,
    kFileAttributes = 69,
    kSymbolClass = 76,
    kDoAbc = 82,
    kCompactAbc = 300,
};

void (*gAs3Prepare)(PlayerContext*) = nullptr;
void (*gAs3Start)(sprite*) = nullptr;

// The place records' per-depth tables of the timeline being read, kept in
// its loader slot for as long as its tags are read.
struct PlaceState final : SpriteDefinition::AuxLoader {
    PlaceTables tables;
};

PlaceTables& placeTables(SpriteDefinition* definition) {
    auto* state = static_cast<PlaceState*>(definition->getAuxLoader());
    if (state == nullptr) {
        state = new PlaceState();
        definition->setAuxLoader(state);
    }
    return state->tables;
}

// The id of the DefineSprite whose tags are being read, for messages.
int32_t gLoadingSpriteId = 0;

// Tags that add to the dictionary or name its entries: only a movie's own
// timeline carries them. A sprite refuses them with the line the runtime
// has always given.
SpriteDefinition* movieLevel(MovieDefinitionSub* definition, int32_t code) {
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    if (timeline == nullptr) {
        return nullptr;
    }
    if (!timeline->isMovieTimeline()) {
        if (code == kExportAssets) {
            logError("can't export from sprite\n");
        } else if (code == kSymbolClass) {
            logError("error: SymbolClass in sprite %d is dropped: only the movie binds classes\n",
                     gLoadingSpriteId);
        } else {
            logError("addCharacter tag appears in sprite tags!\n");
        }
        return nullptr;
    }
    return timeline;
}

void loadDoAction(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    if (code == kDoInitAction) {
        readDoInitAction(stream, definition);
    } else {
        readDoAction(stream, definition);
    }
}

void loadAbc(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    if (gAs3Prepare != nullptr && definition->playerContext() != nullptr) {
        gAs3Prepare(definition->playerContext());
    }
    readAbcTag(stream, definition, code == kCompactAbc);
}

void loadPlaceObject2(MovieStream& stream, int32_t, MovieDefinitionSub* definition) {
    if (SpriteDefinition* timeline = definition->asSpriteDefinition()) {
        readPlaceObject2(stream, timeline, placeTables(timeline));
    }
}

void loadRemoveObject2(MovieStream& stream, int32_t, MovieDefinitionSub* definition) {
    if (SpriteDefinition* timeline = definition->asSpriteDefinition()) {
        readRemoveObject2(stream, timeline);
    }
}

// Loaders of the tags only a movie's timeline reads, over readers that take
// the tag code or not.
template <void (*Read)(MovieStream&, int32_t, SpriteDefinition*)>
void loadMovieTag(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    if (SpriteDefinition* movie = movieLevel(definition, code)) {
        Read(stream, code, movie);
    }
}

template <void (*Read)(MovieStream&, SpriteDefinition*)>
void loadMovieTag(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    if (SpriteDefinition* movie = movieLevel(definition, code)) {
        Read(stream, movie);
    }
}

void readBitmapTag(MovieStream& stream, int32_t code, SpriteDefinition* movie) {
    if (BitmapDefinition* bitmap = readBitsLossless(stream, code == kDefineBitsLossless2 ? 2 : 1)) {
        RefPtr<BitmapDefinition> keep(bitmap);
        movie->addBitmap(bitmap->id(), bitmap);
    }
}

void readExportAssets(MovieStream& stream, SpriteDefinition* movie);
void readSymbolClass(MovieStream& stream, SpriteDefinition* movie);

// A DefineSprite body: its own frames, read through the same registry. Its
// loop ends at End, at the end of the sprite's tag, or at an inner tag whose
// length passes the sprite's end.
void loadDefineSprite(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    SpriteDefinition* movie = movieLevel(definition, code);
    if (movie == nullptr) {
        return;
    }
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    const int32_t declaredFrames = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: DefineSprite at %d is cut by its tag's end\n", start);
        return;
    }
    RefPtr<SpriteDefinition> sprite(new SpriteDefinition());
    sprite->setContext(movie->playerContext(), movie->playerContext());
    sprite->setMovie(movie);
    gLoadingSpriteId = id;
    for (;;) {
        const int32_t inner = stream.openTag();
        if (inner < 0) {
            break;
        }
        if (stream.lastTagCut() || inner == kEnd) {
            stream.closeTag();
            break;
        }
        TagLoader loader = nullptr;
        if (inner == kShowFrame) {
            sprite->showFrame();
        } else if (findTagLoader(inner, &loader)) {
            loader(stream, inner, sprite.get());
        } else {
            logMessage("*** no tag loader for type %d\n", inner);
        }
        stream.closeTag();
    }
    sprite->setAuxLoader(nullptr);
    sprite->finishLoading(declaredFrames);
    movie->addCharacter(id, sprite.get());
}

// FileAttributes as the movie reader reads it, then the switch of the
// movie's context to ActionScript 3 (never back).
TagLoader gReadFileAttributes = nullptr;

void loadFileAttributes(MovieStream& stream, int32_t code, MovieDefinitionSub* definition) {
    if (gReadFileAttributes != nullptr) {
        gReadFileAttributes(stream, code, definition);
    }
    if (definition->usesActionScript3 && definition->playerContext() != nullptr) {
        definition->playerContext()->isAs3 = 1;
    }
}

// The script runtime's loaders, joined to every registration of the
// runtime's registry (addTagLoaderExtension).
void registerTimelineTagLoaders() {
    TagLoader reader = nullptr;
    if (findTagLoader(kFileAttributes, &reader) && reader != loadFileAttributes) {
        gReadFileAttributes = reader;
    }
    registerTagLoader(kFileAttributes, loadFileAttributes);
    constexpr TagLoader shape = loadMovieTag<readDefineShape>;
    constexpr TagLoader button = loadMovieTag<readDefineButton>;
    constexpr TagLoader bitmap = loadMovieTag<readBitmapTag>;
    registerTagLoader(kDefineShape, shape);
    registerTagLoader(kDefineButton, button);
    registerTagLoader(kDoAction, loadDoAction);
    registerTagLoader(kDefineSound, loadMovieTag<readDefineSound>);
    registerTagLoader(kDefineButtonSound, loadMovieTag<readDefineButtonSound>);
    registerTagLoader(kDefineBitsLossless, bitmap);
    registerTagLoader(kDefineShape2, shape);
    registerTagLoader(kPlaceObject2, loadPlaceObject2);
    registerTagLoader(kRemoveObject2, loadRemoveObject2);
    registerTagLoader(kDefineShape3, shape);
    registerTagLoader(kDefineButton2, button);
    registerTagLoader(kDefineBitsLossless2, bitmap);
    registerTagLoader(kDefineSprite, loadDefineSprite);
    registerTagLoader(kExportAssets, loadMovieTag<readExportAssets>);
    registerTagLoader(kDoInitAction, loadDoAction);
    registerTagLoader(kSymbolClass, loadMovieTag<readSymbolClass>);
    registerTagLoader(kDoAbc, loadAbc);
    registerTagLoader(kDefineShape4, shape);
    registerTagLoader(kCompactAbc, loadAbc);
}

void readExportAssets(MovieStream& stream, SpriteDefinition* movie) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t count = stream.readU16();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = stream.readU16();
        SwfString name;
        stream.readString(name);
        if (stream.overruns() != overruns) {
            logError("error: ExportAssets at %d is cut after %d of %d names\n", start, i, count);
            return;
        }
        CharacterDefinition* definition = movie->getDefinition(id);
        if (definition == nullptr) {
            logError("error: ExportAssets: no sprite of id %d for '%s'\n", id, name.c_str());
            continue;
        }
        movie->addExport(name, definition);
    }
}

// Names are kept for binding once the entry scripts have defined the
// classes; a cut tag keeps the pairs read before it.
void readSymbolClass(MovieStream& stream, SpriteDefinition* movie) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t count = stream.readU16();
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = stream.readU16();
        SwfString name;
        stream.readString(name);
        if (stream.overruns() != overruns) {
            logError("error: SymbolClass at %d is cut after %d of %d names\n", start, i, count);
            return;
        }
        movie->addSymbolBinding(id, name);
        movie->registerSymbolClass(id, name);
    }
}

// A clip action becomes the handler member of the placed instance.
void installClipEvent(Character* instance, const ClipEventHandler& handler) {
    RefPtr<ASScriptFunction> function(
        new ASScriptFunction(instance->context(), handler.actions, 0, SwfArray<WithStackEntry>()));
    function->bodyLength = handler.actions.size();
    function->definingClip = instance;
    instance->setMember(-1, eventHandlerName(handler.event), ASValue::object(function.get()));
}

}  // namespace

// MovieClipLoader's reader: the whole file is read before the loader's
// first step.
static RefPtr<SpriteDefinition> readMovieFile(PlayerContext* context, const char* path) {
    MovieSource source;
    if (!source.open(path)) {
        return RefPtr<SpriteDefinition>();
    }
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
    definition->load(source);
    return RefPtr<SpriteDefinition>(definition.get());
}

TimelineDefinition::TimelineDefinition(PlayerContext* context)
    : MovieDefImpl(context, false, false, "") {
    // Scripts of movies read with timelines can load movies into clips.
    setMovieLoader(loadMovieIntoClip);
    setMovieFileReader(readMovieFile);
}

void installTimelineTagLoaders() {
    addTagLoaderExtension(registerTimelineTagLoaders);
}

bool TimelineDefinition::load(MovieSource& source) {
    installTimelineTagLoaders();
    registerTagLoaders();
    readFrom(source);
    return !source.stream().failed();
}

namespace {

// The root clip of a definition and its Root, with frame 0's tags run (and,
// for a movie with ABC blocks, its entry scripts). The caller gets one
// reference on the Root.
Root* startMovie(PlayerContext* context, TimelineDefinition* definition, float frameRate,
                 Player* player) {
    RefPtr<sprite> movie(new sprite(context, nullptr, -1, definition));
    if (player != nullptr) {
        player->addRoot(movie.get());
    }
    Root* root = new Root(context, movie.get(), frameRate);
    root->addRef();
    root->setStageSize(definition->frameRect);
    if (player != nullptr) {
        player->keepRoot(root);
    }
    movie->executeFrameTags(0, false);
    if (gAs3Start != nullptr && definition->abcBlockCount() > 0) {
        gAs3Start(movie.get());
    }
    return root;
}

}  // namespace

Root* loadMovie(Player* player, MovieSource& source) {
    setClipEventInstaller(installClipEvent);
    PlayerContext* context = player->createContext();
    attachAs2GlobalObject(context);
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
    definition->load(source);
    definition->frameRect = source.header().frameSize;
    Root* root = startMovie(context, definition.get(), source.header().frameRate, player);
    root->dropRef();  // the player keeps it
    return root;
}

SpriteDefinition* createMovieDefinition(PlayerContext* context, const char* fileName) {
    if (context == nullptr || fileName == nullptr) {
        return nullptr;
    }
    const SwfString name(fileName);
    if (RefPtr<CharacterDefinition>* found = context->getLibrary().find(name)) {
        // Only timelines are ever stored here; anything else reads as none
        // rather than being read again.
        CharacterDefinition* definition = found->get();
        return definition != nullptr && definition->definitionKind() == CharacterDefinition::kSprite
                   ? static_cast<SpriteDefinition*>(definition)
                   : nullptr;
    }
    if (hostInterface() == nullptr) {
        logError("error: no host interface; can't create movie,\n");
        return nullptr;
    }
    SwfFile* file = openHostFile(fileName, "rb");
    if (file == nullptr) {
        logError("failed to open '%s'; can't create movie.\n", fileName);
        return nullptr;
    }
    if (file->error()) {
        logError("error: file opener can't open '%s'\n", fileName);
        delete file;
        return nullptr;
    }
    setClipEventInstaller(installClipEvent);
    MovieSource source;
    // A file that is no movie gives no definition and is not cached: an
    // empty one would be handed out for every later load of the name.
    if (!source.adopt(file)) {
        return nullptr;
    }
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context));
    // A movie cut short keeps what was read.
    definition->load(source);
    definition->frameRate = source.header().frameRate;
    definition->frameRect = source.header().frameSize;
    context->getLibrary().set(name, RefPtr<CharacterDefinition>(definition.get()));
    return definition.get();
}

Root* createMovie(PlayerContext* context, const char* fileName) {
    SpriteDefinition* found = createMovieDefinition(context, fileName);
    if (found == nullptr) {
        std::fprintf(stderr, "error: can't create a movie from '%s'\n", fileName ? fileName : "");
        return nullptr;
    }
    RefPtr<SpriteDefinition> keep(found);
    auto* definition = static_cast<TimelineDefinition*>(found);
    attachAs2GlobalObject(context);
    return startMovie(context, definition, definition->frameRate, context->player());
}

Root* Player::load(const char* fileName, RuntimeContext* runtime) {
    PlayerContext* context = createContext(runtime);
    if (fileName != nullptr) {
        const char* slash = std::strrchr(fileName, '/');
        const char* backslash = std::strrchr(fileName, '\\');
        const char* last = slash > backslash ? slash : backslash;
        if (last != nullptr) {
            context->setWorkingDirectory(
                SwfString(fileName, static_cast<int32_t>(last - fileName + 1)));
        }
    }
    Root* root = createMovie(context, fileName);
    if (root == nullptr) {
        return nullptr;
    }
    current_ = root;
    root->dropRef();  // the player keeps it (twice: as its current root too)
    return root;
}

void Player::advance(int32_t milliseconds, bool /*catchUp*/) {
    if (RefPtr<Root> root = current_) {
        advanceRoot(root.get(), static_cast<float>(milliseconds) / 1000.0f);
    }
}

void Player::display() {
    if (RefPtr<Root> root = current_) {
        if (sprite* movie = root->getRootMovie()) {
            RefPtr<Character> keep(movie);
            movie->display();
        }
    }
}

void setAs3MovieHooks(void (*prepare)(PlayerContext*), void (*start)(sprite*)) {
    gAs3Prepare = prepare;
    gAs3Start = start;
}

void runActionList(sprite* clip, SwfArray<ActionBuffer>& list) {
    if (list.empty()) {
        return;
    }
    RefPtr<Character> keep(clip);
    SwfArray<ActionBuffer> running = list;
    list.clear();
    ASEnvironment* environment = clip->getEnvironment();
    // The clip's own environment must not keep the clip alive after the run.
    RefPtr<Character> previous(environment->getTarget());
    for (ActionBuffer& buffer : running) {
        environment->setTarget(clip);
        buffer.execute(environment);
    }
    environment->setTarget(previous.get());
}

void initializeClip(sprite* clip) {
    SpriteDefinition* definition = clip->definition();
    RefCounted* registered = definition ? definition->registeredClass() : nullptr;
    // Only function objects are ever registered.
    ASObject* constructor = static_cast<ASObject*>(registered);
    if (constructor == nullptr || !constructor->is(5)) {
        return;
    }
    // The instance answers the class's prototype, then the constructor
    // runs on it.
    RefPtr<ASObject> keep(constructor);
    clip->setConstructor(constructor);
    ASEnvironment* environment = clip->getEnvironment();
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(clip);
    call_method(ASValue::object(constructor), environment, ASValue::object(clip), 0,
                environment->stack.size() - 1, "<constructor>");
    environment->setTarget(previous.get());
}

void sendClipEvent(sprite* clip, int32_t eventId) {
    const SwfString& name = eventHandlerName(eventId);
    ASValue handler;
    if (!clip->getMember(-1, name, handler) || !handler.isFunction()) {
        return;
    }
    ASEnvironment* environment = clip->getEnvironment();
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(clip);
    call_method(handler, environment, ASValue::object(clip), 0, environment->stack.size() - 1,
                name.c_str());
    environment->setTarget(previous.get());
}

void advanceSprite(sprite* clip, float seconds) {
    RefPtr<Character> keep(clip);
    if (!clip->advancedOnce) {
        initializeClip(clip);
        sendClipEvent(clip, kEventLoad);
    } else if (!clip->visible) {
        // A hidden clip neither steps nor advances its children.
        return;
    }
    runActionList(clip, clip->initActionQueue());
    for (int32_t pass = 1; !clip->gotoActions().empty(); ++pass) {
        runActionList(clip, clip->gotoActions());
        if (pass == kMaxGotoPasses) {
            logError("stop recursive loop gotoAndPlay/gotoAndStop (more than 10)\n");
            break;
        }
    }
    if (clip->getPlayState() == 0 && clip->advancedOnce) {
        clip->stepTimeline();
    }
    if (clip->advancedOnce) {
        sendClipEvent(clip, kEventEnterFrame);
    }
    // Init actions of a frame reached by the step run before its actions.
    runActionList(clip, clip->initActionQueue());
    runActionList(clip, clip->actionQueue());
    SwfArray<RefPtr<Character>> children;
    for (Character* child : clip->displayList()) {
        children.push_back(RefPtr<Character>(child));
    }
    for (RefPtr<Character>& child : children) {
        // A child removed by an earlier sibling's scripts is not advanced.
        if (child->depth() == 0 || child->parent() != clip) {
            continue;
        }
        if (child->is(2)) {
            advanceSprite(static_cast<sprite*>(child.get()), seconds);
        } else if (child->kind() == CharacterDefinition::kButton) {
            advanceButton(static_cast<ButtonCharacter*>(child.get()), seconds);
        }
    }
    clip->advancedOnce = 1;
}

void advanceButton(ButtonCharacter* button, float seconds) {
    RefPtr<Character> keep(button);
    // Only the clips shown in the button's state play.
    for (int32_t i = 0; i < button->definition()->records.size(); ++i) {
        Character* child = button->recordChild(i);
        if (child != nullptr && child->is(2) && button->isShown(i)) {
            advanceSprite(static_cast<sprite*>(child), seconds);
        }
    }
}

void advanceRoot(Root* root, float seconds) {
    RefPtr<Root> keep(root);
    const int64_t start = clockMilliseconds();
    root->advanceFrameListeners(seconds);
    deliverLocalConnectionMessages(root);
    const float interval = root->frameInterval();
    root->accumulator += seconds;
    // A clock that steps exactly one interval must step one frame, whatever
    // the rounding of the sum.
    if (root->accumulator + interval * 1e-4f < interval) {
        root->collectGarbage(seconds, start);
        return;
    }
    if (sprite* movie = root->getRootMovie()) {
        advanceSprite(movie, interval);
    }
    root->firstAdvanceDone = 1;
    root->accumulator = std::fmod(root->accumulator + interval * 1e-4f, interval);
    if (root->accumulator <= interval * 2e-4f) {
        root->accumulator = 0;
    }
    root->collectGarbage(seconds, clockMilliseconds());
}

}  // namespace swf
