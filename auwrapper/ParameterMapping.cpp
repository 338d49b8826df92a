/*
 * Reads the parameter mapping text and turns its lines into the host's parameter records.
 * parseParameterMapping skips the heading, then hands each further line to mapParameterLine. That
 * function skips blank and ';' lines, reads the seven tab-separated fields with scanners that
 * mimic the file's scanf pattern, checks the index and range, and sorts the values field into a
 * form. makeParameterInfo and makeParameterValueStrings then build records and value-name arrays
 * from the accepted lines, creating strings that the caller owns.
 */
#include "auwrapper/ParameterMapping.h"

#include "auwrapper/TandemException.h"
#include "auwrapper/TandemFiles.h"
#include "cf/CoreFoundation.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>

namespace {

// These limits match the widths in the scanf pattern. Text longer than a limit stops at it, and
// the next skipTabs then finds no tab and fails the line; for example, a 33-character identifier
// is rejected.
constexpr std::size_t kIdentifierChars = 32;
constexpr std::size_t kNameChars = 255;
constexpr std::size_t kValuesChars = 1023;
constexpr std::size_t kUnitChars = 255;
// The record's name array keeps one byte for the terminating zero, so at most sizeof - 1 bytes are
// copied in.
constexpr std::size_t kRecordNameChars = sizeof(AudioUnitParameterInfo{}.name) - 1;

// Every mapped parameter gets these three flags. makeParameterInfo adds others according to the
// form.
constexpr AudioUnitParameterOptions kBaseFlags =
    kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable | kAudioUnitParameterFlag_HasCFNameString;

// White space as %s and %f skip it in the C locale.
bool isScanSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
// These are ASCII-only tests, so the host's locale cannot change which characters count.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
bool isHexDigit(char c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'f'); }

// %Ns: white space skipped, then 1..N characters up to white space.
bool scanWord(const char*& p, std::size_t most, std::string& out)
{
    while (isScanSpace(*p))
        ++p;
    const char* start = p;
    // Stops at a zero byte, at white space or after `most` characters. For example, "12+\tGain"
    // with most 32 yields "12+" and leaves p on the tab.
    while (*p && !isScanSpace(*p) && std::size_t(p - start) < most)
        ++p;
    // Reading nothing (end of text, or only white space) counts as a failed conversion, as with
    // scanf.
    if (p == start)
        return false;
    out.assign(start, p);
    return true;
}

// %*[\t]: one tab or more.
bool skipTabs(const char*& p)
{
    // Zero tabs is a mismatch, so fields must be separated by at least one tab, and a space alone
    // does not separate them.
    if (*p != '\t')
        return false;
    while (*p == '\t')
        ++p;
    return true;
}

// %N[^\t]: 1..N characters up to a tab.
bool scanUntilTab(const char*& p, std::size_t most, std::string& out)
{
    // No white space is skipped here, so leading spaces become part of the field. This is why
    // mapParameterLine trims spaces from the values field.
    const char* start = p;
    while (*p && *p != '\t' && std::size_t(p - start) < most)
        ++p;
    if (p == start)
        return false;
    out.assign(start, p);
    return true;
}

// Takes `word` (lower case) in any case of letters.
bool takeWord(const char*& p, const char* word, std::string& text)
{
    // Each character is consumed as it matches, so on failure the pointer has moved. scanFloat
    // passes its own copy s, so the caller's p stays put.
    for (; *word; ++word, ++p) {
        if (lower(*p) != *word)
            return false;
        text += *p;
    }
    return true;
}

