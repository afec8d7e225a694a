#include "vl-core/src/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vl {
namespace {

TEST(Channel, KeepsOrderAndClosesWhenEverySenderHasGone) {
    auto [tx, rx] = make_channel<std::string>();
    Sender<std::string> second = tx;
    EXPECT_TRUE(tx.send("a"));
    EXPECT_TRUE(second.send("b"));
    tx.reset();
    std::string got;
    EXPECT_EQ(rx.try_recv(got), RecvStatus::item);
    EXPECT_EQ(got, "a");
    EXPECT_EQ(rx.try_recv(got), RecvStatus::item);
    EXPECT_EQ(got, "b");
    EXPECT_EQ(rx.try_recv(got), RecvStatus::empty);  // one sender left
    second.reset();
    EXPECT_EQ(rx.try_recv(got), RecvStatus::closed);
    EXPECT_EQ(rx.recv(), std::nullopt);
}

TEST(Channel, QueuedMessagesOutliveTheSenders) {
    auto [tx, rx] = make_channel<int>();
    tx.send(1);
    tx.reset();
    int got = 0;
    EXPECT_EQ(rx.recv_for(got, std::chrono::milliseconds(1)), RecvStatus::item);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(rx.recv_for(got, std::chrono::milliseconds(1)), RecvStatus::closed);
}

TEST(Channel, SendFailsOnceTheReceiverHasGone) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_TRUE(tx.send(1));
    rx.reset();
    EXPECT_FALSE(tx.send(2));
    EXPECT_FALSE(Sender<int>().send(3));
}

TEST(Channel, TimedWaitReturnsEmptyAndWakesForASend) {
    auto [tx, rx] = make_channel<int>();
    int got = 0;
    EXPECT_EQ(rx.recv_for(got, std::chrono::milliseconds(5)), RecvStatus::empty);
    std::thread t([tx = std::move(tx)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tx.send(7);
    });
    EXPECT_EQ(rx.recv_for(got, std::chrono::seconds(5)), RecvStatus::item);
    EXPECT_EQ(got, 7);
    t.join();
    EXPECT_EQ(rx.recv_for(got, std::chrono::seconds(5)), RecvStatus::closed);
}

TEST(Channel, ManyProducersEachKeepTheirOrder) {
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, s = tx] {
            for (int i = 0; i < kEach; ++i) s.send({t, i});
        });
    }
    tx.reset();
    std::vector<int> next(kThreads, 0);
    int total = 0;
    while (auto m = rx.recv()) {
        EXPECT_EQ(m->second, next[m->first]++);
        ++total;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, kThreads * kEach);
}

TEST(Channel, SenderSeesWhatIsStillUnread) {
    auto [tx, rx] = make_channel<int>();
    const auto is_two = [](int v) { return v == 2; };
    EXPECT_FALSE(tx.holds(is_two));
    tx.send(1);
    tx.send(2);
    EXPECT_TRUE(tx.holds(is_two));
    int got = 0;
    rx.try_recv(got);
    EXPECT_TRUE(tx.holds(is_two));
    rx.try_recv(got);
    EXPECT_FALSE(tx.holds(is_two));
    EXPECT_FALSE(Sender<int>().holds(is_two));
}

}  // namespace
}  // namespace vl
