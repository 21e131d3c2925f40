// Desktop notifications on Windows: none are sent, so that tiltrun-check's
// report goes to its console as without --notify.
#include "platform/dry_run.h"

namespace tiltrun::platform {

bool notify(const Notification&) {
    return false;
}

} // namespace tiltrun::platform
