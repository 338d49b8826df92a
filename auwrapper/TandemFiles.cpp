/*
 * Reads whole files into memory and splits byte buffers into lines for the wrapper's text files.
 * loadFromFile checks the size with stat before reading, and readLine walks a cursor across the
 * loaded bytes one line per call.
 */
#include "auwrapper/TandemFiles.h"

#include "auwrapper/TandemException.h"
#include "cf/Files.h"

#include <sys/stat.h>

namespace {

constexpr std::size_t kMaxLineCharacters = 2047;

} // namespace

std::vector<unsigned char> loadFromFile(const std::string& path)
{
    struct stat info;
    checkOrThrow(stat(path.c_str(), &info) == 0, fnfErr);
    // An oversized file is refused before any of it is read.
    checkOrThrow(std::size_t(info.st_size) <= kMaxTandemFileBytes, memFullErr);
    std::string text;
    checkOrThrow(cf::readSmallFile(path, kMaxTandemFileBytes, text), ioErr);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void readLine(const unsigned char*& cursor, const unsigned char* end, std::string& line)
{
    if (cursor >= end)
        throw EOFException("End of file error");
    line.clear();
    while (cursor < end && *cursor != '\n' && *cursor != '\r') {
        // Characters past the cap are dropped, but the cursor still moves, so the next call starts
        // at the following line.
        if (line.size() < kMaxLineCharacters)
            line.push_back(char(*cursor));
        ++cursor;
    }
    if (cursor < end) {
        const unsigned char ending = *cursor++;
        // "\r\n" is taken as one ending, while "\n\r" counts as two, which yields an empty line
        // between them.
        if (ending == '\r' && cursor < end && *cursor == '\n')
            ++cursor;
    }
}
