/*
 * Checks signals that call their connected listeners with one integer argument, and a registry
 * that finds signals by name. A listener is connected either directly by pointer or through
 * CScopedSignalListener, which looks the name up and disconnects when it is destroyed. Names and
 * signals have separate lifetimes: removing a name leaves a signal owned by the caller alive. The
 * registry tests also cover the set of startup names, the shared instance and use from several
 * threads.
 */
#include "Tessel/core/signals/signals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

// Records every call into a shared log as "<tag>:<argument>".
class RecordingListener : public CSignalListener {
public:
    // The log is held by reference, so it must outlive the listener. Sharing one log between
    // listeners is what makes their relative order visible.
    RecordingListener(std::string tag, std::vector<std::string>& log) : m_tag(std::move(tag)), m_log(log) {}
    void OnSignal(std::intptr_t argument) override { m_log.push_back(m_tag + ":" + std::to_string(argument)); }

private:
    std::string m_tag;
    std::vector<std::string>& m_log;
};

// A registry of its own, so that tests do not touch the process-wide one.
class TestRegistry : public CSignalRegistry {
public:
    // Notes the name before passing it on, because the move leaves the string in an unspecified
    // state. Calls made through the base reference in RegisterStartupSignals land here as well,
    // since the method is virtual.
    void Register(std::string name, CSignal* signal) override {
        order.push_back(name);
        CSignalRegistry::Register(std::move(name), signal);
    }
    std::vector<std::string> order;
};

TEST(Signal, FiresInConnectionOrderAndTwiceForADoubleConnection) {
    std::vector<std::string> log;
    RecordingListener a("a", log), b("b", log);
    CSignal signal;
    signal.Connect(&a);
    signal.Connect(&b);
    signal.Connect(&a);
    signal.Fire(7);
    // Connecting the same listener twice is not merged, so it is called once for each connection,
    // at the place where each was made.
    EXPECT_THAT(log, testing::ElementsAre("a:7", "b:7", "a:7"));

    log.clear();
    signal.Disconnect(&a);  // removes both occurrences
    signal.Fire(-1);
    EXPECT_THAT(log, testing::ElementsAre("b:-1"));
    EXPECT_EQ(signal.GetListenerCount(), 1u);

    signal.Disconnect(&a);  // not connected: nothing happens
    signal.Disconnect(&b);
    signal.Fire(3);  // no listeners: nothing happens
    EXPECT_THAT(log, testing::ElementsAre("b:-1"));
}

// A pointer travels through the integer argument and is cast back by the listener. Fire calls the
// listener before it returns, so a local record lives long enough.
TEST(Signal, CarriesAPointerArgument) {
    struct Argument {
        int value;
    } record{42};
    int seen = 0;
    CSignal signal;
    struct Reader : CSignalListener {
        int* seen;
        void OnSignal(std::intptr_t argument) override { *seen = reinterpret_cast<Argument*>(argument)->value; }
    } reader;
    reader.seen = &seen;
    signal.Connect(&reader);
    signal.Fire(reinterpret_cast<std::intptr_t>(&record));
    EXPECT_EQ(seen, 42);
}

TEST(Signal, AListenerChangingTheListDuringAFireStaysInBounds) {
    // Misuse the contract forbids, checked only for memory safety.
    CSignal signal;
    std::vector<std::string> log;
    RecordingListener tail("tail", log);
    struct Meddler : CSignalListener {
        CSignal* signal;
        CSignalListener* other;
        void OnSignal(std::intptr_t) override {
            // The listener removes its own entry while Fire is still going through the list.
            signal->Disconnect(this);
            for (int i = 0; i < 100; ++i) signal->Connect(other);  // forces the list to grow
        }
    } meddler;
    meddler.signal = &signal;
    meddler.other = &tail;
    signal.Connect(&meddler);
    signal.Fire(1);
    // The meddler removed its single connection and added the other listener 100 times. The log is
    // not checked, so how many of the new connections this Fire reaches is left open.
    EXPECT_EQ(signal.GetListenerCount(), 100u);
}

