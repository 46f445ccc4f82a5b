// The --help section on the plugin's parameters: their names as a host
// lists them and the values --param takes for each.
#pragma once

#include "host/parameter_catalog.h"

#include <string>

namespace host {

// One line per parameter the command line can set: a slider's range as
// displayed (or the host range when its display is unknown), a toggle's
// on/off, an option's element names; then how numbers are read.
std::string describeParameters(const ParameterCatalog& catalog);

// describeParameters for the module at modulePath, the sliders' ranges read
// from an instance when a GL context can be had; a line saying why when the
// module cannot be loaded.
std::string parameterHelp(const std::string& modulePath);

} // namespace host
