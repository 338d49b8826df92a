// The parameter list a host sees, from the mapping file.
#include "auwrapper/TandemComponent.h"

void TandemComponent::readOrCreateParameterMapping() {}
