#include "host_leftovers.h"

#include "host/gl_helpers.h"
#include "host/image_ops.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

namespace analysis {
namespace {

constexpr GLsizeiptr kLargeBufferBytes = 16 << 20;
constexpr int kPadding = 40;

// Pixel-store values with the defaults of a clean context.
struct StoreDefault {
    GLenum name;
    GLint value;
};
constexpr StoreDefault kStoreDefaults[] = {
    {GL_UNPACK_ROW_LENGTH, 0},   {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SKIP_ROWS, 0},
    {GL_UNPACK_IMAGE_HEIGHT, 0}, {GL_UNPACK_SKIP_IMAGES, 0}, {GL_UNPACK_ALIGNMENT, 4},
    {GL_PACK_ROW_LENGTH, 0},     {GL_PACK_SKIP_PIXELS, 0},   {GL_PACK_SKIP_ROWS, 0},
    {GL_PACK_IMAGE_HEIGHT, 0},   {GL_PACK_SKIP_IMAGES, 0},   {GL_PACK_ALIGNMENT, 4},
};

constexpr GLenum kKeptCapabilities[] = {GL_DEPTH_TEST,         GL_STENCIL_TEST,
                                        GL_CULL_FACE,          GL_COLOR_LOGIC_OP,
                                        GL_RASTERIZER_DISCARD, GL_FRAMEBUFFER_SRGB};

// Video uploads of a 1080p host: rows of 1920 pixels, a sub-rectangle, in
// the order of kStoreDefaults' unpack (first six) and pack (last six) values.
constexpr GLint kVideoStore[] = {1920, 7, 3, 1080, 0, 8};

void leaveStore(std::size_t first) {
    for (std::size_t i = 0; i < std::size(kVideoStore); ++i) {
        glPixelStorei(kStoreDefaults[first + i].name, kVideoStore[i]);
    }
}

void leaveUnpackStore(const HostObjects&) {
    leaveStore(0);
}

void leavePackStore(const HostObjects&) {
    leaveStore(std::size(kVideoStore));
}

const std::vector<Leftover> kLeftovers = {
    {"Clean"},
    {"UnpackRowLengthAndSkips", InputKind::Rgba8, TargetKind::Rgba8, leaveUnpackStore},
    {"PackRowLengthAndSkips", InputKind::Rgba8, TargetKind::Rgba8, leavePackStore},
    {"LargeUnpackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.largeBuffer); }},
    {"SmallUnpackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.smallBuffer); }},
    {"PackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o) { glBindBuffer(GL_PIXEL_PACK_BUFFER, o.smallBuffer); }},
    {"CullFrontAndBack", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) {
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
     }},
    {"ScissorBox", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) {
         glEnable(GL_SCISSOR_TEST);
         glScissor(5, 5, 1, 1);
     }},
    {"PartialColorMask", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) { glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE); }},
    {"DepthTestAgainstHostDepth", InputKind::Rgba8, TargetKind::DepthStencil,
     [](const HostObjects&) {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LESS);
     }},
    {"StencilTestThatNeverPasses", InputKind::Rgba8, TargetKind::DepthStencil,
     [](const HostObjects&) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 1, 0xFF);
     }},
    {"LinePolygons", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
    {"RasterizerDiscard", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) { glEnable(GL_RASTERIZER_DISCARD); }},
    {"XorLogicOp", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) {
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_XOR);
     }},
    {"ReverseSubtractBlending", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&) {
         glEnable(GL_BLEND);
         glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
     }},
    {"SrgbEncodingIntoAnSrgbFramebuffer", InputKind::Rgba8, TargetKind::Srgb,
     [](const HostObjects&) { glEnable(GL_FRAMEBUFFER_SRGB); }},
    {"HostSamplersOnUnits0To3", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o) {
         for (GLuint unit = 0; unit < 4; ++unit) {
             glBindSampler(unit, o.sampler);
         }
     }},
    {"InputWithoutItsMipmaps", InputKind::MipmapsMissing},
    {"InputWithAStaleMipChain", InputKind::StaleMips},
    {"PaddedInput", InputKind::Padded},
    {"FloatInput", InputKind::Float32},
    {"RgbInput", InputKind::Rgb8},
    {"NearestRepeatInput", InputKind::NearestRepeat},
    {"FloatFramebuffer", InputKind::Rgba8, TargetKind::Float32},
    {"EverythingAtOnce", InputKind::Padded, TargetKind::DepthStencil,
     [](const HostObjects& o) {
         leaveUnpackStore(o);
         leavePackStore(o);
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.largeBuffer);
         glBindBuffer(GL_PIXEL_PACK_BUFFER, o.largeBuffer);
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
         glEnable(GL_SCISSOR_TEST);
         glScissor(0, 0, 2, 2);
         glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
         glEnable(GL_DEPTH_TEST);
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 1, 0xFF);
         glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
         glBindSampler(0, o.sampler);
         glBindSampler(1, o.sampler);
         glActiveTexture(GL_TEXTURE3);
     }},
};

