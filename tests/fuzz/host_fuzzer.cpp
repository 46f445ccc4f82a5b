// Covers: ffgl/plug_main.cpp, ffgl/instances.cpp, plugin/fx_plugin*.cpp, plugin/effect_shell.cpp,
//   fx/gl/frame_state_guard.cpp (libFuzzer, tools/fuzz.sh).
// Host calls against a real headless GL context: frames, instantiation and
// release included. Built with QUILLO_FUZZ_LEFTOVERS, it leaves fuzzed GL
// state behind before every call, as a host's own drawing does, and aborts
// when a call leaves a GL error for the host. After each input it also draws
// one frame of a probe instance in "Whole Frame", whose picture does not
// change with time, with that input's leftovers in place: the picture must be
// the one drawn in a clean context, and the host must get its state back.
#include "call_sequence.h"
#include "host/gl_context.h"
#include "host/gl_helpers.h"
#include "host/gl_state_snapshot.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Feeds each fuzz input to runSequence, which makes its calls with textures and a framebuffer that
// LLVMFuzzerInitialize creates once and publishes through resources. With leftovers built in,
// runSequence also gets leaveState and checkState as hooks around its calls, and checkProbe draws
// one more frame after the sequence. makeProbe has to come before all of that, since it records
// the clean picture later frames are held against. A failed check prints its reason and aborts,
// which libFuzzer treats as a crash of that input.
extern "C" ffgl::FFMixed plugMain(ffgl::FFUInt32 functionCode, ffgl::FFMixed inputValue,
                                  ffgl::FFInstanceID instanceID);

