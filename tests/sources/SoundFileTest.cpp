// Loading users' sound files into samples: formats and widths through
// libsndfile, MP3 through libmad (plain, with an upper-case extension and
// wrapped in a WAV container), files that must fail, and the path helpers.
// Fixtures are written at test time; MP3s are encoded with lame.
#include "engine/Sample.h"
#include "sources/PathNames.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Multiples of 1/128 survive 16-bit PCM exactly.
float pattern(int channel, int frame)
{
    // frame * 7 + channel * 13, taken modulo 200 and shifted by 100, gives integers from -100 to
    // 99, so each value is a multiple of 1/128 between -0.78125 and 0.7734375; at frame 0, channel
    // 0 gives -100/128 and channel 1 gives -87/128.
    return static_cast<float>(((frame * 7 + channel * 13) % 200) - 100) / 128.0f;
}

float sine(int frame, double hz, double amplitude)
{
    // Sampled at a fixed 44100 Hz whatever rate the file is written with.
    return static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * frame / 44100.0));
}

using Signal = std::function<float(int channel, int frame)>;

// Returns false if libsndfile refuses the format or writes fewer frames than asked; the file is
// closed in both cases.
bool writeSound(const std::string& path, int format, int channels, int rate, int frames, const Signal& signal)
{
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Written as 16-bit values: libsndfile reads them back as value / 32768.
    std::vector<short> data(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i) * channels + c] =
                static_cast<short>(std::clamp(std::lrint(signal(c, i) * 32768.0f), -32768L, 32767L));
    const sf_count_t written = sf_writef_short(file, data.data(), frames);
    sf_close(file);
    return written == frames;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A default-constructed istreambuf_iterator marks end of stream, so the whole file is read; a
    // missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Little-endian order as RIFF requires; le32(44100) gives the bytes 0x44 0xAC 0x00 0x00.
