// The platform's shared-library loader behind one small seam: dlopen on
// POSIX systems, LoadLibrary on Windows.
#pragma once

#include <memory>
#include <string>

namespace host {

class DynamicLibrary {
public:
    // Loads the library now, resolving every symbol; null with a reason on failure.
    static std::unique_ptr<DynamicLibrary> open(const std::string& path, std::string& error);
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Address of an exported symbol, or null when the library has none.
    void* symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace host
