// Library and feature operations that construction, the playback callbacks and
// persistence call: the schedule loop, the sleep timer, start-up update checks,
// the XMLTV guide, the sync folder, recordings and live rewind. Their features
// arrive with later work; until then each keeps only what is stated below.

#include "NimbTVViewModel.h"

void NimbTVViewModel::executeScheduledDVRRule(const ScheduledDVRRule &)
{
    // Scheduled recordings start with their own feature; the loop already
    // decides when one is due.
}

void NimbTVViewModel::startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &, const QMap<QString, QString> &) {}
