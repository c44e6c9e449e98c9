// crea_tarea - builds a task object for a factory hook that reports memory
// exhaustion (or any failure of the constructor) as a null result, which the
// caller logs in its own words; no exception leaves the hook.
#pragma once

#include <utility>

template <class T, class... Args>
T* crea_tarea(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;
  }
}
