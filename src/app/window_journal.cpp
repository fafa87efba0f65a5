/*
 * Wraps a Journal so that each failure of Check or Append is shown only once. Show compares the
 * failure's text with shown_, and any success clears shown_.
 */
#include "app/window_journal.h"

#include "app/texts.h"

namespace vpo::app {

WindowJournal::WindowJournal(std::string path) : journal_(std::move(path)) {}

void WindowJournal::Start(const ErrorPresenter& present) {
  Show(journal_.Check(), "Журнал не может вестись: нажатия не записываются, пока это так.", present);
}

void WindowJournal::Record(const JournalRecord& record, const ErrorPresenter& present) {
  Show(journal_.Append(record), "Нажатие не записано в журнал.", present);
}

void WindowJournal::Show(const platform::Failure& failure, const char* what, const ErrorPresenter& present) {
  if (!failure) {
    shown_.clear();
    return;
  }
  // Skipped only when the text matches the one last shown; a failure with different text shows a
  // box again.
  if (failure.text == shown_) return;
  shown_ = failure.text;
  // What it means for the operator, then the reason, which names the file.
  if (present) present(ApplicationTitle(), std::string(what) + "\n\n" + failure.text);
}

}  // namespace vpo::app
