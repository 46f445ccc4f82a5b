/*
 * Plays one fuzz input as a bounded series of plugMain calls. For each step it draws a code, a
 * handle and an argument that suits the code from the same byte stream, so the order of the draws
 * decides what an input means. Answers feed back: a handle from a successful instantiate joins the
 * live list, a successful deinstantiate moves it to the released list, and later steps draw from
 * both. Argument structures live in an arena that is emptied right after the call they were built
 * for. Handles still live when the input runs out are deinstantiated at the end.
 */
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

// Once three handles are live, step drops a drawn instantiate instead of making the call.
constexpr std::size_t kMaxLiveInstances = 3;
constexpr std::size_t kMaxCalls = 64;

void countLine(const char* line) {
    // Touch the whole line: a bad pointer or a missing terminator shows here.
    volatile std::size_t length = std::strlen(line);
    (void)length;
}

// Null is accepted as an answer; anything else must be readable up to its terminator. The volatile
// store keeps the strlen from being optimised away.
void touchText(const void* pointer) {
    if (pointer != nullptr) {
        volatile std::size_t length = std::strlen(static_cast<const char*>(pointer));
        (void)length;
    }
}

class Sequence {
public:
    Sequence(const std::uint8_t* data, std::size_t size, const HostResources& resources)
        : in_(data, size), host_(resources) {}