namespace {

// Null until LLVMFuzzerInitialize has run, which libFuzzer calls before the first input.
fuzz::HostResources* resources = nullptr;
std::size_t totalCalls = 0;

// Runs from atexit, which abort skips, so a run stopped by a failed check prints no total.
void reportCalls() {
    std::fprintf(stderr, "plugMain calls made: %zu\n", totalCalls);
}

#ifdef QUILLO_FUZZ_LEFTOVERS
GLuint hostBuffer = 0;
GLuint hostSampler = 0;

// Each bit of `choice` sets one piece of state a host may leave.
void leaveState(std::uint32_t choice) {
    // Bits 0 to 16 and 20 to 22 are switches, bits 17 to 19 form one number, and higher bits are
    // ignored. For example, 0x21 sets the long row length and turns face culling on.
    const auto bit = [&](int n) { return (choice >> n) & 1u; };
    // With 1920 left in place, an upload of a small image steps 1920 pixels from row to row and
    // soon reads outside its data.
    const GLint rowLength = bit(0) ? 1920 : 0;
    const GLint skip = bit(1) ? 3 : 0;
    const GLint alignment = bit(2) ? 8 : 4;
    for (const GLenum store : {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH}) {
        glPixelStorei(store, rowLength);
    }
    for (const GLenum store :
         {GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS}) {
        glPixelStorei(store, skip);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // While a buffer is bound here, GL takes the pointer of a pixel transfer as an offset into
    // that buffer instead of client memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, bit(3) ? hostBuffer : 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, bit(4) ? hostBuffer : 0);
    const auto enable = [](GLenum capability, bool on) {
        if (on) {
            glEnable(capability);
        } else {
            glDisable(capability);
        }
    };
    enable(GL_CULL_FACE, bit(5));
    // Set whether culling is on or off. Once on, it drops front and back faces alike, so a draw
    // that forgets to disable it shows no triangles.
    glCullFace(GL_FRONT_AND_BACK);
    enable(GL_SCISSOR_TEST, bit(6));
    glScissor(1, 1, 2, 2);
    glColorMask(bit(7) ? GL_FALSE : GL_TRUE, GL_TRUE, bit(8) ? GL_FALSE : GL_TRUE, GL_TRUE);
    enable(GL_DEPTH_TEST, bit(9));
    enable(GL_STENCIL_TEST, bit(10));
    glStencilFunc(GL_NEVER, 0, 0xFF);
    glPolygonMode(GL_FRONT_AND_BACK, bit(11) ? GL_LINE : GL_FILL);
    enable(GL_BLEND, bit(12));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    enable(GL_FRAMEBUFFER_SRGB, bit(13));
    enable(GL_RASTERIZER_DISCARD, bit(14));
    for (GLuint unit = 0; unit < 2; ++unit) {
        // A bound sampler object overrides the filter and wrap settings of the texture on that
        // unit.
        glBindSampler(unit, bit(15 + static_cast<int>(unit)) ? hostSampler : 0);
    }
    // Three bits give units 0 to 7: a choice of 0x60000 makes GL_TEXTURE3 active.
    glActiveTexture(GL_TEXTURE0 + ((choice >> 17) & 7u));
    enable(GL_SAMPLE_COVERAGE, bit(20));
    glSampleCoverage(0.25f, GL_FALSE);
    enable(GL_SAMPLE_MASK, bit(20));
    glSampleMaski(0, bit(20) ? 0u : ~0u);
    enable(GL_CLIP_DISTANCE0, bit(21));
    for (const GLenum store :
         {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST}) {
        glPixelStorei(store, bit(22) ? GL_TRUE : GL_FALSE);
    }
}

// What leaveState sets that a call must give back as the host left it.
std::vector<GLint> keptState() {
    // A flat list in fixed order: 8 capabilities, then 13 integers, then the samplers. The value
    // number in checkProbe's message counts into it from 0, so 9 is GL_UNPACK_ROW_LENGTH.
    // Blending, scissor test, color mask, active unit and pixel buffer bindings are not in it.
    std::vector<GLint> values;
    for (const GLenum capability :
         {GL_CULL_FACE, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD,
          GL_SAMPLE_COVERAGE, GL_SAMPLE_MASK, GL_CLIP_DISTANCE0}) {
        values.push_back(glIsEnabled(capability));
    }
    for (const GLenum name :
         {GL_POLYGON_MODE, GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
          GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT,
          GL_PACK_ALIGNMENT, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_PACK_SWAP_BYTES,
          GL_PACK_LSB_FIRST}) {
        // Two slots, because GL_POLYGON_MODE may answer with a front and a back mode. The first is
        // enough, as leaveState sets both alike.
        GLint value[2] = {};
        glGetIntegerv(name, value);
        values.push_back(value[0]);
    }
    for (const std::int32_t sampler : host::samplerBindings(2)) {
        values.push_back(sampler);
    }
    return values;
}

// The picture the probe instance draws, read as bytes.
std::vector<std::uint8_t> probePicture(const host::HostFramebuffer& target) {
    return target.read();
}

// For codes that answer with a number. Names and instance handles are taken from plugMain as
// PointerValue, since 32 bits would cut a 64-bit pointer short.
ffgl::FFUInt32 call(ffgl::FFUInt32 code, ffgl::FFMixed input, ffgl::FFInstanceID instance) {
    return plugMain(code, input, instance).UIntValue;
}

// The parameter with a host name, and an option's value by its element name.
ffgl::FFUInt32 parameterIndex(const char* name) {
    // Searching by name keeps the probe's settings right when parameters change order. A missing
    // name aborts, because the picture would then rest on a setting nobody made.
    const ffgl::FFUInt32 count = call(ffgl::kGetNumParameters, ffgl::mixedUInt(0), nullptr);
    for (ffgl::FFUInt32 i = 0; i < count; ++i) {
        const auto* text = static_cast<const char*>(
            plugMain(ffgl::kGetParameterName, ffgl::mixedUInt(i), nullptr).PointerValue);
        if (text != nullptr && std::strcmp(text, name) == 0) {
            return i;
        }
    }
    std::fprintf(stderr, "no parameter \"%s\"\n", name);
    std::abort();
}

// The element's value comes back as the bits of a float in an unsigned integer, so 0x3F800000
// means 1.0, and bitsFloat turns it back.
float optionValue(ffgl::FFUInt32 index, const char* element) {
    const ffgl::FFUInt32 count =
        call(ffgl::kGetNumParameterElements, ffgl::mixedUInt(index), nullptr);
    for (ffgl::FFUInt32 e = 0; e < count; ++e) {
        const ffgl::ParameterElementQuery query{index, e};
        const auto* text = static_cast<const char*>(
            plugMain(ffgl::kGetParameterElementName, ffgl::mixedPointer(&query), nullptr)
                .PointerValue);
        if (text != nullptr && std::strcmp(text, element) == 0) {
            return ffgl::bitsFloat(
                call(ffgl::kGetParameterElementDefault, ffgl::mixedPointer(&query), nullptr));
        }
    }
    std::fprintf(stderr, "no option \"%s\"\n", element);
    std::abort();
}

// Lives as long as the process, beside the instances of every sequence. It does not own input and
// target, which must outlive it, and clean stays empty until makeProbe has drawn.
struct Probe {
    ffgl::FFInstanceID instance = nullptr;
    const host::HostTexture* input = nullptr;
    const host::HostFramebuffer* target = nullptr;
    std::vector<std::uint8_t> clean;

    ffgl::FFUInt32 frame() const {
        // The record and the array pointing to it are locals, valid just for the length of the
        // call.
        ffgl::FFGLTextureStruct record = input->record();
        ffgl::FFGLTextureStruct* records[] = {&record};
        ffgl::ProcessOpenGLStruct process{1, records, target->name()};
        glViewport(0, 0, target->width(), target->height());
        return call(ffgl::kProcessOpenGL, ffgl::mixedPointer(&process), instance);
    }
};
Probe probe;

void makeProbe(const host::HostTexture& input, const host::HostFramebuffer& target) {
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<ffgl::FFUInt32>(target.width()),
                                            static_cast<ffgl::FFUInt32>(target.height())};
    probe.instance =
        plugMain(ffgl::kInstantiateGL, ffgl::mixedPointer(&viewport), nullptr).PointerValue;
    probe.input = &input;
    probe.target = &target;
    const auto set = [](const char* name, float value) {
        // The float travels as its bit pattern in the unsigned member, the reverse of what
        // optionValue reads.
        const ffgl::SetParameterStruct setting{parameterIndex(name),
                                               ffgl::mixedUInt(ffgl::floatBits(value))};
        if (call(ffgl::kSetParameter, ffgl::mixedPointer(&setting), probe.instance) !=
            ffgl::kSuccess) {
            std::fprintf(stderr, "probe: \"%s\" refused\n", name);
            std::abort();
        }
    };
    // Every tile shows the input at half mix: a picture that no clock moves.
    set("Person", optionValue(parameterIndex("Person"), "Whole Frame"));
    set("Show", 1.0f);
    set("White Tiles", 0.0f);
    set("Tile Color", optionValue(parameterIndex("Tile Color"), "Blue"));
    set("Scanlines", 0.0f);
    set("Grid Lines", 0.0f);
    set("Mix", 0.5f);
    // Clearing first gives pixels the frame might not cover the same content here and in
    // checkProbe.
    target.clear();
    if (probe.frame() != ffgl::kSuccess) {
        std::fprintf(stderr, "probe: no clean frame\n");
        std::abort();
    }
    probe.clean = probePicture(target);
}

// One probe frame with the leftovers chosen by `choice` in place.
void checkProbe(std::uint32_t choice) {
    // Comes before leaveState, whose scissor box and color mask would otherwise limit the clear.
    probe.target->clear();
    leaveState(choice);
    // Read back from GL rather than worked out from the choice, so it holds what was really in
    // place before the frame.
    const std::vector<GLint> left = keptState();
    const ffgl::FFUInt32 result = probe.frame();
    // Read right after the frame, before the queries below could add errors of their own.
    const GLenum error = glGetError();
    const std::vector<GLint> after = keptState();
    const host::GlStateSnapshot state = host::GlStateSnapshot::capture();
    const host::GlStateSnapshot expected =
        host::GlStateSnapshot::hostDefaults(probe.target->name());
    if (result != ffgl::kSuccess || error != GL_NO_ERROR) {
        std::fprintf(stderr, "probe frame with leftovers 0x%x: result %u, GL error 0x%x\n", choice,
                     result, error);
        std::abort();
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (after[i] != left[i]) {
            std::fprintf(stderr,
                         "probe frame with leftovers 0x%x changed kept value %zu: %d, left %d\n",
                         choice, i, after[i], left[i]);
            std::abort();
        }
    }
    // Compared with fixed defaults for this target and not with what leaveState set, which is why
    // the kept values have their own loop above.
    if (!(state == expected)) {
        std::fprintf(stderr, "probe frame with leftovers 0x%x left:\n%sexpected:\n%s", choice,
                     state.describe().c_str(), expected.describe().c_str());
        std::abort();
    }
    // Reading back needs the host's pack state out of the way.
    leaveState(0);
    const std::vector<std::uint8_t> picture = probePicture(*probe.target);
    if (picture != probe.clean) {
        std::size_t first = 0;
        // Needs no bound: both pictures come from the same target, so they are equally long, and
        // they are known to differ.
        while (picture[first] == probe.clean[first]) {
            ++first;
        }
        std::fprintf(stderr,
                     "probe frame with leftovers 0x%x differs from the clean frame at byte %zu\n",
                     choice, first);
        std::abort();
    }
}

void checkState(ffgl::FFUInt32 code) {
    // Runs after each call of the sequence, so an error belongs to this code and not to an earlier
    // one.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        std::fprintf(stderr, "code %u left GL error 0x%x for the host\n", code, error);
        std::abort();
    }
}
#endif

