/*
 * Defines the fault switches, all off until something sets them.
 */
#include "fx/fault_injection.h"

namespace fx::faults {

std::atomic<int> threadStarts{0};
std::atomic<int> renderTargets{0};
std::atomic<bool> fencesStuck{false};

} // namespace fx::faults
