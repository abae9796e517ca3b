// Trying a database action from a window: the action runs; when it fails, its message is shown and
// the caller learns it did not happen, and the window goes on as it was. Every dialog, page and
// window that reads or writes the database goes through this one helper.
#pragma once

#include <QString>
#include <exception>
#include <utility>

namespace platform {

// Runs action(); false after show(message) when it threw (a database's error or any other failure
// with a message, which is UTF-8).
template <class Action, class Show>
bool TryShowingFailure(Action&& action, Show&& show) {
  try {
    std::forward<Action>(action)();
    return true;
  } catch (const std::exception& error) {
    std::forward<Show>(show)(QString::fromUtf8(error.what()));
  }
  return false;
}

}  // namespace platform
