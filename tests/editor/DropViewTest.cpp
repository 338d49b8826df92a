// The instrument strip as the drop zone: what each kind of drop makes, the
// file chooser for hosts that deliver no drops, removal and re-tagging, and
// the selection through the selected-instrument parameter.
#include "core/ParameterLayout.h"
#include "core/Volantor2.h"
#include "editor/DropView.h"
#include "editor/InstrumentView.h"
#include "editor/Knob.h"
#include "editor/TreeView.h"
#include "editor/Volantor2Editor.h"
#include "editor/WaveformDisplay.h"
#include "engine/Instrument.h"
#include "engine/Rack.h"
#include "vstgui/CVSTGUITimer.h"
#include "vstgui/OffscreenFrame.h"
#include "vst2/VendorRequests.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VSTGUI;
using namespace ParameterLayout;
namespace fs = std::filesystem;

namespace {

// A short mono WAV of a sine at `path`.
void writeWav(const std::string& path)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    std::vector<float> tone(4410);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * (float)std::sin(i * 0.05);
    sf_writef_float(file, tone.data(), (sf_count_t)tone.size());
    sf_close(file);
}

// The plug-in with its window and the bundle's resources, as a host gets it.
Volantor2* makePlugin()
{
    PluginEnvironment environment;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    environment.createEditor = [](AudioEffectX* effect) -> EditorLink* { return createEditor(effect); };
    return new Volantor2(nullptr, environment);
}

class DropViewTest : public ::testing::Test
{
protected:
    std::unique_ptr<Volantor2> plugin{makePlugin()};
    Volantor2Editor* editor = nullptr;
    fs::path scratch;

    void SetUp() override
    {
        VSTGUI::setResourceDirectory(VOLANTOR_RESOURCES);
        char name[] = "/tmp/vlt2-drops-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        scratch = name;
        editor = static_cast<Volantor2Editor*>(plugin->getEditor());
        plugin->getRack(0)->clear();
        plugin->setBlockSize(256);
        ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);
    }
    void TearDown() override
    {
        plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
        fs::remove_all(scratch);
    }

    OffscreenFrame* window() const { return editor->getFrame()->getOffscreen(); }
    DropView* strip() const { return editor->getDropView(); }
    void idle() { plugin->dispatcher(effEditIdle, 0, 0, nullptr, 0); }
    void render()
    {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, outputs, 256);
    }
    std::vector<std::string> rackNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < plugin->getRack(0)->getCount(); ++i)
            names.push_back(plugin->getRack(0)->getInstrumentAt(i)->getName());
        return names;
    }
};

} // namespace

// Every kind of drop, on the strip of a real window: each sound that loads
// becomes an instrument with a panel and is shown; what cannot load, nothing.
TEST_F(DropViewTest, EachKindOfDropMakesItsInstrument)
{
    const std::string file = (scratch / "my kick.wav").string();
    writeWav(file);
    // A path of 300 characters, whole: nothing may cut it.
    fs::path deep = scratch;
    while (deep.string().size() < 280)
        deep /= "a folder with a long name";
    fs::create_directories(deep);
    const std::string longPath = (deep / std::string(300 - deep.string().size() - 1, 'x')).string() + ".wav";
    ASSERT_EQ(longPath.size(), 304u);
    writeWav(longPath);
    const std::string unreadable = (scratch / "noise.wav").string();
    std::ofstream(unreadable) << "not a sound at all";

    struct Drop
    {
        const char* what;
        bool text;
        std::string value;
        const char* instrument; // the name it makes, or null for none
    };
    const std::string longName = fs::path(longPath).stem().string();
    const Drop drops[] = {
        {"built-in name", true, "House Stab", "House Stab"},
        {"resource path", true, ":/Resources/sounds/instrus/m1organ.wav", "m1organ"},
        {"user file", false, file, "my kick"},
        {"300-character path", false, longPath, longName.c_str()},
        {"unreadable file", false, unreadable, nullptr},
        {"unknown name", true, "No Such Sound", nullptr},
    };
    int expected = 0;
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.what);
        const CPoint onStrip(300, 300);
        if (d.text)
            window()->dropText(d.value, onStrip);
        else
            window()->dropFiles({d.value}, onStrip);
        idle();
        expected += d.instrument ? 1 : 0;
        ASSERT_EQ(plugin->getRack(0)->getCount(), expected);
        EXPECT_EQ(strip()->getPanelCount(), expected);
        if (d.instrument) {
            Instrument* made = plugin->getRack(0)->getInstrumentAt(expected - 1);
            EXPECT_EQ(made->getName(), d.instrument);
            EXPECT_EQ(editor->getWaveformDisplay()->getInstrument(), made) << "the new sound is shown";
            EXPECT_EQ(strip()->getShown(), expected - 1);
        }
    }
    // A double-click in the browser ends the same way.
    strip()->processDoubleClickedItem("Siren", IDataPackage::kText);
    strip()->processDoubleClickedItem(file, IDataPackage::kFilePath);
    strip()->processDoubleClickedItem("ignored", IDataPackage::kBinary);
    EXPECT_EQ(rackNames().back(), "my kick");
    EXPECT_EQ(strip()->getPanelCount(), expected + 2);
}

