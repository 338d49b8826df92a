#include "auwrapper/TandemFiles.h"

#include "auwrapper/TandemException.h"

#include <cstdio>
#include <memory>

namespace {

constexpr std::size_t kMaxLineCharacters = 2047;
constexpr OSStatus ioErr = -36;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

} // namespace

std::vector<unsigned char> loadFromFile(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    checkOrThrow(file != nullptr, fnfErr);
    checkOrThrow(std::fseek(file.get(), 0, SEEK_END) == 0, ioErr);
    const long size = std::ftell(file.get());
    checkOrThrow(size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0, ioErr);
    checkOrThrow(std::size_t(size) <= kMaxTandemFileBytes, memFullErr);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    checkOrThrow(bytes.empty() || std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size(), ioErr);
    return bytes;
}

void readLine(const unsigned char*& cursor, const unsigned char* end, std::string& line)
{
    if (cursor >= end)
        throw EOFException("End of file error");
    line.clear();
    while (cursor < end && *cursor != '\n' && *cursor != '\r') {
        if (line.size() < kMaxLineCharacters)
            line.push_back(char(*cursor));
        ++cursor;
    }
    if (cursor < end) {
        const unsigned char ending = *cursor++;
        if (ending == '\r' && cursor < end && *cursor == '\n')
            ++cursor;
    }
}
