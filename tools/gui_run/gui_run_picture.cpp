// gui_run --picture: the test GUI drawn on an OpenGL ES context and read
// back into a PNG: the three skins' window backgrounds, button and sunken
// panes side by side, a static text in each of the three kinds of font (the
// built-in font, an XML bitmap font and a TrueType font), and a tooltip.
#include "gui_run_picture.h"

#include "gui_all_widgets.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kqf/event.h"
#include "kqf/thread.h"
#include "platform/gl_context.h"
#include "platform/image.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/effect_database.h"
#include "vertix/core/const_string.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/gui/gui_event.h"
#include "vertix/gui/gui_static_text.h"
#include "vertix/gui/gui_tt_font.h"
#include "vertix/idevice.h"
#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/logger.h"
#include "vertix/stderr_logger.h"
#include "vertix/video/builtin_renderers.h"
#include "vertix/video/c2d_drawer.h"
#include "vertix/video/gl_fixed_driver.h"
#include "vertix/video/gl_functions.h"
#include "vertix/video/gl_programmable_driver.h"
#include "vertix/video/material_renderer_manager.h"
#include "vertix/video/transform_feedback_output_type.h"

namespace {

using namespace vertix;
using video::gl;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The widget picture: six tiles of the all-widget window, three by two.
constexpr int kTilesWidth = 960;
constexpr int kTilesHeight = 480;

// The device the driver draws for: its file system and its 2D drawer.
class CPictureDevice : public IDevice {
public:
    explicit CPictureDevice(io::CFileSystem* fileSystem) : fileSystem_(fileSystem) {}
    void yield() override {}
    void sleep(uint32_t, bool) override {}
    void reserved5(intptr_t) override {}
    bool reserved6() override { return false; }
    bool reserved7() override { return false; }
    bool reserved8() override { return false; }
    bool getEngineFlag() override { return false; }
    void close() override {}
    void reserved12(int32_t) override {}
    bool checkResize() override { return true; }
    const SDeviceCreationParameters& getCreationParameters() const override { return params_; }
    io::CFileSystem* getFileSystem() const override { return fileSystem_; }
    video::C2DDrawer* get2DDrawer() const override { return drawer.get(); }
    Ref<video::C2DDrawer> drawer;

private:
    io::CFileSystem* fileSystem_;
    SDeviceCreationParameters params_;
};

template <class D>
Ref<video::IVideoDriver> startDriver(IDevice* device, int width, int height) {
    Ref<D> driver(new D(device));
    if (!driver->initPlatform(nullptr) || !driver->genericDriverInit(width, height)) {
        return nullptr;
    }
    return driver;
}

bool fail(const char* why) {
    std::fprintf(stderr, "gui_run: %s\n", why);
    return false;
}

bool writeFramebuffer(video::IVideoDriver* driver, const char* out, int width, int height) {
    platform::Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    if (!driver->readFramebuffer(core::rect<int32_t>(0, 0, width, height), video::EPF_R8G8B8A8,
                                 width * 4, 0, image.rgba.data())) {
        return fail("cannot read the picture back");
    }
    if (!platform::WritePng(out, image)) {
        return fail("cannot write the picture");
    }
    return true;
}

// The six tiles: the plain window in skins 0, 1 and 2, then in skin 1 the
// list scrolled with an item selected, the File menu's Recent sub menu open
// and the combo box open (last, since its list takes the focus).
bool drawWidgetTiles(CGUIEnvironment* env, video::IVideoDriver* driver) {
    // GUI events take their type from the environment's manager.
    kqf::EventManager events;
    env->setEventManager(&events);
    uint32_t time = 0;
    env->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time);
    Ref<IGUISkin> skins[3] = {env->createSkin(EGST_WINDOWS_CLASSIC),
                              env->createSkin(EGST_WINDOWS_METALLIC),
                              env->createSkin(EGST_BURNING_SKIN)};
    const int tileSkin[6] = {0, 1, 2, 1, 1, 1};
    std::vector<Ref<CGUIElement>> tiles;
    for (int i = 0; i < 6; ++i) {
        const int32_t x = (i % 3) * kWidth;
        const int32_t y = (i / 3) * kHeight;
        env->setSkin(skins[tileSkin[i]].get());
        Ref<CGUIElement> tile(
            new CGUIElement(EGUIET_ELEMENT, env, env, 100 + i, {x, y, x + kWidth, y + kHeight}));
        gui_scene::buildAllWidgets(env, 30, tile.get());
        tiles.push_back(tile);
    }
    const auto find = [&](int tile, int32_t id) { return tiles[tile]->findChildById(id, true); };
    Ref<CGUIElement> list = find(3, 18);
    static_cast<CGUIListBox*>(list.get())->setSelected(9);
    static_cast<CGUIListBox*>(list.get())->getScrollBar()->setPos(60);
    // An open bar has the focus, which brings it in front of the window.
    Ref<CGUIElement> bar = find(4, 20);
    tiles[4]->bringToFront(bar.get());
    const core::vector2d<int32_t> tile4(kWidth, kHeight);
    static_cast<CGUIMenu*>(bar.get())->highlightAt(tile4 + core::vector2d<int32_t>(10, 5), true);
    static_cast<CGUIMenu*>(bar.get())->highlightAt(tile4 + core::vector2d<int32_t>(20, 45), true);
    Ref<CGUIElement> combo = find(5, 19);
    GUIEvent click(env->getEventManager());
    click.caller = static_cast<CGUIComboBox*>(combo.get())->getListButton();
    click.kind = EGEK_BUTTON_CLICKED;
    combo->OnEvent(click);
    if (static_cast<CGUIComboBox*>(combo.get())->getListBox() == nullptr) {
        return fail("the combo box did not open");
    }
    time = 1000;
    driver->setClearColor(video::SColor(32, 48, 64, 255));
    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
    driver->enter2DMode();
    // One pass per tile, each in its own skin, the others hidden.
    for (int i = 0; i < 6; ++i) {
        env->setSkin(skins[tileSkin[i]].get());
        for (int j = 0; j < 6; ++j) {
            tiles[j]->setVisible(i == j);
        }
        env->drawAll();
    }
    driver->leave2DMode();
    driver->flush(1);
    driver->commitRenderTarget();
    env->setEventManager(nullptr);
    return true;
}

}  // namespace

