// A VSTHost that records what it is asked, and bundles made on the fly
// around the probe plug-ins.
#pragma once

#include "auwrapper/VSTPlugIn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

class RecordingHost : public VSTHost
{
public:
    std::vector<std::string> calls;
    VstTimeInfo timeInfo{};
    bool throwFromAutomate = false;

    void getVendor(VSTPlugIn&, char* text) override
    {
        record("vendor");
        std::strcpy(text, "Recording vendor");
    }
    void getProduct(VSTPlugIn&, char* text) override
    {
        record("product");
        std::strcpy(text, "Recorder");
    }
    VstInt32 getVersion(VSTPlugIn&) override
    {
        record("version");
        return 65536;
    }
    bool canDo(VSTPlugIn&, const char* text) override
    {
        record(std::string("canDo ") + text);
        return std::strcmp(text, "sizeWindow") == 0;
    }
    VstTimeInfo* getTimeInfo(VSTPlugIn&, VstInt32 filter) override
    {
        record("time " + std::to_string(filter));
        return &timeInfo;
    }
    void beginEdit(VSTPlugIn&, VstInt32 index) override { record("begin " + std::to_string(index)); }
    void automate(VSTPlugIn&, VstInt32 index, float value) override
    {
        if (throwFromAutomate)
            throw std::runtime_error("notification failed");
        char text[64];
        std::snprintf(text, sizeof text, "automate %d %.2f", (int)index, value);
        record(text);
    }
    void endEdit(VSTPlugIn&, VstInt32 index) override { record("end " + std::to_string(index)); }
    bool isIOPinConnected(VSTPlugIn&, bool isInput, VstInt32 index) override
    {
        record(std::string(isInput ? "pin in " : "pin out ") + std::to_string(index));
        return index != 9;
    }
    void idle(VSTPlugIn&) override { record("idle"); }
    void updateDisplay(VSTPlugIn&) override { record("updateDisplay"); }
    bool resizeWindow(VSTPlugIn&, VstInt32 width, VstInt32 height) override
    {
        record("resize " + std::to_string(width) + "x" + std::to_string(height));
        return true;
    }

private:
    void record(const std::string& call) { calls.push_back(call); }
};

// A fresh folder per test, removed with it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = ::testing::TempDir() + "vlt2-handle-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp");
        path = name.data();
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

inline std::string probeModule(const std::string& name) { return std::string(HANDLE_PROBE_DIR) + "/" + name + ".so"; }

// <folder>/<name>.vst with an Info.plist naming `executable` (none when
// empty) and, when `module` is given, Contents/x86_64-linux/<executable>.so
// linked to it.
inline std::string makeBundle(const std::string& folder, const std::string& name, const std::string& executable,
                              const std::string& module)
{
    namespace fs = std::filesystem;
    const std::string bundle = folder + "/" + name + ".vst";
    fs::create_directories(bundle + "/Contents/x86_64-linux");
    std::ofstream plist(bundle + "/Contents/Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "<key>CFBundleIdentifier</key><string>test." << name << "</string>\n";
    if (!executable.empty())
        plist << "<key>CFBundleExecutable</key><string>" << executable << "</string>\n";
    plist << "</dict>\n</plist>\n";
    if (!module.empty())
        fs::create_symlink(module, bundle + "/Contents/x86_64-linux/" + executable + ".so");
    return bundle;
}

// Owns a bundle reference for a test's duration.
struct BundleRef
{
    explicit BundleRef(const std::string& path) : bundle(VSTBundle::create(path)) {}
    ~BundleRef() { releaseBundleRef(bundle); }
    BundleRef(const BundleRef&) = delete;
    BundleRef& operator=(const BundleRef&) = delete;
    VSTBundle* bundle;
};
