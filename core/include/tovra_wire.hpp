// tovra_wire.hpp - the boundary's big-endian wire format, shared by the core and the application.
//
// One writer and one reader template serve both sides. The reader takes a policy that decides
// what a doubtful byte means and how a failure is reported: the core reads strictly (a Boolean
// must be 0 or 1, text must be valid UTF-8) and reports texts; the application reads leniently
// (any non-zero byte is true, invalid UTF-8 becomes U+FFFD) and reports its own errors.
//
// A policy P provides:
//   [[noreturn]] static void overflow(std::size_t left, std::size_t needed);
//   [[noreturn]] static void negative(std::int32_t value);       // a negative length or count
//   [[noreturn]] static void optionalTag(std::uint8_t tag);
//   [[noreturn]] static void enumCase(const char* name, std::int32_t tag);
//   [[noreturn]] static void junk(std::size_t left);             // bytes after a whole value
//   static bool boolean(std::uint8_t byte);
//   static std::string text(const std::uint8_t* data, std::size_t len);
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace tovra::wire {

/// Largest length or count the format can carry (a signed 32-bit number).
inline constexpr std::size_t kMaxCount = 2147483647;

// UTF-8 ---------------------------------------------------------------------------------------

/// Length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one.
inline std::size_t utf8_sequence(const std::uint8_t* s, std::size_t n, std::size_t i) noexcept {
    const std::uint8_t b = s[i];
    if (b < 0x80) return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b == 0xE0) { len = 3; lo = 0xA0; }
    else if (b >= 0xE1 && b <= 0xEC) len = 3;
    else if (b == 0xED) { len = 3; hi = 0x9F; }
    else if (b >= 0xEE && b <= 0xEF) len = 3;
    else if (b == 0xF0) { len = 4; lo = 0x90; }
    else if (b >= 0xF1 && b <= 0xF3) len = 4;
    else if (b == 0xF4) { len = 4; hi = 0x8F; }
    else return 0;
    if (i + 1 >= n || s[i + 1] < lo || s[i + 1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (i + k >= n || s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
    return len;
}

/// Index of the first byte that does not start a valid UTF-8 sequence, or `n`.
inline std::size_t utf8_valid_up_to(const std::uint8_t* s, std::size_t n) noexcept {
    std::size_t i = 0;
    while (i < n) {
        // Most text is ASCII: eight such bytes are taken at a time.
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080u) break;
            i += 8;
        }
        if (i == n) break;
        if (s[i] < 0x80) { ++i; continue; }
        const std::size_t len = utf8_sequence(s, n, i);
        if (len == 0) return i;
        i += len;
    }
    return n;
}

/// The bytes as text, each invalid sequence (its maximal valid prefix) replaced by U+FFFD.
inline std::string utf8_repaired(const std::uint8_t* s, std::size_t n) {
    std::size_t i = utf8_valid_up_to(s, n);
    std::string out(reinterpret_cast<const char*>(s), i);
    if (i == n) return out;
    while (i < n) {
        const std::size_t len = utf8_sequence(s, n, i);
        if (len > 0) {
            out.append(reinterpret_cast<const char*>(s + i), len);
            i += len;
            continue;
        }
        out += "\xEF\xBF\xBD";
        // Skip the maximal subpart: the lead byte and the continuation bytes it accepts.
        std::size_t k = 1;
        const std::uint8_t b = s[i];
        std::size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
        if (b > 0xF4) want = 1;
        while (k < want && i + k < n) {
            std::uint8_t lo = 0x80, hi = 0xBF;
            if (k == 1) {
                if (b == 0xE0) lo = 0xA0;
                else if (b == 0xED) hi = 0x9F;
                else if (b == 0xF0) lo = 0x90;
                else if (b == 0xF4) hi = 0x8F;
            }
            if (s[i + k] < lo || s[i + k] > hi) break;
            ++k;
        }
        i += k;
    }
    return out;
}

inline std::string utf8_repaired(std::string_view s) {
    return utf8_repaired(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Writer --------------------------------------------------------------------------------------

/// Appends nested forms to a growing byte array, or into a buffer sized beforehand by a writer
/// that only counts. Lengths above `kMaxCount` cannot be written and throw std::length_error;
/// with `repairText`, invalid UTF-8 in text is written as U+FFFD.
class Writer {
public:
    explicit Writer(bool repairText = false) : repairText_(repairText) {}

    /// A writer that keeps nothing and counts the bytes: size() then is what a value takes.
    static Writer counting(bool repairText = false) {
        Writer w(repairText);
        w.counting_ = true;
        return w;
    }
    /// A writer into `out`, which has room for everything written to it: a long value is then
    /// copied once, not grown into an array and copied again.
    static Writer into(std::uint8_t* out, bool repairText = false) {
        Writer w(repairText);
        w.out_ = out;
        return w;
    }

    template <class Int> void integer(Int v) {
        static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>);
        using U = std::make_unsigned_t<Int>;
        const U u = static_cast<U>(v);
        std::uint8_t bytes[sizeof(U)];
        for (std::size_t k = 0; k < sizeof(U); ++k) bytes[k] = static_cast<std::uint8_t>(u >> ((sizeof(U) - 1 - k) * 8));
        put(bytes, sizeof(U));
    }
    void boolean(bool v) {
        const std::uint8_t byte = v ? 1 : 0;
        put(&byte, 1);
    }
    void f64(double v) { integer(std::bit_cast<std::uint64_t>(v)); }
    void count(std::size_t n) {
        if (n > kMaxCount)
            throw std::length_error("length " + std::to_string(n) +
                                    " is too large for the wire format");
        integer(static_cast<std::int32_t>(n));
    }
    void byteString(const std::uint8_t* data, std::size_t n) {
        count(n);
        put(data, n);
    }
    void text(std::string_view s) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        if (repairText_ && utf8_valid_up_to(p, s.size()) != s.size()) {
            const std::string fixed = utf8_repaired(p, s.size());
            byteString(reinterpret_cast<const std::uint8_t*>(fixed.data()), fixed.size());
            return;
        }
        byteString(p, s.size());
    }

    std::vector<std::uint8_t>& bytes() noexcept { return bytes_; }
    /// How many bytes were written.
    std::size_t size() const noexcept { return size_; }

private:
    void put(const std::uint8_t* data, std::size_t n) {
        if (out_) {
            if (n > 0) std::memcpy(out_ + size_, data, n);
        } else if (!counting_) {
            bytes_.insert(bytes_.end(), data, data + n);
        }
        size_ += n;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint8_t* out_ = nullptr;
    std::size_t size_ = 0;
    bool counting_ = false;
    bool repairText_;
};

// Reader --------------------------------------------------------------------------------------

/// Reads nested forms from bytes it views in place. A read that fails leaves the position
/// where it was.
template <class P> class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t len) noexcept : data_(data), len_(len) {}

    std::size_t remaining() const noexcept { return len_ - offset_; }
    bool hasRemaining() const noexcept { return offset_ < len_; }

    template <class Int> Int integer() {
        need(sizeof(Int));
        using U = std::make_unsigned_t<Int>;
        U u = 0;
        for (std::size_t k = 0; k < sizeof(Int); ++k) u = static_cast<U>((u << 8) | data_[offset_ + k]);
        offset_ += sizeof(Int);
        return static_cast<Int>(u);
    }
    bool boolean() {
        need(1);
        const bool v = P::boolean(data_[offset_]);
        ++offset_;
        return v;
    }
    double f64() { return std::bit_cast<double>(integer<std::uint64_t>()); }
    /// A length or count: signed 32-bit, never negative.
    std::size_t count() {
        need(4);
        const auto n = peek<std::int32_t>();
        if (n < 0) P::negative(n);
        offset_ += 4;
        return static_cast<std::size_t>(n);
    }
    std::span<const std::uint8_t> byteString() {
        const std::size_t start = offset_;
        const std::size_t n = count();
        if (remaining() < n) {
            const std::size_t left = remaining();
            offset_ = start;
            P::overflow(left, n);
        }
        std::span<const std::uint8_t> out(data_ + offset_, n);
        offset_ += n;
        return out;
    }
    std::string text() {
        const std::size_t start = offset_;
        const auto bytes = byteString();
        try {
            return P::text(bytes.data(), bytes.size());
        } catch (...) {
            offset_ = start;
            throw;
        }
    }
    /// An optional's tag: true when a value follows.
    bool present() {
        need(1);
        const std::uint8_t tag = data_[offset_];
        if (tag > 1) P::optionalTag(tag);
        ++offset_;
        return tag == 1;
    }
    /// An enum's tag, from 1 to `cases`.
    std::int32_t tag(const char* name, std::int32_t cases) {
        need(4);
        const auto t = peek<std::int32_t>();
        if (t < 1 || t > cases) P::enumCase(name, t);
        offset_ += 4;
        return t;
    }

private:
    void need(std::size_t n) const {
        if (remaining() < n) P::overflow(remaining(), n);
    }
    template <class Int> Int peek() const {
        using U = std::make_unsigned_t<Int>;
        U u = 0;
        for (std::size_t k = 0; k < sizeof(Int); ++k) u = static_cast<U>((u << 8) | data_[offset_ + k]);
        return static_cast<Int>(u);
    }

    const std::uint8_t* data_;
    std::size_t len_;
    std::size_t offset_ = 0;
};

