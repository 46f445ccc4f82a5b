// The mode a camera input is asked for: --camera-size WxH and --camera-fps F.
#pragma once

#include <optional>
#include <string>

namespace host {

struct CameraRequest {
    int width = 0; // 0: whatever the device is set to
    int height = 0;
    double fps = 0; // 0: whatever the device is set to

    bool any() const { return width > 0 || fps > 0.0; }
    bool operator==(const CameraRequest&) const = default;
};

// What a device delivers once opened.
struct CameraMode {
    int width = 0;
    int height = 0;
    double fps = 0; // 0: the device states none
};

// "1280x720 at 30 fps", "1280x720" or "30 fps": what request asks for.
std::string describeRequest(const CameraRequest& request);

// Empty when mode is what request asks for (rates within 1 %, so 29.97
// passes for 30); otherwise the message tail that says what differs:
// "does not offer 1920x1080 (it gives 640x480)".
std::optional<std::string> modeMismatch(const CameraRequest& request, const CameraMode& mode);

} // namespace host
