// Instruments the plug-in makes from built-in names and from paths: resource
// paths and paths inside its own bundle read the bundle's resources.
#include "TestSupport.h"

#include "sources/BuiltinSounds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fills stabs2Name once, before any test in the program runs, so the resource names are ready when
// the tests read them.
class PluginSoundsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { makeName2(); }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new PluginSoundsEnvironment);

} // namespace

TEST(PluginSounds, CreatingInstrumentsFromNamesAndPaths)
{
    PluginEnvironment environment;
    environment.bundleDirectory = VOLANTOR_BUNDLE_DIR;
    environment.resourcesDirectory = VOLANTOR_RESOURCES;
    auto synth = test::makeSynth(256, environment);
    Instrument* stab = synth->createInstrumentFromPath(stabs2Name[0]);
    ASSERT_NE(stab, nullptr);
    // A resource path is kept verbatim and marked as coming from a path, not as a built-in sound.
    EXPECT_EQ(stab->getSourceKind(), Instrument::kFromPath);
    EXPECT_EQ(stab->getPath(), stabs2Name[0]);
    const std::string file = stabs2Name[0].substr(stabs2Name[0].rfind('/') + 1);
    // The expected name is the part after the last slash, minus its last four characters; for
    // example, "…/Stab.wav" gives "Stab".
    EXPECT_EQ(stab->getName(), file.substr(0, file.size() - 4));

    // A path inside our own bundle is a resource too, found by its last part.
    const std::string bundle = environment.bundleDirectory;
    // The middle directory is arbitrary; only the last part is used to find the resource, so this
    // instrument gets the same frame count as stab.
    Instrument* inside = synth->createInstrumentFromPath(bundle + "/anywhere/" + file);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->getSample(0)->getFrames(), stab->getSample(0)->getFrames());

    Instrument* hoover = synth->createInstrumentFromString("Hoover");
    ASSERT_NE(hoover, nullptr);
    EXPECT_EQ(hoover->getSourceKind(), Instrument::kBuiltin);
    EXPECT_EQ(synth->createInstrumentFromString("Not A Sound"), nullptr);
    // Any output from the failed load below is captured and thrown away, keeping it out of the
    // test log.
    testing::internal::CaptureStdout();
    EXPECT_EQ(synth->createInstrumentFromPath(":/Resources/sounds/stabs2/Missing.wav"), nullptr);
    testing::internal::GetCapturedStdout();
    // The three successes (stab, inside, hoover) were added; the two failures added nothing.
    EXPECT_EQ(synth->getRack(0)->getCount(), 3);

    // Once the rack reaches 16 instruments, both built-in and path creation return null and the
    // count stays at 16.
    while (synth->getRack(0)->getCount() < 16)
        ASSERT_NE(synth->createInstrumentFromString("Hoover"), nullptr);
    EXPECT_EQ(synth->createInstrumentFromString("Hoover"), nullptr);
    EXPECT_EQ(synth->createInstrumentFromPath(stabs2Name[1]), nullptr);
    EXPECT_EQ(synth->getRack(0)->getCount(), 16);
}
