/*
 * Turns the errno of a failed device open into one line that names the device and the likely
 * cause. Capture and output devices have separate tables because the same number can call for
 * different advice: EINVAL means no readable format for a camera, but the wrong kind of device for
 * an output. Numbers without a case fall back to the system's own text.
 */
#include "host/render/device_errors.h"

#include <cerrno>
#include <system_error>

namespace host {
namespace {

std::string systemText(int errorNumber) {
    // The generic category reads the number as a POSIX errno value and returns its own string.
    return std::generic_category().message(errorNumber);
}

} // namespace

std::string cameraOpenError(const std::string& label, int errorNumber) {
    switch (errorNumber) {
    // ENOENT is a missing path, ENXIO a node with no device behind it; both come down to the
    // device not being there.
    case ENOENT:
    case ENXIO:
        return label + ": no such device";
    case ENOTTY:
        return label + ": not a V4L2 device";
    case ENODEV:
        return label + ": not a video capture device (an output or metadata node?)";
    case EBUSY:
        return label + ": busy, another program is using it";
    case EACCES:
    case EPERM:
        return label + ": no permission to open it (is your user in the video group?)";
    case EINVAL:
        return label + ": it offers no picture format that can be read";
    default:
        return label + ": cannot open it: " + systemText(errorNumber);
    }
}

std::string virtualCameraOpenError(const std::string& path, int errorNumber) {
    // The prefix is added here, so callers pass the bare path, whereas cameraOpenError expects a
    // finished label.
    const std::string label = "virtual camera " + path;
    switch (errorNumber) {
    case ENOENT:
    case ENXIO:
        return label + ": no such device (make one with v4l2loopback, see the README)";
    case ENOTTY:
        return label + ": not a V4L2 device";
    case EINVAL:
        return label + ": not a V4L2 output device (a camera rather than a v4l2loopback device?)";
    case EBUSY:
        return label + ": busy, another program writes to it or reads it in another size";
    case EACCES:
    case EPERM:
        return label + ": no permission to open it (is your user in the video group?)";
    default:
        return label + ": cannot open it: " + systemText(errorNumber);
    }
}

} // namespace host
