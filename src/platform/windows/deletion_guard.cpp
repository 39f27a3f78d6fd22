#include "platform/windows/deletion_guard.h"

#include <windows.h>

namespace tovrin {

namespace {

SRWLOCK deletionLock = SRWLOCK_INIT;

}  // namespace

DeletionUnderWay::DeletionUnderWay() { AcquireSRWLockExclusive(&deletionLock); }

DeletionUnderWay::~DeletionUnderWay() { ReleaseSRWLockExclusive(&deletionLock); }

// The lock is taken and never given back: the process ends with it held.
void HoldOffDeletions() { AcquireSRWLockExclusive(&deletionLock); }

}  // namespace tovrin
