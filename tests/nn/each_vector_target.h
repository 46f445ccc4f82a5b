#pragma once

// Supports: tests/nn and tests/models, once per instruction set of fx/nn/fast/.
// Runs a check once per instruction set the fast kernels were built for, so
// that one test run covers every vector width the module can dispatch to.

#include <functional>
#include <string>
#include <vector>

namespace fx::test {

// fn gets the name of the instruction set in force (as the kernels report
// it); afterwards the normal choice is restored. Instruction sets this
// processor lacks are left out (vectorTargetsNotRunHere names them); each
// one run is checked to be the one the kernels then report.
void forEachVectorTarget(const std::function<void(const std::string&)>& fn);

// Names of every instruction set the fast kernels were built for, best first.
std::vector<std::string> vectorTargetsBuiltNames();

// Those of them this processor cannot run, and forEachVectorTarget skips.
std::vector<std::string> vectorTargetsNotRunHere();

} // namespace fx::test