std::vector<std::uint8_t> pixels(int w, int h, std::uint8_t alpha) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < p.size(); ++i) {
        // The product is cut to 8 bits, so byte 8 is 296 and is stored as 40.
        p[i] = (i % 4 == 3) ? alpha : static_cast<std::uint8_t>(i * 37);
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    // Kept for the whole process; sanitizer builds keep the EGL display too.
    static std::unique_ptr<host::GlContext> context = host::GlContext::create(error);
    if (!context) {
        std::fprintf(stderr, "no GL context: %s\n", error.c_str());
        std::abort();
    }
    // The statics keep the GL objects alive for the process, as made holds just their records and
    // names. Being created after the context, they are destroyed before it.
    static host::HostTexture opaque(pixels(16, 9, 255), {.width = 16, .height = 9});
    // The image fills 7 of 8 columns and 5 of 8 rows of its texture, so a plugin that samples the
    // full texture would pick up padding.
    static host::HostTexture padded(
        pixels(7, 5, 128), {.width = 7, .height = 5, .hardwareWidth = 8, .hardwareHeight = 8});
    static host::HostTexture tiny(pixels(1, 1, 0), {.width = 1, .height = 1});
    static host::HostFramebuffer target({.width = 24, .height = 16});
    static fuzz::HostResources made{{opaque.record(), padded.record(), tiny.record()},
                                    {target.name()}};
#ifdef QUILLO_FUZZ_LEFTOVERS
    glGenBuffers(1, &hostBuffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, hostBuffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 4 << 20, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glGenSamplers(1, &hostSampler);
    // A texture without mip levels is incomplete under this filter, so sampling through a
    // forgotten sampler does not give the picture.
    glSamplerParameteri(hostSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(hostSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
    made.leaveState = leaveState;
    made.checkState = checkState;
    made.realFramebuffersOnly = true;
    static host::HostTexture probeInput(pixels(24, 16, 255), {.width = 24, .height = 16});
    static host::HostFramebuffer probeTarget({.width = 24, .height = 16});
    makeProbe(probeInput, probeTarget);
#endif
    resources = &made;
    std::atexit(reportCalls);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    totalCalls += fuzz::runSequence(data, size, *resources);
#ifdef QUILLO_FUZZ_LEFTOVERS
    std::uint32_t choice = 0;
    // Inputs shorter than four bytes leave the remaining bytes of choice at zero. The same bytes
    // have already driven the sequence above.
    std::memcpy(&choice, data, std::min(size, sizeof choice));
    checkProbe(choice);
#endif
    return 0;
}
