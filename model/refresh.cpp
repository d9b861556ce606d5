#include "model.h"

#include "dragout.h"
#include "files.h"
#include "folderwatch.h"
#include "locations.h"
#include "recent.h"
#include "workers.h"

namespace {

/// How long after a settling refresh the folders are read again, in ms.
constexpr int recheckMs = 500;

} // namespace

void Model::refresh() {
    follow(scan());
}

void Model::refreshOffThread() {
    if (m_scanning) {
        m_rescan = true;
        return;
    }
    m_scanning = true;
    m_rescan = false;
    offThread(
        this, Urgency::now,
        [dirs = sourceDirs(), clock = m_services.clock,
         known = m_watchers ? m_watchers->known() : FolderWatch::Known()] {
            return recentImages(
                dirs, [clock] { return clock->now(); },
                [known](const QString& path, const QDateTime& modified) {
                    return known.arrival(path, modified);
                });
        },
        [this](const RecentImages& found) {
            m_scanning = false;
            follow(found);
            // Asked again while this scan ran: look again.
            if (m_rescan)
                refreshOffThread();
        });
}

void Model::follow(const RecentImages& found) {
    const std::optional<QString> oldFirst =
        m_recents.isEmpty() ? std::nullopt : std::optional(m_recents.front());
    setRecents(found.urls);
    // Images that left the list are no longer dragged.
    m_dragOut->prune();
    const std::optional<QString> newFirst =
        m_recents.isEmpty() ? std::nullopt : std::optional(m_recents.front());

    // A file opened from outside is what the user asked for: a refresh, the first one after
    // start-up included, never replaces it while it is there.
    const bool opened = m_opened && files::exists(*m_opened);
    if (!opened && (oldFirst != newFirst || !m_current || !files::exists(*m_current)))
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
            refreshOffThread();
        });
    }
}

RecentImages Model::scan() const {
    return recentImages(
        sourceDirs(), [clock = m_services.clock] { return clock->now(); },
        [this](const QString& path, const QDateTime& modified) {
            return m_watchers ? m_watchers->arrival(path, modified) : Arrival::unknown;
        });
}

void Model::watch() {
    const QStringList dirs = sourceDirs();
    const QSet<QString> wanted(dirs.cbegin(), dirs.cend());
    if (wanted == m_watched)
        return;

    if (!m_watchers) {
        m_watchers = new FolderWatch(this);
        // The folders are read on a worker, so a large one never holds up the window.
        connect(m_watchers, &FolderWatch::changed, this, &Model::refreshOffThread);
    }
    if (!m_watched.isEmpty())
        clearDragCache();
    m_watched = wanted;

    // A folder that cannot be watched (missing, unreadable) is tried again only when the set of
    // folders changes; until then a refresh from elsewhere still lists its images.
    m_watchers->setFolders(dirs);
}

QStringList Model::watchedFolders() const {
    return m_watchers ? m_watchers->folders() : QStringList();
}
