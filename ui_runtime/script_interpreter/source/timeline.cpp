#include "ui/script/timeline.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ui/display/event_dispatcher.h"
#include "ui/display/place_object.h"
#include "ui/movie/asset_loaders.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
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
#include "ui/script/script_budget.h"
#include "ui/script/script_function.h"
#include "ui/script/video_object.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/text/edit_text.h"
#include "ui/text/static_text.h"

namespace swf {

namespace {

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
    kDefineBitsLossless2 = 36,
    kDefineBits = 6,
    kDefineBitsJpeg2 = 21,
    kDefineBitsJpeg3 = 35,
    kDefineBitsNative = 200,
    kDefineSprite = 39,
    kFrameLabel = 43,
    kDoInitAction = 59,
    kFileAttributes = 69,
    kDoAbc = 82,
    kCompactAbc = 300,
};

void (*gAs3Prepare)(PlayerContext*) = nullptr;
void (*gAs3Start)(sprite*) = nullptr;
void (*gAs3FirstFrame)(Root*) = nullptr;

// Tags that add to the dictionary or name its entries: only a movie's own
// timeline carries them. A sprite refuses them with the line the runtime
// has always given.
SpriteDefinition* movieLevel(MovieDefinitionSub* definition, int32_t /*code*/) {
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    if (timeline == nullptr) {
        return nullptr;
    }
    if (!timeline->isMovieTimeline()) {
        logError("addCharacter tag appears in sprite tags!\n");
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

// Every bitmap tag; the definitions scripts make skip the pixels.
void addBitmapOfTag(MovieStream& stream, int32_t code, SpriteDefinition* movie) {
    MovieDefImpl* file = movie->asMovieDefImpl();
    const bool skip = file != nullptr && file->skipBitmapData();
    int64_t* decoded = file != nullptr ? &file->decodedPixels() : nullptr;
    if (BitmapDefinition* bitmap = readBitmapTag(stream, code, skip, decoded)) {
        RefPtr<BitmapDefinition> keep(bitmap);
        movie->addBitmap(bitmap->id(), bitmap);
    }
}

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
    // The frame count must be there too: the sprite's reader takes it next.
    if (stream.overruns() != overruns || int64_t{stream.tagEnd()} - stream.position() < 2) {
        logError("error: DefineSprite at %d is cut by its tag's end\n", start);
        return;
    }
    RefPtr<SpriteDefinition> sprite(new SpriteDefinition());
    sprite->setContext(movie->playerContext(), movie->playerContext());
    sprite->setMovie(movie);
    sprite->read(stream);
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
    constexpr TagLoader button = loadMovieTag<readDefineButton>;
    constexpr TagLoader bitmap = loadMovieTag<addBitmapOfTag>;
    registerTagLoader(kDefineButton, button);
    registerTagLoader(kDoAction, loadDoAction);
    registerTagLoader(kDefineSound, loadMovieTag<readDefineSound>);
    registerTagLoader(kDefineButtonSound, loadMovieTag<readDefineButtonSound>);
    registerTagLoader(kDefineBitsLossless, bitmap);
    registerTagLoader(kDefineButton2, button);
    registerTagLoader(kDefineBitsLossless2, bitmap);
    for (int32_t code : {kDefineBits, kDefineBitsJpeg2, kDefineBitsJpeg3, kDefineBitsNative}) {
        registerTagLoader(code, bitmap);
    }
    registerTagLoader(kDefineSprite, loadDefineSprite);
    registerTagLoader(kDoInitAction, loadDoAction);
    registerTagLoader(kDoAbc, loadAbc);
    registerTagLoader(kCompactAbc, loadAbc);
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
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context, path));
    definition->load(source);
    return RefPtr<SpriteDefinition>(definition.get());
}

namespace {
MovieDefImpl* openImportedMovie(PlayerContext* context, const char* url);
SwfString importWorkDir(PlayerContext* context);
}  // namespace

TimelineDefinition::TimelineDefinition(PlayerContext* context, const char* url)
    : MovieDefImpl(context, false, false, url) {
    // Scripts of movies read with timelines can load movies into clips.
    setMovieLoader(loadMovieIntoClip);
    setMovieFileReader(readMovieFile);
    MovieImportHost imports;
    imports.open = openImportedMovie;
    imports.workDir = importWorkDir;
    setMovieImportHost(imports);
}

void installTimelineTagLoaders() {
    installDisplayTagLoaders();
    installTextTagLoaders();
    installVideoTagLoaders();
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

Root* loadMovie(Player* player, MovieSource& source, const char* url) {
    setClipEventInstaller(installClipEvent);
    PlayerContext* context = player->createContext();
    attachAs2GlobalObject(context);
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context, url));
    definition->load(source);
    definition->frameRect = source.header().frameSize;
    Root* root = startMovie(context, definition.get(), source.header().frameRate, player);
    root->dropRef();  // the player keeps it
    return root;
}

