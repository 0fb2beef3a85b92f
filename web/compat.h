// The C++20 library pieces the browser build's libc++ lacks: std::bit_cast, <coroutine>,
// std::jthread, and float to_chars/from_chars. cmake/web.cmake includes this header first in
// every file of the web build; the desktop build never sees the std:: part.
//
// Float text must be the desktop's byte for byte (saved files and golden texts such as "17.6m"
// are shared), so web_compat::to_chars writes what the standard asks of the plain overload: the
// shortest digits that read back to the same value, in fixed or exponent form, whichever is
// shorter (fixed on a tie). tests/web compares both functions with the desktop's library.
#pragma once

#ifdef __cplusplus

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace web_compat {

struct text_result {
    char* ptr;
    std::errc ec;
};

namespace detail {

template <class F>
F read_back(const char* text) {
    if constexpr (std::is_same_v<F, float>)
        return std::strtof(text, nullptr);
    else
        return std::strtod(text, nullptr);
}

// Decimal digits (no trailing zeros) and the exponent of the first one: v = 0.d1d2... * 10^(e+1).
struct Shortest {
    char digits[24];
    int count;
    int exponent;
};

template <class F>
Shortest shortest(F v) {
    constexpr int max_digits = std::is_same_v<F, float> ? 9 : 17;
    Shortest best{};
    for (int p = 1; p <= max_digits; ++p) {
        char text[48];
        std::snprintf(text, sizeof text, "%.*e", p - 1, static_cast<double>(v));
        // The correctly rounded p digits; next to a power of two the one above can be the only
        // p-digit text that reads back, so both neighbours are tried too.
        std::uint64_t m = 0;
        const char* c = text;
        for (; *c != 'e'; ++c)
            if (*c >= '0' && *c <= '9') m = m * 10 + static_cast<std::uint64_t>(*c - '0');
        const int e = std::atoi(c + 1);
        for (const std::uint64_t candidate : {m, m + 1, m - 1}) {
            if (candidate == 0) continue;
            char probe[48];
            std::snprintf(probe, sizeof probe, "%llue%d", static_cast<unsigned long long>(candidate),
                          e - (p - 1));
            if (read_back<F>(probe) != v) continue;
            int n = std::snprintf(best.digits, sizeof best.digits, "%llu",
                                  static_cast<unsigned long long>(candidate));
            best.exponent = e + (n - p);  // m + 1 may have gained a digit
            while (n > 1 && best.digits[n - 1] == '0') --n;
            best.count = n;
            best.digits[n] = '\0';
            return best;
        }
    }
    return best;  // not reached for finite values
}

template <class F>
text_result write(char* first, char* last, F v) {
    char out[64];
    std::size_t len = 0;
    auto put = [&](char ch) { out[len++] = ch; };
    if (std::signbit(v)) put('-');
    if (std::isnan(v)) {
        for (const char* s = "nan"; *s; ++s) put(*s);
    } else if (std::isinf(v)) {
        for (const char* s = "inf"; *s; ++s) put(*s);
    } else if (v == 0) {
        put('0');
    } else {
        const Shortest s = shortest(std::fabs(v));
        const int n = s.count, e = s.exponent;
        // Exponent form: d[.ddd]e+XX, at least two exponent digits.
        const int exp_digits = std::abs(e) >= 100 ? 3 : 2;
        const int sci_len = n + (n > 1 ? 1 : 0) + 2 + exp_digits;
        const int fixed_len = e >= n - 1 ? e + 1 : e >= 0 ? n + 1 : n + 1 - e;
        if (fixed_len <= sci_len) {
            if (e >= n - 1) {
                // A whole number in fixed form prints all its digits exactly, as printf's %.0f does
                // (123456792, not the shortest 123456790).
                char whole[48];
                const int w = std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(std::fabs(v)));
                for (int i = 0; i < w; ++i) put(whole[i]);
            } else if (e >= 0) {
                for (int i = 0; i < n; ++i) {
                    put(s.digits[i]);
                    if (i == e) put('.');
                }
            } else {
                put('0');
                put('.');
                for (int i = -1; i > e; --i) put('0');
                for (int i = 0; i < n; ++i) put(s.digits[i]);
            }
        } else {
            put(s.digits[0]);
            if (n > 1) put('.');
            for (int i = 1; i < n; ++i) put(s.digits[i]);
            put('e');
            put(e < 0 ? '-' : '+');
            char ex[16];
            std::snprintf(ex, sizeof ex, "%0*d", exp_digits, std::abs(e));
            for (const char* x = ex; *x; ++x) put(*x);
        }
    }
    if (static_cast<std::size_t>(last - first) < len) return {last, std::errc::value_too_large};
    std::memcpy(first, out, len);
    return {first + len, std::errc()};
}

inline bool same_letters(const char* p, const char* end, const char* word) {
    for (; *word; ++word, ++p)
        if (p == end || (*p | 0x20) != *word) return false;
    return true;
}

template <class F>
const char* read(const char* first, const char* last, F& value, std::errc& ec) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    // inf, infinity, nan and nan(letters, digits and _), any case
    if (p != last && ((*p | 0x20) == 'i' || (*p | 0x20) == 'n')) {
        const bool neg = p != first;
        if (same_letters(p, last, "inf")) {
            const char* end = same_letters(p, last, "infinity") ? p + 8 : p + 3;
            value = neg ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
            ec = std::errc();
            return end;
        }
        if (same_letters(p, last, "nan")) {
            const char* end = p + 3;
            if (end != last && *end == '(') {
                const char* q = end + 1;
                while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
                if (q != last && *q == ')') end = q + 1;
            }
            value = neg ? -std::numeric_limits<F>::quiet_NaN() : std::numeric_limits<F>::quiet_NaN();
            ec = std::errc();
            return end;
        }
        ec = std::errc::invalid_argument;
        return first;
    }
    bool nonzero = false;
    int digits = 0;
    while (p != last && *p >= '0' && *p <= '9') nonzero |= *p++ != '0', ++digits;
    if (p != last && *p == '.') {
        ++p;
        while (p != last && *p >= '0' && *p <= '9') nonzero |= *p++ != '0', ++digits;
    }
    if (digits == 0) {
        ec = std::errc::invalid_argument;
        return first;
    }
    if (p != last && (*p | 0x20) == 'e') {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && *q >= '0' && *q <= '9') {
            while (q != last && *q >= '0' && *q <= '9') ++q;
            p = q;
        }
    }
    std::string text(first, p);
    const F v = read_back<F>(text.c_str());
    if (std::isinf(v) || (v == 0 && nonzero)) {
        ec = std::errc::result_out_of_range;
        return p;
    }
    value = v;
    ec = std::errc();
    return p;
}

}  // namespace detail