std::string le32(uint32_t v)
{
    return {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

std::string le16(uint16_t v) { return {char(v & 0xff), char(v >> 8)}; }

// A RIFF/WAVE file with a plain 16-byte 'fmt ' chunk and one data chunk.
std::string wavBytes(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& data,
                     uint32_t claimedDataSize)
{
    // align is bytes per frame, 2 for one 16-bit channel, and the byte rate is 44100 times that;
    // bits of 0 give 0 for both.
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string fmt = le16(tag) + le16(channels) + le32(44100) + le32(44100u * align) + le16(align) + le16(bits);
    // claimedDataSize is written as given, not taken from data, so a test can claim more data than
    // the file holds.
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(claimedDataSize) + data;
    // RIFF chunks are padded to an even length; the pad byte counts in the RIFF size but not in
    // the data chunk size.
    if (data.size() % 2)
        body += '\0';
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// The tests pass frames + 1 so the guard value after the last frame is scanned too.
float peak(const float* buffer, int frames)
{
    float p = 0.0f;
    for (int i = 0; i < frames; ++i)
        p = std::max(p, std::fabs(buffer[i]));
    return p;
}

// The shell's command -v exits with 0 only when lame is found on the path; its output is
// discarded.
bool haveLame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

class SoundFile : public testing::Test
{
protected:
    // One temporary directory serves every test in the suite and is removed after the last, so
    // files written by one test are still there for later ones.
    static void SetUpTestSuite()
    {
        char name[] = "/tmp/vlt2-soundfile-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    static std::string at(const std::string& name) { return dir + "/" + name; }

    // Encodes `frames` frames of `signal` at 44.1 kHz with lame, in the given channel mode.
    static std::string encodeMp3(const std::string& name, int channels, const Signal& signal, int frames = 22050)
    {
        const std::string wav = at(name + ".source.wav");
        const std::string mp3 = at(name);
        EXPECT_TRUE(writeSound(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 44100, frames, signal));
        const std::string mode = channels == 1 ? "m" : "s";
        // Paths are wrapped in single quotes for the shell; -m m or -m s picks mono or stereo, and
        // -b 128 sets 128 kbit/s.
        const std::string command = "lame --quiet -m " + mode + " -b 128 '" + wav + "' '" + mp3 + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return mp3;
    }

    static std::string dir;
};

// Set by SetUpTestSuite before any test runs.
std::string SoundFile::dir;

// A freshly loaded sound starts playback and its loop at frame 0, has no loop style and a root
// ratio of 1.
void expectDefaults(const Sample& s)
{
    EXPECT_EQ(s.getStartPlay(), 0);
    EXPECT_EQ(s.getLoopStart(), 0);
    EXPECT_EQ(s.getLoopStyle(), Sample::noLoop);
    EXPECT_EQ(s.getRootRatio(), 1.0);
}

} // namespace

TEST_F(SoundFile, LoadsEveryFormatAndKeepsTwoChannelsAtMost)
{
    struct Case { const char* name; int format; int channels; int rate; int frames; };
    const std::vector<Case> cases = {
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1000},
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 777},
        {"quad.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 48000, 500},
        {"stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 32000, 640},
        {"mono.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 1234},
        {"one-frame.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = at(c.name);
        ASSERT_TRUE(writeSound(path, c.format, c.channels, c.rate, c.frames, pattern));
        Sample s;
        ASSERT_TRUE(s.load(path));
        // Channels past the second are dropped, so the quad file keeps 2 and the mono files keep
        // 1.
        const int kept = std::min(c.channels, 2);
        EXPECT_EQ(s.getChannelCount(), kept);
        EXPECT_EQ(s.getFrames(), c.frames);
        // The loop ends on the last frame; for the one-frame file that is frame 0.
        EXPECT_EQ(s.getLoopEnd(), std::max(c.frames - 1, 0));
        EXPECT_EQ(s.getSamplerate(), c.rate);
        expectDefaults(s);
        for (int ch = 0; ch < kept; ++ch) {
            const float* buffer = s.getBuffer(ch);
            ASSERT_NE(buffer, nullptr);
            for (int i = 0; i < c.frames; ++i)
                ASSERT_EQ(buffer[i], pattern(ch, i)) << "channel " << ch << " frame " << i;
            // Each buffer holds one value past the last frame, which must equal frame 0.
            EXPECT_EQ(buffer[c.frames], buffer[0]) << "guard of channel " << ch;
        }
        // Two kept channels need separate buffers; with one channel, buffer 1 is null.
        if (kept == 2)
            EXPECT_NE(s.getBuffer(0), s.getBuffer(1));
        else
            EXPECT_EQ(s.getBuffer(1), nullptr);
    }
}

TEST_F(SoundFile, ReloadingReplacesTheBuffers)
{
    const std::string stereo = at("reload-stereo.wav"), mono = at("reload-mono.wav");
    ASSERT_TRUE(writeSound(stereo, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 300, pattern));
    ASSERT_TRUE(writeSound(mono, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 200, pattern));
    Sample s;
    ASSERT_TRUE(s.load(stereo));
    // Loading mono over stereo must drop the second buffer, not leave the old one behind.
    ASSERT_TRUE(s.load(mono));
    EXPECT_EQ(s.getChannelCount(), 1);
    EXPECT_EQ(s.getFrames(), 200);
    EXPECT_EQ(s.getBuffer(1), nullptr);
    // A failed load leaves the loaded sound as it was.
    EXPECT_FALSE(s.load(at("missing.wav")));
    EXPECT_EQ(s.getFrames(), 200);
    EXPECT_EQ(s.getBuffer(0)[199], pattern(0, 199));
}

TEST_F(SoundFile, FailsCleanlyOnFilesItCannotPlay)
{
    // Each file below fails for its own reason: no frames, no bytes, plain text, zero channels or
    // an unknown format tag; 0x10 bytes stand as sample data.
    const std::string pcm = std::string(200, '\x10');
    writeBytes(at("no-frames.wav"), wavBytes(1, 1, 16, "", 0));
    writeBytes(at("empty.wav"), "");
    writeBytes(at("text.wav"), "this is a shopping list, not a sound\n");
    writeBytes(at("bad-channels.wav"), wavBytes(1, 0, 16, pcm, 200));
    writeBytes(at("other-codec.wav"), wavBytes(0x99, 1, 16, pcm, 200));
    std::string noise;
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 37 + 11) % 251);
    writeBytes(at("noise.mp3"), noise);
    writeBytes(at("empty.mp3"), "");
    // Format tag 0x55 is the one isWavMp3 recognises below, so this file goes to the MP3 decoder
    // with noise as data and must still fail.
    writeBytes(at("noise-in-wav.wav"), wavBytes(0x55, 1, 0, noise, static_cast<uint32_t>(noise.size())));
    // A directory named like an MP3 and the suite directory itself must both fail to load.
    fs::create_directories(at("folder.mp3"));

    // A failed load on a fresh sample leaves it empty: no frames, no channels and no buffer.
    const std::vector<std::string> paths = {
        "", at("missing.wav"), at("missing.mp3"), at("no-frames.wav"), at("empty.wav"), at("text.wav"),
        at("bad-channels.wav"), at("other-codec.wav"), at("noise.mp3"), at("empty.mp3"),
        at("noise-in-wav.wav"), at("folder.mp3"), dir,
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Sample s;
        EXPECT_FALSE(s.load(path));
        EXPECT_EQ(s.getFrames(), 0);
        EXPECT_EQ(s.getChannelCount(), 0);
        EXPECT_EQ(s.getBuffer(0), nullptr);
    }
}

TEST_F(SoundFile, TruncatedFilesKeepTheFramesTheyHave)
{
    // libsndfile shortens a cut WAV to its data; a cut FLAC still claims its
    // whole length, and only the frames that can be read are kept.
    struct Case { const char* name; int format; int channels; int frames; size_t keptBytes; };
    // The WAV keeps 44 header bytes, 300 stereo 16-bit frames of 4 bytes and 2 bytes of the next
    // frame, so the cut falls mid-frame; the FLAC is cut after 12000 bytes.
    const std::vector<Case> cases = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000, 44 + 300 * 4 + 2},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 20000, 12000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = at(std::string("whole-") + c.name), cut = at(c.name);
        ASSERT_TRUE(writeSound(whole, c.format, c.channels, 44100, c.frames, pattern));
        const std::string bytes = readBytes(whole);
        // The cut must fall inside the file, or the whole sound would load.
        ASSERT_LT(c.keptBytes, bytes.size());
        writeBytes(cut, bytes.substr(0, c.keptBytes));
        Sample s;
        ASSERT_TRUE(s.load(cut));
        const int frames = s.getFrames();
        // More than 100 frames survive in each case, and the loop end follows the frames actually
        // kept.
        EXPECT_GT(frames, 100);
        EXPECT_LT(frames, c.frames);
        EXPECT_EQ(s.getLoopEnd(), frames - 1);
        for (int ch = 0; ch < std::min(c.channels, 2); ++ch) {
            SCOPED_TRACE(ch);
            const float* buffer = s.getBuffer(ch);
            for (int i = 0; i < frames; ++i)
                ASSERT_EQ(buffer[i], pattern(ch, i)) << "frame " << i;
            EXPECT_EQ(buffer[frames], buffer[0]);
        }
    }
}

TEST_F(SoundFile, RefusesFilesBeyondTheMemoryBound)
{
    // 300 million 8-bit frames, on disk as a sparse file: over 1 GiB of floats.
    const uint32_t frames = 300000000;
    const std::string path = at("huge.wav");
    // Only the 44-byte header is written; resizing to 44 plus frames bytes makes the data chunk as
    // long as it claims without writing it.
    writeBytes(path, wavBytes(1, 1, 8, "", frames));
    fs::resize_file(path, 44 + static_cast<uintmax_t>(frames));
    Sample s;
    EXPECT_FALSE(s.load(path));
    EXPECT_EQ(s.getBuffer(0), nullptr);
}

TEST_F(SoundFile, DecodesMp3FilesWhateverTheirExtensionCase)
{
    if (!haveLame())
        GTEST_SKIP() << "lame is not installed";
    // Channel 0 peaks at 0.5 and channel 1 at 0.25, so the peaks below tell the channels apart and
    // show they were not swapped.
    const auto tone = [](int c, int i) { return sine(i, 440.0, c ? 0.25 : 0.5); };
    const std::string mono = encodeMp3("mono.mp3", 1, tone);
    const std::string stereo = encodeMp3("stereo.mp3", 2, tone);
    // Six seconds: more than the first decoding buffer of 230400 values.
    const std::string longer = encodeMp3("long.mp3", 2, tone, 6 * 44100);
    const std::string upper = at("Loop.MP3");
    // The upper-case copy must decode like the original.
    fs::copy_file(stereo, upper);

    struct Case { std::string path; int channels; int encodedFrames; };
    const std::vector<Case> cases = {{mono, 1, 22050}, {stereo, 2, 22050}, {upper, 2, 22050}, {longer, 2, 6 * 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Sample s, direct;
        ASSERT_TRUE(s.load(c.path));
        // loadFromMp3 decodes directly; load must reach the same decoder and give the same frame
        // count.
        ASSERT_TRUE(direct.loadFromMp3(c.path));
        EXPECT_EQ(s.getChannelCount(), c.channels);
        // Encoder delay and padding are decoded too.
        EXPECT_GE(s.getFrames(), c.encodedFrames);
        // An MPEG layer III frame holds 1152 samples per channel, so up to four frames of delay
        // and padding are allowed.
        EXPECT_LT(s.getFrames(), c.encodedFrames + 4 * 1152);
        EXPECT_EQ(s.getFrames(), direct.getFrames());
        EXPECT_EQ(s.getLoopEnd(), s.getFrames() - 1);
        EXPECT_EQ(s.getSamplerate(), 44100);
        expectDefaults(s);
        // Scans frames + 1 values, so the guard after the last frame is included.
        EXPECT_NEAR(peak(s.getBuffer(0), s.getFrames() + 1), 0.5f, 0.05f);
        if (c.channels == 1) {
            EXPECT_EQ(s.getBuffer(1), nullptr);
        } else {
            ASSERT_NE(s.getBuffer(1), nullptr);
            EXPECT_NE(s.getBuffer(1), s.getBuffer(0));
            EXPECT_NEAR(peak(s.getBuffer(1), s.getFrames() + 1), 0.25f, 0.05f);
        }
        // A 440 Hz tone moves by at most 2 * pi * 440 / 44100 * amplitude a
        // frame: no jump where the buffers grew.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 2000; i < s.getFrames(); ++i)
                ASSERT_LT(std::fabs(s.getBuffer(ch)[i] - s.getBuffer(ch)[i - 1]), 0.05f) << "frame " << i;
    }
}

// A WAV whose format tag says MPEG layer III, with a plain 16-byte 'fmt '
// chunk or with the 30-byte layer III form most writers use; libsndfile
// refuses the two differently, and both must reach the MP3 decoder.
TEST_F(SoundFile, DecodesMp3WrappedInAWavContainer)
{
    if (!haveLame())
        GTEST_SKIP() << "lame is not installed";
    const std::string mp3 = encodeMp3("wrapped.mp3", 1, [](int, int i) { return sine(i, 330.0, 0.5); });
    const std::string data = readBytes(mp3);
    // With format tag 0x55 and 0 bits, the plain 'fmt ' chunk gets a block align and a byte rate
    // of 0.
    const std::string plain = wavBytes(0x55, 1, 0, data, static_cast<uint32_t>(data.size()));
    // cbSize 12, then id, flags, block size, frames per block, codec delay.
    const std::string layer3Fields = le16(0x55) + le16(1) + le32(44100) + le32(16000) + le16(1) + le16(0) +
                                     le16(12) + le16(1) + le32(2) + le16(417) + le16(1) + le16(1393);
    // The 'fmt ' chunk is 30 bytes: the 16 standard ones, 2 for cbSize and 12 layer III bytes; the
    // data is padded to even length as wavBytes does.
    const std::string layer3Body = "WAVE" + std::string("fmt ") + le32(30) + layer3Fields + "data" +
                                   le32(static_cast<uint32_t>(data.size())) + data + std::string(data.size() % 2, '\0');
    const std::string layer3 = "RIFF" + le32(static_cast<uint32_t>(layer3Body.size())) + layer3Body;

    Sample direct;
    ASSERT_TRUE(direct.loadFromMp3(mp3));
    for (const auto& [name, bytes] : {std::pair{"plain-fmt.wav", plain}, std::pair{"layer3-fmt.wav", layer3}}) {
        const std::string wrapped = at(name);
        writeBytes(wrapped, bytes);
        SF_INFO info{};
        // libsndfile is opened only to learn whether it accepts the file and to record its error
        // for the failure message; load must succeed either way.
        SNDFILE* file = sf_open(wrapped.c_str(), SFM_READ, &info);
        const int error = sf_error(nullptr);
        if (file)
            sf_close(file);
        EXPECT_TRUE(Sample::isWavMp3(wrapped)) << name;
        Sample s;
        ASSERT_TRUE(s.load(wrapped)) << name << " (libsndfile: " << error << ")";
        EXPECT_EQ(s.getChannelCount(), 1) << name;
        EXPECT_EQ(s.getSamplerate(), 44100) << name;
        // When libsndfile refused the file, the frames came from libmad and must match the bare
        // MP3 file's count.
        if (!file) { // decoded by libmad: the same frames as the MP3 file itself
            EXPECT_EQ(s.getFrames(), direct.getFrames()) << name;
            EXPECT_NEAR(peak(s.getBuffer(0), s.getFrames()), 0.5f, 0.05f) << name;
        }
    }
}

TEST_F(SoundFile, RecognisesMp3InWavByItsFormatTag)
{
    const std::string pcm(100, '\0');
    const std::string header = wavBytes(0x55, 1, 0, pcm, 100);
    writeBytes(at("tag55.wav"), header);
    // The format tag starts at byte 20 after RIFF, size, WAVE, 'fmt ' and the chunk size; 21 bytes
    // hold only half of it, so the short file is not recognised.
    writeBytes(at("tag55-short.wav"), header.substr(0, 21));
    writeBytes(at("pcm.wav"), wavBytes(1, 1, 16, pcm, 100));
    std::string notRiff = header;
    // The same tag under RIFX is refused, so the RIFF identifier is checked too.
    notRiff.replace(0, 4, "RIFX");
    writeBytes(at("not-riff.wav"), notRiff);

    struct Case { std::string path; bool expected; };
    const std::vector<Case> cases = {
        {at("tag55.wav"), true}, {at("tag55-short.wav"), false}, {at("pcm.wav"), false},
        {at("not-riff.wav"), false}, {at("missing.wav"), false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sample::isWavMp3(c.path), c.expected) << c.path;
}

TEST(PathNames, CutsNamesAndRecognisesMp3)
{
    struct Base { const char* path; const char* expected; };
    const std::vector<Base> bases = {
        {"/home/me/kick.take2.wav", "kick.take2"}, {"C:\\Samples\\Snare.aif", "Snare"},
        {"mixed/dir\\hat.wav", "hat"}, {"dir.v2/noext", "noext"}, {"plain", "plain"},
        {"/trailing/", ""}, {"", ""},
    };
    // The base name drops the directory after either slash kind and only the last extension; a dot
    // in a directory name is not an extension, and a trailing separator gives an empty name.
    for (const Base& b : bases)
        EXPECT_EQ(getBaseName(b.path), b.expected) << b.path;

    struct Mp3 { const char* path; bool expected; };
    const std::vector<Mp3> mp3s = {
        {"a.mp3", true}, {"Loop.MP3", true}, {"x.Mp3", true}, {".mp3", true}, {"mp3", false},
        {"a.mp3.wav", false}, {"a.mp4", false}, {"amp3", false}, {"", false},
    };
    // The match ignores case and needs the dot: ".mp3" alone counts, while "mp3" and "amp3" do
    // not.
    for (const Mp3& m : mp3s)
        EXPECT_EQ(endsWithMp3(m.path), m.expected) << m.path;

    struct Prefix { const char* text; const char* prefix; bool expected; };
    const std::vector<Prefix> prefixes = {
        {"anything", "", true}, {"", "", true}, {":/Resources/x", ":/", true}, {"/a", ":/", false},
        {"ab", "abc", false}, {"abc", "abc", true},
    };
    // An empty prefix matches any text, and a prefix longer than the text never matches.
    for (const Prefix& p : prefixes)
        EXPECT_EQ(starts_with(p.text, p.prefix), p.expected) << p.text << " / " << p.prefix;
}
