// Where CString's formatting takes its arguments from: a va_list (the variadic Format and
// AppendFormat), or the single integer of a one-argument call, which needs no va_list at all.
// Both answer Take<T>() with the argument as the type a conversion asks for.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <type_traits>

class VaListArguments {
public:
    explicit VaListArguments(va_list& args) : m_args(args) {}
    template <class T> T Take() { return va_arg(m_args, T); }

private:
    va_list& m_args;
};

// The integer is read as whatever integer type the conversion names, as a cast at the call would
// give. There is nothing else behind it: a further conversion, or one that wants a text, a pointer
// or a floating-point value, reads zero or null (so "%s" shows "(null)"), never memory it does
// not own.
class OneIntegerArgument {
public:
    // `bits`: the integer converted to std::uint64_t (a negative one sign-extended).
    explicit OneIntegerArgument(std::uint64_t bits) : m_bits(bits) {}

    template <class T> T Take()
    {
        if constexpr (std::is_integral_v<T>) {
            if (m_taken)
                return T{};
            m_taken = true;
            return static_cast<T>(m_bits); // modular, like converting the original value
        } else {
            return T{};
        }
    }

private:
    std::uint64_t m_bits;
    bool m_taken = false;
};