inline text_result to_chars(char* first, char* last, float v) {
    return detail::write(first, last, v);
}
inline text_result to_chars(char* first, char* last, double v) {
    return detail::write(first, last, v);
}

struct read_result {
    const char* ptr;
    std::errc ec;
};

inline read_result from_chars(const char* first, const char* last, float& v) {
    std::errc ec{};
    const char* end = detail::read(first, last, v, ec);
    return {end, ec};
}
inline read_result from_chars(const char* first, const char* last, double& v) {
    std::errc ec{};
    const char* end = detail::read(first, last, v, ec);
    return {end, ec};
}

}  // namespace web_compat

#if defined(__EMSCRIPTEN__) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <experimental/coroutine>
#include <thread>

namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
}

using experimental::coroutine_handle;
using experimental::coroutine_traits;
using experimental::noop_coroutine;
using experimental::suspend_always;
using experimental::suspend_never;

/// Joins on destruction; no stop tokens (the game uses none). The page runs on one thread and
/// never starts one (hardware_concurrency() is 1 there).
class jthread : public thread {
public:
    using thread::thread;
    jthread(jthread&&) noexcept = default;
    jthread& operator=(jthread&&) noexcept = default;
    ~jthread() {
        if (joinable()) join();
    }
};

inline to_chars_result to_chars(char* first, char* last, float v) {
    const auto r = web_compat::to_chars(first, last, v);
    return {r.ptr, r.ec};
}
inline to_chars_result to_chars(char* first, char* last, double v) {
    const auto r = web_compat::to_chars(first, last, v);
    return {r.ptr, r.ec};
}
inline from_chars_result from_chars(const char* first, const char* last, float& v) {
    const auto r = web_compat::from_chars(first, last, v);
    return {r.ptr, r.ec};
}
inline from_chars_result from_chars(const char* first, const char* last, double& v) {
    const auto r = web_compat::from_chars(first, last, v);
    return {r.ptr, r.ec};
}

}  // namespace std

#endif
#endif
