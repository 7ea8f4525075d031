// WeakClosureTest.cpp - callbacks that outlive their owner: a signal handler and a liveness
// check that do nothing once it is gone, and the user data freed with the connection.
#include <glib-object.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/AliveToken.hpp"
#include "platform/WeakClosure.hpp"

using namespace tovra;

namespace {

struct Owner {
    int notified = 0;
    std::string last;
};

// A plain GObject; "notify", as a property change emits it, is the signal under test.
struct Object {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    ~Object() { g_object_unref(object); }
    void emitNotify() {
        GParamSpec* spec = g_param_spec_ref_sink(g_param_spec_boolean("flag", nullptr, nullptr, FALSE, G_PARAM_READWRITE));
        g_signal_emit_by_name(object, "notify", spec);
        g_param_spec_unref(spec);
    }
};

}  // namespace

TEST(WeakClosure, SignalHandlerRunsOnlyWhileTheOwnerLives) {
    Object object;
    auto owner = std::make_shared<Owner>();
    const std::weak_ptr<Owner> watched = owner;
    connectWeak(object.object, "notify", watched, [suffix = std::string("!")](Owner& o, GObject*, GParamSpec* spec) {
        ++o.notified;
        o.last = std::string(g_param_spec_get_name(spec)) + suffix;
    });
    object.emitNotify();
    EXPECT_EQ(owner->notified, 1);
    EXPECT_EQ(owner->last, "flag!");
    owner.reset();
    object.emitNotify();  // the owner is gone: nothing runs, nothing crashes
}

TEST(WeakClosure, UserDataLocksAndIsFreedWithTheSource) {
    auto owner = std::make_shared<Owner>();
    gpointer data = WeakClosure<Owner>::make(owner);
    EXPECT_EQ(WeakClosure<Owner>::lock(data), owner);
    const std::weak_ptr<Owner> kept = owner;
    owner.reset();
    EXPECT_EQ(WeakClosure<Owner>::lock(data), nullptr);
    WeakClosure<Owner>::free(data);
    EXPECT_TRUE(kept.expired());
}

TEST(AliveToken, WatchExpiresWithItsHolder) {
    AliveToken::Watch watch;
    EXPECT_TRUE(watch.expired());  // given by nobody
    {
        auto token = std::make_unique<AliveToken>();
        watch = token->watch();
        const auto copy = watch;
        EXPECT_FALSE(watch.expired());
        EXPECT_FALSE(copy.expired());
    }
    EXPECT_TRUE(watch.expired());
}
