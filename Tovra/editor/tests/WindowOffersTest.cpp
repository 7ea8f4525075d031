// WindowOffersTest.cpp - the process's registry of interfaces: what is found after an offer, a
// second offer and a withdrawal, and what an offer held by its owner withdraws.
#include <gtest/gtest.h>

#include <memory>

#include "editor/WindowOffers.hpp"

namespace tovra::test {
namespace {

class Greeter {
public:
    virtual int greeting() = 0;

protected:
    ~Greeter() = default;
};

class Counter {
public:
    virtual int count() = 0;

protected:
    ~Counter() = default;
};

/// One object that serves both interfaces, as the application does.
class Both final : public Greeter, public Counter {
public:
    explicit Both(int n) : n_(n) {}
    int greeting() override { return n_; }
    int count() override { return -n_; }

private:
    int n_;
};

TEST(WindowOffers, FindsWhatIsOfferedUnderEachInterfaceUntilItIsWithdrawn) {
    auto offers = std::make_shared<WindowOffers>();
    EXPECT_EQ(offers->find<Greeter>(), nullptr);
    Both both(1);
    auto greeter = WindowOffers::hold<Greeter>(offers, both);
    ASSERT_NE(offers->find<Greeter>(), nullptr);
    // Found as the interface it was offered as: the second base sits at another address.
    EXPECT_EQ(offers->find<Greeter>()->greeting(), 1);
    EXPECT_EQ(offers->find<Counter>(), nullptr) << "offered as Greeter only";
    const auto counter = WindowOffers::hold<Counter>(offers, both);
    EXPECT_EQ(offers->find<Counter>()->count(), -1);

    greeter = {};
    EXPECT_EQ(offers->find<Greeter>(), nullptr);
    EXPECT_NE(offers->find<Counter>(), nullptr) << "one interface goes alone";
}

TEST(WindowOffers, ASecondOfferReplacesTheFirstWhichCannotWithdrawIt) {
    auto offers = std::make_shared<WindowOffers>();
    Both first(1), second(2);
    auto older = WindowOffers::hold<Greeter>(offers, first);
    auto newer = WindowOffers::hold<Greeter>(offers, second);
    EXPECT_EQ(offers->find<Greeter>()->greeting(), 2);
    older = {};
    ASSERT_NE(offers->find<Greeter>(), nullptr) << "the first's owner going leaves the second";
    EXPECT_EQ(offers->find<Greeter>()->greeting(), 2);
    newer = {};
    EXPECT_EQ(offers->find<Greeter>(), nullptr);
}

TEST(WindowOffers, AHeldOfferWithdrawsOnlyItsOwnOfferAndOutlivesTheRegistry) {
    auto offers = std::make_shared<WindowOffers>();
    Both first(1), second(2);
    {
        const auto held = WindowOffers::hold<Greeter>(offers, first);
        EXPECT_EQ(offers->find<Greeter>()->greeting(), 1);
    }
    EXPECT_EQ(offers->find<Greeter>(), nullptr);

    auto replaced = WindowOffers::hold<Greeter>(offers, first);
    {
        const auto newer = WindowOffers::hold<Greeter>(offers, second);
        replaced = {};
        EXPECT_EQ(offers->find<Greeter>()->greeting(), 2) << "an older offer going leaves the newer";
    }
    EXPECT_EQ(offers->find<Greeter>(), nullptr);

    // The same object offered again by a new hold: the old hold going leaves the new offer.
    auto again = WindowOffers::hold<Greeter>(offers, first);
    again = WindowOffers::hold<Greeter>(offers, first);
    EXPECT_NE(offers->find<Greeter>(), nullptr);

    // Moved, it withdraws from where it went, not from where it was.
    auto moved = std::move(again);
    again = {};
    EXPECT_NE(offers->find<Greeter>(), nullptr);
    moved = {};
    EXPECT_EQ(offers->find<Greeter>(), nullptr);

    // The registry may go first: the offer then has nothing to withdraw from.
    auto last = WindowOffers::hold<Greeter>(offers, first);
    offers.reset();
    last = {};
}

}  // namespace
}  // namespace tovra::test
