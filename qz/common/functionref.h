#pragma once
// FunctionRef: a non-owning reference to a callable, for callbacks handed into a call and used
// only during it (a decoder's input and output). Cheap to pass by value, never allocates; the
// callable must outlive every call through the reference, so never store one past the call
// that received it.

#include <type_traits>
#include <utility>

namespace qz {

// A non-owning reference to a callable: cheap to pass, no allocation.
template <typename Sig> class FunctionRef;
template <typename R, typename... A> class FunctionRef<R(A...)> {
public:
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F &&f) noexcept  // NOLINT: implicit by design
      : obj_(const_cast<void *>(static_cast<const void *>(&f))),
        call_([](void *o, A... a) -> R { return (*static_cast<std::remove_reference_t<F> *>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

private:
  void *obj_;
  R (*call_)(void *, A...);
};

}  // namespace qz
