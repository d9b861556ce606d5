#include "purge.h"

#include "error.h"
#include "files.h"
#include "locations.h"
#include "trash.h"

using namespace Qt::Literals::StringLiterals;

void purgeOld() {
    purgeOld(outDir(), QDateTime::currentDateTimeUtc());
}

void purgeOld(const QString& folder, const QDateTime& now) {
    const QDateTime cutoff = now.addMSecs(-qint64(purgeAfterDays * 86'400'000));
    const auto prepared = [](const QString& name) { return name.startsWith(u"snap-"_s); };
    const std::optional<QList<files::Entry>> entries =
        files::list(folder, files::Hidden::include, prepared);
    if (!entries)
        return;
    for (const files::Entry& e : *entries) {
        if (e.info.modified >= cutoff)
            continue;
        try {
            files::trash(e.path);
        } catch (const Error&) {
            // It stays for the next start; the others still go.
        }
    }
}
