// A host framebuffer with a 32-bit float colour attachment, for read-backs
// that must not lose the precision 8-bit channels would (dividing a colour
// by a small alpha magnifies every rounding step).
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class HostFloatFramebuffer {
public:
    HostFloatFramebuffer(int width, int height);
    ~HostFloatFramebuffer();

    HostFloatFramebuffer(const HostFloatFramebuffer&) = delete;
    HostFloatFramebuffer& operator=(const HostFloatFramebuffer&) = delete;

    bool complete() const { return complete_; }
    std::uint32_t name() const { return framebuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void clear() const;
    // RGBA floats, rows bottom-up; the host's read bindings are restored.
    std::vector<float> read() const;

private:
    std::uint32_t framebuffer_ = 0;
    std::uint32_t texture_ = 0;
    int width_;
    int height_;
    bool complete_ = false;
};

} // namespace host