// Converters ----------------------------------------------------------------------------------

/// The members of a record in wire order, as a tuple of member pointers.
template <class T> struct RecordFields;
/// The name and case count of an enum without payload whose values are its wire tags.
template <class T> struct PlainEnum;
/// The name of an enum with payload: a type with a member `value`, a std::variant of records
/// in wire order.
template <class T> struct VariantEnum;
/// A type with a wire form of its own: static write(Writer&, const T&) and read<P>(Reader<P>&).
template <class T> struct Custom;

template <class T, class = void> struct IsCustom : std::false_type {};
template <class T> struct IsCustom<T, std::void_t<decltype(&Custom<T>::write)>> : std::true_type {};
template <class T, class = void> struct IsRecord : std::false_type {};
template <class T> struct IsRecord<T, std::void_t<decltype(RecordFields<T>::members)>> : std::true_type {};
template <class T, class = void> struct IsPlainEnum : std::false_type {};
template <class T> struct IsPlainEnum<T, std::void_t<decltype(PlainEnum<T>::cases)>> : std::true_type {};
template <class T, class = void> struct IsVariantEnum : std::false_type {};
template <class T> struct IsVariantEnum<T, std::void_t<decltype(VariantEnum<T>::name)>> : std::true_type {};

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T, class = void> struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<T, std::void_t<typename T::key_type, typename T::mapped_type>>
    : std::bool_constant<std::is_same_v<typename T::key_type, std::string> &&
                         std::is_same_v<typename T::mapped_type, std::string>> {};

