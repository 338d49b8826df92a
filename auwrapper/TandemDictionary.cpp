/*
 * Helpers for reading and writing property list dictionaries and the preset folders on disk.
 * Lookups are strict: an absent key, a value of another type or a non-dictionary throws instead of
 * yielding a default. Failures from POSIX calls pass through statusOfErrno, so callers always see
 * a MacOSException with a platform code.
 */
#include "auwrapper/TandemDictionary.h"

#include "auwrapper/TandemException.h"
#include "cf/Files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace {

// Turns an errno value into the nearest platform file error; any errno not listed, including 0,
// becomes ioErr.
OSStatus statusOfErrno(int error)
{
    switch (error) {
    case ENOENT: return fnfErr;
    case EACCES:
    case EPERM:
    case EROFS: return permErr;
    case ENOTDIR: return dirNFErr;
    case ENAMETOOLONG: return bdNamErr;
    default: return ioErr;
    }
}

} // namespace

CFTypeRef getValueOfKeyInDictionary(CFDictionaryRef dictionary, CFStringRef key, CFTypeID type)
{
    // The dictionary itself is checked first, because a preset file can hold some other property
    // list type at its top level.
    if (CFGetTypeID(dictionary) != CFDictionaryGetTypeID())
        throw FormatException("Value in dictionary is not of expected type");
    const void* value = nullptr;
    if (!CFDictionaryGetValueIfPresent(dictionary, key, &value))
        throw TandemException("Missing key in dictionary");
    if (CFGetTypeID(value) != type)
        throw FormatException("Value in dictionary is not of expected type");
    return value;
}

void checkIntInDictionary(CFDictionaryRef dictionary, CFStringRef key, SInt32 expected)
{
    auto number = static_cast<CFNumberRef>(getValueOfKeyInDictionary(dictionary, key, CFNumberGetTypeID()));
    SInt64 value = 0;
    // Accepts either signed or unsigned storage of the same 32 bits: for expected -2 the stored
    // value may be -2 or 4294967294.
    if (!CFNumberGetValue(number, kCFNumberSInt64Type, &value) ||
        (value != expected && value != SInt64(std::uint32_t(expected))))
        throw FormatException("Data in dictionary is not of expected value");
}

void addIntToDictionary(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value)
{
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
    checkOrThrow(number != nullptr, memFullErr);
    CFDictionarySetValue(dictionary, key, number);
    CFRelease(number);
}

void saveProperties(CFPropertyListRef dictionary, const std::string& file)
{
    CFDataRef xml = CFPropertyListCreateXMLData(nullptr, dictionary);
    checkOrThrow(xml != nullptr, ioErr);
    // Readers see the old file or the new one, never a part.
    errno = 0;
    const bool written = cf::writeFileAtomically(file, CFDataGetBytePtr(xml), std::size_t(CFDataGetLength(xml)));
    const int error = errno;
    CFRelease(xml);
    checkOrThrow(written, error ? statusOfErrno(error) : ioErr);
}

void descendOrCreateFolder(const std::string& parent, std::size_t length, const char* name, std::string& folder)
{
    // A null name becomes an empty component, which the next check refuses with bdNamErr.
    const std::string component(name ? name : "", name ? length : 0);
    // The two-byte string holds both '/' and NUL; a plain literal would end at the NUL and let
    // embedded NULs through.
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw MacOSException(bdNamErr);
    const std::string path = parent + "/" + component;
    struct stat info;
    // Only a missing item is created; any other stat failure is passed on as its own code.
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw MacOSException(statusOfErrno(errno));
        // Another process may make it at the same moment: that is as good.
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            throw MacOSException(statusOfErrno(errno));
        // The second stat fills `info` for the folder that now exists, whichever process made it.
        if (stat(path.c_str(), &info) != 0)
            throw MacOSException(statusOfErrno(errno));
    }
    // An existing file of that name fails here with dirNFErr rather than being used as a folder.
    checkOrThrow(S_ISDIR(info.st_mode), dirNFErr);
    // `folder` is assigned only after success, and `path` is built first, so a caller may pass the
    // same string as `parent` and `folder`.
    folder = path;
}
