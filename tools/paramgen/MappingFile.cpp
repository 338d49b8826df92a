/*
 * Writes mapping lines as a tab-separated table under a fixed heading, with an optional "; "
 * comment line before any entry. The text goes into a ".partial" file that is renamed over the
 * target only after a full write and close. number prints values compactly, and field blanks
 * control characters, so no entry can break the columns or lines.
 */
#include "tools/paramgen/MappingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Six significant digits read back as the same float for every value here.
std::string number(double value)
{
    char text[32];
    // For example, 0.5 prints "0.5", 1500 prints "1500" and 1234567 prints "1.23457e+06", well
    // inside 32 bytes.
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Tabs and line ends would split the line; other control characters show as nothing.
std::string field(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    return out;
}

} // namespace

bool writeMappingFile(const std::string& path, const std::vector<MappingLine>& lines,
                      const std::vector<std::string>& commentsBefore)
{
    // The partial file sits beside the target, so the rename stays within one directory.
    const std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "vlt2-paramgen: cannot write %s: %s\n", partial.c_str(), std::strerror(errno));
        return false;
    }
    std::string text = "identifier\tname\tminimum\tmaximum\tvalues\tunit\tdefault\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // commentsBefore[i] belongs before line i; a shorter vector or an empty string means no
        // comment.
        if (i < commentsBefore.size() && !commentsBefore[i].empty())
            text += "; " + field(commentsBefore[i]) + "\n";
        const MappingLine& line = lines[i];
        // Printed digits must not carry the default out of the range.
        double defaultValue = line.defaultValue;
        // For example, a default of -0.001 with minimum 0 is written as 0.
        if (defaultValue < line.minimum)
            defaultValue = line.minimum;
        if (defaultValue > line.maximum)
            defaultValue = line.maximum;
        // A globalMeta line gets "+" right after its index.
        text += std::to_string(line.index) + (line.globalMeta ? "+" : "") + "\t" + field(line.name) + "\t" +
                number(line.minimum) + "\t" + number(line.maximum) + "\t" + field(line.values) + "\t" +
                field(line.unit) + "\t" + number(defaultValue) + "\n";
    }
    // The whole table is built in memory and written in one call.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Any failure removes the partial file, leaving an existing target as it was.
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "vlt2-paramgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        std::remove(partial.c_str());
        return false;
    }
    return true;
}
