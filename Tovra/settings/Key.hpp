// Key.hpp - a typed settings key: its stored name and the value read when nothing usable is stored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tovra {

/// A settings key holding a `T`: bool, std::int64_t, double, std::string, StringList, JsonList,
/// an enum with a `SettingEnum` specialisation, or std::optional of one of these (a key without
/// a default); or nlohmann::json, any value as it is stored, for kept state whose reader checks
/// its shape. `fallback` is what a read answers when neither the stored nor the registered
/// domain holds a value of the type; for the application's keys it equals the schema's default.
template <class T>
struct Key {
    std::string_view name;
    T fallback{};
    /// Holds `name` for a key made at run time; empty for a declared key.
    std::shared_ptr<const std::string> ownName = {};
};

/// A key whose name is made at run time, for a family of keys (`aiParam.<name>`); copies share
/// the name.
template <class T>
Key<T> ownedKey(std::string name, T fallback = {}) {
    auto owned = std::make_shared<const std::string>(std::move(name));
    return {*owned, std::move(fallback), owned};
}

using StringList = std::vector<std::string>;
/// A list of JSON values of any shape (objects, for instance).
using JsonList = std::vector<nlohmann::json>;

/// A typed key and the value to store under it, as its stored JSON (null removes the key).
struct KeyValue {
    template <class T>
    KeyValue(const Key<T>& key, const std::type_identity_t<T>& value);

    std::string name;
    nlohmann::json value;
};

/// Specialise for an enum stored as text: `static std::optional<E> parse(std::string_view)` and
/// `static const char* print(E)`. The stored text is the printer's, so parse(print(e)) == e.
template <class E>
struct SettingEnum;

/// One value of an enum and the text it is stored as.
template <class E>
struct EnumText {
    E value;
    const char* text;
};

/// A `SettingEnum` made from a table that names every value once: derive from it with the table
/// (`struct SettingEnum<E> : SettingEnumTable<E, kTexts> {};`). A value missing from the table
/// prints as the table's first text.
template <class E, const auto& Texts>
struct SettingEnumTable {
    static std::optional<E> parse(std::string_view text) {
        for (const auto& entry : Texts)
            if (text == entry.text) return entry.value;
        return std::nullopt;
    }
    static const char* print(E value) {
        for (const auto& entry : Texts)
            if (entry.value == value) return entry.text;
        return Texts[0].text;
    }
};

/// The text an enum setting's value is stored as, for callers that hand it on as text.
template <class E>
    requires std::is_enum_v<E>
const char* settingText(E value) {
    return SettingEnum<E>::print(value);
}

/// A key as the schema sees it: name, JSON type and default (null when it has none); for an
/// enum key, `roundTrip` parses a text and prints it back (nothing when it does not parse).
struct KeyInfo {
    std::string_view name;
    std::string_view type;
    nlohmann::json fallback;
    std::function<std::optional<std::string>(std::string_view)> roundTrip;
};

namespace keydetail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
constexpr std::string_view schemaType() {
    if constexpr (IsOptional<T>::value) return schemaType<typename T::value_type>();
    else if constexpr (std::is_same_v<T, bool>) return "boolean";
    else if constexpr (std::is_same_v<T, std::int64_t>) return "integer";
    else if constexpr (std::is_same_v<T, double>) return "number";
    else if constexpr (std::is_same_v<T, std::string> || std::is_enum_v<T>) return "string";
    else if constexpr (std::is_same_v<T, StringList> || std::is_same_v<T, JsonList>) return "array";
    else static_assert(!sizeof(T), "not a settings value type");
}

template <class T>
nlohmann::json toJson(const T& value) {
    if constexpr (IsOptional<T>::value) return value ? toJson(*value) : nlohmann::json(nullptr);
    else if constexpr (std::is_enum_v<T>) return SettingEnum<T>::print(value);
    else return nlohmann::json(value);
}

}  // namespace keydetail

template <class T>
KeyValue::KeyValue(const Key<T>& key, const std::type_identity_t<T>& value)
    : name(key.name), value(keydetail::toJson(value)) {}

template <class T>
KeyInfo describe(const Key<T>& key) {
    KeyInfo info{key.name, keydetail::schemaType<T>(), keydetail::toJson(key.fallback), {}};
    using Plain = typename std::conditional_t<keydetail::IsOptional<T>::value, T, std::optional<T>>::value_type;
    if constexpr (std::is_enum_v<Plain>) {
        info.roundTrip = [](std::string_view text) -> std::optional<std::string> {
            const auto value = SettingEnum<Plain>::parse(text);
            if (!value) return std::nullopt;
            return std::string(SettingEnum<Plain>::print(*value));
        };
    }
    return info;
}

}  // namespace tovra
