/*
 * Loads a VST 2.4 plug-in from a bundle directory and drives it. VSTBundle resolves the directory,
 * finds the Linux executable named in Info.plist and opens it with dlopen; its reference count
 * decides when releaseBundleRef unloads it. VSTPlugIn retains a bundle, and open() finds the main
 * function, creates the AEffect, ties it to the handle through resvd1, then sends sample rate,
 * block size and effOpen. Later calls go through dispatch or a guarded function pointer, so a
 * plug-in exception becomes one stderr line and a neutral result. Callbacks from the plug-in
 * arrive in staticAudioMasterCallback, which finds the handle; myAudioMasterCallback answers them
 * itself or forwards them to the VSTHost.
 */
#include "auwrapper/VSTPlugIn.h"

#include "cf/Bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One line on stderr per failure: a host's log is the only place it can go.
void diagnose(const char* format, ...)
{
    // vsnprintf stops at 511 characters plus the terminator, so a longer message is cut short
    // rather than written past the array.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "VSTPlugIn: %s\n", line);
}

// The scratch buffer a plug-in writes a text into; copyShortText then shortens the text for the
// caller.
constexpr int kTextBufferBytes = 1024;

// Copies at most kVstMaxProgNameLen characters: the wrapper's texts are that long.
void copyShortText(char* text, const char* source)
{
    // The destination needs kVstMaxProgNameLen + 1 bytes. n never exceeds that length and the
    // terminator goes right after it, so a 30-character source arrives as its first 24 characters.
    std::size_t n = strnlen(source, kVstMaxProgNameLen);
    std::memcpy(text, source, n);
    text[n] = 0;
}

// Entry symbols are tried in this order, and the first one the executable exports is used.
const char* const kVSTMainNames[] = {"main_macho", "VSTPluginMain", "main"};

} // namespace

// ---- VSTBundle

VSTBundle* VSTBundle::create(const std::string& path)
{
    // realpath follows symbolic links and fails for a path that does not exist. The bundle keeps
    // the resolved target, so directory() and the error texts name the target, not the link.
    char resolved[PATH_MAX];
    struct stat info;
    if (!realpath(path.c_str(), resolved) || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    return new VSTBundle(resolved);
}

// A bundle deleted while still loaded closes its module here as well.
VSTBundle::~VSTBundle() { unloadExecutable(); }

VSTBundle* VSTBundle::retain()
{
    // The count starts at 1 in the constructor, for the reference create() hands out.
    count.fetch_add(1);
    return this;
}

void VSTBundle::release()
{
    // fetch_sub returns the previous value, so 1 means this call dropped the last reference.
    if (count.fetch_sub(1) == 1)
        delete this;
}

std::string VSTBundle::executablePath() const
{
    std::string name;
    // A missing key and an empty name both count as no executable.
    if (!cf::infoPlistString(path, "CFBundleExecutable", name) || name.empty())
        return std::string();
    // For example, "Synth" becomes <path>/Contents/x86_64-linux/Synth.so, while "Synth.so" is used
    // as it is.
    const bool hasSuffix = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
    return path + "/Contents/x86_64-linux/" + name + (hasSuffix ? "" : ".so");
}

bool VSTBundle::loadExecutable()
{
    // An executable that is already loaded succeeds at once, and the previous error is left as it
    // was.
    if (module)
        return true;
    const std::string executable = executablePath();
    if (executable.empty()) {
        error = path + ": Info.plist names no executable";
        return false;
    }
    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here and not in the
    // middle of processing. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    module = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* text = dlerror();
        // The executable's path stands in for the reason when dlerror has none.
        error = text ? text : executable;
    }
    return module != nullptr;
}

// Null for every name while no executable is loaded.
void* VSTBundle::functionPointerForName(const char* name) const { return module ? dlsym(module, name) : nullptr; }

void VSTBundle::unloadExecutable()
{
    if (module)
        dlclose(module);
    module = nullptr;
}

void releaseBundleRef(VSTBundle* bundle)
{
    if (!bundle)
        return;
    // On the last reference, the module is closed before release() deletes the bundle.
    if (bundle->retainCount() == 1)
        bundle->unloadExecutable();
    bundle->release();
}

