#include "auwrapper/TandemDictionary.h"

#include "auwrapper/TandemException.h"

CFTypeRef getValueOfKeyInDictionary(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type)
{
    if (CFGetTypeID(dictionary) != CFDictionaryGetTypeID())
        throw FormatException("Value in dictionary is not of expected type");
    const void* value = nullptr;
    if (!CFDictionaryGetValueIfPresent(dictionary, key, &value))
        throw TandemException("Missing key in dictionary");
    if (CFGetTypeID(value) != type)
        throw FormatException("Value in dictionary is not of expected type");
    return value;
}
