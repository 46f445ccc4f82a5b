#include "call_sequence.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>

extern "C" ffgl::FFMixed plugMain(ffgl::FFUInt32 functionCode, ffgl::FFMixed inputValue,
                                  ffgl::FFInstanceID instanceID);
extern "C" void SetLogCallback(void (*callback)(const char*));

namespace fuzz {
namespace {

constexpr std::size_t kMaxLiveInstances = 3;
constexpr std::size_t kMaxCalls = 64;

void countLine(const char* line) {
    // Touch the whole line: a bad pointer or a missing terminator shows here.
    volatile std::size_t length = std::strlen(line);
    (void)length;
}

void touchText(const void* pointer) {
    if (pointer != nullptr) {
        volatile std::size_t length = std::strlen(static_cast<const char*>(pointer));
        (void)length;
    }
}

class Sequence {
public:
    Sequence(const std::uint8_t* data, std::size_t size, const HostResources& resources)
        : in(data, size), host(resources) {}

    std::size_t run() {
        std::size_t calls = 0;
        while (in.remaining_bytes() > 0 && calls < kMaxCalls) {
            step();
            ++calls;
        }
        for (void* instance : live) {
            plugMain(ffgl::kDeinstantiateGL, ffgl::mixedUInt(0), instance);
        }
        return calls;
    }

private:
    ffgl::FFUInt32 code() {
        // Mostly the codes that do something, sometimes anything at all.
        static constexpr ffgl::FFUInt32 kUseful[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 13, 15, 16,
                                                     17, 17, 17, 17, 18, 18, 19, 20, 21, 22, 23, 31,
                                                     32, 33, 34, 35, 36, 37, 38, 38, 39, 40, 41, 42,
                                                     43, 44, 45, 46, 47, 48, 49, 50, 51};
        if (in.ConsumeIntegralInRange<int>(0, 15) == 0) {
            return in.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 60);
        }
        return in.PickValueInArray(kUseful);
    }

