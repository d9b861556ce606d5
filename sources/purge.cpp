#include "purge.h"

#include "error.h"
#include "files.h"
#include "locations.h"
#include "services.h"
#include "trash.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

void purgeOld() {
    purgeOld(outDir(), SystemClock().now());
}

namespace {

// A hidden ".snap-XXXXXX.part" is a file that was being written when its process died (where
// the file system has no unnamed temporary files); after a day no writer is still at it.
bool leftover(const QString& name) {
    return name.startsWith(u".snap-"_s) && name.endsWith(u".part"_s);
}

} // namespace

void purgeOld(const QString& folder, const QDateTime& now) {
    const QDateTime cutoff = now.addMSecs(-qint64(purgeAfterDays * 86'400'000));
    const QDateTime leftoverCutoff = now.addDays(-1);
    const auto wanted = [](const QString& name) {
        return name.startsWith(u"snap-"_s) || leftover(name);
    };
    const std::optional<QList<files::Entry>> entries =
        files::list(folder, files::Hidden::include, wanted);
    if (!entries)
        return;
    for (const files::Entry& e : *entries) {
        try {
            // Half-written bytes are nothing to get back: they are removed, not trashed.
            if (leftover(QFileInfo(e.path).fileName())) {
                if (e.info.kind == files::Kind::file && e.info.modified < leftoverCutoff)
                    files::remove(e.path);
            } else if (e.info.modified < cutoff) {
                files::trash(e.path);
            }
        } catch (const Error&) {
            // It stays for the next start; the others still go.
        }
    }
}
