// Lookups in the property list dictionaries the wrapper reads (Info.plist's
// configuration, presets): a missing key or a value of another type is an
// error, never a silent default. Also where presets are written: property
// list files and the folders that hold them.
#pragma once

#include "au/MacTypes.h"
#include "cf/CoreFoundation.h"

#include <cstddef>
#include <string>

// The value of `key`; throws TandemException "Missing key in dictionary"
// when absent, FormatException "Value in dictionary is not of expected type"
// when `dictionary` is not a dictionary or the value is not of `type`.
CFTypeRef getValueOfKeyInDictionary(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type);

// The number under `key` must be the 32-bit signed `expected` (lookup
// failures as above); else FormatException "Data in dictionary is not of
// expected value". A number stored unsigned (an OSType above 0x7FFFFFFF
// written by another program) counts as its 32-bit pattern.
void checkIntInDictionary(CFDictionaryRef dictionary, CFStringRef key, SInt32 expected);

// Stores `value` as a 32-bit signed number.
void addIntToDictionary(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value);

// Writes `dictionary` as an XML property list into `file`, replacing it
// whole (a hidden temporary file beside it, renamed into place); throws
// MacOSException.
void saveProperties(CFPropertyListRef dictionary, const std::string& file);

// The folder `name` (its first `length` bytes) inside `parent`, made when
// missing; `folder` receives its path. A name that is not one plain path
// component, an item of that name that is no folder, and every other
// failure throw MacOSException.
void descendOrCreateFolder(const std::string& parent, std::size_t length, const char* name, std::string& folder);