// Closing the middle of three panels: the instrument leaves the rack at the
// next block, the panel at the next idle, and the third panel's controls now
// address slot 1, the only tags in the editor's table.
TEST_F(DropViewTest, ClosingTheMiddlePanelRetagsTheOnesAfterIt)
{
    for (const char* sound : {"House Stab", "Hoover", "Siren"})
        strip()->processDroppedText(sound);
    ASSERT_EQ(strip()->getPanelCount(), 3);
    InstrumentView* third = strip()->getPanel(2);
    CControl* thirdVolume = third->getControl(Instrument::kVolume);
    strip()->getPanel(1)->closeInstrument();
    render();
    idle();
    ASSERT_EQ(strip()->getPanelCount(), 2);
    EXPECT_EQ(strip()->getPanel(1), third);
    EXPECT_EQ(third->getSlot(), 1);
    EXPECT_EQ(rackNames(), (std::vector<std::string>{"House Stab", "Siren"}));
    EXPECT_EQ(editor->getControl(instrumentIndex(1, Instrument::kVolume)), thirdVolume);
    EXPECT_EQ(editor->getControl(instrumentIndex(2, Instrument::kVolume)), nullptr);
    EXPECT_EQ(third->getMidiMenu()->getTag(), InstrumentView::kMidiMenuTagBase + 1);

    // The host's change of slot 1's volume reaches the third panel's knob.
    plugin->setParameter(instrumentIndex(1, Instrument::kVolume), 0.25f);
    idle();
    EXPECT_FLOAT_EQ(thirdVolume->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(plugin->getRack(0)->getInstrumentAt(1)->getParameterRecord(Instrument::kVolume).value, 0.25f);
}

TEST_F(DropViewTest, TheSelectedInstrumentParameterShowsItsPanel)
{
    for (const char* sound : {"House Stab", "Hoover", "Siren"})
        strip()->processDroppedText(sound);
    for (int slot : {0, 2, 1}) {
        plugin->setParameter(kSelectedInstrument, slot / 16.f);
        idle();
        EXPECT_EQ(strip()->getShown(), slot);
        EXPECT_EQ(editor->getWaveformDisplay()->getInstrument(), plugin->getRack(0)->getInstrumentAt(slot));
    }
    plugin->setParameter(kSelectedInstrument, 9 / 16.f); // no panel there: nothing changes
    idle();
    EXPECT_EQ(strip()->getShown(), 1);
}

// Hosts that deliver no drops: a click on the empty strip opens the file
// chooser for sound files, and the file chosen loads as a drop would.
TEST_F(DropViewTest, ClickingTheEmptyStripChoosesASoundFile)
{
    const std::string file = (scratch / "snare.wav").string();
    writeWav(file);
    const std::string tools = (scratch / "bin").string();
    fs::create_directories(tools);
    const std::string args = (scratch / "args").string();
    {
        std::ofstream zenity(tools + "/zenity");
        zenity << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" << args << "'\necho '" << file << "'\n";
    }
    chmod((tools + "/zenity").c_str(), 0755);
    const char* saved = std::getenv("PATH");
    const std::string savedPath = saved ? saved : "";
    setenv("PATH", tools.c_str(), 1);

    window()->mouseDown(CPoint(300, 300), CButtonState(kLButton));
    window()->mouseUp(CPoint(300, 300), CButtonState(kLButton));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plugin->getRack(0)->getCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        idle();
    }
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(rackNames(), (std::vector<std::string>{"snare"}));
    EXPECT_EQ(strip()->getPanelCount(), 1);
    std::ifstream in(args);
    const std::string given((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(given.find("[--file-filter=Sound files | *.wav *.WAV"), std::string::npos) << given;
}

// The full window as a user meets it after a while: the browser open on two
// of its folders, three instruments in the strip. Written beside the build
// as volantor2-editor-browser.png.
TEST_F(DropViewTest, PopulatedWindowScreenshot)
{
    plugin->dispatcher(effEditClose, 0, 0, nullptr, 0);
    // The bundle's face, as the window finds it in a real bundle.
    std::string family;
    if (registerFontFile(std::string(VOLANTOR_RESOURCES) + "/corbel-bold.ttf", &family))
        addFontAlias("Corbel", family);
    for (const char* sound : {"Rave Stab", "Hardcore Stab", ":/Resources/sounds/instrus/m1organ.wav"})
        ASSERT_TRUE(sound[0] == ':' ? plugin->createInstrumentFromPath(sound) : plugin->createInstrumentFromString(sound));
    ASSERT_NE(plugin->dispatcher(effEditOpen, 0, 0, nullptr, 0), 0);
    idle();
    ASSERT_EQ(strip()->getPanelCount(), 3);
    TreeView* browser = editor->getTreeView();
    ASSERT_NE(browser, nullptr);
    const size_t collapsed = browser->getShownItems().size();
    for (const char* folder : {"stabs", "synths"})
        browser->expand(browser->getFolder(folder));
    EXPECT_GT(browser->getShownItems().size(), collapsed + 20);
    const std::string path = std::string(VOLANTOR_BUILD_DIR) + "/volantor2-editor-browser.png";
    ASSERT_NE(plugin->vendorSpecific(kScreenshotSelector, 0, const_cast<char*>(path.c_str()), 0), 0);
    EXPECT_GT(fs::file_size(path), 10000u);
}
