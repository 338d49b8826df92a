// What the module hands a new plug-in: where its bundle lies and how its
// window is made. Host glue fills it in; tests fill in what they need, and
// an empty one gives a plug-in without bundle or window.
#pragma once

#include "core/EditorLink.h"

#include <string>

struct PluginEnvironment
{
    // The bundle directory; paths inside it name resource sounds.
    std::string bundleDirectory;
    // The bundle's resources: the factory bank and the resource sounds.
    std::string resourcesDirectory;
    // Null: no editor.
    EditorFactory createEditor = nullptr;
};