    void* instance() {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return nullptr;
        case 1:
            return released.empty()
                       ? nullptr
                       : released[in.ConsumeIntegralInRange<std::size_t>(0, released.size() - 1)];
        case 2:
            return reinterpret_cast<void*>(
                static_cast<std::uintptr_t>(in.ConsumeIntegral<std::uint32_t>() | 1u));
        case 3:
            return reinterpret_cast<void*>(std::uintptr_t{ffgl::kFail});
        default:
            return live.empty() ? nullptr
                                : live[in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1)];
        }
    }

    ffgl::FFUInt32 index() {
        switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeIntegral<ffgl::FFUInt32>();
        default:
            return in.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 16);
        }
    }

    float value() {
        switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return in.ConsumeBool() ? 1e30f : -1e30f;
        case 4:
            return std::numeric_limits<float>::denorm_min();
        case 5:
            return ffgl::bitsFloat(in.ConsumeIntegral<std::uint32_t>());
        default:
            return in.ConsumeFloatingPointInRange<float>(-0.5f, 4.5f);
        }
    }

    std::uint32_t size() {
        switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return in.ConsumeIntegral<std::uint32_t>();
        default:
            return in.ConsumeIntegralInRange<std::uint32_t>(1, 96);
        }
    }

    template <typename T> T* keep(const T& value) {
        arena.emplace_back(sizeof(T) + alignof(std::max_align_t));
        void* place = arena.back().data();
        std::size_t space = arena.back().size();
        place = std::align(alignof(T), sizeof(T), place, space);
        std::memcpy(place, &value, sizeof(T));
        return static_cast<T*>(place);
    }

    // Null one time in eight, else a valid structure.
    template <typename T> ffgl::FFMixed structure(const T& value) {
        if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {
            return ffgl::mixedPointer(nullptr);
        }
        return ffgl::mixedPointer(keep(value));
    }

    ffgl::FFMixed viewport() {
        return structure(
            ffgl::FFGLViewportStruct{in.ConsumeIntegral<std::uint32_t>() % 4, 0, size(), size()});
    }

    ffgl::FFMixed process() {
        const int count = in.ConsumeIntegralInRange<int>(0, 2);
        auto* records = keep(std::array<ffgl::FFGLTextureStruct, 2>{});
        auto* pointers = keep(std::array<ffgl::FFGLTextureStruct*, 2>{});
        for (int i = 0; i < 2; ++i) {
            ffgl::FFGLTextureStruct& record = (*records)[static_cast<std::size_t>(i)];
            if (!host.inputs.empty()) {
                record =
                    host.inputs[in.ConsumeIntegralInRange<std::size_t>(0, host.inputs.size() - 1)];
            }
            if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
                record = {size(), size(), size(), size(),
                          in.ConsumeIntegralInRange<std::uint32_t>(0, 64)};
            }
            (*pointers)[static_cast<std::size_t>(i)] =
                in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &record;
        }
        std::uint32_t fbo = 0;
        if (!host.framebuffers.empty() && (host.realFramebuffersOnly || in.ConsumeBool())) {
            fbo = host.framebuffers[in.ConsumeIntegralInRange<std::size_t>(
                0, host.framebuffers.size() - 1)];
        } else if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            fbo = in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        }
        ffgl::ProcessOpenGLStruct frame{
            static_cast<ffgl::FFUInt32>(count),
            in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : pointers->data(), fbo};
        return structure(frame);
    }

    ffgl::FFMixed argument(ffgl::FFUInt32 code) {
        switch (code) {
        case ffgl::kSetParameter:
            return structure(
                ffgl::SetParameterStruct{index(), ffgl::mixedUInt(ffgl::floatBits(value()))});
        case ffgl::kProcessOpenGL:
            return process();
        case ffgl::kInstantiateGL:
        case ffgl::kResize:
            return viewport();
        case ffgl::kSetTime:
            if (in.ConsumeBool()) {
                return ffgl::mixedUInt(ffgl::floatBits(value())); // a float by value
            }
            return structure(static_cast<double>(value()));
        case ffgl::kGetParameterElementName:
        case ffgl::kGetParameterElementDefault:
            return structure(ffgl::ParameterElementQuery{index(), index()});
        case ffgl::kSetParameterElementValue:
            return structure(ffgl::SetParameterElementValueStruct{
                index(), index(), ffgl::mixedUInt(ffgl::floatBits(value()))});
        case ffgl::kSetBeatInfo:
            return structure(ffgl::SetBeatinfoStruct{value() * 100.0f, value()});
        case ffgl::kSetHostInfo: {
            static const char* const kTexts[] = {"host", "", "1.2.3"};
            return structure(ffgl::SetHostinfoStruct{
                in.ConsumeBool() ? kTexts[in.ConsumeIntegralInRange<int>(0, 2)] : nullptr,
                in.ConsumeBool() ? kTexts[in.ConsumeIntegralInRange<int>(0, 2)] : nullptr});
        }
        case ffgl::kGetRange:
            return structure(ffgl::GetRangeStruct{index(), {0.0f, 0.0f}});
        case ffgl::kGetThumbnail:
            return structure(ffgl::GetThumbnailStruct{size(), size(), nullptr});
        case ffgl::kGetParameterEvents: {
            const auto count = in.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 4);
            auto* events = keep(std::array<ffgl::ParamEventStruct, 4>{});
            return structure(
                ffgl::GetParamEventsStruct{count, in.ConsumeBool() ? events->data() : nullptr});
        }
        case ffgl::kGetParamGroup:
        case ffgl::kGetParamDisplayName: {
            auto* buffer = keep(std::array<char, 64>{});
            const auto limit = in.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 64);
            return structure(ffgl::GetStringStruct{
                index(),
                {in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : buffer->data(), limit}});
        }
        case ffgl::kGetFileParameterExtension:
            return structure(ffgl::ParameterElementQuery{index(), index()});
        default:
            return ffgl::mixedUInt(in.ConsumeBool() ? index() : ffgl::floatBits(value()));
        }
    }

    void step() {
        const ffgl::FFUInt32 c = code();
        void* target = instance();
        if (c == ffgl::kInstantiateGL && live.size() >= kMaxLiveInstances) {
            return;
        }
        const ffgl::FFMixed input = argument(c);
        if (tracing) {
            trace(c, input, target);
        }
        if (host.leaveState != nullptr) {
            host.leaveState(in.ConsumeIntegral<std::uint32_t>());
        }
        const ffgl::FFMixed answer = plugMain(c, input, target);
        if (host.checkState != nullptr) {
            host.checkState(c);
        }
        arena.clear();
        switch (c) {
        case ffgl::kInstantiateGL: {
            const auto bits = reinterpret_cast<std::uintptr_t>(answer.PointerValue);
            if (bits != 0 && bits != ffgl::kFail) {
                live.push_back(answer.PointerValue);
            }
            break;
        }
        case ffgl::kDeinstantiateGL:
            if (answer.UIntValue == ffgl::kSuccess) {
                std::erase(live, target);
                released.push_back(target);
            }
            break;
        case ffgl::kGetParameterName:
        case ffgl::kGetParameterDisplay:
        case ffgl::kGetParameterElementName:
            touchText(answer.PointerValue);
            break;
        case ffgl::kGetExtendedInfo: {
            const auto* info =
                static_cast<const ffgl::PluginExtendedInfoStruct*>(answer.PointerValue);
            if (info != nullptr) {
                touchText(info->Description);
                touchText(info->About);
            }
            break;
        }
        default:
            break;
        }
        if (in.ConsumeIntegralInRange<int>(0, 31) == 0) {
            SetLogCallback(in.ConsumeBool() ? &countLine : nullptr);
        }
    }

    // QUILLO_FUZZ_TRACE=1 prints each call, to read a reproducer.
    void trace(ffgl::FFUInt32 c, ffgl::FFMixed input, void* target) const {
        std::fprintf(stderr, "code %u instance %p input %p", c, target, input.PointerValue);
        if (c == ffgl::kProcessOpenGL && input.PointerValue != nullptr) {
            const auto* frame = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
            std::fprintf(stderr, " inputs %u fbo %u", frame->numInputTextures, frame->HostFBO);
            for (ffgl::FFUInt32 i = 0; i < frame->numInputTextures && frame->inputTextures; ++i) {
                const ffgl::FFGLTextureStruct* t = frame->inputTextures[i];
                if (t != nullptr) {
                    std::fprintf(stderr, " [%u %u %u %u #%u]", t->Width, t->Height,
                                 t->HardwareWidth, t->HardwareHeight, t->Handle);
                }
            }
        }
        if ((c == ffgl::kInstantiateGL || c == ffgl::kResize) && input.PointerValue != nullptr) {
            const auto* v = static_cast<const ffgl::FFGLViewportStruct*>(input.PointerValue);
            std::fprintf(stderr, " viewport %u %u %u %u", v->x, v->y, v->width, v->height);
        }
        if (c == ffgl::kSetParameter && input.PointerValue != nullptr) {
            const auto* p = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
            std::fprintf(stderr, " param %u = %g", p->ParameterNumber,
                         static_cast<double>(ffgl::bitsFloat(p->NewParameterValue.UIntValue)));
        }
        std::fprintf(stderr, "\n");
    }

    bool tracing = std::getenv("QUILLO_FUZZ_TRACE") != nullptr;
    FuzzedDataProvider in;
    const HostResources& host;
    std::vector<void*> live;
    std::vector<void*> released;
    std::deque<std::vector<unsigned char>> arena;
};

} // namespace

std::size_t runSequence(const std::uint8_t* data, std::size_t size, const HostResources& host) {
    Sequence sequence(data, size, host);
    return sequence.run();
}

} // namespace fuzz
