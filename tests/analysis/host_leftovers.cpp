/*
 * Provides a table of host situations, each pairing an input kind and a framebuffer kind with an
 * optional function that dirties OpenGL state, plus the objects and checks to run them.
 * InputTexture and TargetFramebuffer call cleanUp before they upload, clear or read, which wipes a
 * case's state, so a leave function has to run after them and right before the code under test.
 * KeptState::capture then records state in a fixed order, so that two captures can be compared and
 * printed. kStoreDefaults and kKeptCapabilities drive both cleanUp and capture, and describe()
 * names their entries by position. A GL context must be current whenever these objects are made,
 * used or destroyed.
 */
#include "host_leftovers.h"

#include "host/gl_helpers.h"
#include "host/gl_state_snapshot.h"
#include "host/image_ops.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <sstream>

namespace analysis {
namespace {

// 16 << 20 is 16,777,216 bytes. A 1920x1080 RGBA8 image takes 8,294,400, so a transfer that
// wrongly reads from this buffer stays in range and gives white pixels instead of a GL error.
constexpr GLsizeiptr kLargeBufferBytes = 16 << 20;
// Extra columns of a padded input; half as many extra rows are added. A 300x200 picture gets a
// 340x220 texture, so the two axes scale by different factors and mixing them up shows.
constexpr int kPadding = 40;

// Pixel-store values with the defaults of a clean context.
struct StoreDefault {
    GLenum name;
    GLint value;
};
// The order matters in three places: the eight unpack values come first and the eight pack values
// follow in the same sequence, leaveStore indexes by that split, and describe() names the captured
// values in this order.
constexpr StoreDefault kStoreDefaults[] = {
    {GL_UNPACK_ROW_LENGTH, 0},   {GL_UNPACK_SKIP_PIXELS, 0}, {GL_UNPACK_SKIP_ROWS, 0},
    {GL_UNPACK_IMAGE_HEIGHT, 0}, {GL_UNPACK_SKIP_IMAGES, 0}, {GL_UNPACK_ALIGNMENT, 4},
    {GL_UNPACK_SWAP_BYTES, 0},   {GL_UNPACK_LSB_FIRST, 0},   {GL_PACK_ROW_LENGTH, 0},
    {GL_PACK_SKIP_PIXELS, 0},    {GL_PACK_SKIP_ROWS, 0},     {GL_PACK_IMAGE_HEIGHT, 0},
    {GL_PACK_SKIP_IMAGES, 0},    {GL_PACK_ALIGNMENT, 4},     {GL_PACK_SWAP_BYTES, 0},
    {GL_PACK_LSB_FIRST, 0},
};

// Capabilities that capture() records and cleanUp() disables. Their order has to match the first
// 17 names in describe(). Scissor test and blending are not listed, so cleanUp() turns them off
// separately and a change to them does not make two captures differ.
constexpr GLenum kKeptCapabilities[] = {GL_DEPTH_TEST,
                                        GL_STENCIL_TEST,
                                        GL_CULL_FACE,
                                        GL_COLOR_LOGIC_OP,
                                        GL_RASTERIZER_DISCARD,
                                        GL_FRAMEBUFFER_SRGB,
                                        GL_SAMPLE_ALPHA_TO_COVERAGE,
                                        GL_SAMPLE_COVERAGE,
                                        GL_SAMPLE_MASK,
                                        GL_CLIP_DISTANCE0,
                                        GL_CLIP_DISTANCE0 + 1,
                                        GL_CLIP_DISTANCE0 + 2,
                                        GL_CLIP_DISTANCE0 + 3,
                                        GL_CLIP_DISTANCE0 + 4,
                                        GL_CLIP_DISTANCE0 + 5,
                                        GL_CLIP_DISTANCE0 + 6,
                                        GL_CLIP_DISTANCE0 + 7};
// Two, because the longest list a leftover passes to glDrawBuffers has two entries. The last names
// in describe() have to follow this count.
constexpr int kDrawBuffersKept = 2;

// Video uploads of a 1080p host: rows of 1920 pixels, a sub-rectangle, 16-bit
// samples in the other byte order, in the order of kStoreDefaults' unpack
// (first eight) and pack (last eight) values.
constexpr GLint kVideoStore[] = {1920, 7, 3, 1080, 0, 8, GL_TRUE, GL_TRUE};

// Writes the eight video values over the table entries from first onwards: 0 reaches the unpack
// names, 8 the pack names. With these values an RGBA8 upload that trusts the defaults starts (3 *
// 1920 + 7) * 4 = 23068 bytes into its data and steps 7680 bytes per row.
void leaveStore(std::size_t first) {
    for (std::size_t i = 0; i < std::size(kVideoStore); ++i) {
        glPixelStorei(kStoreDefaults[first + i].name, kVideoStore[i]);
    }
}

void leaveUnpackStore(const HostObjects&, std::uint32_t) {
    leaveStore(0);
}

void leavePackStore(const HostObjects&, std::uint32_t) {
    leaveStore(std::size(kVideoStore));
}

// Draw buffers are the framebuffer's own state.
void leaveDrawBuffers(std::uint32_t target, std::initializer_list<GLenum> buffers) {
    // The draw buffers stay with the framebuffer after it is unbound, so the setting is still
    // there when the plugin binds the target. cleanUp() does not reach it;
    // TargetFramebuffer::clear() sets the list back.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
    glDrawBuffers(static_cast<GLsizei>(buffers.size()), std::data(buffers));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

void leaveClipDistances() {
    for (GLenum plane = 0; plane < 8; ++plane) {
        glEnable(GL_CLIP_DISTANCE0 + plane);
    }
}

void leaveTextureOnHighUnit(const HostObjects& o) {
    // Leaves the high unit active as well as the texture bound to it, so a texture call that does
    // not choose its unit first lands on unit 12.
    glActiveTexture(GL_TEXTURE0 + kHostTextureUnit);
    glBindTexture(GL_TEXTURE_2D, o.texture);
}

// Entries are filled by position in the order of Leftover's fields: name, input, target, leave,
// width, height, tolerance, mix. Fields left out keep the defaults from the header. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer.
const std::vector<Leftover> kLeftovers = {
    {"Clean"},
    {"UnpackRowLengthAndSkips", InputKind::Rgba8, TargetKind::Rgba8, leaveUnpackStore},
    {"PackRowLengthAndSkips", InputKind::Rgba8, TargetKind::Rgba8, leavePackStore},
    {"LargeUnpackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o, std::uint32_t) {
         // While an unpack buffer is bound, GL takes the data pointer of a texture upload as an
         // offset into that buffer, so a null pointer would read its white bytes from the start.
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.largeBuffer);
     }},
    {"SmallUnpackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o, std::uint32_t) {
         // The same redirection with only 16 bytes behind it, the size of four RGBA8 pixels. A
         // larger upload runs past the end of the buffer, and GL refuses it with an error instead
         // of filling the texture.
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.smallBuffer);
     }},
    {"PackBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o, std::uint32_t) {
         // A bound pack buffer redirects glReadPixels in the same way: the pixels go into the
         // buffer and client memory stays untouched.
         glBindBuffer(GL_PIXEL_PACK_BUFFER, o.smallBuffer);
     }},
    {"CullFrontAndBack", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_CULL_FACE);
         glCullFace(GL_FRONT_AND_BACK);
     }},
    {"ScissorBox", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_SCISSOR_TEST);
         glScissor(5, 5, 1, 1);
     }},
    {"PartialColorMask", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) { glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE); }},
    {"DepthTestAgainstHostDepth", InputKind::Rgba8, TargetKind::DepthStencil,
     [](const HostObjects&, std::uint32_t) {
         // This target is cleared to depth 0, and no fragment depth in the 0 to 1 range is less
         // than that, so with the test left on nothing is drawn.
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_LESS);
     }},
    {"StencilTestThatNeverPasses", InputKind::Rgba8, TargetKind::DepthStencil,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_STENCIL_TEST);
         glStencilFunc(GL_NEVER, 1, 0xFF);
     }},
    {"LinePolygons", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) { glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
    {"RasterizerDiscard", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) { glEnable(GL_RASTERIZER_DISCARD); }},
    {"XorLogicOp", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_XOR);
     }},
    {"ReverseSubtractBlending", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) {
         // The result is destination minus source times source alpha. Opaque white over the
         // cleared red of 0.2 gives 0.2 - 1.0, which an RGBA8 target clamps to 0.
         glEnable(GL_BLEND);
         glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
     }},
    {"SrgbEncodingIntoAnSrgbFramebuffer", InputKind::Rgba8, TargetKind::Srgb,
     [](const HostObjects&, std::uint32_t) { glEnable(GL_FRAMEBUFFER_SRGB); }},
    {"HostSamplersOnUnits0To3", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o, std::uint32_t) {
         // A sampler object overrides the filter and wrap set on the texture itself. This one asks
         // for mipmaps, so a texture holding only level 0 counts as incomplete when sampled
         // through it.
         for (GLuint unit = 0; unit < 4; ++unit) {
             glBindSampler(unit, o.sampler);
         }
     }},
    // Drawn smaller than the picture, so a mipmapping filter would pick
    // another level and a nearest one other texels.
    {"InputWithoutItsMipmaps", InputKind::MipmapsMissing, TargetKind::Rgba8, nullptr, 320, 300},
    {"InputWithAStaleMipChain", InputKind::StaleMips, TargetKind::Rgba8, nullptr, 320, 300},
    {"PaddedInput", InputKind::Padded},
    // Drawn larger than the picture, so the last samples fall within half a
    // texel of the padding.
    {"PaddedInputDrawnLarger", InputKind::Padded, TargetKind::Rgba8, nullptr, 600, 560, 1, "0"},
    {"FloatInput", InputKind::Float32},
    {"RgbInput", InputKind::Rgb8},
    {"NearestRepeatInput", InputKind::NearestRepeat, TargetKind::Rgba8, nullptr, 320, 300},
    {"SrgbInputWithDecodingSkipped", InputKind::SrgbUndecoded},
    // How the host declares its texture's image is the host's to say: the
    // plugin reads what a swizzle or a base level declare.
    {"SwizzledInputReadAsDeclared", InputKind::SwizzledRedBlue},
    {"BaseLevelOneReadAsDeclared", InputKind::BaseLevelOne},
    {"FloatFramebuffer", InputKind::Rgba8, TargetKind::Float32},
    {"AlphaToCoverageOnAMultisampledTarget", InputKind::HalfTransparent, TargetKind::Multisampled,
     [](const HostObjects&, std::uint32_t) { glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE); }},
    {"QuarterSampleCoverage", InputKind::Rgba8, TargetKind::Multisampled,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_SAMPLE_COVERAGE);
         // With four samples, coverage of 0.25 lets a draw write about one sample per pixel, so
         // the resolved colour would stay mostly the cleared one.
         glSampleCoverage(0.25f, GL_FALSE);
     }},
    {"SampleMaskWithNoSample", InputKind::Rgba8, TargetKind::Multisampled,
     [](const HostObjects&, std::uint32_t) {
         glEnable(GL_SAMPLE_MASK);
         glSampleMaski(0, 0);
     }},
    {"ClipDistancesOn", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t) { leaveClipDistances(); }},
    {"NoDrawBuffer", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t target) { leaveDrawBuffers(target, {GL_NONE}); }},
    {"SecondDrawBufferOnly", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects&, std::uint32_t target) {
         // Output 0 is discarded and output 1 goes to an attachment that TargetFramebuffer never
         // fills, so a draw that keeps this list leaves the picture unchanged.
         leaveDrawBuffers(target, {GL_NONE, GL_COLOR_ATTACHMENT1});
     }},
    {"HostTextureOnUnit12", InputKind::Rgba8, TargetKind::Rgba8,
     [](const HostObjects& o, std::uint32_t) { leaveTextureOnHighUnit(o); }},
    {"EverythingAtOnce", InputKind::Padded, TargetKind::SrgbMultisampledDepthStencil,
     [](const HostObjects& o, std::uint32_t target) {
         leaveUnpackStore(o, target);
         leavePackStore(o, target);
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
         glEnable(GL_RASTERIZER_DISCARD);
         glEnable(GL_COLOR_LOGIC_OP);
         glLogicOp(GL_XOR);
         glEnable(GL_BLEND);
         glBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
         glBlendFunc(GL_SRC_ALPHA, GL_ONE);
         glEnable(GL_FRAMEBUFFER_SRGB);
         glEnable(GL_SAMPLE_COVERAGE);
         glSampleCoverage(0.25f, GL_FALSE);
         glEnable(GL_SAMPLE_MASK);
         glSampleMaski(0, 0);
         leaveClipDistances();
         leaveDrawBuffers(target, {GL_NONE});
         glBindSampler(0, o.sampler);
         glBindSampler(1, o.sampler);
         leaveTextureOnHighUnit(o);
         // Has to come last: leaveTextureOnHighUnit makes unit 12 active, and this moves the
         // active unit to one that is neither 0 nor the host's own.
         glActiveTexture(GL_TEXTURE3);
     }},
};

