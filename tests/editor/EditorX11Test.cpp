// The plug-in's window inside a host's X11 window, opened through the VST
// record as a Linux host does, under the test's own Xvfb server.
#include "../vstgui/x11/XvfbEnvironment.h"
#include "../vstgui/x11/XdndSource.h"

#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "host/AEffGUIEditor.h"
#include "sources/BuiltinSounds.h"
#include "vst2/Vst2.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <functional>
#include <thread>

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A bare top-level window standing in for the host's editor window.
class HostWindow
{
public:
    HostWindow()
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 820, 505, 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow()
    {
        if (!display)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    // Presses the left button at (x, y) of the window, moves by (dx, dy) in
    // steps of 4 pixels, releases; `pump` runs between the steps so the
    // editor sees each one.
    void drag(int x, int y, int dx, int dy, const std::function<void()>& pump)
    {
        moveTo(x, y, pump);
        button(true, pump);
        const int steps = std::max(std::abs(dx), std::abs(dy)) / 4;
        for (int s = 1; s <= steps; ++s)
            moveTo(x + dx * s / steps, y + dy * s / steps, pump);
        button(false, pump);
    }
    void moveTo(int x, int y, const std::function<void()>& pump)
    {
        int rootX = 0, rootY = 0;
        x11test::rootPosition(display, window, x, y, rootX, rootY);
        step([&] { XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0); }, pump);
    }
    void button(bool down, const std::function<void()>& pump)
    {
        step([&] { XTestFakeButtonEvent(display, 1, down, 0); }, pump);
    }
    void step(const std::function<void()>& fake, const std::function<void()>& pump)
    {
        fake();
        XSync(display, False);
        for (int i = 0; i < 5; ++i) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Display* display = nullptr;
    Window window = 0;
};

VstIntPtr call(AEffect* e, VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr)
{
    return e->dispatcher(e, opcode, 0, value, ptr, 0.f);
}

// What stands behind the record: the plug-in built into this test, and its window.
Volantor2* pluginOf(AEffect* e) { return static_cast<Volantor2*>(static_cast<AudioEffect*>(e->object)); }
AEffGUIEditor* editorOf(AEffect* e) { return dynamic_cast<AEffGUIEditor*>(pluginOf(e)->getEditor()); }

std::atomic<int> hostIdles{0};

VstIntPtr idleCountingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterIdle)
        ++hostIdles;
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

TEST(EditorInX11, AKnobDraggedInTheHostWindowChangesItsParameter)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->flags & effFlagsHasEditor);
    ERect* rect = nullptr;
    ASSERT_EQ(call(e, effEditGetRect, 0, &rect), 1);
    ASSERT_EQ(rect->right - rect->left, 820);

    const int delayTime = ParameterLayout::delayIndex(ParameterLayout::kDelayTime);
    // Twice: the window closes and opens again as it does in hosts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
        auto pump = [&] { call(e, effEditIdle); };
        pump();
        const float before = e->getParameter(e, delayTime);
        // The delay's time knob: tab box (590, 400), first knob (2, 24, 42, 64).
        host.drag(612, 444, 0, round == 0 ? -40 : 40, pump);
        const float after = e->getParameter(e, delayTime);
        if (round == 0)
            EXPECT_GT(after, before);
        else
            EXPECT_LT(after, before);
        call(e, effEditClose);
    }
    call(e, effClose);
}

// Hosts open and close editors at will while audio plays: nothing crashes,
// and the memory in use does not grow after the first window.
TEST(EditorInX11, OpeningAndClosingAHundredTimesWhileRendering)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    call(e, effSetSampleRate, 0, nullptr);
    call(e, effSetBlockSize, 256);
    call(e, effMainsChanged, 1);

    std::atomic<bool> done{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        float left[256], right[256];
        float* outputs[2] = {left, right};
        VstMidiEvent note{};
        note.type = kVstMidiType;
        note.byteSize = sizeof(note);
        note.midiData[0] = (char)0x90;
        note.midiData[1] = 60;
        note.midiData[2] = 100;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&note);
        for (int block = 0; !done; ++block) {
            note.midiData[0] = (char)(block % 2 ? 0x80 : 0x90);
            call(e, effProcessEvents, 0, &events);
            e->setParameter(e, ParameterLayout::kPhaserDepth, (block % 100) / 100.f); // automation on the audio thread
            e->processReplacing(e, nullptr, outputs, 256);
            for (int k = 0; k < 256; ++k)
                if (!std::isfinite(left[k]) || !std::isfinite(right[k]))
                    finite = false;
        }
    });

    auto cycle = [&] {
        ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
        for (int i = 0; i < 3; ++i)
            call(e, effEditIdle);
        call(e, effEditClose);
    };
    cycle();
    cycle();
    const size_t first = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i)
        cycle();
    const size_t after = mallinfo2().uordblks;
    done = true;
    audio.join();
    call(e, effMainsChanged, 0);
    call(e, effClose);

    EXPECT_TRUE(finite);
    std::printf("heap in use after the first windows: %zu bytes; after 100 more: %zu bytes\n", first, after);
    EXPECT_LT(after, first + 256 * 1024) << "each window leaves memory behind";
}

