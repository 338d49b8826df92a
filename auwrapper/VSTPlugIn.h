// The wrapper's handle on one VST 2.4 plug-in object: loads the executable of
// a bundle, calls its main function with the wrapper's host callback and
// wraps every call into the plug-in, so that nothing the plug-in throws
// reaches the wrapper. Callbacks it cannot answer itself go to a VSTHost.
#pragma once

#include "auwrapper/TandemException.h"
#include "auwrapper/VSTHost.h"
#include "vst2/Vst2.h"
#include "vst2/WrapperExtensions.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// A bundle directory and its executable, reference-counted as the platform's
// bundles are: the executable is unloaded when the last reference goes
// (releaseBundleRef).
class VSTBundle
{
public:
    // The bundle at `path`; a symbolic link is followed. Null when the target
    // is not a directory.
    static VSTBundle* create(const std::string& path);

    VSTBundle* retain();
    void release();
    long retainCount() const { return count.load(); }

    const std::string& directory() const { return path; }
    // Contents/x86_64-linux/<CFBundleExecutable>.so; empty when Info.plist
    // names no executable.
    std::string executablePath() const;
    bool isExecutableLoaded() const { return module != nullptr; }
    bool loadExecutable();
    // Why the last loadExecutable() failed.
    const std::string& loadError() const { return error; }
    void* functionPointerForName(const char* name) const;
    void unloadExecutable();

private:
    explicit VSTBundle(const std::string& directory) : path(directory) {}
    ~VSTBundle();

    std::atomic<long> count{1};
    std::string path;
    std::string error;
    void* module = nullptr;
};

// Releases `bundle`, unloading its executable first when this is the last reference.
void releaseBundleRef(VSTBundle* bundle);

class VSTPlugIn
{
public:
    // Nothing is loaded until open(); `bundle` is retained, `host` is not owned.
    VSTPlugIn(VSTHost& host, VSTBundle* bundle, float sampleRate, VstInt32 blockSize);
    virtual ~VSTPlugIn();
    VSTPlugIn(const VSTPlugIn&) = delete;
    VSTPlugIn& operator=(const VSTPlugIn&) = delete;

    // Loads the executable, makes the plug-in object and opens it; throws
    // TandemException when there is no plug-in to open.
    void open();

    bool isOpen() const { return opened; }
    bool isResumed() const { return resumed; }
    bool isEditorOpen() const { return editorOpen; }
    AEffect* getEffect() const { return effect; }

    bool hasEditor() const { return hasFlag(effFlagsHasEditor); }
    bool canProcessReplacing() const { return hasFlag(effFlagsCanReplacing); }
    bool hasProgramChunks() const { return hasFlag(effFlagsProgramChunks); }
    bool dontProcessSilence() const { return hasFlag(effFlagsNoSoundInStop); }
    VstInt32 getProgramCount() const { return effect ? effect->numPrograms : 0; }
    VstInt32 getParameterCount() const { return effect ? effect->numParams : 0; }
    VstInt32 getInputCount() const { return effect ? effect->numInputs : 0; }
    VstInt32 getOutputCount() const { return effect ? effect->numOutputs : 0; }
    VstInt32 getInitialDelay() const { return effect ? effect->initialDelay : 0; }

    // Any opcode; 0 when the plug-in throws.
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    VstInt32 getTailSize();
    void setSampleRate(float rate);
    void setBlockSize(VstInt32 frames);
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    // Texts are written into buffers of at least kVstMaxProgNameLen + 1 bytes.
    void setCurrentProgram(VstInt32 program);
    VstInt32 getCurrentProgram();
    void getCurrentProgramName(char* text);
    void setCurrentProgramName(const char* text);
    bool getProgramName(VstInt32 program, char* text);

    float getParameter(VstInt32 index);
    void setParameter(VstInt32 index, float value);
    void getParameterName(VstInt32 index, char* text);
    void getParameterDisplay(VstInt32 index, char* text);
    void getParameterLabel(VstInt32 index, char* text);
    bool setParameterFromString(VstInt32 index, const char* text);