std::vector<std::uint8_t> bottomUp(const host::Image& picture) {
    // GL takes the first row of an upload as the bottom one, while host images are stored
    // top-down. TargetFramebuffer::read() flips the rows back, so pictures going in and coming out
    // have the same orientation.
    return host::flipRows(host::premultiplyAlpha(picture).rgba, picture.width, picture.height);
}

void setSampling(GLint minFilter, GLint magFilter, GLint wrap) {
    // Acts on whatever 2D texture is bound to the active unit, so the caller has to bind its
    // texture first.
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
    // Uses only the first 16 bytes of the same fill. The buffer is unbound right after, since the
    // glTexImage2D call below passes a client pointer that would otherwise be read as a buffer
    // offset.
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
    GLuint own = 0;
    glGenTextures(1, &own);
    texture = own;
    const std::uint8_t red[4] = {255, 0, 0, 255};
    glBindTexture(GL_TEXTURE_2D, own);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    glBindTexture(GL_TEXTURE_2D, 0);
}

HostObjects::~HostObjects() {
    const GLuint buffers[2] = {largeBuffer, smallBuffer};
    glDeleteBuffers(2, buffers);
    const GLuint name = sampler;
    glDeleteSamplers(1, &name);
    const GLuint own = texture;
    glDeleteTextures(1, &own);
}