bool drawPicture(const char* api, const char* out, const char* xmlFontFolder,
                 const char* trueTypeFont, bool widgets, const char* effectsFolder) {
    const int width = widgets ? kTilesWidth : kWidth;
    const int height = widgets ? kTilesHeight : kHeight;
    const bool es2 = std::string(api) == "es2";
    const bool es1 = std::string(api) == "es1";
    if (!es2 && !es1 && std::string(api) != "es3") {
        return fail("--picture draws on es3, es2 or es1");
    }
    if (es1 && effectsFolder == nullptr) {
        return fail("es1 wants the folder of DefaultEffects.bdae");
    }
    core::SConstString::TPool::initHeap();
    core::SConstStringArray::initHeap();
    core::SConstArray<video::E_TRANSFORM_FEEDBACK_OUTPUT_TYPE,
                      core::TDefaultConstArrayTraits>::initHeap();
    // Mesa gives an ES 2.0 context only when asked before EGL starts.
    if (es2) {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    }
    kqf::Thread::IsMainThread();
    std::unique_ptr<platform::GLContext> context =
        platform::GLContext::Create(es1   ? platform::GLApi::kOpenGLES1
                                    : es2 ? platform::GLApi::kOpenGLES2
                                          : platform::GLApi::kOpenGLES3);
    if (!context || !platform::GLContext::SetCurrent(context.get()) || !gl().load()) {
        return fail("no OpenGL ES context");
    }
    kqf::ThreadManager::GetInstance()->SetMainHandle();
    GLuint framebuffer = 0, colour = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    gl().glGenRenderbuffers(1, &colour);
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl().glBindRenderbuffer(GL_RENDERBUFFER, colour);
    gl().glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    gl().glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);

    bool ok = true;
    // The engine's errors on the standard error, where the picture tests look
    // for them: on ES 1.1 a missing effects file would otherwise only show as
    // the pink stand-ins. (The programmable drivers report the shader pak
    // this program does without.)
    Ref<CStderrLogger> logger(new CStderrLogger("gui_run", ELL_ERROR));
    if (es1) {
        setLogger(logger.get());
    }
    {
        Ref<io::CFileSystem> files(new io::CFileSystem(nullptr));
        if (!files->addFolderArchive(xmlFontFolder, false, false)) {
            ok = fail("cannot open the XML font's folder");
        }
        // The fixed-function driver draws 2D through the fixed-function
        // profiles of the built-in effects, which the 2D drawer reads on first
        // use from DefaultEffects.bdae through the scene-file reader, as the
        // engine device sets it up.
        if (es1 && !files->addFolderArchive(effectsFolder, false, false)) {
            ok = fail("cannot open the effects folder");
        }
        Ref<CPictureDevice> device(new CPictureDevice(files.get()));
        Ref<collada::CBinaryResourceFileManager> sceneFiles;
        if (es1) {
            sceneFiles = Ref<collada::CBinaryResourceFileManager>(
                new collada::CBinaryResourceFileManager(device.get()));
            sceneFiles->setFixedFunction(true);
            collada::installEffectDatabaseFactory();
            // The engine's file system opens no absolute device names, which
            // the folder's look-up gives: the file is read here and handed to
            // the manager under the name that look-up resolves to.
            const std::string path = std::string(effectsFolder) + "/DefaultEffects.bdae";
            Ref<io::IReadFile> effects = io::createReadFile(path.c_str());
            if (!effects || !sceneFiles->loadFromFile(effects.get(), 0)) {
                ok = fail("cannot read DefaultEffects.bdae");
            }
        }
        // The engine's ES 1.1, ES 2.0 and ES 3.0 drivers; only the
        // programmable ones have the GLSL of the built-in 2D renderers.
        Ref<video::IVideoDriver> driver =
            es1   ? startDriver<video::CFixedGLDriverFinal<2>>(device.get(), width, height)
            : es2 ? startDriver<video::CProgrammableGLDriverFinal<8>>(device.get(), width, height)
                  : startDriver<video::CProgrammableGLDriverFinal<16>>(device.get(), width, height);
        if (ok && (!driver || (!es1 && !video::installBuiltIn2DRenderers(driver.get())))) {
            ok = fail("the driver does not start");
        }
        if (ok && widgets) {
            device->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));
            Ref<CGUIEnvironment> env(new CGUIEnvironment(files.get(), driver.get(), nullptr));
            ok = drawWidgetTiles(env.get(), driver.get()) &&
                 writeFramebuffer(driver.get(), out, width, height);
        } else if (ok) {
            device->drawer = Ref<video::C2DDrawer>(new video::C2DDrawer(driver.get()));
            uint32_t time = 0;
            Ref<CGUIEnvironment> env(new CGUIEnvironment(files.get(), driver.get(), nullptr));
            env->setClock([](void* t) { return *static_cast<uint32_t*>(t); }, &time);
            Ref<IGUISkin> skins[3] = {env->createSkin(EGST_WINDOWS_CLASSIC),
                                      env->createSkin(EGST_WINDOWS_METALLIC),
                                      env->createSkin(EGST_BURNING_SKIN)};
            Ref<CGUIFont> xml = env->getFont("DebugFont.xml");
            Ref<io::IReadFile> ttfFile = io::createReadFile(trueTypeFont);
            Ref<CGUITTFont> ttf = ttfFile ? env->getTTFont(ttfFile.get(), 16) : nullptr;
            if (!xml || !ttf) {
                ok = fail("cannot load the XML or the TrueType font");
            }
            if (ok) {
                struct {
                    const wchar_t* text;
                    IGUIFont* font;
                    int32_t y;
                } lines[] = {{L"Built-in font", nullptr, 140},
                             {L"XML bitmap font", xml.get(), 160},
                             {L"TrueType font", ttf.get(), 184}};
                for (const auto& line : lines) {
                    Ref<CGUIStaticText> t = env->addStaticText(
                        line.text, {10, line.y, 200, line.y + 22}, false, false, nullptr, -1);
                    t->setOverrideFont(line.font);
                    t->setOverrideColor(video::SColor(255, 255, 255, 255));
                    t->setToolTipText(L"A tooltip");
                }
                for (int frame = 0; frame < 3; ++frame) {
                    // After the first frame the pointer rests on the last
                    // text until its tooltip shows.
                    if (frame == 1) {
                        kqf::MouseEvent move{};
                        move.type = kqf::IET_MOUSE_MOVED;
                        move.position = kqf::PackPosition(150, 196);
                        env->OnEvent(move);
                    }
                    time += 1000;
                    driver->setClearColor(video::SColor(32, 48, 64, 255));
                    driver->clearBuffers(video::ECB_COLOR | video::ECB_DEPTH);
                    driver->enter2DMode();
                    for (int k = 0; k < 3; ++k) {
                        const int32_t x = 8 + k * 104;
                        const core::rect<int32_t> window(x, 8, x + 96, 120);
                        const core::rect<int32_t> title = skins[k]->drawWindowBackground(
                            env.get(), true, skins[k]->getColor(EGDC_ACTIVE_BORDER), window,
                            nullptr);
                        (void)title;
                        skins[k]->drawButtonPane(env.get(), {x + 8, 34, x + 88, 58}, nullptr);
                        skins[k]->drawSunkenPane(env.get(), skins[k]->getColor(EGDC_WINDOW), false,
                                                 true, {x + 8, 66, x + 88, 110}, nullptr);
                    }
                    env->drawAll();
                    driver->leave2DMode();
                    driver->flush(1);
                    driver->commitRenderTarget();
                }
                if (env->getToolTipElement() == nullptr) {
                    ok = fail("the tooltip did not show");
                }
                ok = ok && writeFramebuffer(driver.get(), out, width, height);
            }
        }
        device->drawer = nullptr;
        if (driver) {
            // The built-in renderers hold the effects' shaders, which go
            // before the driver and its context.
            if (video::CMaterialRendererManager* renderers = driver->getMaterialRendererManager()) {
                for (uint32_t type = 0; type < video::EBMT_INVALID; ++type) {
                    renderers->setBuiltInRenderer(type, nullptr);
                }
            }
            driver->releaseMaterialBinding();
        }
    }
    gl().glDeleteFramebuffers(1, &framebuffer);
    gl().glDeleteRenderbuffers(1, &colour);
    platform::GLContext::SetCurrent(nullptr);
    setLogger(nullptr);
    return ok;
}
