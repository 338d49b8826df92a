// The parameter list a host sees, from the mapping file.
#include "auwrapper/ParameterMapping.h"
#include "auwrapper/TandemComponent.h"
#include "auwrapper/TandemFiles.h"

#include <sys/stat.h>

static_assert(TandemComponent::kMaxMappedParameters == kMaxMappedParameterLines,
              "the component lists every parameter the file may map");

void TandemComponent::readOrCreateParameterMapping()
{
    // A folder of that name would read as endless data, not as a list.
    const std::string file = resourcesFolder + "/TDParameters.txt";
    struct stat status;
    if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        throw MacOSException(fnfErr);
    readParameterMapping(file);
}

void TandemComponent::readParameterMapping(const std::string& file)
{
    const std::vector<unsigned char> bytes = loadFromFile(file);
    const std::vector<MappedParameter> mapped =
        parseParameterMapping(bytes.data(), bytes.size(), plugIn->getParameterCount());
    // Each record is stored as soon as it is made: uninit() releases what a
    // failure leaves behind.
    for (const MappedParameter& parameter : mapped) {
        parameterInfo[parameter.index] = makeParameterInfo(parameter);
        parameterValueStrings[parameter.index] = makeParameterValueStrings(parameter);
        parameterList[parameterListCount++] = parameter.index;
    }
}
