// WindowOffers.hpp - what the application and its features offer every window, by interface
// type: one per process, shared by every copy of the editor services.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

namespace tovra {

/// Main thread only. A caller finds an interface each time it needs it and does nothing when
/// none is offered, as the offerer may be gone or not made yet (tests, start-up, shutdown).
class WindowOffers {
public:
    class Offer;

    /// The `Interface` offered now, or null.
    template <class Interface>
    Interface* find() const {
        const auto found = offered_.find(typeid(Interface));
        return found == offered_.end() ? nullptr : static_cast<Interface*>(found->second.service);
    }

    /// Offers `service` until the returned offer goes: the owner of `service` keeps it as a member.
    template <class Interface>
    static Offer hold(const std::shared_ptr<WindowOffers>& offers, Interface& service);

private:
    // Offers go only through `hold`, so every one has an owner that withdraws it.
    template <class Interface>
    void offer(Interface& service) {
        offered_[typeid(Interface)] = {&service, ++serial_};
    }

    struct Offered {
        void* service = nullptr;
        std::uint64_t serial = 0;  // which offer it was: a later offer of the same service is another
    };
    void withdraw(std::type_index type, std::uint64_t serial) {
        if (const auto found = offered_.find(type); found != offered_.end() && found->second.serial == serial)
            offered_.erase(found);
    }

    std::map<std::type_index, Offered> offered_;
    std::uint64_t serial_ = 0;
};

/// One interface offered while it lives; it withdraws only what it offered, and nothing once the
/// registry is gone.
class WindowOffers::Offer {
public:
    Offer() = default;
    Offer(Offer&& other) noexcept
        : offers_(std::move(other.offers_)), type_(other.type_), serial_(std::exchange(other.serial_, 0)) {}
    Offer& operator=(Offer&& other) noexcept {
        if (this != &other) {
            release();
            offers_ = std::move(other.offers_);
            type_ = other.type_;
            serial_ = std::exchange(other.serial_, 0);
        }
        return *this;
    }
    ~Offer() { release(); }

private:
    friend class WindowOffers;
    Offer(const std::shared_ptr<WindowOffers>& offers, std::type_index type, std::uint64_t serial)
        : offers_(offers), type_(type), serial_(serial) {}
    void release() {
        if (const auto offers = offers_.lock(); offers && serial_) offers->withdraw(type_, serial_);
        serial_ = 0;
    }

    std::weak_ptr<WindowOffers> offers_;
    std::type_index type_ = typeid(void);
    std::uint64_t serial_ = 0;
};

template <class Interface>
WindowOffers::Offer WindowOffers::hold(const std::shared_ptr<WindowOffers>& offers, Interface& service) {
    if (!offers) return {};
    offers->offer<Interface>(service);
    return Offer(offers, typeid(Interface), offers->serial_);
}

}  // namespace tovra
