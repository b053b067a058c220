// A value or an error, for the seams of the configuration library.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tindrel::config {

// The usual error: a plain text for people to read.
struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class E>
struct Failure {
  E error;
};

// Wrapping the error in a Failure lets a Result tell an error from a value by type alone, even
// when T and E could convert into each other.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  // Not explicit, so a function returning Result<T> can return a plain T.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  // Any Failure whose error converts to E is accepted, so an error can be returned into a Result
  // with a wider error type.
  template <class F>
    requires std::is_convertible_v<F, E>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // Calling value() on an error result makes std::get throw std::bad_variant_access, so check ok()
  // first.
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  // Index 0 holds the value and index 1 the error.
  std::variant<T, E> state_;
};

}  // namespace tindrel::config
