#pragma once
// The window's journal (vpo-analyzer --journal FILE): every press recorded,
// found, not found or ended in an error. The operator learns of a journal
// that does not work from a message box, once per failure: a failure that
// lasts is shown when it begins (at start, or at the press that meets it),
// and again only after a record has been made in between, or when the
// failure becomes another one. The window goes on showing every result, and
// each press tries the journal again, so a journal on a medium that comes
// back is written again.

#include <string>

#include "app/exceptions.h"
#include "app/journal.h"
#include "platform/failure.h"

namespace vpo::app {

class WindowJournal {
 public:
  explicit WindowJournal(std::string path);

  const std::string& Path() const { return journal_.Path(); }

  // At start: the file is made when it is absent and checked, and a journal
  // that cannot be written is shown through `present`.
  void Start(const ErrorPresenter& present);

  // Records one press; a failure is shown through `present` (see above).
  void Record(const JournalRecord& record, const ErrorPresenter& present);

 private:
  void Show(const platform::Failure& failure, const char* what, const ErrorPresenter& present);

  Journal journal_;
  std::string shown_;  // the failure shown last, while no record has been made since
};

}  // namespace vpo::app
