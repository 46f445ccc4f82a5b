#pragma once

#include "fx/nn/model_desc.h"

#include <string>

namespace fx {

// Why running the descriptor could read or write out of bounds: the first
// table or op, and the rule it breaks, that a kernel relies on ("op 4
// (Conv2D): the weight block lies outside the weight table"). Empty when
// every tensor index, weight and bias range and element count lies inside
// the descriptor's tables. Records with an unassigned opcode do nothing and
// are not checked.
std::string findModelFault(const ModelDesc& desc);

} // namespace fx
