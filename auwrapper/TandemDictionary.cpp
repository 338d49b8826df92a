#include "auwrapper/TandemDictionary.h"

#include "auwrapper/TandemException.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr OSStatus ioErr = -36;
constexpr OSStatus bdNamErr = -37;
constexpr OSStatus permErr = -54;
constexpr OSStatus dirNFErr = -120;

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
    // The temporary file's name is short: a preset's own name may use all
    // 255 bytes a name can have, leaving no room for a suffix.
    const std::size_t slash = file.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/.tandem-XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        CFRelease(xml);
        throw MacOSException(statusOfErrno(errno));
    }
    // A file replaced keeps its permissions; a new one is readable by all,
    // as the machine's shared preset folders need.
    struct stat old;
    fchmod(fd, stat(file.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644);
    const char* bytes = reinterpret_cast<const char*>(CFDataGetBytePtr(xml));
    std::size_t left = std::size_t(CFDataGetLength(xml));
    bool written = true;
    while (written && left > 0) {
        const ssize_t n = write(fd, bytes, left);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written) {
            bytes += n;
            left -= std::size_t(n);
        }
    }
    CFRelease(xml);
    written = fsync(fd) == 0 && written;
    written = close(fd) == 0 && written;
    // Readers see the old file or the new one, never a part.
    if (!written || rename(temporary.c_str(), file.c_str()) != 0) {
        const OSStatus status = written ? statusOfErrno(errno) : ioErr;
        unlink(temporary.c_str());
        throw MacOSException(status);
    }
}

void descendOrCreateFolder(const std::string& parent, std::size_t length, const char* name, std::string& folder)
{
    const std::string component(name ? name : "", name ? length : 0);
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of(std::string("/\0", 2)) != std::string::npos)
        throw MacOSException(bdNamErr);
    const std::string path = parent + "/" + component;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw MacOSException(statusOfErrno(errno));
        // Another process may make it at the same moment: that is as good.
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            throw MacOSException(statusOfErrno(errno));
        if (stat(path.c_str(), &info) != 0)
            throw MacOSException(statusOfErrno(errno));
    }
    checkOrThrow(S_ISDIR(info.st_mode), dirNFErr);
    folder = path;
}