template <class T> void write(Writer& w, const T& v);
template <class T, class P> T read(Reader<P>& r);

template <class T> void write(Writer& w, const T& v) {
    if constexpr (IsCustom<T>::value) Custom<T>::write(w, v);
    else if constexpr (std::is_same_v<T, bool>) w.boolean(v);
    else if constexpr (std::is_integral_v<T>) w.integer(v);
    else if constexpr (std::is_same_v<T, double>) w.f64(v);
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) w.text(v);
    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>> ||
                       std::is_same_v<T, std::span<const std::uint8_t>>)
        w.byteString(v.data(), v.size());
    else if constexpr (IsOptional<T>::value) {
        w.boolean(v.has_value());
        if (v) write(w, *v);
    } else if constexpr (IsVector<T>::value) {
        w.count(v.size());
        for (const auto& item : v) write(w, item);
    } else if constexpr (IsStringMap<T>::value) {
        w.count(v.size());
        for (const auto& [key, value] : v) {
            w.text(key);
            w.text(value);
        }
    } else if constexpr (IsRecord<T>::value) {
        std::apply([&](auto... member) { (write(w, v.*member), ...); }, RecordFields<T>::members);
    } else if constexpr (IsPlainEnum<T>::value) {
        w.integer(static_cast<std::int32_t>(v));
    } else if constexpr (IsVariantEnum<T>::value) {
        w.integer(static_cast<std::int32_t>(v.value.index() + 1));
        std::visit([&](const auto& payload) { write(w, payload); }, v.value);
    } else {
        static_assert(sizeof(T) == 0, "no wire form for this type");
    }
}

namespace detail {
template <class V, class P, std::size_t... I>
V readAlternative(Reader<P>& r, std::size_t index, std::index_sequence<I...>) {
    V out;
    ((index == I ? (void)(out = V(std::in_place_index<I>, read<std::variant_alternative_t<I, V>>(r)))
                 : (void)0),
     ...);
    return out;
}
}  // namespace detail