// Hosts may run with a locale whose decimal point is not ".".
locale_t numberLocale()
{
    // Created once, on the first call, and kept for the process. strtof_l with it always takes "."
    // as the decimal point.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

// %f as the C library collects it: white space, a sign, then "nan", "inf" or
// "infinity" in any case, or digits with one point and an exponent ("0x":
// hexadecimal digits and a "p" exponent). An exponent letter or sign with no
// digits after it is taken and stands for nothing, a lone "0x" or "." reads
// nothing. The text collected is converted as strtof does.
bool scanFloat(const char*& p, float& value)
{
    // Works on a copy so that p moves only when a number is read.
    const char* s = p;
    while (isScanSpace(*s))
        ++s;
    // The sign is kept out of the text and applied after conversion: "-2.5" collects "2.5" and
    // returns -2.5.
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    std::string text;
    bool hex = false;
    if (lower(*s) == 'n') {
        if (!takeWord(s, "nan", text))
            return false;
    } else if (lower(*s) == 'i') {
        // "inf" alone is accepted. If another 'i' follows, "inity" must follow too, so "infinity"
        // is read and "infi" fails.
        if (!takeWord(s, "inf", text) || (lower(*s) == 'i' && !takeWord(s, "inity", text)))
            return false;
    } else {
        bool digit = false, point = false, exponent = false;
        // A leading "0" is taken before the loop so that "0x" can be recognised. A lone 0 counts
        // as a digit.
        if (*s == '0') {
            text += *s++;
            if (lower(*s) == 'x') {
                text += *s++;
                hex = true;
            } else {
                digit = true;
            }
        }
        const char exponentLetter = hex ? 'p' : 'e';
        for (;; ++s) {
            const char c = *s;
            // Once the exponent has started, hex letters no longer count as digits. For example,
            // "1.5e-3x" collects "1.5e-3" and stops at 'x'. Setting point together with exponent
            // keeps a later '.' out.
            if (isDigit(c) || (hex && !exponent && isHexDigit(c)))
                digit = true;
            else if (exponent && (c == '+' || c == '-') && lower(text.back()) == exponentLetter)
                ;
            else if (digit && !exponent && lower(c) == exponentLetter)
                exponent = point = true;
            else if (!point && c == '.')
                point = true;
            else
                break;
            text += c;
        }
        // A lone "." gets past this test and is rejected by the end-pointer check after
        // conversion.
        if (text.empty() || (hex && text.size() == 2))
            return false;
    }
    const locale_t c = numberLocale();
    // If the C locale cannot be created, no number can be read and every line fails.
    if (c == locale_t(nullptr))
        return false;
    char* end = nullptr;
    const float number = strtof_l(text.c_str(), &end, c);
    // end is only compared with the start, so collected text that strtof leaves unused is dropped.
    if (end == text.c_str())
        return false;
    value = negative ? -number : number;
    // p moves past everything collected, including any tail that strtof did not use.
    p = s;
    return true;
}

// A decimal index below `count`; no sign, no other characters.
bool readIndex(const std::string& digits, std::int32_t count, std::int32_t& index)
{
    // An empty string is no index; this covers an identifier that was only "+" before the plus was
    // removed.
    if (digits.empty())
        return false;
    std::int64_t value = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return false;
        // Comparing with count after every digit keeps the 64-bit value small. With count 100,
        // "0099" gives 99 and "100" fails at its third digit.
        value = value * 10 + (c - '0');
        if (value >= count)
            return false;
    }
    index = std::int32_t(value);
    return true;
}

// Bytes the value layer cannot take as Mac Roman are taken one character each.
CFStringRef makeString(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const UInt8*>(bytes.data());
    CFStringRef text = CFStringCreateWithBytes(nullptr, data, CFIndex(bytes.size()), kCFStringEncodingMacRoman, false);
    // Latin-1 gives every byte one character. Failure after both tries is reported as bad_alloc,
    // and the caller owns the returned string.
    if (!text)
        text = CFStringCreateWithBytes(nullptr, data, CFIndex(bytes.size()), kCFStringEncodingISOLatin1, false);
    if (!text)
        throw std::bad_alloc();
    return text;
}

} // namespace

bool readParameterLineFields(const char* line, ParameterLineFields& f)
{
    if (!line)
        return false;
    const char* p = line;
    // Each scanner runs only if the one before it succeeded, and p carries the position from field
    // to field. Text after the default value is never looked at.
    return scanWord(p, kIdentifierChars, f.identifier) && skipTabs(p) && scanUntilTab(p, kNameChars, f.name) &&
           skipTabs(p) && scanFloat(p, f.minimum) && skipTabs(p) && scanFloat(p, f.maximum) && skipTabs(p) &&
           scanUntilTab(p, kValuesChars, f.values) && skipTabs(p) && scanUntilTab(p, kUnitChars, f.unit) &&
           skipTabs(p) && scanFloat(p, f.defaultValue);
}

