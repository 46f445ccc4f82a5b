// The clock of the core this thread runs on, for the compute bound of a run.
#pragma once

namespace quillo_nn {

// Cycles per second, measured: a chain of dependent integer adds takes one
// cycle per add on every x86-64 and arm64 core, so adds done per second
// give the clock the core ran at (boost included). The best of a few short
// trials, since time the thread loses to others only lowers the figure.
double measuredCoreHz();

} // namespace quillo_nn
