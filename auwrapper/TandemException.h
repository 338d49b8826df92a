// The wrapper's failures. Each is thrown where it happens and turned into a
// platform error code at the component's entry (TandemEntry.cpp).
#pragma once

#include <cstdio>
#include <exception>

#include "au/MacTypes.h"

// A message of at most 255 characters, and for the log line only, where it
// happened (at most 511 characters).
class TandemException : public std::exception
{
public:
    explicit TandemException(const char* text, const char* where = nullptr)
    {
        std::snprintf(message, sizeof message, "%s", text ? text : "");
        std::snprintf(place, sizeof place, "%s", where ? where : "");
    }
    const char* what() const noexcept override { return message; }
    const char* detail() const noexcept { return place; }

private:
    char message[256];
    char place[512];
};

// Data in the wrong form.
class FormatException : public TandemException
{
public:
    using TandemException::TandemException;
};

// Data that ends too early.
class EOFException : public TandemException
{
public:
    using TandemException::TandemException;
};

// A platform error code, passed to the host as it stands.
class MacOSException : public std::exception
{
public:
    explicit MacOSException(OSStatus code) : code(code)
    {
        std::snprintf(message, sizeof message, "Mac OS error code %d", int(code));
    }
    OSStatus getCode() const { return code; }
    const char* what() const noexcept override { return message; }

private:
    OSStatus code;
    char message[48];
};

// Throws `error` as a MacOSException unless `condition` holds.
inline void checkOrThrow(bool condition, OSStatus error)
{
    if (!condition)
        throw MacOSException(error);
}