InputKind pictureOf(InputKind kind) {
    // An input kind that changes the visible pixels, and not just how they are stored, needs its
    // own result here; otherwise it is held against the plain picture.
    return kind == InputKind::HalfTransparent ? InputKind::HalfTransparent : InputKind::Rgba8;
}

const std::vector<Leftover>& hostLeftovers() {
    return kLeftovers;
}

// Resets GL state but no framebuffer binding and no draw buffer list. It ends with unit 0 active,
// which the texture code in this file relies on when it binds right after calling this. A new
// leftover that sets other state needs its reset added here, or that state carries over into the
// next case.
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
    glSampleCoverage(1.0f, GL_FALSE);
    glSampleMaski(0, ~0u);
    // Covers more units than the four that the sampler case binds, so no sampler object is left to
    // override the texture parameters in a later case.
    for (GLuint unit = 0; unit < 8; ++unit) {
        glBindSampler(unit, 0);
    }
    glActiveTexture(GL_TEXTURE0 + kHostTextureUnit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// Pushes 39 values: 17 capabilities, the polygon mode, 16 pixel-store values, two samplers, one
// texture and two draw buffers. The comparison is by position, so any change in this sequence
// needs the same change in describe(). The queries that need another active unit or framebuffer
// put the previous one back, so that capturing does not alter what it measures.
KeptState KeptState::capture(std::uint32_t hostFramebuffer) {
    KeptState state;
    for (const GLenum capability : kKeptCapabilities) {
        state.values.push_back(glIsEnabled(capability));
    }
    // Room for two values because a compatibility context reports front and back separately. The
    // leftovers set both faces together, so the first value is enough.
    GLint polygonMode[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    state.values.push_back(polygonMode[0]);
    for (const StoreDefault& store : kStoreDefaults) {
        GLint value = 0;
        glGetIntegerv(store.name, &value);
        state.values.push_back(value);
    }
    for (const std::int32_t sampler : host::samplerBindings(2)) {
        state.values.push_back(sampler);
    }
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0 + kHostTextureUnit);
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    state.values.push_back(texture);
    glActiveTexture(static_cast<GLenum>(active));
    GLint drawBinding = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawBinding);
    // GL_DRAW_BUFFERi reports on the framebuffer bound for drawing, so the host's has to be bound
    // for the query. The binding found before is restored below.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostFramebuffer);
    for (GLenum i = 0; i < kDrawBuffersKept; ++i) {
        GLint buffer = 0;
        glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffer);
        state.values.push_back(buffer);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    return state;
}