template <class T, class P> T read(Reader<P>& r) {
    if constexpr (IsCustom<T>::value) return Custom<T>::template read<P>(r);
    else if constexpr (std::is_same_v<T, bool>) return r.boolean();
    else if constexpr (std::is_integral_v<T>) return r.template integer<T>();
    else if constexpr (std::is_same_v<T, double>) return r.f64();
    else if constexpr (std::is_same_v<T, std::string>) return r.text();
    else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        const auto bytes = r.byteString();
        return T(bytes.begin(), bytes.end());
    } else if constexpr (IsOptional<T>::value) {
        if (!r.present()) return std::nullopt;
        return read<typename T::value_type>(r);
    } else if constexpr (IsVector<T>::value) {
        const std::size_t n = r.count();
        T out;
        // Never trust a count for allocation: every item needs at least one more byte.
        out.reserve(std::min(n, r.remaining()));
        for (std::size_t k = 0; k < n; ++k) out.push_back(read<typename T::value_type>(r));
        return out;
    } else if constexpr (IsStringMap<T>::value) {
        const std::size_t n = r.count();
        T out;
        for (std::size_t k = 0; k < n; ++k) {
            std::string key = r.text();
            std::string value = r.text();
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return out;
    } else if constexpr (IsRecord<T>::value) {
        T out{};
        std::apply([&](auto... member) { ((out.*member = read<std::remove_cvref_t<decltype(out.*member)>>(r)), ...); },
                   RecordFields<T>::members);
        return out;
    } else if constexpr (IsPlainEnum<T>::value) {
        return static_cast<T>(r.tag(PlainEnum<T>::name, PlainEnum<T>::cases));
    } else if constexpr (IsVariantEnum<T>::value) {
        using V = decltype(T::value);
        const auto tag = r.tag(VariantEnum<T>::name, static_cast<std::int32_t>(std::variant_size_v<V>));
        T out{};
        out.value = detail::readAlternative<V>(r, static_cast<std::size_t>(tag - 1),
                                               std::make_index_sequence<std::variant_size_v<V>>{});
        return out;
    } else {
        static_assert(sizeof(T) == 0, "no wire form for this type");
    }
}

/// The nested form of one value.
template <class T> std::vector<std::uint8_t> encode(const T& value, bool repairText = false) {
    Writer w(repairText);
    write(w, value);
    return std::move(w.bytes());
}

/// Reads exactly one value from `bytes`; bytes left after it fail through the policy.
template <class T, class P> T decode(const std::uint8_t* data, std::size_t len) {
    Reader<P> r(data, len);
    T value = read<T, P>(r);
    if (r.hasRemaining()) P::junk(r.remaining());
    return value;
}

}  // namespace tovra::wire

// Declares the wire order of record `T` (qualified) with members listed after it:
// TOVRA_WIRE_RECORD(::ns::Moment, year, month, ...). Use at global scope.
#define TOVRA_WIRE_MEMBER_PTR(T, m) &T::m
#define TOVRA_WIRE_RECORD(T, ...)                                                     \
    template <> struct tovra::wire::RecordFields<T> {                                 \
        static constexpr auto members = std::make_tuple(__VA_OPT__(                  \
            TOVRA_WIRE_FOR_EACH_CTX(TOVRA_WIRE_MEMBER_PTR, T, __VA_ARGS__)));         \
    };
#define TOVRA_WIRE_PLAIN_ENUM(T, label, n)                                            \
    template <> struct tovra::wire::PlainEnum<T> {                                    \
        static constexpr const char* name = label;                                    \
        static constexpr std::int32_t cases = n;                                      \
    };
#define TOVRA_WIRE_VARIANT_ENUM(T, label)                                             \
    template <> struct tovra::wire::VariantEnum<T> {                                  \
        static constexpr const char* name = label;                                    \
    };

#define TOVRA_WIRE_PARENS ()
#define TOVRA_WIRE_EXPAND(...) TOVRA_WIRE_EXPAND2(TOVRA_WIRE_EXPAND2(TOVRA_WIRE_EXPAND2(__VA_ARGS__)))
#define TOVRA_WIRE_EXPAND2(...) TOVRA_WIRE_EXPAND1(TOVRA_WIRE_EXPAND1(TOVRA_WIRE_EXPAND1(__VA_ARGS__)))
#define TOVRA_WIRE_EXPAND1(...) __VA_ARGS__
#define TOVRA_WIRE_FOR_EACH_CTX(m, ctx, ...) \
    __VA_OPT__(TOVRA_WIRE_EXPAND(TOVRA_WIRE_FOR_EACH_CTX_STEP(m, ctx, __VA_ARGS__)))
#define TOVRA_WIRE_FOR_EACH_CTX_STEP(m, ctx, a, ...) \
    m(ctx, a) __VA_OPT__(, TOVRA_WIRE_FOR_EACH_CTX_AGAIN TOVRA_WIRE_PARENS(m, ctx, __VA_ARGS__))
#define TOVRA_WIRE_FOR_EACH_CTX_AGAIN() TOVRA_WIRE_FOR_EACH_CTX_STEP
