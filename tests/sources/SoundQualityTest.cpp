// Every built-in and resource sound, as generated: its pitch against its root
// note, its level, its DC offset and its edges.
#include "sources/WaveFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One manifest row. The defaults matter only until manifest() overwrites each field from the row.
struct Entry
{
    std::string kind, key, file;
    int channels = 1, root = 60, start = 0, length = 0;
    bool tonal = true;
};

// Skips the header line and then splits each row on tabs in a fixed column order: kind, key, file,
// channels, root, tonal, start, length. stoi throws on an empty or non-numeric column, so a short
// row fails the test instead of being read as zero. A missing manifest yields no entries, which
// only the first test's size check catches.
std::vector<Entry> manifest()
{
    std::ifstream in(std::string(VOLANTOR_SOUND_DIR) + "/manifest.tsv");
    std::vector<Entry> entries;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        Entry e;
        std::string channels, root, tonal, start, length;
        std::getline(row, e.kind, '\t');
        std::getline(row, e.key, '\t');
        std::getline(row, e.file, '\t');
        std::getline(row, channels, '\t');
        std::getline(row, root, '\t');
        std::getline(row, tonal, '\t');
        std::getline(row, start, '\t');
        std::getline(row, length, '\t');
        e.channels = std::stoi(channels);
        e.root = std::stoi(root);
        // Only the exact text "1" marks a sound as tonal.
        e.tonal = tonal == "1";
        e.start = std::stoi(start);
        e.length = std::stoi(length);
        entries.push_back(e);
    }
    return entries;
}

// The frames a note plays, first channel: the array from its start position
// up to its last frame (the guard excluded), or the whole WAV.
std::vector<float> playedFrames(const Entry& e)
{
    std::vector<float> v;
    if (e.kind == "builtin") {
        // A builtin sound is a raw float array of length frames. That length includes the trailing
        // guard frame, which end() - 1 drops, and start skips the frames before playback begins.
        std::ifstream in(std::string(VOLANTOR_SOUND_DIR) + "/" + e.file, std::ios::binary);
        std::vector<float> all(e.length);
        in.read(reinterpret_cast<char*>(all.data()), (std::streamsize)(all.size() * sizeof(float)));
        v.assign(all.begin() + e.start, all.end() - 1);
    } else {
        // For resource sounds, file holds the WAV's own path. Only channel 0 is read.
        std::ifstream in(e.file, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        WaveFile w(bytes.data(), bytes.size());
        v.resize(w.frameCount);
        w.read(v.data(), w.frameCount, 0);
    }
    return v;
}

// An in-place radix-2 FFT; n must be a power of two. The first loop runs j as a bit-reversed
// counter and swaps each pair once. For n = 8 it swaps 1 with 4 and 3 with 6, and leaves 2 in
// place. The second loop then applies butterflies for block sizes 2, 4 and so on up to n, using
// the twiddle factor e^(-2πi/len).
void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], t = wk * a[i + k + len / 2];
                a[i + k] = u + t;
                a[i + k + len / 2] = u - t;
            }
        }
    }
}

// Equal temperament with note 69 at 440 Hz, so note 60 gives about 261.63 Hz.
double noteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The lowest clear spectral peak of the sustained part: the fundamental of a
// note, or the lowest note of a chord.
double lowestPeakHz(const std::vector<float>& v, int root)
{
    // Leaves out the first and last tenth of the sound and analyses at most 32768 of the remaining
    // frames. For 100000 frames, begin is 10000 and count is min(80000, 32768) = 32768.
    const size_t begin = v.size() / 10;
    const size_t count = std::min<size_t>(v.size() - begin - v.size() / 10, 32768);
    // Zero-padding to 131072 points gives bins of 44100/131072 ≈ 0.336 Hz.
    const size_t n = 131072;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < count; ++i)
        a[i] = v[begin + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (count - 1)));
    fft(a);
    const double binHz = 44100.0 / n;
    // The search runs from 2.5 times below the root's frequency up to 6000 Hz. For root 60 that is
    // 104.65 Hz, or bin 311, up to bin 17832.
    const size_t low = (size_t)(noteHz(root) / 2.5 / binHz), high = (size_t)(6000 / binHz);
    // The vector is sized high + 2 so that k + 1 exists for the last candidate. Bins below low
    // stay at zero and are never candidates.
    std::vector<double> mag(high + 2);
    double top = 0;
    for (size_t k = low; k <= high + 1; ++k)
        top = std::max(top, mag[k] = std::abs(a[k]));
    for (size_t k = low + 1; k <= high; ++k) {
        // The lowest local maximum that reaches 15% of the strongest bin wins, so a louder
        // overtone does not hide the fundamental.
        if (mag[k] >= 0.15 * top && mag[k] >= mag[k - 1] && mag[k] >= mag[k + 1]) {
            const double l = std::log(mag[k - 1] + 1e-12), c = std::log(mag[k]), r = std::log(mag[k + 1] + 1e-12);
            // Parabolic interpolation on log magnitudes gives a fractional bin offset. The 1e-12
            // keeps the log finite when a neighbour is zero.
            const double offset = 0.5 * (l - r) / (l - 2 * c + r);
            return (k + offset) * binHz;
        }
    }
    // With no qualifying peak the result is 0. log2 then gives -infinity cents, and the check
    // fails.
    return 0;
}

} // namespace

TEST(SoundQuality, TonalSoundsSoundAtTheirRoot)
{
    const auto entries = manifest();
    // Requiring more than 140 rows keeps a missing or cut-off manifest from passing with nothing
    // checked.
    ASSERT_GT(entries.size(), 140u);
    int tonal = 0;
    for (const Entry& e : entries) {
        if (!e.tonal)
            continue;
        SCOPED_TRACE(e.kind + " " + e.key);
        const double hz = lowestPeakHz(playedFrames(e), e.root);
        // The deviation in cents is 1200·log2 of the frequency ratio; the 20-cent limit is a fifth
        // of a semitone.
        const double cents = 1200 * std::log2(hz / noteHz(e.root));
        EXPECT_LT(std::fabs(cents), 20.0) << "measured " << hz << " Hz for root " << e.root;
        ++tonal;
    }
    EXPECT_GT(tonal, 80);
}

TEST(SoundQuality, NoClippingNoOffsetNoClicks)
{
    for (const Entry& e : manifest()) {
        SCOPED_TRACE(e.kind + " " + e.key);
        const std::vector<float> v = playedFrames(e);
        ASSERT_GT(v.size(), 100u);
        double peak = 0, sum = 0;
        for (float x : v) {
            peak = std::max(peak, (double)std::fabs(x));
            sum += x;
        }
        EXPECT_LT(peak, 0.999);
        EXPECT_GT(peak, 0.1); // not silent either
        // The mean sample value serves as the DC offset and must stay within 0.02 of full scale.
        EXPECT_LT(std::fabs(sum / v.size()), 0.02);
        EXPECT_LT(std::fabs(v.front()), 0.03) << "starts with a click";
        EXPECT_LT(std::fabs(v.back()), 0.03) << "ends with a click";
    }
}
