/*
 * Copies a rendered framebuffer into the window and draws text lines over it. Each show clears the
 * window, blits the picture into a centred rectangle of the same shape, draws the overlay if there
 * are lines, and finally forces alpha to one. The overlay turns font quads into triangles on the
 * CPU and sends them through one vertex buffer, backdrop first and text second. Creation, showing
 * and destruction all make GL calls, so the window's context must be current for each of them.
 */
#include "host/render/live/live_presenter.h"

#include "fx/gl/gl.h"
#include "fx/log.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <cmath>

namespace host {
namespace {

// Maps top-left pixel coordinates to clip space, flipping y. In an 800 by 600 viewport, (0, 0)
// becomes (-1, 1) and (400, 300) becomes (0, 0).
const char* const kVertexShader = R"(#version 410 core
layout(location = 0) in vec2 position; // pixels, origin top-left
uniform vec2 viewport;
void main() {
    gl_Position = vec4(position.x / viewport.x * 2.0 - 1.0, 1.0 - position.y / viewport.y * 2.0,
                       0.0, 1.0);
}
)";

const char* const kFragmentShader = R"(#version 410 core
uniform vec4 colour;
out vec4 fragment;
void main() { fragment = colour; }
)";

// stb_easy_font's quads: x, y, z and a colour we do not use, 16 bytes a corner.
struct FontVertex {
    float x;
    float y;
    float z;
    unsigned char colour[4];
};
// The font library writes its corners as raw 16-byte records into an array of this struct, so any
// padding or added field would misread them.
static_assert(sizeof(FontVertex) == 16);

constexpr int kLineHeight = 12; // the font's own, in its pixels
constexpr int kMargin = 4;

// fx::Program tells why a build failed on fx's log; while the overlay's
// program is built, that log is this string.
std::string* buildLog = nullptr;

// The callback receives only the line, so the destination string has to be reached through the
// file-level pointer. Lines that arrive while no build is running are ignored.
void keepBuildLine(const char* line) {
    if (buildLog != nullptr) {
        *buildLog += line;
    }
}

bool buildProgram(fx::Program& program, std::string& error) {
    std::string log;
    buildLog = &log;
    fx::setLogCallback(keepBuildLine);
    fx::FlushLog(); // lines of this thread now reach the callback at once
    const bool linked = program.link(kVertexShader, kFragmentShader, "overlay");
    // The callback and the pointer are both reset before log goes out of scope; otherwise a later
    // log line would write to a destroyed string.
    fx::setLogCallback(nullptr);
    buildLog = nullptr;
    if (!linked) {
        error = "the overlay's program does not build: " + log;
    }
    return linked;
}

// Two triangles per quad, as x, y pairs, scaled and moved.
void appendQuads(const std::vector<FontVertex>& corners, int quads, float scale, float dx, float dy,
                 std::vector<float>& out) {
    for (int q = 0; q < quads; ++q) {
        const FontVertex* c = &corners[static_cast<std::size_t>(q) * 4];
        // Corners 0, 1, 2 and 0, 2, 3 share the quad's diagonal, so each quad adds six vertices,
        // or twelve floats.
        for (const int corner : {0, 1, 2, 0, 2, 3}) {
            out.push_back(c[corner].x * scale + dx);
            out.push_back(c[corner].y * scale + dy);
        }
    }
}

void appendRect(float x0, float y0, float x1, float y1, std::vector<float>& out) {
    for (const float v : {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1}) {
        out.push_back(v);
    }
}

} // namespace

// Picks the side that limits the scale and derives the other from the picture's shape. For
// 1920x1080 in 1000x1000 the width limits: the height is 1000 * 1080 / 1920 = 562 after
// truncation, and y is 219. Any size of zero or less gives an empty rectangle, which also avoids
// dividing by zero. Products are taken in long long because two large sides could overflow an int.
FitRect fitInside(int pictureWidth, int pictureHeight, int drawableWidth, int drawableHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || drawableWidth <= 0 || drawableHeight <= 0) {
        return {};
    }
    // Integer cross-multiplication: an exact fit gives the same size.
    FitRect rect;
    if (static_cast<long long>(drawableWidth) * pictureHeight <=
        static_cast<long long>(drawableHeight) * pictureWidth) {
        rect.width = drawableWidth;
        rect.height =
            static_cast<int>(static_cast<long long>(drawableWidth) * pictureHeight / pictureWidth);
    } else {
        rect.height = drawableHeight;
        rect.width =
            static_cast<int>(static_cast<long long>(drawableHeight) * pictureWidth / pictureHeight);
    }
    // Very thin pictures can truncate to zero: 10000x1 in 100x100 would get height 0, so at least
    // one pixel is kept.
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
    rect.x = (drawableWidth - rect.width) / 2;
    rect.y = (drawableHeight - rect.height) / 2;
    return rect;
}