    std::size_t run() {
        std::size_t calls = 0;
        // The input is tested between steps, not within one. FuzzedDataProvider answers the low
        // end of a range once it is empty, so a step that runs dry still finishes.
        while (in_.remaining_bytes() > 0 && calls < kMaxCalls) {
            step();
            ++calls;
        }
        // step erases a handle from live_ as soon as its release succeeds, so this loop does not
        // release that one a second time.
        for (void* instance : live_) {
            plugMain(ffgl::kDeinstantiateGL, ffgl::mixedUInt(0), instance);
        }
        return calls;
    }

private:
    // Repeated entries are weights: 17 fills four of the 45 places, so it comes up about four
    // times as often as 16. One draw in sixteen leaves the table and takes any number from 0 to
    // 60.
    ffgl::FFUInt32 code() {
        // Mostly the codes that do something, sometimes anything at all.
        static constexpr ffgl::FFUInt32 kUseful[] = {0,  2,  4,  5,  6,  7,  8,  9,  10, 13, 15, 16,
                                                     17, 17, 17, 17, 18, 18, 19, 20, 21, 22, 23, 31,
                                                     32, 33, 34, 35, 36, 37, 38, 38, 39, 40, 41, 42,
                                                     43, 44, 45, 46, 47, 48, 49, 50, 51};
        if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) {
            return in_.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 60);
        }
        return in_.PickValueInArray(kUseful);
    }

    // Draws 4 to 7 ask for a live handle, which is half of them. The empty checks matter: size() -
    // 1 on an empty list would wrap to a huge upper bound and index out of range.
    void* instance() {
        switch (in_.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            return nullptr;
        case 1:
            return released_.empty() ? nullptr
                                     : released_[in_.ConsumeIntegralInRange<std::size_t>(
                                           0, released_.size() - 1)];
        case 2:
            // Setting the low bit makes the number odd, so it is neither null nor the address of
            // an object aligned to two bytes or more.
            return reinterpret_cast<void*>(
                static_cast<std::uintptr_t>(in_.ConsumeIntegral<std::uint32_t>() | 1u));
        case 3:
            // The failure answer used as a handle, as by a host that did not check its instantiate
            // call.
            return reinterpret_cast<void*>(std::uintptr_t{ffgl::kFail});
        default:
            return live_.empty()
                       ? nullptr
                       : live_[in_.ConsumeIntegralInRange<std::size_t>(0, live_.size() - 1)];
        }
    }

    // Three draws in four stay within 0 to 16, near plausible indices; the fourth takes any 32-bit
    // value.
    ffgl::FFUInt32 index() {
        switch (in_.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in_.ConsumeIntegral<ffgl::FFUInt32>();
        default:
            return in_.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 16);
        }
    }

    // Draws 6 to 9 give ordinary numbers that overshoot 0 to 1 on both sides. Case 5 reinterprets
    // 32 raw bits, which also reaches NaN payloads and subnormals that the named cases miss.
    float value() {
        switch (in_.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return in_.ConsumeBool() ? 1e30f : -1e30f;
        case 4:
            return std::numeric_limits<float>::denorm_min();
        case 5:
            return ffgl::bitsFloat(in_.ConsumeIntegral<std::uint32_t>());
        default:
            return in_.ConsumeFloatingPointInRange<float>(-0.5f, 4.5f);
        }
    }

    // Half the draws are small sizes that can really be allocated; the others are zero, one, or
    // any 32-bit value, where a product of width and height may overflow.
    std::uint32_t size() {
        switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return in_.ConsumeIntegral<std::uint32_t>();
        default:
            return in_.ConsumeIntegralInRange<std::uint32_t>(1, 96);
        }
    }

    // Copies the value into a buffer of its own and answers the copy, valid until step clears the
    // arena. The extra bytes leave room for std::align: a 16-byte aligned type in a buffer at
    // 0x1008 would start at 0x1010. T must be trivially copyable, since memcpy makes the object.
    template <typename T> T* keep(const T& value) {
        arena_.emplace_back(sizeof(T) + alignof(std::max_align_t));
        void* place = arena_.back().data();
        std::size_t space = arena_.back().size();
        place = std::align(alignof(T), sizeof(T), place, space);
        std::memcpy(place, &value, sizeof(T));
        return static_cast<T*>(place);
    }

    // Null one time in eight, else a valid structure.
    template <typename T> ffgl::FFMixed structure(const T& value) {
        // The caller drew the fields before this point, so a null argument uses up as much input
        // as a present one.
        if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) {
            return ffgl::mixedPointer(nullptr);
        }
        return ffgl::mixedPointer(keep(value));
    }

    ffgl::FFMixed viewport() {
        // Braces evaluate left to right, so the draws have a fixed order and a reproducer means
        // the same under another compiler. Plain function arguments would not promise that.
        return structure(
            ffgl::FFGLViewportStruct{in_.ConsumeIntegral<std::uint32_t>() % 4, 0, size(), size()});
    }

    ffgl::FFMixed process() {
        const int count = in_.ConsumeIntegralInRange<int>(0, 2);
        // Both arrays go into the arena, because the frame points to them and is read after this
        // method has returned. Both entries are filled whatever count says, and count stays at or
        // below 2.
        auto* records = keep(std::array<ffgl::FFGLTextureStruct, 2>{});
        auto* pointers = keep(std::array<ffgl::FFGLTextureStruct*, 2>{});
        for (int i = 0; i < 2; ++i) {
            ffgl::FFGLTextureStruct& record = (*records)[static_cast<std::size_t>(i)];
            if (!host_.inputs.empty()) {
                record = host_.inputs[in_.ConsumeIntegralInRange<std::size_t>(
                    0, host_.inputs.size() - 1)];
            }
            // One record in four swaps the real texture for fuzzed sizes and a small made-up
            // handle.
            if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) {
                record = {size(), size(), size(), size(),
                          in_.ConsumeIntegralInRange<std::uint32_t>(0, 64)};
            }
            (*pointers)[static_cast<std::size_t>(i)] =
                in_.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : &record;
        }
        std::uint32_t fbo = 0;
        // With host framebuffers and realFramebuffersOnly off, half the frames get a real one, an
        // eighth a number from 0 to 64, and the rest keep 0. With the flag on, the short circuit
        // skips the bool draw as well.
        if (!host_.framebuffers.empty() && (host_.realFramebuffersOnly || in_.ConsumeBool())) {
            fbo = host_.framebuffers[in_.ConsumeIntegralInRange<std::size_t>(
                0, host_.framebuffers.size() - 1)];
        } else if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) {
            fbo = in_.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        }
        ffgl::ProcessOpenGLStruct frame{
            static_cast<ffgl::FFUInt32>(count),
            in_.ConsumeIntegralInRange<int>(0, 15) == 0 ? nullptr : pointers->data(), fbo};
        return structure(frame);
    }

    // Picks the structure type by code, because the plugin casts the pointer on the strength of
    // the code alone. Codes without a case get a plain number.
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
            // The time goes out in two forms: float bits in the value itself, or a pointer to a
            // double.
            if (in_.ConsumeBool()) {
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
                in_.ConsumeBool() ? kTexts[in_.ConsumeIntegralInRange<int>(0, 2)] : nullptr,
                in_.ConsumeBool() ? kTexts[in_.ConsumeIntegralInRange<int>(0, 2)] : nullptr});
        }
        case ffgl::kGetRange:
            return structure(ffgl::GetRangeStruct{index(), {0.0f, 0.0f}});
        case ffgl::kGetThumbnail:
            return structure(ffgl::GetThumbnailStruct{size(), size(), nullptr});
        case ffgl::kGetParameterEvents: {
            // The count stops at the array's four entries, but the pointer may be null while the
            // count is not zero.
            const auto count = in_.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 4);
            auto* events = keep(std::array<ffgl::ParamEventStruct, 4>{});
            return structure(
                ffgl::GetParamEventsStruct{count, in_.ConsumeBool() ? events->data() : nullptr});
        }
        case ffgl::kGetParamGroup:
        case ffgl::kGetParamDisplayName: {
            auto* buffer = keep(std::array<char, 64>{});
            // The limit does not exceed the 64-byte buffer, so a plugin that respects it stays
            // inside. Zero leaves no room even for a terminator.
            const auto limit = in_.ConsumeIntegralInRange<ffgl::FFUInt32>(0, 64);
            return structure(ffgl::GetStringStruct{
                index(),
                {in_.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : buffer->data(), limit}});
        }
        case ffgl::kGetFileParameterExtension:
            return structure(ffgl::ParameterElementQuery{index(), index()});
        default:
            return ffgl::mixedUInt(in_.ConsumeBool() ? index() : ffgl::floatBits(value()));
        }
    }

    void step() {
        const ffgl::FFUInt32 c = code();
        void* target = instance();
        if (c == ffgl::kInstantiateGL && live_.size() >= kMaxLiveInstances) {
            return;
        }
        const ffgl::FFMixed input = argument(c);
        // Traced before the call, so the last line printed names the call that crashed.
        if (tracing) {
            trace(c, input, target);
        }
        if (host_.leaveState != nullptr) {
            host_.leaveState(in_.ConsumeIntegral<std::uint32_t>());
        }
        const ffgl::FFMixed answer = plugMain(c, input, target);
        if (host_.checkState != nullptr) {
            host_.checkState(c);
        }
        // Freed straight after the call: a plugin that kept an argument pointer then reads freed
        // memory, which an address sanitizer reports.
        arena_.clear();
        switch (c) {
        case ffgl::kInstantiateGL: {
            const auto bits = reinterpret_cast<std::uintptr_t>(answer.PointerValue);
            // Both null and kFail mean that no instance was made, so neither may enter live_.
            if (bits != 0 && bits != ffgl::kFail) {
                live_.push_back(answer.PointerValue);
            }
            break;
        }
        case ffgl::kDeinstantiateGL:
            if (answer.UIntValue == ffgl::kSuccess) {
                // The target may be a handle that was not in live_; the erase then does nothing.
                std::erase(live_, target);
                released_.push_back(target);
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
        // About one step in 32 installs or removes the log callback, so later calls run both with
        // and without one.
        if (in_.ConsumeIntegralInRange<int>(0, 31) == 0) {
            SetLogCallback(in_.ConsumeBool() ? &countLine : nullptr);
        }
    }

    // QUILLO_FUZZ_TRACE=1 prints each call, to read a reproducer.
    void trace(ffgl::FFUInt32 c, ffgl::FFMixed input, void* target) const {
        std::fprintf(stderr, "code %u instance %p input %p", c, target, input.PointerValue);
        if (c == ffgl::kProcessOpenGL && input.PointerValue != nullptr) {
            const auto* frame = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
            std::fprintf(stderr, " inputs %u fbo %u", frame->numInputTextures, frame->HostFBO);
            // The array pointer can be null while the count is 1 or 2, hence the test in the loop
            // condition.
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
    FuzzedDataProvider in_;
    // Held by reference: the caller's HostResources must outlive the Sequence.
    const HostResources& host_;
    std::vector<void*> live_;
    std::vector<void*> released_;
    // Every kept value has its own heap buffer, so adding another does not move those already
    // pointed to.
    std::deque<std::vector<unsigned char>> arena_;
};

} // namespace

std::size_t runSequence(const std::uint8_t* data, std::size_t size, const HostResources& host) {
    Sequence sequence(data, size, host);
    return sequence.run();
}

} // namespace fuzz
