// What a failed open of a video device means to the person at the keyboard,
// worked out from the system error behind it. One line each, naming the
// device as the caller labels it ("camera /dev/video0").
#pragma once

#include <string>

namespace host {

// A capture device given as INPUT.
std::string cameraOpenError(const std::string& label, int errorNumber);

// A V4L2 output (a v4l2loopback device) given as -o.
std::string virtualCameraOpenError(const std::string& path, int errorNumber);

} // namespace host
