/*
 * Works out the ending status purely from flags left in Program, the gravest tested first.
 */
#include "driver/exit_status.h"

namespace tovrin {

int RunStatus(const Program& p) {
  if (p.sys.breakTaken) return kStatusBreak;
  if (p.endedOnError) return kStatusError;
  if (p.reported || p.listLineFeed || p.sys.console.WriteFailed()) return kStatusReported;
  return kStatusClean;
}

}  // namespace tovrin
