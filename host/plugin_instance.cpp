/*
 * Carries one plugin instance from creation to release by turning each operation into a plugMain
 * call through the PluginModule. create initialises the module and asks for a handle, and later
 * calls pass that handle back. The size is shared state: resize changes it and process applies it
 * to the GL viewport. The module is held by reference, so it must outlive the instance.
 */
#include "host/plugin_instance.h"

#include "host/plugin_module.h"

#include <GL/glew.h>

#include <cstdint>

namespace host {

// Null counts as failure too, beside kFail widened to pointer size.
bool isFailedInstance(ffgl::FFInstanceID handle) {
    const auto bits = reinterpret_cast<std::uintptr_t>(handle);
    return bits == 0 || bits == static_cast<std::uintptr_t>(ffgl::kFail);
}

ffgl::FFGLViewportStruct viewportOf(int width, int height) {
    return {0, 0, static_cast<ffgl::FFUInt32>(width), static_cast<ffgl::FFUInt32>(height)};
}

std::unique_ptr<Instance> Instance::create(const PluginModule& module, int width, int height,
                                           std::string& error) {
    // Initialisation has to succeed before an instance is asked for; on refusal no handle exists,
    // so there is nothing to release.
    if (module.callValue(ffgl::kInitialiseV2, 0).UIntValue != ffgl::kSuccess) {
        error = "the plugin refused to initialise (code 34)";
        return nullptr;
    }
    const ffgl::FFGLViewportStruct viewport = viewportOf(width, height);
    const ffgl::FFInstanceID handle =
        module.callPointer(ffgl::kInstantiateGL, &viewport).PointerValue;
    if (isFailedInstance(handle)) {
        error = "the plugin could not create an instance (code 18)";
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<Instance>(new Instance(module, handle, width, height));
}

Instance::~Instance() {
    release();
}

ffgl::FFUInt32 Instance::setParameter(ffgl::FFUInt32 index, float value) const {
    ffgl::SetParameterStruct setting{};
    setting.ParameterNumber = index;
    // The float travels as its bit pattern in an integer field: 1.0f goes out as 0x3F800000. A
    // plain conversion would turn 0.5 into 0.
    setting.NewParameterValue = ffgl::mixedUInt(ffgl::floatBits(value));
    return module_.callPointer(ffgl::kSetParameter, &setting, handle_).UIntValue;
}

float Instance::parameter(ffgl::FFUInt32 index) const {
    return ffgl::bitsFloat(module_.callValue(ffgl::kGetParameter, index, handle_).UIntValue);
}

std::string Instance::parameterDisplay(ffgl::FFUInt32 index) const {
    const auto* text = static_cast<const char*>(
        module_.callValue(ffgl::kGetParameterDisplay, index, handle_).PointerValue);
    // A null answer becomes an empty string, since building std::string from null is undefined.
    // The copy frees the caller from the lifetime of the plugin's text.
    return text != nullptr ? std::string(text) : std::string();
}

ffgl::FFUInt32 Instance::setBeat(float bpm, float barPhase) const {
    const ffgl::SetBeatinfoStruct beat{bpm, barPhase};
    return module_.callPointer(ffgl::kSetBeatInfo, &beat, handle_).UIntValue;
}

ffgl::FFUInt32 Instance::process(const std::vector<ffgl::FFGLTextureStruct>& inputs,
                                 std::uint32_t hostFramebuffer) const {
    // The plugin receives pointers to records, so keep copies it may read.
    std::vector<ffgl::FFGLTextureStruct> records = inputs;
    // Filled only once records is complete: growing that vector afterwards could move its elements
    // and leave these pointers dangling.
    std::vector<ffgl::FFGLTextureStruct*> pointers;
    for (ffgl::FFGLTextureStruct& record : records) {
        pointers.push_back(&record);
    }
    ffgl::ProcessOpenGLStruct frame{};
    frame.numInputTextures = static_cast<ffgl::FFUInt32>(pointers.size());
    // With no inputs the plugin gets a definite null, whatever data() would give for an empty
    // vector.
    frame.inputTextures = pointers.empty() ? nullptr : pointers.data();
    frame.HostFBO = hostFramebuffer;
    glViewport(0, 0, width_, height_);
    return module_.callPointer(ffgl::kProcessOpenGL, &frame, handle_).UIntValue;
}

ffgl::FFUInt32 Instance::process(const ffgl::FFGLTextureStruct& input,
                                 std::uint32_t hostFramebuffer) const {
    return process(std::vector<ffgl::FFGLTextureStruct>{input}, hostFramebuffer);
}

ffgl::FFUInt32 Instance::resize(int width, int height) {
    // The new size is kept whatever the plugin answers, so the next process call uses it even
    // after a refused resize.
    width_ = width;
    height_ = height;
    const ffgl::FFGLViewportStruct viewport = viewportOf(width, height);
    return module_.callPointer(ffgl::kResize, &viewport, handle_).UIntValue;
}

ffgl::FFUInt32 Instance::release() {
    if (handle_ == nullptr) {
        return ffgl::kFail;
    }
    const ffgl::FFUInt32 result =
        module_.call(ffgl::kDeinstantiateGL, ffgl::mixedUInt(0), handle_).UIntValue;
    // Cleared whatever the plugin answered, so a second release or the destructor cannot send the
    // same handle again.
    handle_ = nullptr;
    return result;
}

} // namespace host