// A drag runs its own event loop inside the window; the host keeps getting
// its idle calls from it.
TEST(EditorInX11, TheHostIsIdledWhileTheWindowRunsADrag)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(idleCountingHost);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
    auto* editor = editorOf(e);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->getFrame(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(120)); // past the editor's first idle time
    hostIdles = 0;
    const char name[] = "Hoover";
    // No button is down: the drag ends on its first pass through the loop.
    auto* data = new VSTGUI::CDropSource(name, sizeof(name), VSTGUI::IDataPackage::kText);
    editor->getFrame()->doDrag(data);
    data->forget();
    EXPECT_GE(hostIdles.load(), 1);
    call(e, effEditClose);
    call(e, effClose);
}

// In a host's window, as a user would: the loop-end marker dragged with the
// mouse moves its parameter, and a click on a key plays a note.
TEST(EditorInX11, DraggingTheLoopEndMarkerAndClickingAKey)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    call(e, effSetBlockSize, 256);
    call(e, effMainsChanged, 1);
    // The first instrument loops, its loop ending half-way: the marker's
    // right edge sits half-way across the 390-pixel waveform at (420, 0).
    using namespace ParameterLayout;
    e->setParameter(e, instrumentIndex(0, Instrument::kLoop), 1.f);
    e->setParameter(e, loopIndex(0, kLoopEndPoint), 0.5f);
    const float before = e->getParameter(e, loopIndex(0, kLoopEndPoint));
    ASSERT_NEAR(before, 0.5f, 0.01f);
    ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
    auto pump = [&] { call(e, effEditIdle); };
    pump();

    // Grab the marker (12 pixels wide, at the bottom 20 rows) and pull it left.
    host.drag(420 + 195 - 6, 240, -40, 0, pump);
    const float after = e->getParameter(e, loopIndex(0, kLoopEndPoint));
    EXPECT_LT(after, before - 0.05f) << "the loop end did not follow the mouse";
    EXPECT_GT(after, before - 0.15f);

    // Middle C: white key 14 of 16 pixels, low on the key.
    host.moveTo(14 * 16 + 8, 400 + 90, pump);
    host.button(true, pump);
    float left[256], right[256];
    float* outputs[2] = {left, right};
    float peak = 0.f;
    for (int block = 0; block < 4; ++block) {
        e->processReplacing(e, nullptr, outputs, 256);
        for (float v : left)
            peak = std::max(peak, std::fabs(v));
    }
    host.button(false, pump);
    EXPECT_GT(peak, 0.01f) << "the key played nothing";
    call(e, effEditClose);
    call(e, effMainsChanged, 0);
    call(e, effClose);
}

// Files dropped from another X client (as a file manager drags them) onto the
// instrument strip become instruments.
namespace {

// A short mono WAV in a fresh temp directory; its name needs URI escaping.
std::string writeTestWav(std::string& directory)
{
    char pattern[] = "/tmp/vlt2-xdnd-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    directory = pattern;
    const std::string path = directory + "/drop kick.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return {};
    std::vector<float> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * std::sin(2.0 * M_PI * 110.0 * i / 44100.0) * (1.f - i / (float)samples.size());
    sf_writef_float(file, samples.data(), (sf_count_t)samples.size());
    sf_close(file);
    return path;
}

std::vector<std::string> rackNames(AEffect* e)
{
    std::vector<std::string> names;
    Rack* rack = pluginOf(e)->getRack(0);
    for (int i = 0; rack && i < rack->getCount(); ++i)
        if (Instrument* instrument = rack->getInstrumentAt(i))
            names.push_back(instrument->getName());
    return names;
}

bool readProxy(Display* display, Window window, Window& proxy)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "XdndProxy", False), 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) != Success)
        return false;
    const bool found = type == XA_WINDOW && format == 32 && count == 1;
    if (found)
        proxy = static_cast<Window>(*reinterpret_cast<long*>(data));
    if (data)
        XFree(data);
    return found;
}

