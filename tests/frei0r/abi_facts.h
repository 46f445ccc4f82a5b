// Supports: tests/frei0r/abi_test.cpp (filled by our_abi_facts.cpp and system_abi_facts.cpp).
// What a frei0r header says, as plain data: constants, record layouts and
// the shapes of the nine functions. One translation unit fills it from the
// system's header, another from ours; the test compares the two.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <type_traits>

namespace frei0rtest {

struct RecordLayout {
    std::size_t size = 0;
    std::size_t alignment = 0;
    std::array<std::size_t, 9> offsets{};

    bool operator==(const RecordLayout&) const = default;
};

struct AbiFacts {
    std::array<int, 2> apiVersion{};
    std::array<int, 4> pluginTypes{};
    std::array<int, 3> colorModels{};
    std::array<int, 5> paramTypes{};
    RecordLayout pluginInfo;
    RecordLayout paramInfo;
    RecordLayout color;
    RecordLayout position;
    // The value types, as typeCode writes them.
    std::array<std::string, 5> valueTypes;
    // f0r_init ... f0r_update, as signatureOf writes them.
    std::array<std::string, 9> functions;
};

AbiFacts systemAbiFacts();
AbiFacts ourAbiFacts();

// "v", "i4", "u4", "f8", "s56" (a record of 56 bytes), "pc" + pointee for a
// pointer to const, "p" + pointee otherwise.
template <typename T> std::string typeCode() {
    if constexpr (std::is_void_v<T>) {
        return "v";
    } else if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        return std::string(std::is_const_v<Pointee> ? "pc" : "p") +
               typeCode<std::remove_cv_t<Pointee>>();
    } else if constexpr (std::is_class_v<T>) {
        return "s" + std::to_string(sizeof(T));
    } else if constexpr (std::is_floating_point_v<T>) {
        return "f" + std::to_string(sizeof(T));
    } else {
        static_assert(std::is_integral_v<T>);
        return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T));
    }
}

template <typename Function> struct Signature;

template <typename Result, typename... Arguments> struct Signature<Result(Arguments...)> {
    static std::string text() {
        std::string result = typeCode<Result>() + "(";
        ((result += typeCode<Arguments>() + ","), ...);
        return result + ")";
    }
};

// "v(pv,f8,pcu4,pu4,)" for f0r_update; decltype only, nothing is called.
template <typename Function> std::string signatureOf() {
    return Signature<Function>::text();
}

} // namespace frei0rtest

// The nine functions' shapes in AbiFacts::functions order, from whichever
// header the including file has read.
#define QUILLO_F0R_FUNCTION_SHAPES                                                                 \
    {                                                                                              \
        signatureOf<decltype(f0r_init)>(), signatureOf<decltype(f0r_deinit)>(),                    \
            signatureOf<decltype(f0r_get_plugin_info)>(),                                          \
            signatureOf<decltype(f0r_get_param_info)>(), signatureOf<decltype(f0r_construct)>(),   \
            signatureOf<decltype(f0r_destruct)>(), signatureOf<decltype(f0r_set_param_value)>(),   \
            signatureOf<decltype(f0r_get_param_value)>(), signatureOf<decltype(f0r_update)>()      \
    }
