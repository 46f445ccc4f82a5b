// A loaded plugin module seen exactly as a host sees it: the two exported
// entry points plugMain and SetLogCallback, and nothing else.
#pragma once

#include "ffgl/abi.h"

#include <memory>
#include <string>

namespace host {

class DynamicLibrary;

class PluginModule {
public:
    // Null with a reason when the file cannot be loaded or lacks plugMain.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
    ~PluginModule();

    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    ffgl::FFMixed call(ffgl::FFUInt32 code, ffgl::FFMixed input,
                       ffgl::FFInstanceID instance = nullptr) const;
    // Separate names rather than overloads: a literal 0 would be ambiguous.
    ffgl::FFMixed callValue(ffgl::FFUInt32 code, ffgl::FFUInt32 input,
                            ffgl::FFInstanceID instance = nullptr) const;
    ffgl::FFMixed callPointer(ffgl::FFUInt32 code, const void* input,
                              ffgl::FFInstanceID instance = nullptr) const;

    bool hasLogCallback() const { return setLogCallback_ != nullptr; }
    // Does nothing when the module does not export SetLogCallback (FFGL < 2.2).
    void setLogCallback(ffgl::LogCallbackFn callback) const;

    const std::string& path() const { return path_; }

private:
    PluginModule(std::unique_ptr<DynamicLibrary> library, std::string path);

    std::unique_ptr<DynamicLibrary> library_;
    std::string path_;
    ffgl::PlugMainFn plugMain_ = nullptr;
    ffgl::SetLogCallbackFn setLogCallback_ = nullptr;
};

} // namespace host
