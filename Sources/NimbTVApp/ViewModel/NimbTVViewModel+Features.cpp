// Operations playback calls whose features come later: live rewind. Until
// then each keeps only what is stated below.

#include "NimbTVViewModel.h"

void NimbTVViewModel::startTimeshiftForActiveLiveStreamIfEnabled(const QUrl &, const QMap<QString, QString> &) {}
