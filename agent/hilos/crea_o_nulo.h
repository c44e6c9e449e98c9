// crea_o_nulo - builds an object, reporting memory exhaustion (or any
// failure of the constructor) as a null result, which the caller logs in its
// own words or does without: no exception leaves it. Used by factory hooks
// (the host and local readers) and by threads for their optional helpers.
#pragma once

#include <utility>

template <class T, class... Args>
T* crea_o_nulo(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;
  }
}
