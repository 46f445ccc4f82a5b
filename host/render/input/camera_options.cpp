/*
 * Words a camera request as text and compares it with the mode a device reports, treating a zero
 * width or rate as not asked for.
 */
#include "host/render/input/camera_options.h"

#include <cmath>
#include <cstdio>

namespace host {
namespace {

constexpr double kFpsTolerance = 0.01;

std::string fpsText(double fps) {
    char text[32];
    std::snprintf(text, sizeof text, "%g fps", fps);
    return text;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

std::string describeRequest(const CameraRequest& request) {
    std::string asked;
    if (request.width > 0) {
        asked = sizeText(request.width, request.height);
    }
    if (request.fps > 0.0) {
        asked += (asked.empty() ? "" : " at ") + fpsText(request.fps);
    }
    return asked;
}

std::optional<std::string> modeMismatch(const CameraRequest& request, const CameraMode& mode) {
    const bool sizeAsked = request.width > 0;
    const bool fpsAsked = request.fps > 0.0;
    const bool sizeDiffers =
        sizeAsked && (mode.width != request.width || mode.height != request.height);
    // The tolerance scales with the rate asked for: at 30 fps it is 0.3, so 29.97 passes and a
    // stated rate of 0 does not. Negating the comparison makes a NaN rate count as different.
    const bool fpsDiffers =
        fpsAsked && !(std::fabs(mode.fps - request.fps) <= request.fps * kFpsTolerance);
    if (!sizeDiffers && !fpsDiffers) {
        return std::nullopt;
    }
    // Reports just the properties that were asked for, so the two halves of the message can be
    // compared.
    std::string given;
    if (sizeAsked) {
        given = sizeText(mode.width, mode.height);
    }
    if (fpsAsked) {
        given += (given.empty() ? "" : " at ") +
                 (mode.fps > 0.0 ? fpsText(mode.fps) : std::string("no stated rate"));
    }
    return "does not offer " + describeRequest(request) + " (it gives " + given + ")";
}

} // namespace host
