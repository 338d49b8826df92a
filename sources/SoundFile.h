// Reading users' sound files: libsndfile for WAV, AIFF, FLAC and the rest,
// libmad for MP3 files and for MPEG audio in a WAV container. Only the first
// two channels of a wider file are kept.
#pragma once

#include "sources/SoundData.h"

#include <string>

// The whole file, routed by its name and header; false (with `out`
// untouched) when it cannot be read.
bool readSoundFile(const std::string& path, SoundData& out);
// An MP3 file, or MPEG audio in a WAV container, decoded whole.
bool readMp3File(const std::string& path, SoundData& out);
// True when the file is a WAV whose format tag says MPEG layer III.
bool isWavMp3File(const std::string& path);
