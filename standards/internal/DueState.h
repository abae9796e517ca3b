// How near a certificate is to its due date, as the standards and equipment dialogs show it: past
// it (expired), due within 30 days, or neither (or no due date at all).
#pragma once

#include <QColor>
#include <QDate>

namespace standards {

enum class DueState { Fine, Soon, Expired };

inline constexpr int kDueSoonDays = 30;

// Expired when the due date lies before today (the due day itself is still in force), soon when it
// is at most kDueSoonDays away.
inline DueState DueStateOf(const QDate& due, const QDate& today) {
  if (!due.isValid()) return DueState::Fine;
  if (due < today) return DueState::Expired;
  if (today.daysTo(due) <= kDueSoonDays) return DueState::Soon;
  return DueState::Fine;
}

// The row colours: a pale red for an expired certificate, a pale amber for one due soon.
inline QColor DueBackground(DueState state) {
  switch (state) {
    case DueState::Expired: return QColor(0xF6, 0xC8, 0xC8);
    case DueState::Soon: return QColor(0xFF, 0xE8, 0xB0);
    case DueState::Fine: break;
  }
  return QColor();
}

}  // namespace standards
