// An unbounded channel with many senders and one receiver, for the plain threads that
// exchange messages. A send never blocks; it fails only when the receiver has gone. The
// receiver sees the channel closed once every sender has gone and the queue is empty.
// Each sender's messages arrive in the order it sent them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vl {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};

}  // namespace detail

// Outcome of a receive that does not wait (or waits a bounded time).
enum class RecvStatus : unsigned char {
    item,    // a message was taken
    empty,   // nothing yet; senders remain
    closed,  // every sender has gone and nothing is left
};

template <class T>
class Sender {
public:
    Sender() = default;  // a sender of no channel: every send fails
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(const Sender& other) {
        if (this != &other) {
            Sender copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            detach();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Sender() { detach(); }

    // False when the receiver has gone (or this sender belongs to no channel); the
    // message is then dropped.
    bool send(T value) const {
        if (!core_) return false;
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) return false;
            core_->queue.push_back(std::move(value));
        }
        core_->ready.notify_one();
        return true;
    }

    bool connected() const { return core_ != nullptr; }

    // True when a message sent on this channel and not yet received satisfies `pred`
    // (called under the channel's lock: it must be quick and must not use the channel).
    // Lets a sender hold back a message while an older one of its kind is still unread.
    template <class Pred>
    bool holds(Pred pred) const {
        if (!core_) return false;
        std::lock_guard lock(core_->mutex);
        for (const T& queued : core_->queue)
            if (pred(queued)) return true;
        return false;
    }

    // Drops this sender now (as its destructor would).
    void reset() { detach(); }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }

    void attach() {
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void detach() {
        if (!core_) return;
        bool last = false;
        {
            std::lock_guard lock(core_->mutex);
            last = --core_->senders == 0;
        }
        if (last) core_->ready.notify_all();
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
public:
    Receiver() = default;  // a receiver of no channel: always closed
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& other) noexcept : core_(std::move(other.core_)) {}
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            detach();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Receiver() { detach(); }

    // Takes one message without waiting.
    RecvStatus try_recv(T& out) {
        if (!core_) return RecvStatus::closed;
        std::lock_guard lock(core_->mutex);
        return take_locked(out);
    }

    // Waits at most `timeout` for one message.
    template <class Rep, class Period>
    RecvStatus recv_for(T& out, std::chrono::duration<Rep, Period> timeout) {
        if (!core_) return RecvStatus::closed;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait_for(lock, timeout, [&] { return !core_->queue.empty() || core_->senders == 0; });
        return take_locked(out);
    }

    // Waits without limit; nullopt once the channel is closed and empty.
    std::optional<T> recv() {
        if (!core_) return std::nullopt;
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        if (core_->queue.empty()) return std::nullopt;
        T value = std::move(core_->queue.front());
        core_->queue.pop_front();
        return value;
    }

    // Drops the receiver now: later sends fail and queued messages are freed.
    void reset() { detach(); }

private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();

    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

    RecvStatus take_locked(T& out) {
        if (!core_->queue.empty()) {
            out = std::move(core_->queue.front());
            core_->queue.pop_front();
            return RecvStatus::item;
        }
        return core_->senders == 0 ? RecvStatus::closed : RecvStatus::empty;
    }

    void detach() {
        if (!core_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            dropped.swap(core_->queue);
        }
        core_.reset();
    }

    std::shared_ptr<detail::ChannelCore<T>> core_;
};

// A new channel: its first sender and its receiver.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace vl
