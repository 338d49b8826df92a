/*
 * Checks the parameter-mapping reader on arbitrary bytes: the first byte times 8 is the plug-in's
 * parameter count, and the rest is the mapping file. Every line, as readLine splits it, is read
 * both by readParameterLineFields and by sscanf, and the two must agree on success and on every
 * field. The whole file then goes through parseParameterMapping, which may fail only in the two
 * ways the handlers accept. Each parameter it returns must have an index not seen before and pass
 * checkParameter, which also builds the Audio Unit records and releases every CF object it makes.
 */
#include "auwrapper/ParameterMapping.h"
#include "auwrapper/TandemException.h"
#include "auwrapper/TandemFiles.h"
#include "cf/CoreFoundation.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "MappingFuzz: %s\n", what);
        std::abort();
    }
}

bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// The line as the reader gets it, read by ours and by the library's scanf.
void compareWithLibrary(const std::string& raw)
{
    // Copying through c_str cuts the line at its first NUL, so "a\0b" is compared as "a".
    const std::string line = raw.c_str();
    ParameterLineFields ours, library;
    const bool read = readParameterLineFields(line.c_str(), ours);
    std::vector<char> identifier(33), name(256), values(1024), unit(256);
    // All seven assignments are needed. The suppressed %*[\t] runs demand at least one tab between
    // fields but are not counted, and the widths 32, 255 and 1023 keep each text inside its
    // buffer.
    const bool libraryRead =
        std::sscanf(line.c_str(), "%32s%*[\t]%255[^\t]%*[\t]%f%*[\t]%f%*[\t]%1023[^\t]%*[\t]%255[^\t]%*[\t]%f",
                    identifier.data(), name.data(), &library.minimum, &library.maximum, values.data(), unit.data(),
                    &library.defaultValue) == 7;
    require(read == libraryRead, "the library reads the line otherwise");
    if (!read)
        return;
    require(ours.identifier == identifier.data() && ours.name == name.data() && ours.values == values.data() &&
                ours.unit == unit.data(),
            "a text field differs from the library's");
    require(sameFloat(ours.minimum, library.minimum) && sameFloat(ours.maximum, library.maximum) &&
                sameFloat(ours.defaultValue, library.defaultValue),
            "a number differs from the library's");
}

void checkParameter(const MappedParameter& p, std::int32_t count)
{
    // With a count of 0, any parameter returned fails here.
    require(p.index >= 0 && p.index < count, "index outside the plug-in");
    require(std::isfinite(p.minimum) && std::isfinite(p.maximum) && p.minimum < p.maximum &&
                std::isfinite(p.maximum - p.minimum) && p.minimum <= p.defaultValue && p.defaultValue <= p.maximum,
            "range or default out of order");
    require(!p.name.empty() && p.name.size() <= 255 && p.name.find('\t') == std::string::npos &&
                p.name.find('\0') == std::string::npos,
            "bad name");
    // A unit written as "-" must not come through as a unit name.
    require(p.unitName.size() <= 255 && p.unitName != "-", "bad unit");
    std::string joined;
    for (std::size_t i = 0; i < p.valueNames.size(); ++i)
        joined += (i ? "|" : "") + p.valueNames[i];
    require(joined.size() <= 1023 && joined.find('\t') == std::string::npos, "bad value names");
    require(p.form == ParameterValueForm::kNames || p.valueNames.empty(), "value names without a list");

    AudioUnitParameterInfo info = makeParameterInfo(p);
    // The record keeps at most the first 51 bytes of the name, with a NUL at index 51.
    require(info.cfNameString != nullptr && info.name[51] == 0 && std::strncmp(info.name, p.name.c_str(), 51) == 0,
            "bad record name");
    require((info.unitName != nullptr) == !p.unitName.empty(), "unit name lost");
    CFArrayRef names = makeParameterValueStrings(p);
    require((names != nullptr) == (p.form == ParameterValueForm::kNames), "value strings for the wrong form");
    require(!names || CFArrayGetCount(names) == CFIndex(p.valueNames.size()), "value strings miscounted");
    // Every CF object made above is released, so none builds up across inputs.
    CFRelease(info.cfNameString);
    if (info.unitName)
        CFRelease(info.unitName);
    if (names)
        CFRelease(names);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A first byte of 0..255 gives counts 0..2040. A byte of 129 or more gives 1032 or more, which
    // is over 1024 and the only case where "Too many mapped parameters" is accepted.
    const std::int32_t count = std::int32_t(data[0]) * 8;
    const unsigned char* file = data + 1;
    const std::size_t bytes = size - 1;

    std::string line;
    for (const unsigned char* cursor = file; cursor < file + bytes;) {
        readLine(cursor, file + bytes, line);
        compareWithLibrary(line);
    }

    std::vector<MappedParameter> mapped;
    try {
        mapped = parseParameterMapping(file, bytes, count);
    } catch (const EOFException&) {
        // Running out of data is accepted only for an empty file.
        require(bytes == 0, "end of data before the end");
        return 0;
    } catch (const TandemException& e) {
        require(std::strcmp(e.what(), "Too many mapped parameters") == 0 && count > 1024, "unexpected failure");
        return 0;
    }
    require(mapped.size() <= 1024, "more than 1024 listed");
    std::set<std::int32_t> seen;
    for (const MappedParameter& p : mapped) {
        require(seen.insert(p.index).second, "an index listed twice");
        checkParameter(p, count);
    }
    return 0;
}
