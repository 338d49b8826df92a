// Requests an AudioUnit wrapper sends its plug-in through effVendorSpecific
// (index the code below, opt 0). A plug-in that does not know them answers 0
// to the probe, and the wrapper then sends none of the others.
// - probe: value 0, ptr null; non-zero: the plug-in answers the others.
// - input silence: value 1 when every input of the next block is silent.
// - output silence: after a block; non-zero when the block was silent.
// - value to text: value = parameter index; ptr = kWrapperValueTextBytes
//   bytes whose first four hold the 0..1 value as a float, the rest zero;
//   non-zero: ptr now holds the value's text, zero-terminated.
// - text to value: value = parameter index; ptr = kWrapperTextValueBytes
//   bytes holding zero-terminated text; non-zero: ptr's first four bytes now
//   hold the 0..1 value as a float.
#pragma once

#include "vst2/Vst2.h"

constexpr VstInt32 kWrapperExtensionProbe = vstFourCC('s', 'H', 'i', '!');
constexpr VstInt32 kWrapperExtensionInputSilence = vstFourCC('s', 'I', '0', '0');
constexpr VstInt32 kWrapperExtensionOutputSilence = vstFourCC('s', 'O', '0', '0');
constexpr VstInt32 kWrapperExtensionValueToString = vstFourCC('s', 'V', '2', 'S');
constexpr VstInt32 kWrapperExtensionStringToValue = vstFourCC('s', 'S', '2', 'V');
constexpr int kWrapperValueTextBytes = 25;
constexpr int kWrapperTextValueBytes = 2048;
