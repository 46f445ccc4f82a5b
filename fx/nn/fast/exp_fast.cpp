// The vectorised exp on its own, for callers outside the kernels and for
// the tests that compare it with std::exp over every float.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "fx/nn/fast/exp_fast.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "fx/nn/exp.h"
#include "fx/nn/fast/exp-inl.h"
#include "fx/nn/fast_kernels.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace fx {
namespace HWY_NAMESPACE {
namespace {

void ExpImpl(const float* x, float* out, std::size_t n) {
    ExpFloats(x, out, n, [](float v) { return kernelExp(v); });
}

} // namespace
} // namespace HWY_NAMESPACE
} // namespace fx
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace fx {
HWY_EXPORT(ExpImpl);

void fastExp(const float* x, float* out, std::size_t n) {
    HWY_DYNAMIC_DISPATCH(ExpImpl)(x, out, n);
}
} // namespace fx
#endif