// ---- VSTPlugIn

thread_local VSTPlugIn* VSTPlugIn::tempPlugInPointer = nullptr;

// The bundle is retained here and released in the destructor through releaseBundleRef. A null
// bundle is accepted, and open() then throws.
VSTPlugIn::VSTPlugIn(VSTHost& host, VSTBundle* bundle, float sampleRate, VstInt32 blockSize)
    : host(&host), bundle(bundle ? bundle->retain() : nullptr), sampleRate(sampleRate), blockSize(blockSize)
{
}

VSTPlugIn::~VSTPlugIn()
{
    // The editor is closed before effClose, and effect is cleared so that any later call on this
    // handle does nothing.
    if (editorOpen)
        closeEditor();
    if (effect) {
        dispatch(effClose, 0, 0, nullptr, 0.0f);
        opened = false;
        effect = nullptr;
    }
    releaseBundleRef(bundle);
}

void VSTPlugIn::open()
{
    // Once a plug-in object exists, open() does nothing more.
    if (effect)
        return;
    if (!bundle)
        throw TandemException("Could not load VST bundle executable", "no bundle");
    // The executable is loaded on first use; a bundle shared with another handle may already have
    // it loaded.
    if (!bundle->isExecutableLoaded() && !bundle->loadExecutable())
        throw TandemException("Could not load VST bundle executable", bundle->loadError().c_str());

    typedef AEffect* (*MainFunction)(audioMasterCallback);
    void* symbol = nullptr;
    // Stops at the first of kVSTMainNames the executable exports.
    for (const char* name : kVSTMainNames)
        if ((symbol = bundle->functionPointerForName(name)) != nullptr)
            break;
    if (!symbol)
        throw TandemException("Could not locate function in bundle executable (\"main_macho\" or \"VSTPluginMain\")",
                              bundle->directory().c_str());
    MainFunction mainFunction = reinterpret_cast<MainFunction>(symbol);

    // The plug-in may call back from inside main, before resvd1 is set.
    tempPlugInPointer = this;
    // Callbacks made during main find this handle through tempPlugInPointer, set just above.
    AEffect* result = nullptr;
    bool threw = false;
    try {
        // Catching here keeps an exception from main from leaving open() as anything but a
        // TandemException.
        result = mainFunction(staticAudioMasterCallback);
    } catch (...) {
        threw = true;
    }
    // The magic check refuses any record that is not an AEffect. The thread-local pointer is
    // cleared so that later callbacks on this thread do not reach this handle.
    if (threw || !result || result->magic != kEffectMagic) {
        effect = nullptr;
        tempPlugInPointer = nullptr;
        const std::string where = bundle->directory() + (threw ? ": its main function threw" : "");
        throw TandemException("VST main() doesn't return object AEffect*", where.c_str());
    }
    effect = result;
    // From here on, callbacks find the handle through resvd1 and no longer through the
    // thread-local pointer.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(this);
    tempPlugInPointer = nullptr;

    // Sample rate and block size are sent before effOpen. A block size of 0 sends no
    // effSetBlockSize; setBlockSize can send one later.
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    if (blockSize != 0)
        dispatch(effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    dispatch(effOpen, 0, 0, nullptr, 0.0f);
    opened = true;
}

// Every dispatcher call goes through here.
VstIntPtr VSTPlugIn::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a plug-in object every opcode answers 0, the same as a plug-in that throws.
    if (!effect || !effect->dispatcher)
        return 0;
    try {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    } catch (...) {
        diagnose("the plug-in threw from its dispatcher (opcode %d)", (int)opcode);
        return 0;
    }
}

VstInt32 VSTPlugIn::getTailSize() { return (VstInt32)dispatch(effGetTailSize, 0, 0, nullptr, 0.0f); }

