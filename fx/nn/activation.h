#pragma once

namespace fx {

inline float reluOf(float x) {
    return x > 0.0f ? x : 0.0f;
}

inline float relu6Of(float x) {
    if (x < 0.0f) {
        return 0.0f;
    }
    return x > 6.0f ? 6.0f : x;
}

// x * relu6(x + 3) / 6, with 1/6 as the nearest float32 multiplier.
inline float hardSwishOf(float x) {
    float s = x + 3.0f;
    if (s < 0.0f) {
        s = 0.0f;
    } else if (s > 6.0f) {
        s = 6.0f;
    }
    return (x * s) * 0.16666667f;
}

} // namespace fx
