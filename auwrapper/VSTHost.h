// What the hosted plug-in's callbacks ask of the wrapper: VSTPlugIn answers
// the rest of the audioMaster opcodes itself and forwards these. Each
// operation receives the handle whose plug-in called.
#pragma once

#include "vst2/Vst2.h"

class VSTPlugIn;

class VSTHost
{
public:
    // `text` holds at least kVstMaxVendorStrLen / kVstMaxProductStrLen bytes.
    virtual void getVendor(VSTPlugIn& plugIn, char* text) = 0;
    virtual void getProduct(VSTPlugIn& plugIn, char* text) = 0;
    virtual VstInt32 getVersion(VSTPlugIn& plugIn) = 0;
    virtual bool canDo(VSTPlugIn& plugIn, const char* text) = 0;
    virtual VstTimeInfo* getTimeInfo(VSTPlugIn& plugIn, VstInt32 filter) = 0;
    virtual void beginEdit(VSTPlugIn& plugIn, VstInt32 index) = 0;
    // `value` is the plug-in's 0..1 value.
    virtual void automate(VSTPlugIn& plugIn, VstInt32 index, float value) = 0;
    virtual void endEdit(VSTPlugIn& plugIn, VstInt32 index) = 0;
    virtual bool isIOPinConnected(VSTPlugIn& plugIn, bool isInput, VstInt32 index) = 0;
    virtual void idle(VSTPlugIn& plugIn) = 0;
    virtual void updateDisplay(VSTPlugIn& plugIn) = 0;
    virtual bool resizeWindow(VSTPlugIn& plugIn, VstInt32 width, VstInt32 height) = 0;
    virtual ~VSTHost() {}
};
