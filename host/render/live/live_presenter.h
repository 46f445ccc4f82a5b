// Puts a drawn frame into the window: the host framebuffer copied to the
// window's (scaled to fit, same shape, black bars), with lines of overlay
// text over its top-left corner in stb_easy_font's built-in font.
#pragma once

#include "fx/gl/program.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// Where a picture of one shape goes in a drawable of another: as large as
// fits, centred. Pixels of the drawable, origin bottom-left.
struct FitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const FitRect&) const = default;
};
FitRect fitInside(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight);

class LivePresenter {
public:
    // Null with a reason when the overlay's program does not build.
    static std::unique_ptr<LivePresenter> create(std::string& error);
    ~LivePresenter();

    LivePresenter(const LivePresenter&) = delete;
    LivePresenter& operator=(const LivePresenter&) = delete;

    // Draws into framebuffer 0 of the given size; leaves program, vertex
    // array, buffers and blending as the test host had them (none, off).
    void show(std::uint32_t framebuffer, int width, int height, int drawableWidth,
              int drawableHeight, const std::vector<std::string>& overlay) const;

private:
    LivePresenter() = default;
    void drawOverlay(const std::vector<std::string>& lines, int drawableWidth,
                     int drawableHeight) const;

    // Built and fed as the plugin's passes are; mutable for its cache of
    // uniform locations, which setting a uniform fills.
    mutable fx::Program program_;
    std::uint32_t vertexArray_ = 0;
    std::uint32_t vertexBuffer_ = 0;
};

} // namespace host
