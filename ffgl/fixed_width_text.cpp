#include "ffgl/fixed_width_text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace ffgl {
namespace {

constexpr std::size_t kFieldBytes = 16;

} // namespace

const char* fixedWidthText(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // Only the plugin's own names and option texts come here, so the store
    // holds a few dozen entries; nodes of a map never move, so an answered
    // pointer stays valid.
    static std::mutex lock;
    static std::map<std::string, std::string, std::less<>> fields;
    const std::scoped_lock guard(lock);
    const std::string_view key(text);
    auto found = fields.find(key);
    if (found == fields.end()) {
        std::string field(key);
        field.resize(std::max(key.size() + 1, kFieldBytes), '\0');
        found = fields.emplace(std::string(key), std::move(field)).first;
    }
    return found->second.c_str();
}

} // namespace ffgl
