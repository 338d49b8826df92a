// The built-in sound library and resource sounds. The tests read the
// generated sounds through a resources directory of their own, into which
// they may put files of their own.
#include "engine/Instrument.h"
#include "engine/PitchTables.h"
#include "engine/Sample.h"
#include "sources/BuiltinSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

// Builds the pitch ratio for a root note by setting it on a fresh Sample and reading it back.
// Expected ratios then come from the same conversion the loaded sounds use, which lets the
// EXPECT_EQ comparisons on doubles below be exact.
double ratioOf(int root)
{
    Sample s;
    s.setRootNote(root);
    return s.getRootRatio();
}

// This fixture is shared by every test in the suite. It holds one scratch resources directory for
// the whole suite, and each test gets a fresh Instrument built with 256 and 44100.
class SoundLibrary : public ::testing::Test
{
protected:
    // Fills the name tables before any test reads them. It then creates a mkdtemp directory
    // holding one symlink per generated sound, so tests can add or rename files there without
    // touching the generated sounds themselves.
    static void SetUpTestSuite()
    {
        makeName();
        makeName2();
        // The generated sounds, linked into a scratch resources directory.
        char scratch[] = "/tmp/vlt2-sounds-XXXXXX";
        // mkdtemp replaces the XXXXXX in place and returns null on failure. Because this function
        // returns void, the ASSERT returns from it early, which skips the links.
        ASSERT_NE(mkdtemp(scratch), nullptr);
        // Kept in the function-local static so that the static setup, the teardown and every test
        // see the same path.
        resources() = scratch;
        // Each generated sound is linked under its own file name, so resourceFile(name) reaches it
        // in the scratch directory.
        for (const auto& entry : fs::directory_iterator(VOLANTOR_RESOURCES))
            fs::create_symlink(entry.path(), fs::path(resources()) / entry.path().filename());
    }

    // remove_all deletes the symlinks themselves and not the files they point to, so the generated
    // sounds survive teardown.
    static void TearDownTestSuite() { fs::remove_all(resources()); }

    // The path is empty until SetUpTestSuite assigns it.
    static std::string& resources()
    {
        static std::string directory;
        return directory;
    }

    // Only joins the two parts with a slash. Callers pass bare file names here, not
    // ':/Resources/...' paths.
    static std::string resourceFile(const std::string& name) { return resources() + "/" + name; }

    // Used only by NamesAreUniqueAndFindTheirSound. The other tests construct their own
    // instruments so that each load starts empty.
    Instrument instrument{256, 44100};
};

} // namespace

// 66 lies just past id 65, which IdTableRows treats as a valid row, and -1 and 1000 lie below and
// far above the table; all three must load the coin sound.
TEST_F(SoundLibrary, IdsOutsideTheTableGiveCoin)
{
    for (int id : {66, -1, 1000}) {
        // A new Instrument for each id, so a name or sample left over from a previous load cannot
        // make the checks pass.
        Instrument i(256, 44100);
        i.loadFromId(id, 0, resources());
        Sample* s = i.getSample(0);
        EXPECT_EQ(i.getName(), "coin");
        EXPECT_EQ(s->getChannelCount(), 1);
        EXPECT_EQ(s->getFrames(), 20106); // the array given with length 20107
        // This is a pointer comparison: the sample must play the coinData array itself.
        EXPECT_EQ(s->getBuffer(0), coinData);
    }
}

