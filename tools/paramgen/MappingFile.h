// Lines of a TDParameters.txt and the file they make.
#pragma once

#include <string>
#include <vector>

struct MappingLine {
    int index = 0;
    bool globalMeta = false;
    std::string name;
    double minimum = 0;
    double maximum = 1;
    std::string values = "="; // "=", "?", "b", "i" or names joined by "|"
    std::string unit = "-";
    double defaultValue = 0; // in the host's range
};

// The host's value for the plug-in's 0..1 `value`, as the wrapper scales it.
inline double hostValue(double minimum, double maximum, double value) { return minimum + (maximum - minimum) * value; }

// A heading, then the lines, each after the comment above it when it has one
// (an empty comment: none). Written beside `path` and renamed into place, so
// that no half-written file is left; false with a message on stderr.
bool writeMappingFile(const std::string& path, const std::vector<MappingLine>& lines,
                      const std::vector<std::string>& commentsBefore = {});