void VSTPlugIn::setSampleRate(float rate)
{
    // Before open() the rate is only stored; open() sends it.
    sampleRate = rate;
    if (opened)
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void VSTPlugIn::setBlockSize(VstInt32 frames)
{
    blockSize = frames;
    if (opened)
        dispatch(effSetBlockSize, 0, frames, nullptr, 0.0f);
}

void VSTPlugIn::setCurrentProgram(VstInt32 program) { dispatch(effSetProgram, 0, program, nullptr, 0.0f); }

VstInt32 VSTPlugIn::getCurrentProgram()
{
    VstIntPtr answer = dispatch(effGetProgram, 0, 0, nullptr, 0.0f);
    // The plug-in's answer is capped at the program count. With 8 programs, an answer of 12
    // becomes 8.
    return (VstInt32)std::min<VstIntPtr>(answer, getProgramCount());
}

void VSTPlugIn::getText(VstInt32 opcode, VstInt32 index, char* text)
{
    char buffer[kTextBufferBytes] = {};
    // The buffer starts zeroed and its last byte is forced to 0, so even an unterminated text ends
    // inside the buffer.
    dispatch(opcode, index, -1, buffer, 0.0f);
    buffer[kTextBufferBytes - 1] = 0;
    copyShortText(text, buffer);
}

void VSTPlugIn::getCurrentProgramName(char* text)
{
    char buffer[kTextBufferBytes] = {};
    dispatch(effGetProgramName, 0, 0, buffer, 0.0f);
    buffer[kTextBufferBytes - 1] = 0;
    copyShortText(text, buffer);
}

void VSTPlugIn::setCurrentProgramName(const char* text)
{
    // The plug-in receives the caller's text as it is.
    dispatch(effSetProgramName, 0, 0, const_cast<char*>(text), 0.0f);
}

bool VSTPlugIn::getProgramName(VstInt32 program, char* text)
{
    char buffer[kTextBufferBytes] = {};
    // An answer of 0 means the plug-in has no such name; text is then left untouched.
    if (dispatch(effGetProgramNameIndexed, program, -1, buffer, 0.0f) == 0)
        return false;
    buffer[kTextBufferBytes - 1] = 0;
    copyShortText(text, buffer);
    return true;
}

float VSTPlugIn::getParameter(VstInt32 index)
{
    if (!effect || !effect->getParameter)
        return 0.0f;
    try {
        // A missing function pointer or a throw both read as 0.
        return effect->getParameter(effect, index);
    } catch (...) {
        diagnose("the plug-in threw from getParameter (%d)", (int)index);
        return 0.0f;
    }
}

void VSTPlugIn::setParameter(VstInt32 index, float value)
{
    if (!effect || !effect->setParameter)
        return;
    try {
        effect->setParameter(effect, index, value);
    } catch (...) {
        diagnose("the plug-in threw from setParameter (%d)", (int)index);
    }
}

void VSTPlugIn::getParameterName(VstInt32 index, char* text) { getText(effGetParamName, index, text); }
void VSTPlugIn::getParameterDisplay(VstInt32 index, char* text) { getText(effGetParamDisplay, index, text); }
void VSTPlugIn::getParameterLabel(VstInt32 index, char* text) { getText(effGetParamLabel, index, text); }

bool VSTPlugIn::setParameterFromString(VstInt32 index, const char* text)
{
    // A non-zero answer means the plug-in accepted the text.
    return dispatch(effString2Parameter, index, 0, const_cast<char*>(text), 0.0f) != 0;
}

void VSTPlugIn::resume()
{
    dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
    // The flag follows what was asked, whatever the plug-in answered.
    resumed = true;
}

void VSTPlugIn::suspend()
{
    dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
    resumed = false;
}

bool VSTPlugIn::wantsMidi()
{
    // The dispatcher is called directly, not through dispatch, so that a throw falls back to the
    // remembered flag and not to 0.
    if (!effect || !effect->dispatcher)
        return wantsMidiFlag;
    VstIntPtr answer = 0;
    try {
        answer = effect->dispatcher(effect, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0.0f);
    } catch (...) {
        diagnose("the plug-in threw from its dispatcher (opcode %d)", (int)effCanDo);
        return wantsMidiFlag;
    }
    // A positive answer means yes and a negative one means no. 0 means the plug-in does not say,
    // and then the flag set by audioMasterWantMidi decides.
    return answer > 0 ? true : answer < 0 ? false : wantsMidiFlag;
}

void VSTPlugIn::processEvents(VstEvents* events) { dispatch(effProcessEvents, 0, 0, events, 0.0f); }

void VSTPlugIn::processReplacing(float** inputs, float** outputs, VstInt32 frames)
{
    if (!effect || !effect->processReplacing)
        return;
    try {
        // processReplacing overwrites the outputs, while process in processAccumulating adds to
        // them.
        effect->processReplacing(effect, inputs, outputs, frames);
    } catch (...) {
        diagnose("the plug-in threw from processReplacing");
    }
}

void VSTPlugIn::processAccumulating(float** inputs, float** outputs, VstInt32 frames)
{
    if (!effect || !effect->process)
        return;
    try {
        effect->process(effect, inputs, outputs, frames);
    } catch (...) {
        diagnose("the plug-in threw from process");
    }
}

VstIntPtr VSTPlugIn::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return dispatch(effVendorSpecific, index, value, ptr, opt);
}

