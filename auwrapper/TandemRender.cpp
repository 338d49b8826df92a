// Buses, formats and the render bridge.
#include "auwrapper/TandemComponent.h"

#include "cf/CoreFoundation.h"

#include <cstring>

void TandemComponent::buildBuses() {}

void TandemComponent::allocateIOBuffers() {}

void TandemComponent::freeIOBuffers()
{
    for (float*& buffer : ioBuffers) {
        std::free(buffer);
        buffer = nullptr;
    }
}

void TandemComponent::setMaximumFramesPerSlice(SInt32 frames)
{
    checkOrThrow(frames > 0, kAudioUnitErr_InvalidPropertyValue);
    maxFramesPerSlice = frames;
    plugIn->setBlockSize(frames);
}
