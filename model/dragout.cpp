#include "dragout.h"

#include "error.h"
#include "files.h"
#include "freshedits.h"
#include "locations.h"
#include "recent.h"
#include "services.h"

#include <QFutureWatcher>
#include <QtConcurrent>

#include <sys/stat.h>

namespace {

/// How long the preparation waits after the last edit, so a burst of edits prepares once.
constexpr int dragWaitMs = 300;

/// Whether `e` would give back the source's own pixels in its own format (a PNG kept as PNG
/// at full size), so the source itself can be dragged out.
bool unedited(const Edits& e) {
    return !e.crop && !e.enhance && e.maxEdge <= 0 && !e.jpeg && e.turns % 4 == 0 &&
           e.marks.isEmpty();
}

void removeFile(const QString& path) {
    try {
        files::remove(path);
    } catch (const Error&) {
        // Gone already, or it goes with the folder at the end of the run.
    }
}

/// The prepared file, or none when preparing fails. Safe on any thread.
std::optional<QString> prepare(const QString& path, const Edits& e, const QDateTime& now) {
    const QString folder = dragDir();
    // Private like the folder it is in; process() would make it readable by everyone.
    (void)::mkdir(QFile::encodeName(folder).constData(), 0700);
    try {
        const QString file = process(path, e, folder, now);
        makePrivate(file);
        return file;
    } catch (...) {
        // A drag that cannot be prepared offers the source or nothing; there is no message.
        return std::nullopt;
    }
}

} // namespace

DragOut::DragOut(std::shared_ptr<Clock> clock, Source source, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_source(std::move(source)) {}

DragOut::~DragOut() {
    for (const std::shared_ptr<Running>& running : std::as_const(m_running)) {
        running->done.cancel();
        running->done.waitForFinished();
    }
}

void DragOut::restart() {
    if (m_finished)
        return;
    ++m_restarts;
    m_held = false;
    m_due = m_clock->now().addMSecs(dragWaitMs);
    if (!m_armed) {
        m_armed = true;
        m_clock->after(dragWaitMs, this, [this] { waitOver(); });
    }
    // Only what memory holds: a photo's row shows progress unless its file is already there.
    const std::optional<std::pair<QString, Edits>> current = m_source.current();
    if (!current) {
        setConverting(false);
        return;
    }
    const auto& [path, edits] = *current;
    const auto it = m_files.constFind(path);
    setConverting(!isPng(path) && !unedited(edits) && (it == m_files.cend() || it->edits != edits));
}

void DragOut::resume() {
    if (m_held)
        restart();
}

void DragOut::waitOver() {
    m_armed = false;
    if (m_finished || !m_due.isValid())
        return;
    // Restarts since the timer was set moved the end of the wait on.
    if (const qint64 left = m_clock->now().msecsTo(m_due); left > 0) {
        m_armed = true;
        m_clock->after(int(left), this, [this] { waitOver(); });
        return;
    }
    m_due = QDateTime();
    if (m_source.busy()) {
        m_held = true;
        return;
    }
    prune();
    const std::optional<std::pair<QString, Edits>> current = m_source.current();
    if (!current || unedited(current->second)) {
        setConverting(false);
        return;
    }
    const auto& [path, edits] = *current;
    const QDateTime version = changed(path);
    if (ready(path, edits)) {
        setConverting(false);
        return;
    }
    for (const std::shared_ptr<Running>& running : std::as_const(m_running)) {
        if (running->path == path && running->changed == version && running->edits == edits &&
            running->clears == m_clears) {
            // Already on its way: it ends the progress when it arrives.
            running->restart = m_restarts;
            return;
        }
    }
    setConverting(!isPng(path));
    start(path, version, edits);
}

std::shared_ptr<DragOut::Running> DragOut::start(const QString& path, const QDateTime& changed,
                                                 const Edits& edits) {
    auto running = std::make_shared<Running>();
    running->path = path;
    running->changed = changed;
    running->edits = edits;
    running->restart = m_restarts;
    running->clears = m_clears;
    running->done = QtConcurrent::run(
        [path, edits, now = m_clock->now()] { return prepare(path, edits, now); });
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, running] {
        watcher->deleteLater();
        m_running.removeOne(running);
        const QFuture<std::optional<QString>> done = watcher->future();
        arrived(*running, done.resultCount() > 0 ? done.result() : std::nullopt);
    });
    watcher->setFuture(running->done);
    m_running.append(running);
    return running;
}

