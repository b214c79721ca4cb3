#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace nimbrel_shell {

// A fixed set of threads that run their jobs in turn; with one thread the
// jobs run in the order they were submitted.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads) {
        for (std::size_t i = 0; i < threads; ++i)
            workers_.emplace_back([this] { loop(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_)
            t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void loop() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// The threads of the asynchronous commands. A command holds its thread for
// its whole run (an engine run or a place look-up blocks it), so a job never
// waits for another to finish: it goes to an idle thread, or to a new one
// when none is idle. A thread left idle for `keep_alive` ends, so the pool
// shrinks back once a burst is over. Only past `max_threads` do jobs wait
// for a thread, and an urgent job never does: it gets a thread of its own.
class TaskPool {
public:
    static constexpr std::size_t DEFAULT_MAX_THREADS = 512;
    static constexpr std::chrono::milliseconds DEFAULT_KEEP_ALIVE{10'000};

    explicit TaskPool(std::size_t max_threads = DEFAULT_MAX_THREADS,
                      std::chrono::milliseconds keep_alive = DEFAULT_KEEP_ALIVE)
        : state_(std::make_shared<State>()) {
        state_->max_threads = max_threads == 0 ? 1 : max_threads;
        state_->keep_alive = keep_alive;
    }
    // Runs the jobs still waiting, then waits for every thread to end.
    ~TaskPool() {
        std::unique_lock lock(state_->mutex);
        state_->stopping = true;
        state_->wake.notify_all();
        state_->gone.wait(lock, [this] { return state_->threads == 0; });
    }
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    void submit(std::function<void()> job, bool urgent = false) {
        std::unique_lock lock(state_->mutex);
        if (state_->idle > state_->jobs.size()) {
            state_->jobs.push_back(std::move(job));
            state_->wake.notify_one();
            return;
        }
        if (urgent || state_->threads < state_->max_threads) {
            ++state_->threads;
            lock.unlock();
            try {
                std::thread(&TaskPool::work, state_, job).detach();
                return;
            } catch (const std::system_error&) {
                // No thread to be had: the job waits for a running one, or
                // runs here when there is none, so its call still answers.
                lock.lock();
                if (--state_->threads == 0) {
                    lock.unlock();
                    job();
                    return;
                }
            }
        }
        state_->jobs.push_back(std::move(job));
        state_->wake.notify_one();
    }

    // Threads alive now, busy or idle.
    std::size_t threads() const {
        std::lock_guard lock(state_->mutex);
        return state_->threads;
    }

private:
    // Shared with the threads, which are not joined: a thread that has
    // signed off may still be returning while the pool is destroyed.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable gone;
        std::deque<std::function<void()>> jobs;
        std::size_t threads = 0;
        std::size_t idle = 0;
        std::size_t max_threads = DEFAULT_MAX_THREADS;
        std::chrono::milliseconds keep_alive = DEFAULT_KEEP_ALIVE;
        bool stopping = false;
    };

    static void work(std::shared_ptr<State> state, std::function<void()> job) {
        job();
        job = nullptr;
        std::unique_lock lock(state->mutex);
        while (true) {
            if (!state->jobs.empty()) {
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
                lock.unlock();
                job();
                job = nullptr;
                lock.lock();
                continue;
            }
            if (state->stopping)
                break;
            ++state->idle;
            bool woken = state->wake.wait_for(lock, state->keep_alive,
                                              [&] { return state->stopping || !state->jobs.empty(); });
            --state->idle;
            if (!woken)
                break;
        }
        if (--state->threads == 0)
            state->gone.notify_all();
    }

    std::shared_ptr<State> state_;
};

} // namespace nimbrel_shell
