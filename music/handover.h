#pragma once
// A single-slot hand-over from the game thread to the audio side: the slot owns at most one
// complete request record. Neither side ever waits; a record displaced before it was taken is
// freed by the publisher, a taken one by the taker. A slot is never destroyed while the process
// runs, so a request still pending at exit simply stays.

#include <atomic>
#include <memory>

namespace music {

template <typename R>
class HandOver {
public:
  // The fill callback takes requests without ever taking a lock.
  static_assert(std::atomic<R *>::is_always_lock_free);

  HandOver() = default;
  HandOver(const HandOver &) = delete;
  HandOver &operator=(const HandOver &) = delete;

  void publish(std::unique_ptr<R> rec) {
    R *old = slot_.exchange(rec.release(), std::memory_order_acq_rel);
    delete old;
  }
  std::unique_ptr<R> take() { return std::unique_ptr<R>(slot_.exchange(nullptr, std::memory_order_acq_rel)); }

private:
  std::atomic<R *> slot_{nullptr};
};

}  // namespace music