// Past its wait a preparation runs to the end: a later edit may come back to what it makes.
void DragOut::arrived(const Running& running, const std::optional<QString>& file) {
    // Edits made since its start leave the progress to the preparation that follows them.
    bool over = running.background && running.restart == m_restarts;
    std::optional<QString> delivered = file;
    if (file) {
        const Prepared prepared{running.changed, running.edits, *file};
        if (!m_finished && running.clears == m_clears && wanted(running.path, prepared)) {
            keep(running.path, prepared);
            // The edits came back to it, or a drag had them prepared: what a drag of the
            // current image asks for is here.
            const std::optional<std::pair<QString, Edits>> current = m_source.current();
            over = over ||
                   (current && current->first == running.path && current->second == running.edits);
        } else {
            removeFile(*file);
            delivered.reset();
        }
    }
    if (over)
        setConverting(false);
    if (!delivered && isPng(running.path))
        delivered = running.path;
    for (const auto& [context, done] : running.waiting) {
        if (context)
            done(delivered);
    }
}

void DragOut::whenReady(const QString& path, const QObject* context,
                        const std::function<void(const std::optional<QString>&)>& done) {
    const Edits edits = editsFor(path);
    const std::optional<std::pair<QString, Edits>> current = m_source.current();
    if (unedited(edits) && current && current->first == path) {
        done(path);
        return;
    }
    if (const std::optional<QString> file = ready(path, edits)) {
        done(file);
        return;
    }
    if (m_finished) {
        done(isPng(path) ? std::optional(path) : std::nullopt);
        return;
    }
    const QDateTime version = changed(path);
    std::shared_ptr<Running> running;
    for (const std::shared_ptr<Running>& r : std::as_const(m_running)) {
        if (r->path == path && r->changed == version && r->edits == edits && r->clears == m_clears)
            running = r;
    }
    if (!running) {
        running = start(path, version, edits);
        running->background = false;
    }
    running->waiting.append({QPointer<QObject>(const_cast<QObject*>(context)), done});
}

Edits DragOut::editsFor(const QString& path) const {
    const std::optional<std::pair<QString, Edits>> current = m_source.current();
    return current && current->first == path ? current->second : freshEdits(path);
}

bool DragOut::wanted(const QString& path, const Prepared& prepared) const {
    const std::optional<std::pair<QString, Edits>> current = m_source.current();
    const bool isCurrent = current && current->first == path;
    if (!isCurrent && !m_source.listed(path))
        return false;
    return prepared.edits == (isCurrent ? current->second : freshEdits(path)) &&
           prepared.changed == changed(path);
}

void DragOut::keep(const QString& path, const Prepared& prepared) {
    if (const auto it = m_files.constFind(path); it != m_files.cend() && it->file != prepared.file)
        removeFile(it->file);
    m_files.insert(path, prepared);
}

std::optional<QString> DragOut::file(const QString& path) {
    const Edits edits = editsFor(path);
    if (unedited(edits)) {
        const std::optional<std::pair<QString, Edits>> current = m_source.current();
        if (current && current->first == path)
            return path;
    }
    if (std::optional<QString> file = ready(path, edits))
        return file;
    if (!isPng(path))
        return std::nullopt;
    if (m_finished)
        return path;
    // Read before preparing: a source rewritten meanwhile is prepared again next time.
    const QDateTime version = changed(path);
    const std::optional<QString> file = prepare(path, edits, m_clock->now());
    if (!file)
        return path;
    keep(path, Prepared{version, edits, *file});
    return file;
}

std::optional<QString> DragOut::ready(const QString& path, const Edits& edits) const {
    const auto it = m_files.constFind(path);
    if (it == m_files.cend() || it->edits != edits || !files::exists(it->file) ||
        it->changed != changed(path))
        return std::nullopt;
    return it->file;
}

void DragOut::prune() {
    for (auto it = m_files.begin(); it != m_files.end();) {
        if (wanted(it.key(), *it) && files::exists(it->file)) {
            ++it;
            continue;
        }
        removeFile(it->file);
        it = m_files.erase(it);
    }
}

void DragOut::clear() {
    ++m_clears;
    m_due = QDateTime();
    m_held = false;
    setConverting(false);
    m_files.clear();
    removeFile(dragDir());
}

void DragOut::finish() {
    m_finished = true;
    m_due = QDateTime();
    m_held = false;
    for (const std::shared_ptr<Running>& running : std::as_const(m_running)) {
        // One not started yet is dropped; one under way is waited for, so its file is written
        // before the folder goes rather than into a new one after.
        running->done.cancel();
        running->done.waitForFinished();
    }
    m_files.clear();
    removeFile(dragDir());
}

void DragOut::setConverting(bool converting) {
    if (converting == m_converting)
        return;
    m_converting = converting;
    Q_EMIT convertingChanged();
}