// Drops the file at (x, y) of the host window and checks it became the
// rack's second instrument.
void dropFileOnStrip(AEffect* e, HostWindow& host, int x, int y, Window expectedTarget)
{
    std::string directory;
    const std::string path = writeTestWav(directory);
    ASSERT_FALSE(path.empty());
    auto* plugin = pluginOf(e);
    ASSERT_EQ(plugin->getRack(0)->getCount(), 1); // the fallback instrument
    ASSERT_EQ(plugin->getInstrumentCount(), 1);

    x11test::XdndSource source;
    ASSERT_TRUE(source.ok());
    int rootX = 0, rootY = 0;
    x11test::rootPosition(host.display, host.window, x, y, rootX, rootY);
    auto pump = [&] { call(e, effEditIdle); };
    const std::string uri = "file://" + directory + "/drop%20kick.wav\r\n";
    auto result = source.dragAndDrop("text/uri-list", uri, rootX, rootY, pump);
    EXPECT_EQ(result.target, expectedTarget);
    EXPECT_TRUE(result.accepted) << "the strip refused the drag";
    EXPECT_EQ(result.statusTarget, expectedTarget);
    EXPECT_TRUE(result.finished);
    EXPECT_TRUE(result.finishedAccepted);
    EXPECT_EQ(result.selectionRequests, 1);

    EXPECT_EQ(plugin->getRack(0)->getCount(), 2);
    EXPECT_EQ(plugin->getInstrumentCount(), 2);
    const auto names = rackNames(e);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_NE(names[1].find("drop kick"), std::string::npos) << names[1];
    for (int i = 0; i < 5; ++i)
        pump();

    std::remove(path.c_str());
    rmdir(directory.c_str());
}

} // namespace

TEST(EditorInX11, AFileDroppedFromAnotherClientBecomesAnInstrument)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
    for (int i = 0; i < 3; ++i)
        call(e, effEditIdle);
    // Below the first panel on the strip (x 180..420).
    dropFileOnStrip(e, host, 300, 300, host.window);
    call(e, effEditClose);
    call(e, effClose);
}

// A Qt host moves the window it handed over into a new top level after the
// editor opened; drops on that top level still reach the strip.
TEST(EditorInX11, AFileDroppedAfterTheHostMovedTheWindowToANewTopLevel)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
    auto* editor = editorOf(e);
    ASSERT_NE(editor, nullptr);
    const Window ours = reinterpret_cast<Window>(editor->getFrame()->getPlatformFrame()->getPlatformHandle());
    call(e, effEditIdle);

    Display* d = host.display;
    const Window root = DefaultRootWindow(d);
    Window top = XCreateSimpleWindow(d, root, 40, 30, 900, 600, 0, 0, 0);
    long version = 5; // the host toolkit's own awareness
    XChangeProperty(d, top, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    XMapWindow(d, top);
    XReparentWindow(d, host.window, top, 20, 10);
    XMapWindow(d, host.window);
    XSync(d, False);
    Window proxy = 0;
    ASSERT_TRUE(x11test::waitUntil([&] { return readProxy(d, top, proxy) && proxy == ours; },
                                   [&] {
                                       call(e, effEditIdle);
                                       XSync(d, False);
                                   }));

    dropFileOnStrip(e, host, 250, 350, top);

    call(e, effEditClose);
    XSync(d, False);
    EXPECT_FALSE(readProxy(d, top, proxy)) << "the new top level still names our closed window";
    EXPECT_FALSE(readProxy(d, host.window, proxy));
    XReparentWindow(d, host.window, root, 0, 0);
    XDestroyWindow(d, top);
    XSync(d, False);
    call(e, effClose);
}

// In a host's window, the browser as a user works it: a click on the
// "stabs" folder's mark opens it, a double-click on its first sound loads it.
TEST(EditorInX11, ADoubleClickOnABrowserRowLoadsTheSound)
{
    REQUIRE_XVFB();
    HostWindow host;
    ASSERT_NE(host.display, nullptr);
    AEffect* e = VSTPluginMain(quietHost);
    ASSERT_NE(e, nullptr);
    auto* plugin = pluginOf(e);
    ASSERT_EQ(plugin->getRack(0)->getCount(), 1); // the fallback instrument
    ASSERT_EQ(call(e, effEditOpen, 0, reinterpret_cast<void*>(host.window)), 1);
    auto pump = [&] { call(e, effEditIdle); };
    pump();

    // Rows of 18 pixels from the top: "root", then "stabs" with its mark at the left.
    host.moveTo(5, 18 + 9, pump);
    host.button(true, pump);
    host.button(false, pump);
    host.moveTo(60, 2 * 18 + 9, pump);
    for (int click = 0; click < 2; ++click) {
        host.step([&] { XTestFakeButtonEvent(host.display, 1, True, 0); }, [] {});
        host.step([&] { XTestFakeButtonEvent(host.display, 1, False, 0); }, [] {});
    }
    for (int i = 0; i < 10; ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(plugin->getRack(0)->getCount(), 2);
    EXPECT_EQ(plugin->getRack(0)->getInstrumentAt(1)->getName(), internalInstrumentName3[0]);
    call(e, effEditClose);
    call(e, effClose);
}
