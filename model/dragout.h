#pragma once

#include "pipeline.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;

/// The prepared drag-out files: one per image that can still be asked for, made with the
/// edits a drag of that image carries (the current image's own edits, the defaults of a fresh
/// load for any other image), in dragDir().
///
/// The current image is prepared in the background once its edits have rested for 0.3 s;
/// a screenshot (PNG) that is asked for before then is prepared on the spot. A file is cached
/// under its source's change time and edits, so a source changed on disk is prepared again.
/// Files that nothing can ask for any more (edits changed since, an image left the list) are
/// removed as soon as they are replaced. Main thread only.
class DragOut : public QObject {
    Q_OBJECT

public:
    /// What the cache asks of its owner, on the main thread.
    struct Source {
        /// The current image and its edits now; none without a current image.
        std::function<std::optional<std::pair<QString, Edits>>()> current;
        /// Whether `path` is listed, so a drag may still ask for it.
        std::function<bool(const QString& path)> listed;
        /// Whether preparing should wait: a preview decoding beside it would take half the
        /// cores from what the user waits for. Call resume() once it is over.
        std::function<bool()> busy;
    };

    DragOut(std::shared_ptr<Clock> clock, Source source, QObject* parent = nullptr);
    /// Waits for a preparation still running; see finish().
    ~DragOut() override;

    /// An edit of the current image, or another image made current: restarts the one wait
    /// after which the current image is prepared. No disk access; the file's key is read
    /// when the wait is over.
    void restart();
    /// The preview the preparation waited for is shown: the wait starts again.
    void resume();

    /// Whether the current image, a photo, is waiting to be prepared or being prepared, so a
    /// drag of it finds nothing yet.
    [[nodiscard]] bool converting() const { return m_converting; }

    /// The file to drag out (or open elsewhere) for `path`: the source itself for an unedited
    /// current image, else the prepared file, prepared on the spot for a screenshot (the
    /// source when that fails); none while a photo is not ready.
    [[nodiscard]] std::optional<QString> file(const QString& path);
    /// Hands `done` the file a drag of `path` delivers, on the main thread and while `context`
    /// exists: at once when it is ready or needs no preparing, else once it has been prepared
    /// now, off the main thread and without the wait after edits (joining a preparation of the
    /// same file under way). A screenshot that cannot be prepared is handed over as it is; for
    /// a photo that fails, `done` gets none.
    void whenReady(const QString& path, const QObject* context,
                   const std::function<void(const std::optional<QString>&)>& done);
    /// The file prepared from `path` with exactly `edits`, if one is ready; never prepares.
    [[nodiscard]] std::optional<QString> ready(const QString& path, const Edits& edits) const;

    /// Removes the files nothing can ask for any more: of images no longer listed or current,
    /// and made with other edits or from an older version of the file.
    void prune();
    /// Forgets every prepared file and removes the folder; a preparation still running is
    /// dropped when it ends.
    void clear();
    /// The end of the run: cancels the wait, waits for a preparation still running, and
    /// removes the folder. Nothing is prepared afterwards.
    void finish();

Q_SIGNALS:
    void convertingChanged();

private:
    /// One prepared file, and what it was made from.
    struct Prepared {
        QDateTime changed; ///< the source's change time
        Edits edits;
        QString file;
    };
    /// One preparation running off the main thread.
    struct Running {
        QString path;
        QDateTime changed;
        Edits edits;
        quint64 restart = 0; ///< the last restart() it answers; a later one takes over the progress
        quint64 clears = 0;  ///< clear() calls before it started
        QFuture<std::optional<QString>> done;
        bool background = true; ///< started by the wait, not by a drag
        /// Drags waiting for it, each with the object it lives as long as.
        QList<std::pair<QPointer<QObject>, std::function<void(const std::optional<QString>&)>>>
            waiting;
    };

    /// The edits a drag of `path` carries now.
    [[nodiscard]] Edits editsFor(const QString& path) const;
    /// Whether `prepared` is what a drag of its source asks for now.
    [[nodiscard]] bool wanted(const QString& path, const Prepared& prepared) const;
    void waitOver();
    std::shared_ptr<Running> start(const QString& path, const QDateTime& changed,
                                   const Edits& edits);
    void arrived(const Running& running, const std::optional<QString>& file);
    /// Keeps `prepared` as the file of `path`, removing the one it replaces.
    void keep(const QString& path, const Prepared& prepared);
    void setConverting(bool converting);

    std::shared_ptr<Clock> m_clock;
    Source m_source;
    QHash<QString, Prepared> m_files; ///< by source path
    QList<std::shared_ptr<Running>> m_running;
    QDateTime m_due;        ///< when the wait ends; later restarts move it on
    bool m_armed = false;   ///< a timer is set for the wait; at most one is
    bool m_held = false;    ///< the wait ended while busy(); resume() restarts it
    quint64 m_restarts = 0; ///< counts restart() calls
    quint64 m_clears = 0;   ///< counts clear() calls; a result from before one is dropped
    bool m_finished = false;
    bool m_converting = false;
};