namespace {

// The movies being read, outermost first, by cleaned name: importing one of
// them would read it again inside itself, for ever.
SwfArray<SwfString>& moviesBeingRead() {
    static SwfArray<SwfString> chain;
    return chain;
}

SwfString movieKey(const char* fileName) {
    char clean[512];
    return SwfString(cleanHostPath(fileName, clean, sizeof clean) ? clean : fileName);
}

bool isBeingRead(const SwfString& key) {
    for (const SwfString& name : moviesBeingRead()) {
        if (swfStricmp(name.c_str(), key.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

MovieDefImpl* openImportedMovie(PlayerContext* context, const char* url) {
    if (isBeingRead(movieKey(url))) {
        return nullptr;
    }
    SpriteDefinition* found = createMovieDefinition(context, url);
    return found != nullptr ? found->asMovieDefImpl() : nullptr;
}

SwfString importWorkDir(PlayerContext* context) {
    return context != nullptr ? context->getWorkDir() : SwfString();
}

}  // namespace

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
    RefPtr<TimelineDefinition> definition(new TimelineDefinition(context, fileName));
    const SwfString key = movieKey(fileName);
    moviesBeingRead().push_back(key);
    const bool whole = definition->load(source) && !source.cutShort();
    moviesBeingRead().resize(moviesBeingRead().size() - 1);
    if (!whole) {
        // A movie cut short keeps what was read when that is a frame or
        // more; one that ends before its first frame would show nothing
        // while its caller took it for loaded, so it is no movie.
        const int32_t read = source.stream().position() + (source.header().compressed ? 8 : 0);
        if (definition->getFramesLoaded() == 0) {
            logError(
                "error: movie '%s' cannot be loaded: it is damaged or cut short after %d "
                "of the %u bytes its header gives, before its first frame\n",
                fileName, read, source.header().fileLength);
            return nullptr;
        }
        logError(
            "error: movie '%s' is damaged or cut short after %d of the %u bytes its header "
            "gives; %d of its %d frames are shown\n",
            fileName, read, source.header().fileLength, definition->getFramesLoaded(),
            definition->frameCount());
    }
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

void setAs3FirstFrameHook(void (*firstFrame)(Root*)) {
    gAs3FirstFrame = firstFrame;
}

void setAs3MovieHooks(void (*prepare)(PlayerContext*), void (*start)(sprite*)) {
    gAs3Prepare = prepare;
    gAs3Start = start;
}

void runActionList(sprite* clip, SwfArray<ActionBuffer>& list) {
    clip->executeActions(list);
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

namespace {

void callClipFunction(sprite* clip, const ASValue& function, const char* name) {
    if (FrameSteps::spent()) [[unlikely]] {
        RefPtr<sprite> later(clip);
        std::string label(name != nullptr ? name : "");
        FrameSteps::carry(
            [later, function, label] { callClipFunction(later.get(), function, label.c_str()); });
        return;
    }
    RefPtr<Character> keep(clip);
    ASEnvironment* environment = clip->getEnvironment();
    RefPtr<Character> previous(environment->getTarget());
    environment->setTarget(clip);
    call_method(function, environment, ASValue::object(clip), 0, environment->stack.size() - 1,
                name);
    environment->setTarget(previous.get());
}

bool callClipEventHandler(sprite* clip, int32_t eventId) {
    PlayerContext* context = clip->context();
    if (context != nullptr && context->isAs3) {
        // ActionScript 3 clips have no handler members: of the clip events
        // only enterFrame reaches them, as the reusable Event sent to the
        // clip's listeners. A clip nobody listens to is skipped cheaply.
        const DisplayEventHooks& hooks = displayEventHooks();
        if (eventId == sprite::kEventEnterFrame && hooks.dispatch != nullptr &&
            (hooks.hasListeners == nullptr || hooks.hasListeners(clip))) {
            RefPtr<Character> keep(clip);
            hooks.dispatch(clip, "enterFrame");
        }
        return false;
    }
    const bool enterFrame = eventId == sprite::kEventEnterFrame;
    const uint64_t generation = ASObject::lookupGeneration();
    if (enterFrame && clip->noEnterFrameHandlerAt == generation) {
        return false;
    }
    const SwfString& name = eventHandlerName(eventId);
    ASValue handler;
    if (name.empty() || !clip->getMember(-1, name, handler)) {
        // Nothing answered the read: only a change the generation counts
        // can make one answer, unless a prototype link or an AS3 class,
        // whose reads are their own, stands behind the clip.
        if (enterFrame && clip->getPrototype() == nullptr && clip->as3Class() == nullptr) {
            clip->noEnterFrameHandlerAt = generation;
        }
        return false;
    }
    if (!handler.isFunction()) {
        return false;
    }
    if (FrameSteps::spent()) [[unlikely]] {
        // The event happens next frame, in its turn. An enterFrame already
        // waiting is not carried twice: that clip's frame is still to come.
        if (enterFrame) {
            if (clip->carriedEnterFrame == 1) {
                return true;
            }
            clip->carriedEnterFrame = 1;
        }
        RefPtr<sprite> later(clip);
        FrameSteps::carry([later, eventId] {
            if (eventId == sprite::kEventEnterFrame) {
                later->carriedEnterFrame = 0;
                callClipEventHandler(later.get(), eventId);
                // This was the clip's enterFrame of the frame.
                later->carriedEnterFrame = 2;
                return;
            }
            callClipEventHandler(later.get(), eventId);
        });
        return true;
    }
    if (enterFrame && clip->carriedEnterFrame != 0) [[unlikely]] {
        // Waiting (1), or already run this frame from the carried runs (2).
        if (clip->carriedEnterFrame == 2) {
            clip->carriedEnterFrame = 0;
        }
        return true;
    }
    callClipFunction(clip, handler, name.c_str());
    return true;
}

// Clips reach their class constructors, handlers and frame scripts
// through the interpreter as soon as it is linked in.
const bool gSpriteHooksInstalled = [] {
    SpriteScriptHooks hooks;
    hooks.runBlock = [](ActionBuffer& block, ASEnvironment* environment) {
        block.execute(environment);
    };
    hooks.construct = initializeClip;
    hooks.callEventHandler = callClipEventHandler;
    hooks.callFunction = callClipFunction;
    setSpriteScriptHooks(hooks);
    // Clips taken off a display list get their onKillFocus and onUnload.
    DisplayEventHooks display = displayEventHooks();
    display.clipEvent = [](Character* character, int32_t eventId) {
        if (character->is(2)) {
            callClipEventHandler(static_cast<sprite*>(character), eventId);
        }
    };
    setDisplayEventHooks(display);
    return true;
}();

}  // namespace

void sendClipEvent(sprite* clip, int32_t eventId) {
    callClipEventHandler(clip, eventId);
}

void advanceSprite(sprite* clip, float seconds) {
    // Hooks of a library loaded before this one could have been replaced.
    (void)gSpriteHooksInstalled;
    clip->advance(seconds);
}

void advanceButton(ButtonCharacter* button, float seconds) {
    button->advance(seconds);
}

void advanceRoot(Root* root, float seconds, bool catchUp) {
    RefPtr<Root> keep(root);
    const int64_t start = clockMilliseconds();
    // Every run this advance starts shares the frame's steps; what the last
    // frame carried runs first.
    struct Frame {
        explicit Frame(Root* r) { FrameSteps::beginFrame(r); }
        ~Frame() { FrameSteps::endFrame(); }
    } frame(root);
    // Loads queued since the last advance complete before anything else.
    root->loadQueue.completeAll();
    root->advanceFrameListeners(seconds);
    deliverLocalConnectionMessages(root);
    const int32_t steps = root->takeFrameSteps(seconds, catchUp);
    if (steps == 0) {
        root->collectGarbage(seconds, start);
        return;
    }
    // Every advance that steps takes one value of the generator, so that a
    // script's random numbers depend on how many frames it waited.
    nextRandom();
    if (root->firstAdvanceDone == 0) {
        root->applyParameters();
    }
    // With catch-up every frame is one interval long; without, the one
    // frame stepped carries all the time that passed.
    const float step = catchUp ? root->frameInterval() : seconds;
    for (int32_t i = 0; i < steps; ++i) {
        sprite* movie = root->getRootMovie();
        PlayerContext* context = movie != nullptr ? movie->context() : nullptr;
        if (context != nullptr && context->isAs3 && root->firstAdvanceDone != 0) {
            // The Stage is no clip of the timeline, so nothing advances it;
            // its enterFrame comes first, as a parent's does.
            ASObject* stage = context->getStage();
            if (stage != nullptr && stage->is(2)) {
                callClipEventHandler(static_cast<sprite*>(stage), sprite::kEventEnterFrame);
            }
        }
        if (movie != nullptr) {
            advanceSprite(movie, step);
        }
        if (root->firstAdvanceDone == 0 && gAs3FirstFrame != nullptr && movie != nullptr &&
            movie->context() != nullptr && movie->context()->isAs3) {
            gAs3FirstFrame(root);
        }
        root->firstAdvanceDone = 1;
    }
    root->collectGarbage(seconds, clockMilliseconds());
}

}  // namespace swf
