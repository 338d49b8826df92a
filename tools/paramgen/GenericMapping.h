// A plain mapping for any VST 2.4 plug-in, from the plug-in itself.
#pragma once

#include "tools/paramgen/MappingFile.h"

#include <string>
#include <vector>

// Loads the plug-in module at `path` (main function "VSTPluginMain", else
// "main"), opens it and lists every parameter by its own name, 0..1, unit
// none, default its current value; "?" (its own value texts) when it answers
// the wrapper's extensions, else "=". At most the 1024 the wrapper lists.
// False with a message on stderr when it cannot be loaded or opened.
bool genericMapping(const std::string& path, std::vector<MappingLine>& lines);
