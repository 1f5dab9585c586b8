#include "api/VessarilCallbacks.h"

#include "shared/Owner.h"
#include "tests/support/UnitTest.h"

#include <utility>

namespace
{

constexpr std::int32_t ID = 201;

class Callbacks : public CUnitTest
{
protected:
    struct Callback_t final : CVessarilCallbackBase
    {
        Callback_t(char name, std::string& calls) : name(name), calls(calls) {}

        void Run(void* data) override
        {
            calls += {name, *static_cast<char*>(data), ' '};
            react();
        }

        char name;
        std::string& calls;
        std::function<void()> react = [] {};
    };

    ~Callbacks() override
    {
        manager.reset();
        EXPECT_EQ(CountLiveBlocks("CallbacksTest"), 0);
    }

    void Register(std::initializer_list<Callback_t*> objects)
    {
        for (Callback_t* object : objects)
            manager->RegisterCallback(object, ID);
    }

    void Queue(char data, std::int32_t id = ID)
    {
        manager->AddWaitingCallback(id, NewOwned<char>("CallbacksTest", data));
    }

    /// Queues one entry for each character and gives the calls that delivery makes.
    std::string Deliver(const std::string& entries)
    {
        for (const char data : entries)
            Queue(data);
        manager->RunCallbacks();
        return std::exchange(calls, {});
    }

    std::unique_ptr<CVessarilCallbackManager> manager =
        std::make_unique<CVessarilCallbackManager>();
    std::string calls;
    Callback_t a{'a', calls};
    Callback_t b{'b', calls};
    Callback_t c{'c', calls};
};

TEST_F(Callbacks, EntriesGoInOrderToEachRegistrationOfTheirIdentifier)
{
    Register({&a, nullptr, &b, &a});
    manager->UnregisterCallback(&c, ID);
    manager->UnregisterCallback(&a, ID + 1);
    Queue('x', ID + 1);
    EXPECT_EQ(Deliver("12"), "a1 b1 a1 a2 b2 a2 ");
    manager->UnregisterCallback(&a, ID);
    EXPECT_EQ(Deliver("3"), "b3 a3 ");
    // Left waiting, for the destructor to free.
    Queue('4');
}

TEST_F(Callbacks, UnregisteringInsideRunSkipsNobodyWhoStays)
{
    const std::pair<Callback_t*, const char*> cases[] = {
        {&a, "a1 b1 c1 b2 c2 "}, {&b, "a1 b1 c1 a2 c2 "}, {&c, "a1 b1 a2 b2 "}};
    for (const auto& test : cases)
    {
        manager = std::make_unique<CVessarilCallbackManager>();
        Register({&a, &b, &c});
        b.react = [&] { manager->UnregisterCallback(test.first, ID); };
        EXPECT_EQ(Deliver("12"), test.second);
    }
}

TEST_F(Callbacks, RegisteringInsideRunServesANewcomerButDoesNotLoop)
{
    Register({&a, &b});
    a.react = [&] {
        manager->UnregisterCallback(&a, ID);
        Register({&a, &c});
    };
    EXPECT_EQ(Deliver("1"), "a1 b1 c1 ");
}

TEST_F(Callbacks, WhatIsQueuedDuringADeliveryWaitsForTheNextEvenANestedOne)
{
    Register({&a, &b});
    a.react = [&] {
        if (calls != "a1 ")
            return;
        // From another thread, which would hang if the manager still held its mutex.
        std::jthread([&] { Queue('n'); }).join();
        manager->RunCallbacks();
        Queue('z');
    };
    EXPECT_EQ(Deliver("12"), "a1 an bn b1 a2 b2 ");
    EXPECT_EQ(Deliver(""), "az bz ");
}

} // namespace
