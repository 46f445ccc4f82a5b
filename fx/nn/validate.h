#pragma once

#include "fx/nn/model_desc.h"

namespace fx {

// True when every tensor index, weight and bias range and element count that
// a kernel relies on lies inside the descriptor's tables, so that running it
// can never read or write out of bounds. Records with an unassigned opcode do
// nothing and are not checked.
bool isWellFormed(const ModelDesc& desc);

} // namespace fx
