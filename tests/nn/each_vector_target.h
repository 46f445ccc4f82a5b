#pragma once

// Runs a check once per instruction set this processor offers, so that one
// test run covers every vector width the fast kernels were built for.

#include <functional>
#include <string>

namespace fx::test {

// fn gets the name of the instruction set in force (as the kernels report
// it); afterwards the normal choice is restored.
void forEachVectorTarget(const std::function<void(const std::string&)>& fn);

} // namespace fx::test