bool mapParameterLine(const std::string& line, std::int32_t parameterCount, MappedParameter& parameter)
{
    const char* p = line.c_str();
    // Only spaces are skipped here, so a comment line may be indented with spaces but not with
    // tabs.
    while (*p == ' ')
        ++p;
    // Empty and ';' lines are ignored, not treated as errors.
    if (*p == 0 || *p == ';')
        return false;
    ParameterLineFields f;
    if (!readParameterLineFields(p, f))
        return false;

    std::string digits = f.identifier;
    // A successful read leaves at least one character, so back() has one to return. A trailing '+'
    // marks a global-meta parameter: "7+" gives index 7.
    const bool globalMeta = digits.back() == '+';
    if (globalMeta)
        digits.pop_back();
    std::int32_t index = 0;
    if (!readIndex(digits, parameterCount, index))
        return false;
    // An infinite bound or span leaves the host nothing to scale by.
    if (!std::isfinite(f.minimum) || !std::isfinite(f.maximum) || !std::isfinite(f.defaultValue) ||
        !(f.minimum < f.maximum) || !std::isfinite(f.maximum - f.minimum) || !(f.minimum <= f.defaultValue) ||
        !(f.defaultValue <= f.maximum))
        return false;
    // scanUntilTab keeps leading spaces, so they are trimmed here and " b" reads as "b". A field
    // of spaces only rejects the line.
    const std::size_t valuesStart = f.values.find_first_not_of(' ');
    if (valuesStart == std::string::npos)
        return false;
    const std::string values = f.values.substr(valuesStart);

    // Cleared so that nothing from an earlier use of the out parameter carries over.
    parameter = MappedParameter{};
    parameter.index = index;
    parameter.globalMeta = globalMeta;
    parameter.name = std::move(f.name);
    parameter.minimum = f.minimum;
    parameter.maximum = f.maximum;
    parameter.defaultValue = f.defaultValue;
    // "-" means no unit, and unitName stays empty.
    if (f.unit != "-")
        parameter.unitName = std::move(f.unit);
    if (values == "=") {
        parameter.form = ParameterValueForm::kPlain;
    } else if (values == "?") {
        parameter.form = ParameterValueForm::kPlugInText;
    } else if (values == "b") {
        parameter.form = ParameterValueForm::kOnOff;
    } else if (values == "i") {
        parameter.form = ParameterValueForm::kSteps;
    } else {
        // For example, "Low|Mid||High" gives four names, the third of them empty. Text without '|'
        // gives a single name.
        parameter.form = ParameterValueForm::kNames;
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = values.find('|', start);
            // For the last piece bar is npos, which substr takes as "to the end".
            parameter.valueNames.push_back(values.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    return true;
}

std::vector<MappedParameter> parseParameterMapping(const unsigned char* data, std::size_t size,
                                                   std::int32_t parameterCount)
{
    const unsigned char* cursor = data;
    const unsigned char* const end = data + size;
    std::string line;
    // The first line is a heading and is never parsed as a parameter.
    readLine(cursor, end, line); // the heading
    std::vector<MappedParameter> mapped;
    std::unordered_set<std::int32_t> seen;
    while (cursor < end) {
        readLine(cursor, end, line);
        MappedParameter parameter;
        // Rejected lines are skipped silently, and so is any later line for an index already
        // mapped; the first line for an index wins.
        if (!mapParameterLine(line, parameterCount, parameter) || seen.count(parameter.index))
            continue;
        // Only lines about to be added count toward the limit, so rejected and duplicate lines
        // never trigger it. The 1025th accepted line throws.
        if (mapped.size() >= std::size_t(kMaxMappedParameterLines))
            throw TandemException("Too many mapped parameters");
        seen.insert(parameter.index);
        mapped.push_back(std::move(parameter));
    }
    return mapped;
}

AudioUnitParameterInfo makeParameterInfo(const MappedParameter& parameter)
{
    AudioUnitParameterInfo info;
    // Zero-filled so that fields not set below read as 0 and the name stays zero-terminated.
    std::memset(&info, 0, sizeof info);
    // A longer name is cut here. The full name still reaches the host through cfNameString.
    std::memcpy(info.name, parameter.name.data(), std::min(parameter.name.size(), kRecordNameChars));
    // A unit name means a custom unit. The on/off, steps and names forms override the unit below,
    // and unitName is still attached when present.
    info.unit = parameter.unitName.empty() ? kAudioUnitParameterUnit_Generic : kAudioUnitParameterUnit_CustomUnit;
    info.flags = kBaseFlags;
    switch (parameter.form) {
    case ParameterValueForm::kPlain: break;
    case ParameterValueForm::kPlugInText: info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings; break;
    case ParameterValueForm::kOnOff: info.unit = kAudioUnitParameterUnit_Boolean; break;
    case ParameterValueForm::kSteps:
        info.unit = kAudioUnitParameterUnit_Indexed;
        info.flags |= kAudioUnitParameterFlag_ValuesHaveStrings;
        break;
    case ParameterValueForm::kNames: info.unit = kAudioUnitParameterUnit_Indexed; break;
    }
    if (parameter.globalMeta)
        info.flags |= kAudioUnitParameterFlag_IsGlobalMeta;
    info.clumpID = 0;
    info.minValue = parameter.minimum;
    info.maxValue = parameter.maximum;
    info.defaultValue = parameter.defaultValue;
    // Both strings belong to the returned record. If the unit name fails, the name string is
    // released before the exception goes on.
    info.cfNameString = makeString(parameter.name);
    if (!parameter.unitName.empty()) {
        try {
            info.unitName = makeString(parameter.unitName);
        } catch (...) {
            CFRelease(info.cfNameString);
            throw;
        }
    }
    return info;
}

CFArrayRef makeParameterValueStrings(const MappedParameter& parameter)
{
    // Only name lists produce an array; every other form returns null.
    if (parameter.form != ParameterValueForm::kNames)
        return nullptr;
    // With the CFType callbacks the array retains each string it holds, so the local reference is
    // released right after appending. The caller owns the array.
    CFMutableArrayRef names =
        CFArrayCreateMutable(nullptr, CFIndex(parameter.valueNames.size()), &kCFTypeArrayCallBacks);
    if (!names)
        throw std::bad_alloc();
    for (const std::string& name : parameter.valueNames) {
        CFStringRef text = nullptr;
        try {
            text = makeString(name);
        } catch (...) {
            // Releasing the partly filled array also releases the strings already in it.
            CFRelease(names);
            throw;
        }
        CFArrayAppendValue(names, text);
        CFRelease(text);
    }
    return names;
}
