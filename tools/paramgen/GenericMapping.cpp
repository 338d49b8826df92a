/*
 * Loads a VST 2.4 module, makes one effect through its main function, opens it, lists its
 * parameters as MappingLine entries, then closes it. The host callback answers only the version
 * query. Open comes before any query and close after the list. Names come from parameterName,
 * defaults from getParameter clamped to 0..1, and the values field records whether the plug-in
 * answers the wrapper's probe.
 */
#include "tools/paramgen/GenericMapping.h"

#include "vst2/Vst2.h"
#include "vst2/WrapperExtensions.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxListed = 1024;
// Plug-ins write names longer than the interface's 8 characters.
constexpr std::size_t kNameBytes = 256;

using MainFunction = AEffect* (*)(audioMasterCallback);

// Answers audioMasterVersion with kVstVersion and every other opcode with 0.
VstIntPtr VSTCALLBACK hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::string parameterName(AEffect* effect, int index)
{
    char text[kNameBytes] = {};
    effect->dispatcher(effect, effGetParamName, index, 0, text, 0.0f);
    // The last byte is forced to 0 in case the plug-in filled the buffer without a terminator.
    text[kNameBytes - 1] = 0;
    std::string name = text;
    const std::size_t last = name.find_last_not_of(' ');
    // Trailing spaces are cut: "Cutoff  " becomes "Cutoff", and all spaces becomes empty. Index 3
    // with an empty name becomes "Parameter 4".
    name.erase(last == std::string::npos ? 0 : last + 1);
    // A name of nothing would leave the line a field short.
    if (name.find_first_not_of(' ') == std::string::npos)
        name = "Parameter " + std::to_string(index + 1);
    return name;
}

} // namespace

bool genericMapping(const std::string& path, std::vector<MappingLine>& lines)
{
    // Never closed: a plug-in's own teardown at unload is not ours to risk,
    // and the process ends next.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "vlt2-paramgen: cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    auto main = reinterpret_cast<MainFunction>(dlsym(module, "VSTPluginMain"));
    if (!main)
        main = reinterpret_cast<MainFunction>(dlsym(module, "main"));
    if (!main) {
        std::fprintf(stderr, "vlt2-paramgen: %s has no VST main function\n", path.c_str());
        return false;
    }
    AEffect* effect = main(hostCallback);
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher) {
        std::fprintf(stderr, "vlt2-paramgen: %s made no VST 2.4 plug-in\n", path.c_str());
        return false;
    }
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    // A nonzero answer to the wrapper's probe means the plug-in supplies its own value texts,
    // written as "?".
    const bool ownTexts = effect->dispatcher(effect, effVendorSpecific, kWrapperExtensionProbe, 0, nullptr, 0.0f) != 0;
    // A negative parameter count is taken as 0, giving no lines.
    int count = effect->numParams > 0 ? effect->numParams : 0;
    if (count > kMaxListed) {
        std::fprintf(stderr, "vlt2-paramgen: listing the first %d of %d parameters\n", kMaxListed, count);
        count = kMaxListed;
    }
    for (int i = 0; i < count; ++i) {
        float value = effect->getParameter ? effect->getParameter(effect, i) : 0.0f;
        // The negated test also catches NaN: NaN and negatives become 0, and 1.7 becomes 1.
        if (!(value >= 0.0f))
            value = 0.0f;
        if (value > 1.0f)
            value = 1.0f;
        MappingLine line;
        line.index = i;
        line.name = parameterName(effect, i);
        line.values = ownTexts ? "?" : "=";
        line.defaultValue = value;
        lines.push_back(line);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return true;
}
