// The parameter mapping file (TDParameters.txt): which plug-in parameters a
// host sees, in which order, with which name, range, unit and value names.
// Independent of the component, so that it can be tested and fuzzed alone.
//
// After a heading line, each line is ignored (empty or starting with ";"
// after leading spaces) or holds seven fields separated by one or more tabs:
//   identifier  name  minimum  maximum  values  unit  default
// identifier: a decimal parameter index, "+" after it for a parameter whose
// change affects others; values: "=" plain number, "?" number with the
// plug-in's value texts, "b" on/off, "i" whole-number steps with the
// plug-in's texts, anything else value names separated by "|"; unit: a name,
// or "-" for none.
#pragma once

#include "au/AudioUnit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// At most this many parameters are listed.
constexpr int kMaxMappedParameterLines = 1024;

// The seven fields of a line as the file's scanf pattern
//   "%32s%*[\t]%255[^\t]%*[\t]%f%*[\t]%f%*[\t]%1023[^\t]%*[\t]%255[^\t]%*[\t]%f"
// reads them: text fields of at least one character (tabs end them), numbers
// as %f reads them in the C locale. Whatever follows the default is ignored.
struct ParameterLineFields {
    std::string identifier; // 1..32 characters, no white space
    std::string name;       // 1..255
    float minimum = 0;
    float maximum = 0;
    std::string values; // 1..1023
    std::string unit;   // 1..255
    float defaultValue = 0;
};

// False when the pattern would read fewer than seven fields. `line` ends at
// its first zero byte.
bool readParameterLineFields(const char* line, ParameterLineFields& fields);

enum class ParameterValueForm { kPlain, kPlugInText, kOnOff, kSteps, kNames };

// One accepted line.
struct MappedParameter {
    std::int32_t index = 0;
    bool globalMeta = false; // "+" after the index
    std::string name;        // field 2, whole
    float minimum = 0;
    float maximum = 0;
    float defaultValue = 0;
    ParameterValueForm form = ParameterValueForm::kPlain;
    std::string unitName;                // empty: none ("-")
    std::vector<std::string> valueNames; // kNames: field 5 split at "|", empty pieces kept
};

// The line as a parameter of a plug-in with `parameterCount` parameters;
// false when it is no parameter line or fails a check (index out of range,
// minimum not below maximum, default outside the range, a bound that is not
// finite, values empty after leading spaces). Leading spaces are skipped and
// the line ends at its first zero byte; the first-line and duplicate rules
// are the file's, below.
bool mapParameterLine(const std::string& line, std::int32_t parameterCount, MappedParameter& parameter);

// Every accepted line of the file's bytes, in file order; a parameter mapped
// by an earlier line keeps that line. Throws EOFException when there is not
// even a heading line and TandemException "Too many mapped parameters" for
// an accepted line past the 1024th.
std::vector<MappedParameter> parseParameterMapping(const unsigned char* data, std::size_t size,
                                                   std::int32_t parameterCount);

// The host's record of a parameter; its name string and unit name (when
// there is one) belong to the record. Throws std::bad_alloc.
AudioUnitParameterInfo makeParameterInfo(const MappedParameter& parameter);

// The value names as an array of strings for kNames, else null. Throws
// std::bad_alloc.
CFArrayRef makeParameterValueStrings(const MappedParameter& parameter);
