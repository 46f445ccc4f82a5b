#include "fx/subject/module_pin.h"

#include <mutex>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace fx {
namespace {

// Any address inside this library identifies it.
const char kAddressInModule = 0;

void pinOnce() {
#if defined(_WIN32)
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&kAddressInModule), &module);
#else
    // Find our own file through an address inside it, then take one more
    // reference that can never be dropped.
    Dl_info info{};
    if (dladdr(&kAddressInModule, &info) != 0 && info.dli_fname != nullptr) {
        dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

} // namespace

void pinModule() {
    static std::once_flag pinned;
    std::call_once(pinned, pinOnce);
}

} // namespace fx
