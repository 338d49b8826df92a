/*
 * Locates the plug-in's bundle and its resources through the cf layer, and reads and writes its
 * stored preferences. Every resource lookup first finds the bundle with getBundlePath and fails if
 * that fails; preferences are kept as strings under kBundleIdentifier.
 */
#include "host/BundleServices.h"

#include "cf/Bundle.h"
#include "cf/Preferences.h"

bool getBundlePath(std::string& path)
{
    // Our own function's address finds our module, even beside another
    // plug-in built from the same code.
    std::string bundle;
    return cf::bundleWithIdentifier(kBundleIdentifier, reinterpret_cast<const void*>(&getBundlePath), bundle) &&
           cf::fileSystemPath(bundle, path);
}

bool getResourcesPath(std::string& path)
{
    std::string bundle;
    // Two steps, each able to fail: the bundle must be found before its resources directory is
    // asked for.
    return getBundlePath(bundle) && cf::resourcesPath(bundle, path);
}

bool getResourcePath(const std::string& name, std::string& path)
{
    std::string bundle;
    // The empty type string is passed for lookups by name only.
    return getBundlePath(bundle) && cf::resourcePath(bundle, name, std::string(), path);
}

bool getResourcePath(const std::string& name, const std::string& type, std::string& path)
{
    std::string bundle;
    return getBundlePath(bundle) && cf::resourcePath(bundle, name, type, path);
}

bool getResourcePath(const std::string& name, const std::string& type, const std::string& subdirectory,
                     std::string& path)
{
    std::string bundle;
    return getBundlePath(bundle) && cf::resourcePathInDirectory(bundle, name, type, subdirectory, path);
}

bool getBundleForAddress(const void* address, std::string& path)
{
    std::string bundle;
    return cf::bundleForAddress(address, bundle) && cf::fileSystemPath(bundle, path);
}

bool readUserPath(std::string& path)
{
    return cf::copyPreferenceString(kBundleIdentifier, kUserPathKey, path);
}

bool writeUserPath(const std::string& path)
{
    return cf::setPreferenceString(kBundleIdentifier, kUserPathKey, path);
}

bool readPreviewEnabled(bool& enabled)
{
    std::string stored;
    // Only "0" or "1" is accepted; any other stored text returns false and leaves enabled
    // untouched.
    if (!cf::copyPreferenceString(kBundleIdentifier, kPreviewKey, stored) || (stored != "0" && stored != "1"))
        return false;
    enabled = stored == "1";
    return true;
}

bool writePreviewEnabled(bool enabled)
{
    // Stored as text, so readPreviewEnabled can reject anything but these two values.
    return cf::setPreferenceString(kBundleIdentifier, kPreviewKey, enabled ? "1" : "0");
}
