/*
 * Holds the day's task figures to sensible minimums, checks their age and converts them to and
 * from JSON. Decoding is lenient about absent keys but ends in make(), so decoded figures obey the
 * same minimums as published ones. The two window frames are optional nested objects with their
 * own encoder and decoder, and a broken frame fails the whole status.
 */
#include "NimbMardelLiveStatus.h"

#include "NimbSuiteFreshness.h"
#include "NimbSuiteJson.h"

#include <algorithm>

NimbMardelLiveStatus NimbMardelLiveStatus::make(NimbMardelLiveStatus s)
{
    // Only lower limits are set, so large values pass unchanged and the planned minutes may exceed
    // the capacity.
    s.openTodayCount = std::max<qint64>(0, s.openTodayCount);
    s.completedTodayCount = std::max<qint64>(0, s.completedTodayCount);
    s.overdueCount = std::max<qint64>(0, s.overdueCount);
    s.inProgressCount = std::max<qint64>(0, s.inProgressCount);
    s.plannedMinutesToday = std::max<qint64>(0, s.plannedMinutesToday);
    // The floor is not the default: a capacity of 10 becomes 30, and so does 0, while 360 applies
    // when nothing was given.
    s.dailyCapacityMinutes = std::max<qint64>(30, s.dailyCapacityMinutes);
    s.nextBestTaskMinutes = std::max<qint64>(5, s.nextBestTaskMinutes);
    return s;
}

bool NimbMardelLiveStatus::isFresh(const QDateTime &now, double maxAgeSeconds) const
{
    return NimbSuiteFreshness::isFresh(timestamp, senderPID, now, maxAgeSeconds);
}

std::optional<QByteArray> NimbMardelLiveStatus::toJson() const
{
    NimbSuiteJson::ObjectWriter out;
    out.add(QStringLiteral("timestamp"), timestamp);
    out.add(QStringLiteral("senderPID"), qint64(senderPID));
    out.add(QStringLiteral("openTodayCount"), openTodayCount);
    out.add(QStringLiteral("completedTodayCount"), completedTodayCount);
    out.add(QStringLiteral("overdueCount"), overdueCount);
    out.add(QStringLiteral("inProgressCount"), inProgressCount);
    out.add(QStringLiteral("plannedMinutesToday"), plannedMinutesToday);
    out.add(QStringLiteral("dailyCapacityMinutes"), dailyCapacityMinutes);
    out.addOptional(QStringLiteral("nextBestTaskID"), nextBestTaskID);
    out.addOptional(QStringLiteral("nextBestTaskTitle"), nextBestTaskTitle);
    out.add(QStringLiteral("nextBestTaskMinutes"), nextBestTaskMinutes);
    // Both frames share one loop so that they are treated alike. The pairs hold copies, which
    // leaves the members untouched.
    for (const auto &[key, frame] : {std::pair{QStringLiteral("miniPanelFrame"), miniPanelFrame},
                                     std::pair{QStringLiteral("studioWindowFrame"), studioWindowFrame}}) {
        // An unset frame leaves its key out altogether, and fromJson() reads an absent key back as
        // no frame.
        if (!frame)
            continue;
        // A frame that is set but cannot be encoded fails the whole call; leaving it out would
        // look the same as having no frame.
        const auto json = frame->toJson();
        if (!json)
            return std::nullopt;
        out.addRaw(key, *json);
    }
    out.add(QStringLiteral("isSolenDockedInside"), isSolenDockedInside);
    return out.result();
}

std::optional<NimbMardelLiveStatus> NimbMardelLiveStatus::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader in(object);
    NimbMardelLiveStatus s;
    s.timestamp = NimbSuiteJson::requiredDate(in, QStringLiteral("timestamp")).value_or(QDateTime());
    s.senderPID = in.required<int>(QStringLiteral("senderPID")).value_or(0);
    // From here on, absent keys take the default given in each call.
    s.openTodayCount = in.value<qint64>(QStringLiteral("openTodayCount"), 0);
    s.completedTodayCount = in.value<qint64>(QStringLiteral("completedTodayCount"), 0);
    s.overdueCount = in.value<qint64>(QStringLiteral("overdueCount"), 0);
    s.inProgressCount = in.value<qint64>(QStringLiteral("inProgressCount"), 0);
    s.plannedMinutesToday = in.value<qint64>(QStringLiteral("plannedMinutesToday"), 0);
    // This default and the 25 below repeat the member initialisers in the header; change them
    // together, or a decoded status and a fresh one will differ.
    s.dailyCapacityMinutes = in.value<qint64>(QStringLiteral("dailyCapacityMinutes"), 360);
    s.nextBestTaskID = in.optional<QString>(QStringLiteral("nextBestTaskID"));
    s.nextBestTaskTitle = in.optional<QString>(QStringLiteral("nextBestTaskTitle"));
    s.nextBestTaskMinutes = in.value<qint64>(QStringLiteral("nextBestTaskMinutes"), 25);
    // Returns nothing both for an absent frame and for one that does not decode. The difference is
    // that the second also records a failure, with the key in front of the message to show which
    // frame it was.
    const auto frame = [&](const QString &key) -> std::optional<NimbScreenRect> {
        const auto nested = in.optional<QJsonObject>(key);
        if (!nested)
            return std::nullopt;
        QString frameError;
        const auto rect = NimbScreenRect::fromJson(*nested, &frameError);
        if (!rect)
            in.fail(key + QStringLiteral(": ") + frameError);
        return rect;
    };
    s.miniPanelFrame = frame(QStringLiteral("miniPanelFrame"));
    s.studioWindowFrame = frame(QStringLiteral("studioWindowFrame"));
    s.isSolenDockedInside = in.value<bool>(QStringLiteral("isSolenDockedInside"), false);
    // make() runs on the decoded values, so a count of -3 arrives as 0 and a next task of 2
    // minutes as 5. It does not touch the frames.
    return in.finish(make(s), error);
}