std::unique_ptr<LivePresenter> LivePresenter::create(std::string& error) {
    std::unique_ptr<LivePresenter> presenter(new LivePresenter());
    if (!buildProgram(presenter->program_, error)) {
        return nullptr;
    }
    glGenVertexArrays(1, &presenter->vertexArray_);
    glGenBuffers(1, &presenter->vertexBuffer_);
    glBindVertexArray(presenter->vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, presenter->vertexBuffer_);
    glEnableVertexAttribArray(0);
    // The vertex array records the buffer bound at this call, which is why the buffer must be
    // bound first and can be unbound afterwards. Stride 0 means tightly packed x, y pairs.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return presenter;
}

// Also runs when create gives up after a failed build; the names are still 0 then, and GL ignores
// deleting 0.
LivePresenter::~LivePresenter() {
    glDeleteBuffers(1, &vertexBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    program_.release();
}

void LivePresenter::show(std::uint32_t framebuffer, int width, int height, int drawableWidth,
                         int drawableHeight, const std::vector<std::string>& overlay) const {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableWidth, drawableHeight);
    // The scissor box and the colour mask both limit glClear, so they are reset first; left as a
    // previous pass set them, parts of the old frame could survive in the bars.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The picture is premultiplied: its colour is what it shows over black.
    const FitRect rect = fitInside(width, height, drawableWidth, drawableHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Without scaling, nearest filtering copies pixels exactly; linear filtering is used only when
    // the size changes.
    const bool sameSize = rect.width == width && rect.height == height;
    glBlitFramebuffer(0, 0, width, height, rect.x, rect.y, rect.x + rect.width,
                      rect.y + rect.height, GL_COLOR_BUFFER_BIT, sameSize ? GL_NEAREST : GL_LINEAR);
    // Binds the window for reading as well as drawing, so the source framebuffer does not stay
    // bound after the call.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!overlay.empty()) {
        drawOverlay(overlay, drawableWidth, drawableHeight);
    }
    // An opaque window whatever the frame's alpha: the compositor must not
    // see through it.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Colour masks persist between calls, so leaving only alpha writable would make later drawing
    // lose its colour.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Expects the window's framebuffer and full viewport to be bound already, as show leaves them.
// Positions are in drawable pixels from the top-left corner.
void LivePresenter::drawOverlay(const std::vector<std::string>& lines, int drawableWidth,
                                int drawableHeight) const {
    // Twice the font's size on windows wide enough for it.
    const float scale = drawableWidth >= 480 ? 2.0f : 1.0f;
    std::vector<float> backdrop;
    std::vector<float> text;
    std::vector<FontVertex> corners;
    int widest = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The font functions take a non-const char pointer, so they work on a copy of the line.
        std::string line = lines[i];
        widest = std::max(widest, stb_easy_font_width(line.data()));
        // Generously sized: a character makes at most a few dozen quads.
        corners.resize(line.size() * 64 * 4 + 4);
        const int quads =
            stb_easy_font_print(0.0f, 0.0f, line.data(), nullptr, corners.data(),
                                static_cast<int>(corners.size() * sizeof(FontVertex)));
        appendQuads(corners, quads, scale, kMargin * scale * 2,
                    (kMargin + static_cast<float>(i) * kLineHeight) * scale + kMargin * scale,
                    text);
    }
    // At scale 2 the box starts at 8 and ends at 2 * widest + 24, while the text runs from 16 to 2
    // * widest + 16. That leaves 8 pixels on either side, and the height is worked out the same
    // way.
    appendRect(kMargin * scale, kMargin * scale, (static_cast<float>(widest) + kMargin * 3) * scale,
               (kMargin * 3 + static_cast<float>(lines.size()) * kLineHeight) * scale, backdrop);

    program_.set("viewport", static_cast<float>(drawableWidth), static_cast<float>(drawableHeight));
    glUseProgram(program_.id);
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glEnable(GL_BLEND);
    // Colour is blended by source alpha, while the factors zero and one leave the destination's
    // alpha untouched. The backdrop's 0.7 therefore keeps 30 percent of the picture's brightness.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    program_.set("colour", 0.0f, 0.0f, 0.0f, 0.7f);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(backdrop.size() * sizeof(float)),
                 backdrop.data(), GL_STREAM_DRAW);
    // Two floats make one vertex, hence the halved count.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(backdrop.size() / 2));
    program_.set("colour", 1.0f, 1.0f, 1.0f, 1.0f);
    // Refilling the same buffer does not disturb the backdrop: GL executes commands in order, so
    // the earlier draw still uses the earlier data.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(text.size() * sizeof(float)), text.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(text.size() / 2));
    glDisable(GL_BLEND);
    // One and zero are GL's default blend factors; disabling blending alone would leave the
    // overlay's factors set for whoever enables it next.
    glBlendFunc(GL_ONE, GL_ZERO);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
}

} // namespace host
