// NameOrder.cpp - ICU collation at secondary strength (case and width ignored, accents not) with
// numeric ordering, as file managers sort names.
#include "folders/NameOrder.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <vector>

#include "platform/PathNames.hpp"

namespace tovra {

struct NameOrder::Impl {
    std::unique_ptr<icu::Collator> collator;
};

NameOrder::NameOrder() : impl_(std::make_unique<Impl>()) {
    auto& collator_ = impl_->collator;
    UErrorCode status = U_ZERO_ERROR;
    // The C locale ("en_US_POSIX") collates by code point: names then sort as bytes do.
    const icu::Locale& locale = std::string_view(icu::Locale::getDefault().getVariant()) == "POSIX"
                                    ? icu::Locale::getRoot()
                                    : icu::Locale::getDefault();
    collator_.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator_) {
        status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (!collator_) return;
    collator_->setStrength(icu::Collator::SECONDARY);
    collator_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

NameOrder::~NameOrder() = default;

std::string NameOrder::key(std::string_view name) const {
    const auto& collator_ = impl_->collator;
    if (!collator_) return std::string(name);
    const auto text = icu::UnicodeString::fromUTF8(validUtf8(name));
    std::vector<uint8_t> bytes(64);
    int32_t length = collator_->getSortKey(text, bytes.data(), static_cast<int32_t>(bytes.size()));
    if (length > static_cast<int32_t>(bytes.size())) {
        bytes.resize(static_cast<std::size_t>(length));
        length = collator_->getSortKey(text, bytes.data(), length);
    }
    // The key ends with a zero byte, which adds nothing to comparisons.
    return std::string(bytes.begin(), bytes.begin() + std::max(length - 1, 0));
}

int NameOrder::compare(std::string_view a, std::string_view b) const {
    if (const int byKey = key(a).compare(key(b))) return byKey;
    return a.compare(b);
}

}  // namespace tovra
