#include "cf/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cf {

namespace {

bool usableName(const std::string& file) { return !file.empty() && file.find('\0') == std::string::npos; }

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= (std::size_t)n;
    }
    return true;
}

} // namespace

bool readSmallFile(const std::string& file, std::size_t limit, std::string& data)
{
    if (!usableName(file))
        return false;
    // O_NONBLOCK keeps a FIFO planted at the path from blocking the open.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (std::size_t)st.st_size > limit) {
        ::close(fd);
        return false;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || text.size() + (std::size_t)n > limit) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, (std::size_t)n);
    }
    ::close(fd);
    data.swap(text);
    return true;
}

bool writeFileAtomically(const std::string& file, const void* data, std::size_t length)
{
    if (!usableName(file))
        return false;
    // A short name beside the file: the file's own name may use all the
    // bytes a name can have, leaving no room for a suffix.
    const std::size_t slash = file.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/.tmp-XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0)
        return false;
    // A file replaced keeps its permissions; a new one is readable by all
    // (installed presets and lists are read by every user).
    struct stat old;
    bool ok = ::fchmod(fd, ::stat(file.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644) == 0;
    ok = ok && writeAll(fd, static_cast<const char*>(data), length) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

} // namespace cf
