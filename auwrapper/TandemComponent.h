// The AudioUnit component that presents a VST 2.4 plug-in to AudioUnit
// hosts: one object per AudioUnit instance, each driving one plug-in object
// through its own VST entry (VSTPlugIn). Hosts reach it only through
// TandemEntry (TandemEntry.cpp), which turns the parameter block into the
// calls below and every exception into an error code.
#pragma once

#include "au/AudioUnit.h"
#include "au/ComponentServices.h"
#include "au/Components.h"
#include "au/CoreAudioTypes.h"
#include "auwrapper/TandemException.h"
#include "auwrapper/VSTHost.h"
#include "auwrapper/VSTPlugIn.h"
#include "vst2/Vst2.h"

#include <cstddef>
#include <string>

struct AUView;
struct __CFDictionary;

class TandemComponent : public VSTHost
{
public:
    static constexpr int kMaxListeners = 128;
    static constexpr int kMaxRenderNotifications = 128;
    static constexpr int kMaxBuses = 32;
    static constexpr int kMaxPins = 32;
    static constexpr int kMaxChannelConfigurations = 4;
    static constexpr int kMaxFactoryPresets = 128;
    static constexpr int kMaxMappedParameters = 1024;
    static constexpr int kMaxMidiEvents = 1024;
    static constexpr double kNoRenderYet = -12345678.0;

    // Builds the component for `instance` from the bundle that holds this
    // code; throws (TandemException and kin) when it cannot.
    explicit TandemComponent(ComponentInstance instance);
    ~TandemComponent() override;
    TandemComponent(const TandemComponent&) = delete;
    TandemComponent& operator=(const TandemComponent&) = delete;

    // One AudioUnit call (a selector other than the Component Manager's own);
    // failures throw.
    ComponentResult dispatch(SInt16 selector, const ComponentParameters& params);

    // The view of property 31: an X11 window owning the plug-in's editor.
    virtual AUView* createView();
    virtual void dropView();

    // Also reached by the view and the tests.
    void getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, bool& readable,
                         bool& writable, UInt32& size, UInt32& infoSize);
    void getProperty(UInt32* ioSize, void* data, AudioUnitElement element, AudioUnitScope scope,
                     AudioUnitPropertyID id);
    void setProperty(UInt32 size, const void* data, AudioUnitElement element, AudioUnitScope scope,
                     AudioUnitPropertyID id);
    float scaleToAUParameter(VstInt32 index, float value) const;
    float scaleFromAUParameter(VstInt32 index, float value) const;

    ComponentInstance getComponentInstance() const { return componentInstance; }
    VSTPlugIn& getPlugIn() { return *plugIn; }
    OSType getComponentType() const;
    bool getPresetIsFXB() const { return presetIsFXB; }
    bool getAutoConvertPresets() const { return autoConvertPresets; }
    bool getUpdateNameOnLoad() const { return updateNameOnLoad; }
    bool getCanDoMonoIO() const { return canDoMonoIO; }
    int getHostKind() const { return hostKind; }
    AUView* getView() const { return view; }

    // VSTHost: the answers the plug-in's callbacks receive.
    void getVendor(VSTPlugIn& plugIn, char* text) override;
    void getProduct(VSTPlugIn& plugIn, char* text) override;
    VstInt32 getVersion(VSTPlugIn& plugIn) override;
    bool canDo(VSTPlugIn& plugIn, const char* text) override;
    VstTimeInfo* getTimeInfo(VSTPlugIn& plugIn, VstInt32 filter) override;
    void beginEdit(VSTPlugIn& plugIn, VstInt32 index) override;
    void automate(VSTPlugIn& plugIn, VstInt32 index, float value) override;
    void endEdit(VSTPlugIn& plugIn, VstInt32 index) override;
    bool isIOPinConnected(VSTPlugIn& plugIn, bool isInput, VstInt32 index) override;
    void idle(VSTPlugIn& plugIn) override;
    void updateDisplay(VSTPlugIn& plugIn) override;
    bool resizeWindow(VSTPlugIn& plugIn, VstInt32 width, VstInt32 height) override;

    // The component version of the registration of the bundle holding this code.
    static SInt32 registrationVersion();

