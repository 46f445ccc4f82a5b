// Ctrl-C and SIGTERM end a render cleanly (temporaries removed) instead of
// killing it midway.
#pragma once

namespace host {

void catchInterrupts();
bool interrupted();

inline constexpr int kExitInterrupted = 130;

} // namespace host