TEST_F(SoundLibrary, IdTableRows)
{
    // start is the frame where playback begins, and root is the note handed to ratioOf. sharesWith
    // is another id whose buffer this row must point into, or -1 for none. For example, {6, 1,
    // 22499, 3000, 68, 5} is a mono sound of 22499 frames that starts at frame 3000 and reads from
    // id 5's array.
    struct Case { int id; int channels; int frames; int start; int root; int sharesWith; };
    const Case cases[] = {
        {0, 2, 10731, 0, 63, -1}, {5, 1, 62033, 0, 68, -1}, {6, 1, 22499, 3000, 68, 5},
        {9, 1, 66815, 0, 61, -1}, {10, 1, 5419, 2080, 73, 9}, {39, 1, 203310, 4000, 63, -1},
        {49, 2, 93645, 0, 60, -1}, {65, 1, 30509, 0, 60, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Instrument i(256, 44100);
        i.loadFromId(c.id, 0, resources());
        Sample* s = i.getSample(0);
        EXPECT_EQ(i.getName(), internalInstrumentName[c.id]);
        EXPECT_EQ(s->getChannelCount(), c.channels);
        EXPECT_EQ(s->getFrames(), c.frames);
        // The loop end is the index of the last frame; for id 0 that is 10731 - 1 = 10730.
        EXPECT_EQ(s->getLoopEnd(), c.frames - 1);
        EXPECT_EQ(s->getStartPlay(), c.start);
        EXPECT_EQ(s->getRootRatio(), ratioOf(c.root));
        EXPECT_EQ(s->getSamplerate(), 44100);
        if (c.channels == 2) {
            // For stereo rows the two channel pointers must differ, so one channel is not an alias
            // of the other.
            EXPECT_NE(s->getBuffer(1), s->getBuffer(0));
        }
        if (c.sharesWith >= 0) {
            // The other id is loaded into a separate Instrument, so an equal pointer shows the two
            // instruments share one array.
            Instrument other(256, 44100);
            other.loadFromId(c.sharesWith, 0, resources());
            EXPECT_EQ(s->getBuffer(0), other.getSample(0)->getBuffer(0)); // a cut, not a copy
        }
    }
}

TEST_F(SoundLibrary, NamesAreUniqueAndFindTheirSound)
{
    // insert reports false in .second for a name that is already present, which flags duplicates.
    std::set<std::string> names;
    for (int id = 0; id < kBuiltinCount; ++id) {
        ASSERT_NE(internalInstrumentName[id], nullptr);
        EXPECT_TRUE(names.insert(internalInstrumentName[id]).second) << internalInstrumentName[id];
    }
    // 'coin' is only the fallback name and is not in the table, so loadFromName("coin") further
    // down must fail.
    EXPECT_EQ(names.count("coin"), 0u);
    // These names contain spaces, digits and punctuation, and each must appear exactly as written.
    for (const char* quoted : {"House Stab", "Hoover", "Siren", "M1 Organ", "Yeah!", "Wooh", "Go!"})
        EXPECT_EQ(names.count(quoted), 1u) << quoted;

    // first refers to the table as it was before the repeated calls. STREQ compares string
    // contents, so makeName3's table must hold the same names as makeName's.
    const char** first = internalInstrumentName;
    makeName();
    makeName3();
    for (int id = 0; id < kBuiltinCount; ++id) {
        EXPECT_STREQ(internalInstrumentName[id], first[id]);
        EXPECT_STREQ(internalInstrumentName3[id], first[id]);
    }

    ASSERT_TRUE(instrument.loadFromName("Hoover", resources()));
    EXPECT_EQ(instrument.getName(), "Hoover");
    EXPECT_EQ(instrument.getSourceKind(), Instrument::kBuiltin);
    // The failing loads use their own instrument, so the checks that follow show a failed load
    // leaves no samples and an empty name.
    Instrument untouched(256, 44100);
    EXPECT_FALSE(untouched.loadFromName("hoover", resources())); // names are case-sensitive
    EXPECT_FALSE(untouched.loadFromName("coin", resources()));
    EXPECT_EQ(untouched.getSampleCount(), 0);
    EXPECT_EQ(untouched.getName(), "");
}

TEST_F(SoundLibrary, ResourceListsNameEightyOneFiles)
{
    makeName2(); // a second call leaves each list as it was
    struct List { const std::string* entries; int count; const char* directory; };
    const List lists[] = {{stabs2Name, kStabs2Count, "stabs2"}, {stabs3Name, kStabs3Count, "stabs3"},
                          {instru2Name, kInstru2Count, "instrus"}, {voice2Name, kVoice2Count, "voices"}};
    // The set starts with the two id paths. Since paths is a set of full paths and files a set of
    // last components, the counts 82 and 81 mean that exactly one file name is reached through two
    // different paths.
    std::set<std::string> paths{kId53Path, kId54Path}, files;
    for (const List& l : lists) {
        for (int i = 0; i < l.count; ++i) {
            const std::string& path = l.entries[i];
            // rfind(prefix, 0) can only match at position 0, so this acts as a starts-with test.
            EXPECT_EQ(path.rfind(std::string(":/Resources/sounds/") + l.directory + "/", 0), 0u) << path;
            EXPECT_EQ(path.substr(path.size() - 4), ".wav");
            paths.insert(path);
        }
    }
    for (const std::string& p : paths) {
        files.insert(p.substr(p.find_last_of('/') + 1));
        // Every path must resolve to a file by its last component alone, because the scratch
        // directory is flat.
        EXPECT_TRUE(fs::exists(resourceFile(p.substr(p.find_last_of('/') + 1)))) << p;
    }
    EXPECT_EQ(paths.size(), 82u);
    EXPECT_EQ(files.size(), 81u);
}

TEST_F(SoundLibrary, EveryResourceLoadsWithItsGuardValues)
{
    std::vector<std::string> paths{kId53Path, kId54Path};
    // std::begin and std::end here require the name lists to be arrays of known size, not
    // pointers.
    paths.insert(paths.end(), std::begin(stabs2Name), std::end(stabs2Name));
    paths.insert(paths.end(), std::begin(stabs3Name), std::end(stabs3Name));
    paths.insert(paths.end(), std::begin(instru2Name), std::end(instru2Name));
    paths.insert(paths.end(), std::begin(voice2Name), std::end(voice2Name));
    int stereo = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Sample s;
        ASSERT_TRUE(s.loadFromResource(path, resources()));
        ASSERT_GT(s.getFrames(), 0);
        EXPECT_EQ(s.getLoopEnd(), s.getFrames() - 1);
        EXPECT_EQ(s.getSamplerate(), 44100);
        for (int c = 0; c < s.getChannelCount(); ++c)
            EXPECT_EQ(s.getBuffer(c)[s.getFrames()], s.getBuffer(c)[0]);
        // The bool adds 0 or 1. At least one resource must be stereo so that the two-channel
        // layout is exercised.
        stereo += s.getChannelCount() == 2;
    }
    EXPECT_GT(stereo, 0);
}

