// Operations the schedule loop and playback call whose features come later:
// starting a due scheduled recording and live rewind. Until then each keeps
// only what is stated below.

#include "NimbTVViewModel.h"

void NimbTVViewModel::executeScheduledDVRRule(const ScheduledDVRRule &)
{
    // Scheduled recordings start with their own feature; the loop already
    // decides when one is due.
}

void NimbTVViewModel::startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &, const QMap<QString, QString> &) {}
