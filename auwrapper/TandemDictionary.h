// Lookups in the property list dictionaries the wrapper reads (Info.plist's
// configuration, presets): a missing key or a value of another type is an
// error, never a silent default.
#pragma once

#include "cf/CoreFoundation.h"

// The value of `key`; throws TandemException "Missing key in dictionary"
// when absent, FormatException "Value in dictionary is not of expected type"
// when `dictionary` is not a dictionary or the value is not of `type`.
CFTypeRef getValueOfKeyInDictionary(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type);
