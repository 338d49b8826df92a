// The queue every thread crossing uses: order, a full queue, and several
// producers against one consumer.
#include "core/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(LockFreeQueue, KeepsOrderAndRefusesWhenFull)
{
    LockFreeQueue<int, 4> queue;
    int value = -1;
    EXPECT_FALSE(queue.pop(value));
    for (int round = 0; round < 3; ++round) { // the cells are used again
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(queue.push(round * 10 + i));
        EXPECT_FALSE(queue.push(99));
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(queue.pop(value));
            EXPECT_EQ(value, round * 10 + i);
        }
        EXPECT_FALSE(queue.pop(value));
    }
}

TEST(LockFreeQueue, ManyProducersOneConsumerLoseNothing)
{
    struct Item
    {
        int producer;
        int sequence;
    };
    constexpr int kProducers = 4;
    constexpr int kItems = 20000;
    LockFreeQueue<Item, 256> queue;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&queue, p] {
            for (int i = 0; i < kItems; ++i)
                while (!queue.push(Item{p, i}))
                    std::this_thread::yield();
        });
    // Each producer's items arrive in the order it pushed them.
    int next[kProducers] = {};
    int received = 0;
    Item item{};
    while (received < kProducers * kItems) {
        if (!queue.pop(item)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(item.sequence, next[item.producer]) << item.producer;
        ++next[item.producer];
        ++received;
    }
    for (std::thread& t : producers)
        t.join();
    EXPECT_FALSE(queue.pop(item));
}
