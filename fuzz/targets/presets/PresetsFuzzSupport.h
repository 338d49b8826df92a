// What both preset fuzzers share: failing loudly, a quiet host, the stub's
// bundle around its module, files.
#pragma once

#include "PresetsStub.h"
#include "auwrapper/VSTPlugIn.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace presetsfuzz {

using Bytes = std::vector<unsigned char>;

// Prints the message to stderr and aborts when a condition fails, so a broken setup stops the run
// as a crash instead of feeding later inputs from a bad state.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "PresetsFuzz: %s\n", what);
        std::abort();
    }
}

inline void writeFile(const std::string& file, const void* bytes, std::size_t size)
{
    // Truncating makes each call replace the whole file; the stream state checked below covers
    // both the open and the write.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    require(bool(out), "cannot write a file of the fuzzer's");
}

inline void writeFile(const std::string& file, const std::string& text) { writeFile(file, text.data(), text.size()); }

// <folder>/Stub.vst around the stub's module.
inline std::string makeStubBundle(const std::string& folder)
{
    const std::string bundle = folder + "/Stub.vst";
    // mkdir results are ignored, so a bundle left by an earlier run is reused; only the final link
    // is checked.
    for (const std::string& dir : {bundle, bundle + "/Contents", bundle + "/Contents/x86_64-linux"})
        mkdir(dir.c_str(), 0777);
    writeFile(bundle + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>CFBundleIdentifier</key><string>fuzz.stub</string>\n"
              "<key>CFBundleExecutable</key><string>Stub</string>\n</dict>\n</plist>\n");
    const std::string module = bundle + "/Contents/x86_64-linux/Stub.so";
    // symlink fails on an existing path, so a link left by an earlier run is removed first.
    unlink(module.c_str());
    require(symlink(PRESETS_STUB_MODULE, module.c_str()) == 0, "cannot link the stub's module");
    return bundle;
}

inline bool inRange(const presetsstub::State& s)
{
    for (const auto& program : s.values)
        for (float v : program)
            if (!(v >= 0.0f && v <= 1.0f))
                return false;
    return true;
}

} // namespace presetsfuzz
