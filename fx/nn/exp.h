#pragma once

namespace fx {

// exp(x) as the network runtime computes it, in the plain and the fast
// kernels alike: a double-precision value rounded to float where the rounding
// is beyond doubt, 0 below -105 and +inf above 89, and the platform's
// std::exp(float) for the rest (see fx/nn/fast/exp-inl.h). Equal to std::exp
// wherever the platform's expf is accurate, which the tests check.
float kernelExp(float x);

} // namespace fx
