// The parameters of our plug-in a host lists, from its own layout and engine.
#pragma once

#include "tools/paramgen/MappingFile.h"

#include <string>
#include <vector>

// The lines in host order, with a comment before the first of each group.
// Throws std::runtime_error when the engine no longer behaves as a line
// says (an envelope time or a range that moved).
void volantor2Mapping(std::vector<MappingLine>& lines, std::vector<std::string>& comments);
