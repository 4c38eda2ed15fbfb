// Frame tasks: C++20 coroutines owned by a component and resumed by the engine's frame loop.
//
//   FrameTask WaitForFix() {
//       while (!HasFix()) co_await NextFrame{};
//       co_await Seconds{0.5f};
//       ...
//   }
//   StartTask(WaitForFix());   // on a component; runs at once up to its first wait
//
// A task ends with its owner: when the owning component is destroyed, the coroutine frame is
// destroyed without resuming it again. Waiting allocates nothing; only creating a task does.
#pragma once

#include <coroutine>
#include <exception>
#include <utility>

namespace vesmara {

enum class WaitKind { None, NextFrame, Seconds, EndOfFrame };

struct TaskWait {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;  // for Seconds: how long, from the moment of the wait
};

class FrameTask {
public:
    struct promise_type {
        TaskWait wait;
        FrameTask get_return_object() {
            return FrameTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    FrameTask() = default;
    explicit FrameTask(Handle h) : handle_(h) {}
    FrameTask(FrameTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    FrameTask& operator=(FrameTask&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    FrameTask(const FrameTask&) = delete;
    FrameTask& operator=(const FrameTask&) = delete;
    ~FrameTask() { Reset(); }

    Handle Release() { return std::exchange(handle_, {}); }  // the engine takes ownership
    bool Valid() const { return static_cast<bool>(handle_); }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
template <WaitKind K>
struct WaitAwaiter {
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(FrameTask::Handle h) const noexcept { h.promise().wait = {K, seconds}; }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Resume on the next frame, in the frame-task phase.
struct NextFrame {
    detail::WaitAwaiter<WaitKind::NextFrame> operator co_await() const noexcept { return {}; }
};
// Resume in the first frame-task phase at or after now + seconds of simulated time.
struct Seconds {
    float value = 0.0f;
    detail::WaitAwaiter<WaitKind::Seconds> operator co_await() const noexcept { return {value}; }
};
// Resume at the end of the current frame (after delayed calls).
struct EndOfFrame {
    detail::WaitAwaiter<WaitKind::EndOfFrame> operator co_await() const noexcept { return {}; }
};

}  // namespace vesmara