private:
    struct Listener {
        AudioUnitPropertyID id;
        AudioUnitPropertyListenerProc proc;
        void* userData;
    };
    struct RenderNotification {
        AURenderCallback proc;
        void* userData;
    };

    void uninit();
    void loadConfiguration();
    void locatePlugInBundle(VSTBundle*& plugInBundle);
    void tryToIdentifyHostApplication();
    void updateInitialDelayAndTailTimes();
    bool updateTailTime();
    void propertyChanged(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element);
    void postParameterEvent(AudioUnitEventType type, VstInt32 index);
    void checkParameterScope(AudioUnitScope scope, AudioUnitParameterID id) const;
    static void idleTimerAction(EventLoopTimerRef timer, void* userData);


    // Buses, formats and the render bridge (TandemRender.cpp).
    void buildBuses();
    void buildBusesOf(bool isInput);
    void buildChannelInfos();
    void allocateIOBuffers();
    void freeIOBuffers();
    void reallocateIOBuffers();
    OSStatus render(AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* timeStamp, UInt32 bus,
                    UInt32 frames, AudioBufferList* buffers);
    OSStatus midiInput(UInt32 offset, UInt32 status, UInt32 data1, UInt32 data2);
    void updateFormat(AudioUnitScope scope, AudioUnitElement element, const AudioStreamBasicDescription& format);
    void updateSampleRate(Float64 rate);
    void updateMaxFramesPerSlice(SInt32 frames);
    void makeConnection(AudioUnitElement element, const AudioUnitConnection& connection);
    void setRenderCallback(AudioUnitElement element, const AURenderCallbackStruct& callback);
    bool collectInputAudio(UInt32 frames, float** inputs, const AudioTimeStamp& timeStamp);
    void renderOutput(UInt32 frames, float** inputs, float** outputs, bool inputsSilent);
    void updateVSTTimeInfo(const AudioTimeStamp& timeStamp);
    void callRenderNotifications(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp, UInt32 bus,
                                 UInt32 frames, AudioBufferList* buffers);
    SInt32 getMaxInputChannels(SInt32 bus) const { return inputBusFirstPin[bus + 1] - inputBusFirstPin[bus]; }
    SInt32 getMaxOutputChannels(SInt32 bus) const { return outputBusFirstPin[bus + 1] - outputBusFirstPin[bus]; }
    SInt32 getActiveInputChannels(SInt32 bus) const { return inputBusChannels[bus]; }
    SInt32 getActiveOutputChannels(SInt32 bus) const { return outputBusChannels[bus]; }

    // Presets (TandemPresets.cpp): the current preset follows the plug-in's
    // program name; preset dictionaries carry FXP/FXB data.
    bool updateCurrentAUPreset();
    void updateCurrentVSTProgramName(CFStringRef name);
    void getPreset(AudioUnitPropertyID id, UInt32* ioSize, void* data);
    void setPreset(UInt32 size, const void* data);
    void loadOrCreateFactoryPresets();
    void convertVSTPresets();
    CFPropertyListRef createPresetDictionary();
    void loadPresetDictionary(CFPropertyListRef preset);
    // New dictionaries, owned by the caller: "version", "type", "subtype",
    // "manufacturer", "name" and the FXP/FXB bytes as "vstdata".
    CFMutableDictionaryRef createAUPresetWithVSTData(std::size_t size, const unsigned char* bytes, CFStringRef name);
    CFMutableDictionaryRef createAUPresetOfCurrentProgram(CFStringRef name);
    CFMutableDictionaryRef createAUPresetOfCurrentBank(CFStringRef name);
    void selectFactoryPreset(SInt32 number);
    void loadFactoryPresets(const std::string& listFile);
    // `audioFolder`: the domain's audio support folder.
    void convertVSTPresetsInDomain(const std::string& audioFolder, const char* componentName);
    void convertVSTPreset(const std::string& file, bool isBank);
    void convertLoadedPrograms(const std::string& folder);

    // The parameter mapping (TandemParameters.cpp): TDParameters.txt of the
    // resources fills parameterList, parameterInfo and parameterValueStrings.
    void readOrCreateParameterMapping();
    void readParameterMapping(const std::string& file);

    // String conversions of properties 33 and 38.
    void parameterStringFromValue(AudioUnitParameterStringFromValue& request);
    void parameterValueFromString(AudioUnitParameterValueFromString& request);

    ComponentInstance componentInstance;
    VSTBundle* bundle = nullptr;
    std::string resourcesFolder;
    AudioStreamBasicDescription streamFormat;
    SInt32 maxFramesPerSlice = 4096;
    RenderNotification renderNotifications[kMaxRenderNotifications];
    SInt32 renderNotificationCount = 0;
    double lastRenderSampleTime = kNoRenderYet;
    AudioUnitConnection inputConnections[kMaxPins];
    AURenderCallbackStruct inputCallbacks[kMaxPins];
    float* ioBuffers[kMaxPins];
    bool outputSilent = false;
    Listener propertyListeners[kMaxListeners];
    SInt32 propertyListenerCount = 0;
    HostCallbackInfo hostCallbacks;
    AUPreset currentPreset;
    AUPreset factoryPresets[kMaxFactoryPresets];
    CFDataRef factoryPresetData[kMaxFactoryPresets];
    CFArrayRef factoryPresetList = nullptr;
    SInt32 parameterList[kMaxMappedParameters];
    SInt32 parameterListCount = 0;
    AudioUnitParameterInfo* parameterInfo = nullptr;
    CFArrayRef* parameterValueStrings = nullptr;
    bool presetIsFXB = false;
    bool autoConvertPresets = false;
    bool updateNameOnLoad = false;
    bool canDoMonoIO = false;
    VSTPlugIn* plugIn = nullptr;
    VstEvents* midiEvents = nullptr;
    VstTimeInfo timeInfo;
    bool hasExtensions = false;
    bool hasTail = false;
    double latencySeconds = 0;
    double tailSeconds = 0;
    bool canBypass = false;
    bool bypassed = false;
    bool wantsMidi = false;
    SInt32 inputBusCount = 0;
    SInt32 outputBusCount = 0;
    SInt32 inputBusFirstPin[kMaxBuses + 1];
    SInt32 outputBusFirstPin[kMaxBuses + 1];
    SInt32 inputBusChannels[kMaxBuses + 1];
    SInt32 outputBusChannels[kMaxBuses + 1];
    CFStringRef inputBusNames[kMaxBuses];
    CFStringRef outputBusNames[kMaxBuses];
    AUChannelInfo channelInfos[kMaxChannelConfigurations];
    SInt32 channelInfoCount = 0;
    SInt32 hostKind = 0;
    EventLoopTimerRef idleTimer = nullptr;
    AUView* view = nullptr;
};
