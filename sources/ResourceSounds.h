// Resource sounds: WAV files of a resources directory, named by resource
// paths (":/Resources/sounds/<directory>/<file>.wav") of which only the last
// component finds the file.
#pragma once

#include "sources/SoundData.h"

#include <string>

// The bytes of the file a resource path names in `resourcesDirectory`
// (new[], the caller frees them), or null with a diagnostic line.
char* readResourceFile(const std::string& resourcesDirectory, const std::string& path, long* size = nullptr);
// That file decoded; only the three layouts resource files come in are read.
bool readResourceSound(const std::string& resourcesDirectory, const std::string& path, SoundData& out);