bool VSTPlugIn::setBypass(bool on) { return dispatch(effSetBypass, 0, on ? 1 : 0, nullptr, 0.0f) != 0; }

bool VSTPlugIn::getInputProperties(VstInt32 index, VstPinProperties* properties)
{
    return dispatch(effGetInputProperties, index, 0, properties, 0.0f) != 0;
}

bool VSTPlugIn::getOutputProperties(VstInt32 index, VstPinProperties* properties)
{
    return dispatch(effGetOutputProperties, index, 0, properties, 0.0f) != 0;
}

void VSTPlugIn::connectInputPin(VstInt32 index, bool connected)
{
    dispatch(effConnectInput, index, connected ? 1 : 0, nullptr, 0.0f);
}

void VSTPlugIn::connectOutputPin(VstInt32 index, bool connected)
{
    dispatch(effConnectOutput, index, connected ? 1 : 0, nullptr, 0.0f);
}

VstInt32 VSTPlugIn::getVersion() { return (VstInt32)dispatch(effGetVstVersion, 0, 0, nullptr, 0.0f); }

void VSTPlugIn::idle()
{
    dispatch(effIdle, 0, 0, nullptr, 0.0f);
    // effEditIdle is sent only while an editor is open.
    if (editorOpen)
        dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
}

void VSTPlugIn::getEditorDimensions(int& width, int& height)
{
    ERect* rect = nullptr;
    // The plug-in writes a pointer to its own ERect into rect. For example, left 0 and right 640
    // give a width of 640.
    dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    width = rect ? rect->right - rect->left : 0;
    height = rect ? rect->bottom - rect->top : 0;
}

void VSTPlugIn::openEditor(void* parent)
{
    // The flag is set before asking, so a refused editor still gets effEditClose from closeEditor
    // or the destructor.
    editorOpen = true;
    if (dispatch(effEditOpen, 0, 0, parent, 0.0f) == 0)
        throw TandemException("VST could not open editor");
}

void VSTPlugIn::closeEditor()
{
    dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    editorOpen = false;
}

// ---- The extension messages

bool VSTPlugIn::probeExtensions() { return vendorSpecific(kWrapperExtensionProbe, 0, nullptr, 0.0f) != 0; }

void VSTPlugIn::setInputSilence(bool silent)
{
    vendorSpecific(kWrapperExtensionInputSilence, silent ? 1 : 0, nullptr, 0.0f);
}

bool VSTPlugIn::isOutputSilent() { return vendorSpecific(kWrapperExtensionOutputSilence, 0, nullptr, 0.0f) != 0; }

