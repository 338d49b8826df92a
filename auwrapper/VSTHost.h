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

// A host that answers every callback neutrally (no time, no edits, pins
// connected): for tools that only read and write a plug-in's programs.
class QuietHost : public VSTHost
{
public:
    void getVendor(VSTPlugIn&, char* text) override { text[0] = 0; }
    void getProduct(VSTPlugIn&, char* text) override { text[0] = 0; }
    VstInt32 getVersion(VSTPlugIn&) override { return 1; }
    bool canDo(VSTPlugIn&, const char*) override { return false; }
    VstTimeInfo* getTimeInfo(VSTPlugIn&, VstInt32) override { return &time; }
    void beginEdit(VSTPlugIn&, VstInt32) override {}
    void automate(VSTPlugIn&, VstInt32, float) override {}
    void endEdit(VSTPlugIn&, VstInt32) override {}
    bool isIOPinConnected(VSTPlugIn&, bool, VstInt32) override { return true; }
    void idle(VSTPlugIn&) override {}
    void updateDisplay(VSTPlugIn&) override {}
    bool resizeWindow(VSTPlugIn&, VstInt32, VstInt32) override { return false; }

private:
    VstTimeInfo time{};
};
