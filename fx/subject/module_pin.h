#pragma once

namespace fx {

// Keeps this library loaded until the process ends, so that a host unloading
// it while an analysis thread exists cannot pull the code from under the
// thread. Runs once per process; later calls do nothing.
void pinModule();

} // namespace fx
