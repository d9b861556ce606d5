/*
 * Lists image files from several folders and picks those added last. recentImages() gathers
 * entries by name, then pickRecent() drops files still being written, sorts the rest and cuts the
 * list. The clock and the knowledge about files being written come in as functions, so the choice
 * can be made without the real ones.
 */
#include "recent.h"

#include "locations.h"
#include "services.h"

#include <algorithm>
#include <limits>

namespace {

// 0 <= now - date < span, without forming the difference (the earliest date would overflow).
bool within(const QDateTime& date, const QDateTime& now, qint64 spanMs) {
    // With a span of 1000 ms, a date 999 ms ago is within; one exactly 1000 ms ago or in the
    // future is not.
    return date <= now && now.addMSecs(-spanMs) < date;
}

} // namespace

QDateTime earliestDate() {
    return QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min(), Qt::UTC);
}

RecentImages recentImages() {
    return recentImages(sourceDirs(), [] { return SystemClock().now(); });
}

RecentImages recentImages(const QStringList& folders, const Now& now, const ArrivalOf& arrival) {
    const auto imageName = [](const QString& name) { return hasImageExt(name); };
    QList<files::Entry> listed;
    for (const QString& folder : folders)
        if (std::optional<QList<files::Entry>> entries =
                files::list(folder, files::Hidden::skip, imageName))
            listed.append(std::move(*entries));
    return pickRecent(listed, now, arrival);
}

RecentImages pickRecent(const QList<files::Entry>& listed, const Now& now,
                        const ArrivalOf& arrival) {
    // Both lists hold pointers into `listed`, which has to stay unchanged until the result is
    // built.
    QList<const files::Entry*> images; // whose age decides
    QList<const files::Entry*> ready;
    for (const files::Entry& e : listed) {
        if (e.info.kind != files::Kind::file ||
            !hasImageExt(e.path.mid(e.path.lastIndexOf(u'/') + 1)))
            continue;
        switch (arrival ? arrival(e.path, e.info.modified) : Arrival::unknown) {
        case Arrival::complete:
            ready.append(&e);
            break;
        case Arrival::writing:
            break;
        case Arrival::unknown:
            images.append(&e);
            // Modified 0.5 s ago, the image is kept out; modified 5 s ago, it is listed but still
            // settling. A date in the future counts as finished.
            if (!within(e.info.modified, now(), writingMs))
                ready.append(&e);
            break;
        }
    }
    std::stable_sort(ready.begin(), ready.end(), [](const files::Entry* a, const files::Entry* b) {
        return a->info.added > b->info.added;
    });

    RecentImages result;
    for (qsizetype i = 0; i < std::min<qsizetype>(ready.size(), maxRecent); ++i)
        result.urls.append(ready[i]->path);
    // Looks also at images left out of `ready` or beyond maxRecent, so the caller comes back for a
    // file held back above.
    result.settling = std::any_of(images.begin(), images.end(), [&](const files::Entry* e) {
        return within(e->info.modified, now(), settlingMs);
    });
    return result;
}

QDateTime addedDate(const QString& path) {
    const std::optional<files::Info> info = files::info(path);
    return info ? info->added : earliestDate();
}

QDateTime changed(const QString& path) {
    const std::optional<files::Info> info = files::info(path);
    return info ? info->modified : earliestDate();
}
