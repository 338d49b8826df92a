// Whole files and their lines, for the wrapper's text lists and presets.
#pragma once

#include <string>
#include <vector>

// The file's bytes; throws MacOSException (fnfErr when it cannot be opened,
// ioErr when it cannot be read, memFullErr past kMaxTandemFileBytes).
std::vector<unsigned char> loadFromFile(const std::string& path);

// Lists and presets are small: a larger file is refused rather than read.
constexpr std::size_t kMaxTandemFileBytes = 64u << 20;

// The line at `cursor` (before `end`), without its ending: "\r", "\n" and
// "\r\n" each end one line, the last line needs none. Keeps at most 2047
// characters and skips the rest of a longer line. Moves `cursor` past the
// ending; throws EOFException "End of file error" when `cursor` is at `end`.
void readLine(const unsigned char*& cursor, const unsigned char* end, std::string& line);