std::vector<std::uint8_t> bottomUp(const host::Image& picture) {
    return host::flipRows(host::premultiplyAlpha(picture).rgba, picture.width, picture.height);
}

void setSampling(GLint minFilter, GLint magFilter, GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

} // namespace

HostObjects::HostObjects() {
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    largeBuffer = buffers[0];
    smallBuffer = buffers[1];
    // Filled with 0xFF, so a plugin reading it as pixels gets white.
    const std::vector<std::uint8_t> fill(static_cast<std::size_t>(kLargeBufferBytes), 0xFF);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, largeBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, kLargeBufferBytes, fill.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, smallBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, fill.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    GLuint name = 0;
    glGenSamplers(1, &name);
    sampler = name;
    glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, 2.0f);
}

HostObjects::~HostObjects() {
    const GLuint buffers[2] = {largeBuffer, smallBuffer};
    glDeleteBuffers(2, buffers);
    const GLuint name = sampler;
    glDeleteSamplers(1, &name);
}

const std::vector<Leftover>& hostLeftovers() {
    return kLeftovers;
}

void cleanUp() {
    for (const StoreDefault& store : kStoreDefaults) {
        glPixelStorei(store.name, store.value);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    for (const GLenum capability : kKeptCapabilities) {
        glDisable(capability);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LESS);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glLogicOp(GL_COPY);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (GLuint unit = 0; unit < 8; ++unit) {
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

KeptState KeptState::capture() {
    KeptState state;
    for (const GLenum capability : kKeptCapabilities) {
        state.values.push_back(glIsEnabled(capability));
    }
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.values.push_back(polygonMode[0]);
    for (const StoreDefault& store : kStoreDefaults) {
        GLint value = 0;
        glGetIntegerv(store.name, &value);
        state.values.push_back(value);
    }
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (GLenum unit = 0; unit < 2; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint sampler = 0;
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        state.values.push_back(sampler);
    }
    glActiveTexture(static_cast<GLenum>(active));
    return state;
}

std::string KeptState::describe() const {
    static const char* const kNames[] = {
        "depth test",         "stencil test",     "cull face",           "logic op",
        "rasterizer discard", "framebuffer sRGB", "polygon mode",        "unpack row length",
        "unpack skip pixels", "unpack skip rows", "unpack image height", "unpack skip images",
        "unpack alignment",   "pack row length",  "pack skip pixels",    "pack skip rows",
        "pack image height",  "pack skip images", "pack alignment",      "sampler on unit 0",
        "sampler on unit 1"};
    std::ostringstream out;
    for (std::size_t i = 0; i < values.size() && i < std::size(kNames); ++i) {
        out << kNames[i] << "=" << values[i] << "\n";
    }
    return out.str();
}

InputTexture::InputTexture(const host::Image& picture, InputKind kind) {
    const int width = picture.width;
    const int height = picture.height;
    const std::vector<std::uint8_t> pixels = bottomUp(picture);
    const bool padded = kind == InputKind::Padded;
    const int hardwareWidth = padded ? width + kPadding : width;
    const int hardwareHeight = padded ? height + kPadding / 2 : height;
    cleanUp();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setSampling(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    switch (kind) {
    case InputKind::Rgba8:
    case InputKind::NearestRepeat:
    case InputKind::MipmapsMissing:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        if (kind == InputKind::NearestRepeat) {
            setSampling(GL_NEAREST, GL_NEAREST, GL_REPEAT);
        } else if (kind == InputKind::MipmapsMissing) {
            setSampling(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
        }
        break;
    case InputKind::StaleMips: {
        // The chain is made from a white picture; then level 0 gets the real one.
        const std::vector<std::uint8_t> white(pixels.size(), 0xFF);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     white.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
        setSampling(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
        break;
    }
    case InputKind::Padded: {
        std::vector<std::uint8_t> full(static_cast<std::size_t>(hardwareWidth) * hardwareHeight *
                                       4);
        for (std::size_t i = 0; i < full.size(); i += 4) {
            const std::uint8_t magenta[4] = {255, 0, 255, 255};
            std::memcpy(&full[i], magenta, 4);
        }
        for (int row = 0; row < height; ++row) {
            std::memcpy(&full[static_cast<std::size_t>(row) * hardwareWidth * 4],
                        &pixels[static_cast<std::size_t>(row) * width * 4],
                        static_cast<std::size_t>(width) * 4);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, hardwareWidth, hardwareHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, full.data());
        break;
    }
    case InputKind::Float32: {
        std::vector<float> values(pixels.size());
        std::transform(pixels.begin(), pixels.end(), values.begin(),
                       [](std::uint8_t v) { return static_cast<float>(v) / 255.0f; });
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT,
                     values.data());
        break;
    }
    case InputKind::Rgb8: {
        std::vector<std::uint8_t> rgb;
        rgb.reserve(pixels.size() / 4 * 3);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            rgb.insert(rgb.end(), &pixels[i], &pixels[i] + 3);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     rgb.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        break;
    }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    record = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
              static_cast<std::uint32_t>(hardwareWidth), static_cast<std::uint32_t>(hardwareHeight),
              name};
}

InputTexture::~InputTexture() {
    const GLuint name = record.name;
    glDeleteTextures(1, &name);
}

TargetFramebuffer::TargetFramebuffer(int width, int height, TargetKind kind)
    : width_(width), height_(height), kind_(kind) {
    cleanUp();
    const GLenum internal = kind == TargetKind::Float32 ? GL_RGBA32F
                            : kind == TargetKind::Srgb  ? GL_SRGB8_ALPHA8
                                                        : GL_RGBA8;
    const GLenum type = kind == TargetKind::Float32 ? GL_FLOAT : GL_UNSIGNED_BYTE;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    texture_ = texture;
    glBindTexture(GL_TEXTURE_2D, texture);
    setSampling(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), width, height, 0, GL_RGBA, type,
                 nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    framebuffer_ = framebuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    if (kind == TargetKind::DepthStencil) {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        depthStencil_ = renderbuffer;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffer);
    }
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TargetFramebuffer::~TargetFramebuffer() {
    const GLuint framebuffer = framebuffer_;
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    const GLuint renderbuffer = depthStencil_;
    glDeleteRenderbuffers(1, &renderbuffer);
}

void TargetFramebuffer::clear() const {
    cleanUp();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClearDepth(0.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

host::Image TargetFramebuffer::read() const {
    cleanUp();
    host::Image image(width_, height_);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (kind_ == TargetKind::Float32) {
        std::vector<float> values(image.rgba.size());
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, values.data());
        std::transform(values.begin(), values.end(), image.rgba.begin(), [](float v) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        });
    } else {
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    image.rgba = host::flipRows(image.rgba, width_, height_);
    return image;
}

} // namespace analysis