TEST(SignalRegistry, RegisterFindRemove) {
    TestRegistry registry;
    CSignal temporary;  // owned by the "operation", as temporary names are
    EXPECT_EQ(registry.Find("CreateMovie"), nullptr);
    registry.Register("CreateMovie", &temporary);
    EXPECT_EQ(registry.Find("CreateMovie"), &temporary);
    EXPECT_EQ(registry.Find("createmovie"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(registry.Find("CreateMovie "), nullptr);

    CSignal replacement;
    // The replaced signal lives on the stack here, so the registry must drop its pointer without
    // deleting it.
    registry.Register("CreateMovie", &replacement);  // silently replaces
    EXPECT_EQ(registry.Find("CreateMovie"), &replacement);

    registry.Remove("CreateMovie");
    EXPECT_EQ(registry.Find("CreateMovie"), nullptr);
    registry.Remove("CreateMovie");  // removing an absent name does nothing
    replacement.Fire(0);             // the removed signal is still alive, owned by its operation
}

TEST(SignalRegistry, StartupRegistersTheThirtyOneNamesInOrder) {
    TestRegistry registry;
    RegisterStartupSignals(registry);
    EXPECT_THAT(registry.order,
                testing::ElementsAre("Select", "Transform", "Zoom", "ModifyDocument", "TextInplaceEdit",
                                     "TextSelChange", "ChangeMovieProperties", "ChangeMapMode", "ChangeMainMovie2",
                                     "ChangeCurrentScene2", "ChangeTimelineSel", "ChangeEffect", "ChangeSceneSound",
                                     "DeleteFile", "MoveFile", "ModifyCurrentScene2", "RenameSymbol",
                                     "RenameInstance", "MoviePropSet", "ScenePropSet", "BkScenePropSet",
                                     "ToolPropSet", "ModifyComponent", "ChangeMask", "ChangeLineStyle",
                                     "ChangeFillStyle", "ChangeFillImage", "LockObject", "UpdateAction",
                                     "ChangeCxform", "ChangeSkin"));
    std::vector<CSignal*> signals;
    for (const std::string& name : registry.order) {
        CSignal* signal = registry.Find(name);
        ASSERT_NE(signal, nullptr) << name;
        signals.push_back(signal);
    }
    // std::unique only finds equal neighbours, so the pointers are sorted first. If it returns the
    // end, no two names share a signal.
    std::sort(signals.begin(), signals.end());
    EXPECT_EQ(std::unique(signals.begin(), signals.end()), signals.end()) << "each name has a signal of its own";
    // The registry deletes its signals when destroyed (checked by the leak sanitizer).
}

TEST(SignalRegistry, InstanceIsOneRegistryAndScopedListenersFollowTheirLifetime) {
    CSignalRegistry* registry = CSignalRegistry::Instance();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(CSignalRegistry::Instance(), registry);

    CSignal signal;
    // The name must be registered before the scoped listener is built, because the listener
    // resolves it in its constructor.
    registry->Register("ScopedListenerTest", &signal);
    std::vector<std::intptr_t> seen;
    {
        CScopedSignalListener listener("ScopedListenerTest", [&](std::intptr_t v) { seen.push_back(v); });
        EXPECT_TRUE(listener.IsConnected());
        signal.Fire(5);
    }
    signal.Fire(6);  // the listener is gone and disconnected
    EXPECT_THAT(seen, testing::ElementsAre(5));
    EXPECT_EQ(signal.GetListenerCount(), 0u);
    // The process-wide registry outlives this test, so the entry is removed before the local
    // signal is destroyed and leaves a dangling pointer.
    registry->Remove("ScopedListenerTest");

    // An unknown name leaves the listener unconnected, and its destructor must cope with having no
    // signal to leave.
    CScopedSignalListener orphan("NoSuchName", [](std::intptr_t) {});
    EXPECT_FALSE(orphan.IsConnected());
}

TEST(SignalRegistry, WorkerThreadsRegisterTemporaryNamesWhileOthersLookUp) {
    TestRegistry registry;
    CSignal stable;
    registry.Register("Select", &stable);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&registry, t] {
            // Each worker has its own signal and its own name, so the threads compete only for the
            // registry and not for an entry.
            CSignal progress;
            const std::string name = "Progress" + std::to_string(t);
            for (int i = 0; i < 2000; ++i) {
                // The qualified call skips the override in TestRegistry, whose push_back into the
                // order vector has no lock and would be a data race between the workers.
                registry.CSignalRegistry::Register(name, &progress);
                registry.Find(name);
                registry.CSignalRegistry::Remove(name);
            }
        });
    }
    int found = 0;
    // Each lookup must succeed, whatever the workers insert or erase meanwhile, so the total has
    // to equal the number of rounds.
    for (int i = 0; i < 20000; ++i) found += registry.Find("Select") == &stable;
    // Joining first makes the checks below see the final state, in which each worker has removed
    // its name.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(found, 20000);
    for (int t = 0; t < 4; ++t) EXPECT_EQ(registry.Find("Progress" + std::to_string(t)), nullptr);
    // The stable signal is declared after the registry and so is destroyed before it, which is why
    // its name is taken out here.
    registry.Remove("Select");
}

}  // namespace
