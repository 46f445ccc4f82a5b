/*
 * Opens a plugin library, looks up its entry points once and forwards every request through
 * plugMain. callValue and callPointer only wrap their input and end in call. load refuses a
 * library without plugMain, which is why call uses the pointer unchecked. The module owns the
 * library, keeping both function pointers valid for as long as it lives.
 */
#include "host/plugin_module.h"

#include "host/dynamic_library.h"

#include <utility>

namespace host {

PluginModule::PluginModule(std::unique_ptr<DynamicLibrary> library, std::string path)
    : library_(std::move(library)), path_(std::move(path)) {
    plugMain_ = reinterpret_cast<ffgl::PlugMainFn>(library_->symbol("plugMain"));
    setLogCallback_ = reinterpret_cast<ffgl::SetLogCallbackFn>(library_->symbol("SetLogCallback"));
}

// Defined here because the header only forward-declares DynamicLibrary, and unique_ptr needs the
// complete type to delete it.
PluginModule::~PluginModule() = default;

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path, std::string& error) {
    auto library = DynamicLibrary::open(path, error);
    if (!library) {
        return nullptr;
    }
    std::unique_ptr<PluginModule> module(new PluginModule(std::move(library), path));
    // Returning null here also destroys the module just built, and the library object with it.
    if (module->plugMain_ == nullptr) {
        error = path + " exports no plugMain";
        return nullptr;
    }
    return module;
}

ffgl::FFMixed PluginModule::call(ffgl::FFUInt32 code, ffgl::FFMixed input,
                                 ffgl::FFInstanceID instance) const {
    return plugMain_(code, input, instance);
}

ffgl::FFMixed PluginModule::callValue(ffgl::FFUInt32 code, ffgl::FFUInt32 input,
                                      ffgl::FFInstanceID instance) const {
    return call(code, ffgl::mixedUInt(input), instance);
}

ffgl::FFMixed PluginModule::callPointer(ffgl::FFUInt32 code, const void* input,
                                        ffgl::FFInstanceID instance) const {
    return call(code, ffgl::mixedPointer(input), instance);
}

void PluginModule::setLogCallback(ffgl::LogCallbackFn callback) const {
    if (setLogCallback_ != nullptr) {
        setLogCallback_(callback);
    }
}

} // namespace host