    void resume();
    void suspend();
    bool wantsMidi();
    void processEvents(VstEvents* events);
    void processReplacing(float** inputs, float** outputs, VstInt32 frames);
    void processAccumulating(float** inputs, float** outputs, VstInt32 frames);
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt);
    bool setBypass(bool on);
    bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties);
    void connectInputPin(VstInt32 index, bool connected);
    void connectOutputPin(VstInt32 index, bool connected);
    VstInt32 getVersion();
    void idle();

    // 0 x 0 when the plug-in gives no rectangle.
    void getEditorDimensions(int& width, int& height);
    // `parent` is the host window (an X11 Window id); throws TandemException
    // when the plug-in refuses, leaving the editor marked open.
    void openEditor(void* parent);
    void closeEditor();

    // The extension messages. A plug-in that does not know them answers 0 to
    // the probe; the others are then not to be sent.
    bool probeExtensions();
    void setInputSilence(bool silent);
    bool isOutputSilent();
    // `text` holds kWrapperValueTextBytes bytes.
    bool parameterValueToString(VstInt32 index, float value, char* text);
    bool parameterStringToValue(VstInt32 index, const char* text, float& value);

    // FXP/FXB data (VSTPlugInPresets.cpp): the VST preset file forms, all
    // numbers big-endian behind a 28-byte 'CcnK' header. One program is
    // 'FPCh' (the plug-in's program chunk) when the plug-in keeps its state in
    // chunks, else 'FxCk' (its parameter values); a bank is 'FBCh' or 'FxBk'.
    // Throws TandemException "VST could not create chunk for FXP" / "... FXB"
    // when the plug-in gives no chunk.
    std::vector<unsigned char> createFXP();
    std::vector<unsigned char> createFXB();
    // Reads `bytes` as loadFXPOrFXB does, touching nothing: throws
    // EOFException for data that ends too early and FormatException for data
    // of another form or plug-in. Returns the form ('FPCh', 'FxCk', ...).
    VstInt32 checkFXPOrFXB(std::size_t size, const unsigned char* bytes);
    // Gives FXP/FXB data to the plug-in. True when it fitted exactly; false
    // when parameter records did not fit the plug-in's counts or values
    // (loaded as far as they go) or the plug-in refused a chunk (then nothing
    // changed). Data checkFXPOrFXB refuses throws before anything changes.
    bool loadFXPOrFXB(std::size_t size, const unsigned char* bytes);
    // Appends one 'FxCk' record of the current program; returns the new size.
    std::size_t writeFxCk(std::vector<unsigned char>& bytes);
    // Reads the 'FxCk' record at `bytes` into the current program; returns
    // the position after its values (all of them, also those past the
    // plug-in's parameter count). Clears `fits` when the counts differ or a
    // value lies outside 0..1.
    const unsigned char* readFxCk(const unsigned char* bytes, const unsigned char* end, bool& fits);
    // Throws EOFException "End of file error" when fewer than 4 bytes are left.
    static const unsigned char* readBigInt32(const unsigned char* bytes, const unsigned char* end, VstInt32& value);

    // The callback handed to the plug-in's main function.
    static VstIntPtr staticAudioMasterCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                               void* ptr, float opt);
    VstIntPtr myAudioMasterCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    bool hasFlag(VstInt32 flag) const { return effect && (effect->flags & flag) != 0; }
    void getText(VstInt32 opcode, VstInt32 index, char* text);

    VSTHost* host;
    VSTBundle* bundle;
    AEffect* effect = nullptr;
    bool opened = false;
    bool resumed = false;
    bool wantsMidiFlag = false;
    bool editorOpen = false;
    float sampleRate;
    VstInt32 blockSize;

    // The handle whose plug-in main function is running on this thread: its
    // callbacks come before the plug-in knows its record; per thread, so that
    // two components opening at once do not mix them up.
    static thread_local VSTPlugIn* tempPlugInPointer;
};

// Selects the remembered program again however the scope is left.
class ProgramKeeper
{
public:
    explicit ProgramKeeper(VSTPlugIn& plugIn) : plugIn(plugIn), program(plugIn.getCurrentProgram()) {}
    ~ProgramKeeper() { plugIn.setCurrentProgram(program); }
    ProgramKeeper(const ProgramKeeper&) = delete;
    ProgramKeeper& operator=(const ProgramKeeper&) = delete;

private:
    VSTPlugIn& plugIn;
    VstInt32 program;
};