TEST_F(SoundLibrary, RootNoteFollowsTheWholePathWhileTheFileFollowsTheLastPart)
{
    Sample asStab, asInstru;
    // stabs3Name[4] and instru2Name[0] end in the same file name, as the next line checks. Their
    // data must therefore match, while their roots differ according to the directory.
    ASSERT_TRUE(asStab.loadFromResource(stabs3Name[4], resources()));
    ASSERT_TRUE(asInstru.loadFromResource(instru2Name[0], resources()));
    EXPECT_EQ(stabs3Name[4].substr(stabs3Name[4].rfind('/')), instru2Name[0].substr(instru2Name[0].rfind('/')));
    ASSERT_EQ(asStab.getFrames(), asInstru.getFrames());
    EXPECT_EQ(std::memcmp(asStab.getBuffer(0), asInstru.getBuffer(0), sizeof(float) * asStab.getFrames()), 0);
    EXPECT_EQ(asStab.getRootRatio(), ratioOf(48)); // +12 semitones
    EXPECT_EQ(asInstru.getRootRatio(), 1.0);

    // stabs3Name[20] is tuned one semitone down, so its ratio is the reciprocal of kSemitone.
    Sample minusOne;
    ASSERT_TRUE(minusOne.loadFromResource(stabs3Name[20], resources()));
    EXPECT_EQ(minusOne.getRootRatio(), 1.0 / kSemitone);
}

TEST_F(SoundLibrary, ResourceIdsLoadFromTheBundle)
{
    Instrument organ(256, 44100), pad(256, 44100);
    organ.loadFromId(53, 0, resources());
    pad.loadFromId(54, 0, resources());
    EXPECT_EQ(organ.getName(), "M1 Organ");
    EXPECT_GT(organ.getSample(0)->getFrames(), 0);
    Sample* s = pad.getSample(0);
    // Id 54 must loop from frame 12443, so it needs more frames than that.
    EXPECT_GT(s->getFrames(), 12443);
    EXPECT_EQ(s->getLoopStyle(), Sample::loop);
    EXPECT_EQ(s->getLoopStart(), 12443);
}

TEST_F(SoundLibrary, ResourceFilesThatDoNotLoad)
{
    // A 24-bit file is not a layout resources come in.
    {
        // The file is written into the scratch directory only. The closing brace destroys the
        // stream, so the bytes are flushed to disk before the loads below.
        std::ofstream f(resourceFile("Odd Layout.wav"), std::ios::binary);
        const char header[] = "RIFF\x30\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xac\0\0\x98\x09\x02\0\x03\0\x18\0data\x06\0\0\0";
        // sizeof - 1 drops the literal's terminating zero. The zeros embedded in the header are
        // kept, because write takes an explicit length.
        f.write(header, sizeof(header) - 1);
        f.write("\1\2\3\4\5\6", 6);
    }
    Sample s;
    // CaptureStdout swallows the error line printed by the failed load so the next line can search
    // it.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s.loadFromResource(":/Resources/sounds/stabs2/No Such Sound.wav", resources()));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Volantor2 > Sample::pathToBuffer error"), std::string::npos);
    // The 'test' directory does not exist. Loading relies on the last path part to reach the file
    // written above, which must then be refused for its layout.
    EXPECT_FALSE(s.loadFromResource(":/Resources/sounds/test/Odd Layout.wav", resources()));
    EXPECT_FALSE(s.loadFromResource(":/Resources/sounds/test/..", resources()));
    // After the failed loads the sample is left empty, with neither frames nor channels.
    EXPECT_EQ(s.getFrames(), 0);
    EXPECT_EQ(s.getChannelCount(), 0);

    // An id whose file is missing still gives an instrument, with an empty sample.
    fs::rename(resourceFile("m1organ.wav"), resourceFile("m1organ.moved"));
    Instrument organ(256, 44100);
    testing::internal::CaptureStdout();
    organ.loadFromId(53, 0, resources());
    // The captured error output is discarded.
    testing::internal::GetCapturedStdout();
    fs::rename(resourceFile("m1organ.moved"), resourceFile("m1organ.wav"));
    EXPECT_EQ(organ.getSampleCount(), 1);
    EXPECT_EQ(organ.getSample(0)->getFrames(), 0);
}

