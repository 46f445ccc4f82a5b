// Ctrl-C, SIGTERM and SIGHUP (a closed terminal, a dropped ssh session) end
// a render cleanly (temporaries removed) instead of killing it midway.
#pragma once

namespace host {

void catchInterrupts();
bool interrupted();

inline constexpr int kExitInterrupted = 130;

} // namespace host