bool VSTPlugIn::parameterValueToString(VstInt32 index, float value, char* text)
{
    char buffer[kWrapperValueTextBytes] = {};
    // The float's bytes go first in the buffer. On success the plug-in has replaced them with
    // text, and the last byte is forced to 0 before all kWrapperValueTextBytes bytes are copied
    // out.
    std::memcpy(buffer, &value, sizeof value);
    if (vendorSpecific(kWrapperExtensionValueToString, index, buffer, 0.0f) == 0)
        return false;
    buffer[kWrapperValueTextBytes - 1] = 0;
    std::memcpy(text, buffer, kWrapperValueTextBytes);
    return true;
}

bool VSTPlugIn::parameterStringToValue(VstInt32 index, const char* text, float& value)
{
    char buffer[kWrapperTextValueBytes] = {};
    // snprintf truncates the text to the buffer and treats a null text as empty. On success, the
    // buffer's first bytes hold the float.
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    if (vendorSpecific(kWrapperExtensionStringToValue, index, buffer, 0.0f) == 0)
        return false;
    std::memcpy(&value, buffer, sizeof value);
    return true;
}

// ---- The host callback

VstIntPtr VSTPlugIn::staticAudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                               void* ptr, float opt)
{
    // The effect's resvd1 takes precedence. Otherwise the thread-local handle of a running main is
    // used, and it learns the effect record so that audioMasterCurrentId can answer before open()
    // sets effect.
    VSTPlugIn* plugIn = tempPlugInPointer;
    if (effect) {
        if (effect->resvd1)
            plugIn = reinterpret_cast<VSTPlugIn*>(effect->resvd1);
        else if (plugIn)
            plugIn->effect = effect; // called from inside main
    }
    // Without a handle there is nothing to act on: 0, as for every failure.
    if (!plugIn)
        return 0;
    // An exception from the host is caught here and answers 0, like any failure.
    try {
        return plugIn->myAudioMasterCallback(opcode, index, value, ptr, opt);
    } catch (...) {
        diagnose("answering audioMaster opcode %d failed", (int)opcode);
        return 0;
    }
}

VstIntPtr VSTPlugIn::myAudioMasterCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Opcodes not listed answer 0.
    switch (opcode) {
    // The plug-in's value travels in opt.
    case audioMasterAutomate: host->automate(*this, index, opt); return 0;
    case audioMasterVersion: return 2300;
    case audioMasterCurrentId: return effect ? effect->uniqueID : 0;
    case audioMasterIdle: host->idle(*this); return 0;
    // 0 answers connected and 1 not connected. A non-zero value asks about an input pin.
    case audioMasterPinConnected: return host->isIOPinConnected(*this, value != 0, index) ? 0 : 1;
    case audioMasterWantMidi: wantsMidiFlag = true; return 1;
    // value carries the plug-in's filter flags; the host's pointer is returned as it is.
    case audioMasterGetTime: return reinterpret_cast<VstIntPtr>(host->getTimeInfo(*this, (VstInt32)value));
    case audioMasterGetParameterQuantization: return 1;
    case audioMasterNeedIdle: return 1;
    // index is the width and value the height; the answer is 1 whatever the host returned.
    case audioMasterSizeWindow: host->resizeWindow(*this, index, (VstInt32)value); return 1;
    // Rounded to the nearest integer, so 44100.4 gives 44100.
    case audioMasterGetSampleRate: return (VstIntPtr)(sampleRate + 0.5);
    case audioMasterGetBlockSize: return blockSize;
    case audioMasterGetVendorString:
        // With no buffer the host is not called.
        if (!ptr)
            return 0;
        host->getVendor(*this, static_cast<char*>(ptr));
        return 1;
    case audioMasterGetProductString:
        if (!ptr)
            return 0;
        host->getProduct(*this, static_cast<char*>(ptr));
        return 1;
    case audioMasterGetVendorVersion: return host->getVersion(*this);
    case audioMasterCanDo: return ptr && host->canDo(*this, static_cast<const char*>(ptr)) ? 1 : 0;
    case audioMasterGetLanguage: return 1; // kVstLangEnglish
    case audioMasterUpdateDisplay: host->updateDisplay(*this); return 1;
    case audioMasterBeginEdit: host->beginEdit(*this, index); return 1;
    case audioMasterEndEdit: host->endEdit(*this, index); return 1;
    default: return 0;
    }
}
