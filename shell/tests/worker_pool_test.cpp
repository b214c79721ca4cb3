/*
 * Checks when a TaskPool starts, reuses and ends threads, using jobs that block on a shared gate.
 * Each test fills the pool with blocked jobs, waits until they are really running, submits further
 * jobs and then opens the gate. The gate has to open before the pool's scope ends, because the
 * destructor waits for the threads.
 */
#include "nimbrel_shell/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using nimbrel_shell::TaskPool;
using namespace std::chrono_literals;

namespace {

// Jobs that hold their thread until the test lets them go.
struct Gate {
    std::promise<void> open;
    // Must stay declared after open, since members initialise in declaration order and this one
    // takes its future from it.
    std::shared_future<void> opened = open.get_future().share();
    std::atomic<int> waiting{0};

    std::function<void()> blocker() {
        return [this] {
            // Counted before the wait, so a job seen in the count already occupies a thread.
            ++waiting;
            opened.wait();
        };
    }
    // Polls for up to about 5 s (500 x 10 ms), then reports whether exactly n jobs are held.
    bool all_waiting(int n) {
        for (int i = 0; i < 500 && waiting.load() < n; ++i)
            std::this_thread::sleep_for(10ms);
        return waiting.load() == n;
    }
};

bool ran_within(std::future<void>& done, std::chrono::milliseconds limit) {
    return done.wait_for(limit) == std::future_status::ready;
}

} // namespace

TEST(TaskPool, a_job_runs_while_twelve_others_hold_their_threads_and_the_pool_shrinks_after) {
    // Outlives the pool, because the blockers keep a pointer to it.
    Gate gate;
    {
        TaskPool pool(TaskPool::DEFAULT_MAX_THREADS, 50ms);
        for (int i = 0; i < 12; ++i)
            pool.submit(gate.blocker());
        ASSERT_TRUE(gate.all_waiting(12)) << "every job got a thread of its own";

        std::promise<void> quick;
        auto done = quick.get_future();
        pool.submit([&quick] { quick.set_value(); });
        EXPECT_TRUE(ran_within(done, 5s)) << "a job never waits behind running ones";
        // Twelve held threads plus one for the quick job.
        EXPECT_GE(pool.threads(), 13U);

        gate.open.set_value();
        for (int i = 0; i < 500 && pool.threads() > 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(pool.threads(), 0U) << "idle threads end after their keep-alive";

        std::promise<void> later;
        auto again = later.get_future();
        pool.submit([&later] { later.set_value(); });
        EXPECT_TRUE(ran_within(again, 5s)) << "an empty pool starts a thread again";
    }
}

TEST(TaskPool, past_its_limit_a_job_waits_but_an_urgent_one_never_does_and_none_is_lost) {
    Gate gate;
    std::atomic<int> queued_ran{0};
    {
        TaskPool pool(2, 10s);
        pool.submit(gate.blocker());
        pool.submit(gate.blocker());
        ASSERT_TRUE(gate.all_waiting(2));
        pool.submit([&queued_ran] { ++queued_ran; });
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(queued_ran.load(), 0) << "both threads are busy: the job waits";

        std::promise<void> urgent;
        auto done = urgent.get_future();
        // Both permitted threads are still held here, so finishing takes a third.
        pool.submit([&urgent] { urgent.set_value(); }, true);
        EXPECT_TRUE(ran_within(done, 5s)) << "an urgent job gets a thread of its own";

        pool.submit([&queued_ran] { ++queued_ran; });
        gate.open.set_value();
    } // the destructor runs what still waits, then waits for the threads
    // Read after the pool is gone: one job queued before the urgent one, one after.
    EXPECT_EQ(queued_ran.load(), 2);
}
