#include "model.h"

#include "files.h"
#include "locations.h"
#include "recent.h"

#include <QFileSystemWatcher>

namespace {

/// How long after a settling refresh the folders are read again, in ms.
constexpr int recheckMs = 500;

} // namespace

void Model::refresh() {
    const std::optional<QString> oldFirst =
        m_recents.isEmpty() ? std::nullopt : std::optional(m_recents.front());
    const RecentImages found = scan();
    setRecents(found.urls);
    const std::optional<QString> newFirst =
        m_recents.isEmpty() ? std::nullopt : std::optional(m_recents.front());

    if (oldFirst != newFirst || !m_current || !files::exists(*m_current))
        setCurrent(newFirst);

    // A file still being written when it was loaded has changed since; reloading through
    // keepEdits carries its crop, turns and marks over.
    if (m_current && m_loadedChange != changed(*m_current)) {
        keepEdits(m_current);
        load();
    }

    watch();

    if (found.settling && !m_rechecking) {
        m_rechecking = true;
        // `this` as context: the re-check is dropped with the model.
        m_services.clock->after(recheckMs, this, [this] {
            m_rechecking = false;
            refresh();
        });
    }
}

RecentImages Model::scan() const {
    return recentImages(sourceDirs(), [clock = m_services.clock] { return clock->now(); });
}

void Model::watch() {
    const QStringList dirs = sourceDirs();
    const QSet<QString> wanted(dirs.cbegin(), dirs.cend());
    if (wanted == m_watched)
        return;

    if (m_watchers) {
        const QStringList old = m_watchers->directories();
        if (!old.isEmpty())
            (void)m_watchers->removePaths(old);
    } else {
        m_watchers = new QFileSystemWatcher(this);
        // Queued: refresh runs as a task of its own on the main thread, never inside the
        // watcher's emission, and not at all once the model is gone.
        connect(
            m_watchers, &QFileSystemWatcher::directoryChanged, this, [this] { refresh(); },
            Qt::QueuedConnection);
    }
    if (!m_watched.isEmpty())
        clearDragCache();
    m_watched = wanted;

    // A folder that cannot be watched (missing, unreadable) is tried again only when the set of
    // folders changes; until then a refresh from elsewhere still lists its images.
    for (const QString& dir : dirs)
        (void)m_watchers->addPath(dir);
}

QStringList Model::watchedFolders() const {
    return m_watchers ? m_watchers->directories() : QStringList();
}
