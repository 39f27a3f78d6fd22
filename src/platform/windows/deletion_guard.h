#pragma once

namespace tovrin {

// Marks the deletion of one file, from construction to destruction, so that closing the console
// window, logging off or shutting down never ends the process halfway through it. Costs one
// uncontended lock; never fails. Only the program's own thread deletes.
class DeletionUnderWay {
 public:
  DeletionUnderWay();
  ~DeletionUnderWay();
  DeletionUnderWay(const DeletionUnderWay&) = delete;
  DeletionUnderWay& operator=(const DeletionUnderWay&) = delete;
};

// Waits until no deletion is under way and keeps any later one from beginning (it waits for
// ever): called when the process is about to be ended from outside. Never fails.
void HoldOffDeletions();

}  // namespace tovrin