std::string KeptState::describe() const {
    static const char* const kNames[] = {
        "depth test",         "stencil test",        "cull face",          "logic op",
        "rasterizer discard", "framebuffer sRGB",    "alpha to coverage",  "sample coverage",
        "sample mask",        "clip distance 0",     "clip distance 1",    "clip distance 2",
        "clip distance 3",    "clip distance 4",     "clip distance 5",    "clip distance 6",
        "clip distance 7",    "polygon mode",        "unpack row length",  "unpack skip pixels",
        "unpack skip rows",   "unpack image height", "unpack skip images", "unpack alignment",
        "unpack swap bytes",  "unpack lsb first",    "pack row length",    "pack skip pixels",
        "pack skip rows",     "pack image height",   "pack skip images",   "pack alignment",
        "pack swap bytes",    "pack lsb first",      "sampler on unit 0",  "sampler on unit 1",
        "texture on unit 12", "draw buffer 0",       "draw buffer 1"};
    std::ostringstream out;
    // The second bound keeps the loop inside the name table should more values be captured than
    // there are names; the surplus is then not printed.
    for (std::size_t i = 0; i < values.size() && i < std::size(kNames); ++i) {
        out << kNames[i] << "=" << values[i] << "\n";
    }
    return out.str();
}

InputTexture::InputTexture(const host::Image& picture, InputKind kind) {
    const int width = picture.width;
    const int height = picture.height;
    host::Image shown = picture;
    if (kind == InputKind::HalfTransparent) {
        // Alpha is every fourth byte, at 3, 7, 11 and so on. It is lowered before bottomUp()
        // premultiplies, so the colours are scaled by 128/255 to match.
        for (std::size_t i = 3; i < shown.rgba.size(); i += 4) {
            shown.rgba[i] = 128;
        }
    }
    const std::vector<std::uint8_t> pixels = bottomUp(shown);
    const bool padded = kind == InputKind::Padded;
    const int hardwareWidth = padded ? width + kPadding : width;
    const int hardwareHeight = padded ? height + kPadding / 2 : height;
    // The uploads below pass client pointers and tightly packed rows. A bound unpack buffer or a
    // row length left from an earlier case would make GL read something else.
    cleanUp();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setSampling(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
    switch (kind) {
    case InputKind::Rgba8:
    case InputKind::NearestRepeat:
    case InputKind::MipmapsMissing:
    case InputKind::HalfTransparent:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        if (kind == InputKind::NearestRepeat) {
            setSampling(GL_NEAREST, GL_NEAREST, GL_REPEAT);
        } else if (kind == InputKind::MipmapsMissing) {
            // Only level 0 exists, so the texture is incomplete under its own minifying filter and
            // samples as black unless the reader overrides that filter.
            setSampling(GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
        }
        break;
    case InputKind::SrgbUndecoded:
        glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        // The bytes are the same as in the plain input. Skipping the decode makes a sample return
        // them unchanged, so this kind stands for the same picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        break;
    case InputKind::SwizzledRedBlue: {
        std::vector<std::uint8_t> bgra = pixels;
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            // The stored red channel now holds blue and the reverse, and the two swizzles below
            // cancel that when a shader samples the texture.
            std::swap(bgra[i], bgra[i + 2]);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     bgra.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
        break;
    }
    case InputKind::BaseLevelOne: {
        // Four times the bytes, because level 0 is twice as wide and twice as high: a 300x200
        // picture gets a 600x400 grey level 0 and sits itself at level 1. A reader that takes
        // level 0 regardless gets flat grey.
        const std::vector<std::uint8_t> grey(pixels.size() * 4, 0x80);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width * 2, height * 2, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, grey.data());
        glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
        // Base and maximum level are both 1, so the texture is complete with that one level and
        // sampling cannot reach the grey one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
        break;
    }
    case InputKind::StaleMips: {
        // The chain is made from a white picture; then level 0 gets the real one.
        const std::vector<std::uint8_t> white(pixels.size(), 0xFF);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     white.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        // Replaces level 0 only. The smaller levels stay white, so reading through the mipmapping
        // filter at a reduced size would brighten the result.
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
            // Rows are packed by the picture's width in the source and by the hardware width in
            // the destination. The picture ends up in the lower left corner, with magenta to its
            // right and above. For 300 columns out of 340, its right edge lies at texture
            // coordinate 300/340, about 0.88.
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
        // Dividing by 255 maps each byte to the value an RGBA8 texture would give when sampled, so
        // 128 becomes about 0.502.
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
        // Three-byte pixels seldom fill a multiple of four: a row of 5 pixels takes 15 bytes, and
        // with an alignment of 4 GL would step 16 and skew the picture. The default is put back
        // after the upload.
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

namespace {

constexpr GLsizei kSamples = 4;

bool multisampled(TargetKind kind) {
    return kind == TargetKind::Multisampled || kind == TargetKind::SrgbMultisampledDepthStencil;
}

// The texture and the multisampled renderbuffer both take their format from here, which keeps them
// matched for the resolve in read().
GLenum colourFormatOf(TargetKind kind) {
    switch (kind) {
    case TargetKind::Float32:
        return GL_RGBA32F;
    case TargetKind::Srgb:
    case TargetKind::SrgbMultisampledDepthStencil:
        return GL_SRGB8_ALPHA8;
    default:
        return GL_RGBA8;
    }
}

} // namespace

TargetFramebuffer::TargetFramebuffer(int width, int height, TargetKind kind)
    : width_(width), height_(height), kind_(kind) {
    // The null data pointer below means no initial pixels only while no unpack buffer is bound;
    // with one bound it would be offset 0 into that buffer.
    cleanUp();
    const GLenum internal = colourFormatOf(kind);
    const GLenum type = kind == TargetKind::Float32 ? GL_FLOAT : GL_UNSIGNED_BYTE;
    // A single-sampled texture of the same format: the attachment, or what a
    // multisampled attachment is resolved into for reading.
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
    const GLsizei samples = multisampled(kind) ? kSamples : 0;
    if (samples > 0) {
        GLuint colour = 0;
        glGenRenderbuffers(1, &colour);
        colour_ = colour;
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    if (kind == TargetKind::DepthStencil || kind == TargetKind::SrgbMultisampledDepthStencil) {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        depthStencil_ = renderbuffer;
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        // All attachments need the same sample count for the framebuffer to be complete. A count
        // of 0 gives ordinary single-sampled storage, so one call serves both kinds.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width,
                                         height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  renderbuffer);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // Failure is only recorded here. The caller has to ask complete() before drawing into the
    // framebuffer.
    complete_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TargetFramebuffer::~TargetFramebuffer() {
    const GLuint framebuffer = framebuffer_;
    glDeleteFramebuffers(1, &framebuffer);
    const GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    // Either name stays 0 when its kind does not need that renderbuffer, and GL ignores 0 when
    // deleting.
    const GLuint renderbuffers[2] = {colour_, depthStencil_};
    glDeleteRenderbuffers(2, renderbuffers);
}

void TargetFramebuffer::clear() const {
    // glClear obeys the scissor box, the colour mask and rasterizer discard, so a leftover still
    // in force would leave old pixels behind.
    cleanUp();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // A leftover may have left the host's own framebuffer drawing nowhere.
    const GLenum first = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &first);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    // Depth 0 is what makes the depth-test case reject everything. cleanUp() does not cover the
    // clear value, so it is set back to 1 after the clear. Bits for attachments the target lacks
    // have no effect.
    glClearDepth(0.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearDepth(1.0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

host::Image TargetFramebuffer::read() const {
    // A bound pack buffer would take the pixels in place of the image memory, and a scissor box
    // would cut the resolve blit down to a few pixels.
    cleanUp();
    host::Image image(width_, height_);
    GLuint resolved = 0;
    if (multisampled(kind_)) {
        // Every sample of a pixel the plugin drew holds the same colour, so
        // the resolve gives exactly that colour.
        glGenFramebuffers(1, &resolved);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_,
                               0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        // A multisampled framebuffer cannot be read with glReadPixels directly, so it is first
        // copied into texture_. Source and destination rectangles have to be the same size for
        // such a resolve.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved != 0 ? resolved : framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (kind_ == TargetKind::Float32) {
        std::vector<float> values(image.rgba.size());
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, values.data());
        std::transform(values.begin(), values.end(), image.rgba.begin(), [](float v) {
            // Values are clamped before rounding so the cast cannot wrap: 1.2 becomes 255, and 0.5
            // gives 127.5, which rounds to 128.
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        });
    } else {
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // For a single-sampled target the name is still 0, which GL ignores.
    glDeleteFramebuffers(1, &resolved);
    image.rgba = host::flipRows(image.rgba, width_, height_);
    return image;
}

} // namespace analysis
