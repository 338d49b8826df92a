// Small files the platform layer reads and writes whole: property lists and
// preferences.
#pragma once

#include <cstddef>
#include <string>

namespace cf {

// Reads a regular file of at most `limit` bytes into `data`; false for
// anything else (missing, too large, not a regular file, a name holding NUL).
bool readSmallFile(const std::string& file, std::size_t limit, std::string& data);

// Writes `length` bytes to `file` through a temporary file renamed into
// place, so that a reader never sees half of it.
bool writeFileAtomically(const std::string& file, const void* data, std::size_t length);

} // namespace cf
