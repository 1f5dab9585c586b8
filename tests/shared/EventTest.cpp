#include "shared/EventManager.h"

#include "tests/support/UnitTest.h"

namespace
{

struct Listener_t final : IEventListener
{
    Listener_t() { StartListening(); }

    bool OnEvent(IEvent* event) override
    {
        heard += event->GetName();
        react();
        return false;
    }

    std::string heard;
    std::function<void()> react = [] {};
};

class Events : public CUnitTest
{
protected:
    ~Events() override { EXPECT_EQ(CountLiveBlocks("CreateEventA"), leftAtStart); }

    void Post(const char* name, int priority = 0)
    {
        manager.PostEvent(CreateEvent(name), priority);
    }

    const int leftAtStart = CountLiveBlocks("CreateEventA");
    Installed<CEventManager> manager;
    Listener_t listener;
};

TEST_F(Events, DefaultsServeOnlyForMissingParameters)
{
    CEvent event("e");
    event.SetString("empty", "");
    event.SetInt(nullptr, 1);
    for (const char* missing : {"Empty", static_cast<const char*>(nullptr)})
    {
        EXPECT_FALSE(event.HasParameter(missing));
        EXPECT_TRUE(event.GetBool(missing, true));
        EXPECT_EQ(event.GetInt(missing, 7), 7);
        EXPECT_EQ(event.GetFloat(missing, 2.5F), 2.5F);
        EXPECT_EQ(event.GetString(missing, nullptr), nullptr);
    }
    EXPECT_TRUE(event.HasParameter("empty"));
    EXPECT_FALSE(event.HasValue("empty"));
    EXPECT_FALSE(event.GetBool("empty", true));
    EXPECT_EQ(event.GetInt("empty", 7), 0);
}

TEST_F(Events, AnyGetterReadsWhatAnySetterWrote)
{
    CEvent event("e");
    event.SetBool("p", true);
    EXPECT_STREQ(event.GetString("p", ""), "1");
    event.SetInt("p", INT32_MIN);
    EXPECT_STREQ(event.GetString("p", ""), "-2147483648");
    EXPECT_TRUE(event.GetBool("p", false));
    event.SetFloat("p", -1.25F);
    EXPECT_STREQ(event.GetString("p", ""), "-1.250000");
    EXPECT_EQ(event.GetFloat("p", 0), -1.25F);
    EXPECT_EQ(event.GetInt("p", 0), -1);
    event.SetFloat("p", 1e20F);
    EXPECT_STREQ(event.GetString("p", ""), "100000002004087734272.000000");
    event.SetString("p", "true");
    EXPECT_FALSE(event.GetBool("p", true));
    EXPECT_TRUE(event.HasValue("p"));
}

TEST_F(Events, DeliveryIsByPriorityAndThenInPostingOrder)
{
    manager.AddListener(&listener);
    Post("<", -1);
    const std::string ties = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char name : ties)
        Post(std::string(1, name).c_str());
    Post(">", 4);
    manager.PostEvent(nullptr, 9);
    EXPECT_EQ(manager.GetEventCount(), 54);
    EXPECT_EQ(CountLiveBlocks("CreateEventA"), leftAtStart + 54);

    EXPECT_TRUE(manager.DispatchEvents());
    EXPECT_EQ(listener.heard, '>' + ties + '<');
    EXPECT_EQ(manager.GetEventCount(), 0);
}

TEST_F(Events, ChangesDuringDeliveryCountFromTheNextOne)
{
    manager.AddListener(&listener);
    manager.AddListener(&listener);
    listener.react = [&] {
        if (listener.heard != "a")
            return;
        // From another thread, which would hang if the manager still held its mutex.
        std::jthread([&] { Post("b"); }).join();
        manager.RemoveListener(&listener);
    };
    Post("a");
    manager.DispatchEvents();
    EXPECT_EQ(listener.heard, "aa");
    manager.DispatchEvents();
    EXPECT_EQ(listener.heard, "aab");
}

TEST_F(Events, WhatIsNotListenedToOrShutDownIsGoneForGood)
{
    manager.AddListener(&listener);
    listener.react = [&] { listener.StopListening(); };
    Post("a");
    Post("b");
    manager.DispatchEvents();

    listener.StartListening();
    Post("c");
    manager.Shutdown();
    Post("d");
    manager.DispatchEvents();

    manager.AddListener(&listener);
    Post("e");
    manager.DispatchEvents();
    EXPECT_EQ(listener.heard, "ae");
}

TEST_F(Events, ASecondManagerDoesNotBecomeTheInstance)
{
    const CEventManager second;
    EXPECT_EQ(IEventManager::GetInstance(), &manager);
}

} // namespace
