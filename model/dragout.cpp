#include "model.h"

#include "error.h"
#include "files.h"
#include "locations.h"
#include "pipeline.h"
#include "recent.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent>

using namespace Qt::Literals::StringLiterals;

/// One background preparation. Only the main thread reads or writes it.
struct Model::DragTask {
    bool cancelled = false;
    /// Its wait ended while a preview was decoding; it waits again once the preview is there.
    bool held = false;
    std::function<void()> start;
};

namespace {

/// How long the preparation waits after the last edit, so a burst of edits prepares once.
constexpr int dragWaitMs = 300;

/// Whether `e` would give back the source's own pixels in its own format (a PNG kept as PNG
/// at full size), so the source itself can be dragged out.
bool unedited(const Edits& e) {
    return !e.crop && !e.enhance && e.maxEdge <= 0 && !e.jpeg && e.turns % 4 == 0 &&
           e.marks.isEmpty();
}

/// What loading `path` would set: a screenshot stays as it is, a photo is colour corrected.
Edits defaultEdits(const QString& path) {
    const OutputOptions options = freshOptions(path);
    return {std::nullopt, 0, {}, options.enhance, options.maxEdge, options.jpeg};
}

// 17 significant digits give back the same double, so equal keys mean equal values.
QString exact(double v) {
    return QString::number(v, 'g', 17);
}

QString exact(const QRectF& r) {
    return exact(r.x()) + u',' + exact(r.y()) + u',' + exact(r.width()) + u',' + exact(r.height());
}

QString flag(bool b) {
    return b ? u"true"_s : u"false"_s;
}

/// Percent-encoded text holds none of the separators below, nor "|", so a typed text cannot
/// make two different mark lists read the same.
QString markText(const Mark& mark) {
    if (!mark.text)
        return u"oval"_s;
    return u"text:"_s + QString::fromLatin1(QUrl::toPercentEncoding(*mark.text));
}

/// Names the file version and every edit value; the path comes first and nothing after it
/// holds a "|" of its own, so even a path with "|" in it cannot collide.
QString dragKey(const QString& path, const Edits& e) {
    QStringList marks;
    for (const Mark& m : e.marks)
        marks.append(m.id.toString(QUuid::WithoutBraces) + u'/' + markText(m) + u'/' +
                     exact(m.rect) + u'/' + exact(m.size));
    return QStringList{path,
                       changed(path).toString(Qt::ISODateWithMs),
                       e.crop ? exact(*e.crop) : u"whole"_s,
                       flag(e.enhance),
                       QString::number(e.maxEdge),
                       flag(e.jpeg),
                       QString::number(e.turns),
                       marks.join(u';')}
        .join(u'|');
}

/// The prepared file, or none when preparing fails. Safe on any thread.
std::optional<QString> prepare(const QString& path, const Edits& e) {
    try {
        const QString file = process(path, e, dragDir());
        makePrivate(file);
        return file;
    } catch (...) {
        // A drag that cannot be prepared offers the source or nothing; there is no message.
        return std::nullopt;
    }
}

} // namespace

void Model::prepareDrag() {
    if (m_convertTask)
        m_convertTask->cancelled = true;
    if (!m_current) {
        setConverting(false);
        return;
    }
    const QString path = *m_current;
    const Edits edits = currentEdits();
    const QString key = dragKey(path, edits);
    if (m_dragFiles.contains(key) || unedited(edits)) {
        setConverting(false);
        return;
    }
    // A screenshot drag can be prepared on the spot; a photo's row waits for this one.
    setConverting(!isPng(path));

    auto task = std::make_shared<DragTask>();
    m_convertTask = task;
    // Weak: the task holding itself would never be freed.
    task->start = [this, weak = std::weak_ptr<DragTask>(task), path, edits, key] {
        const std::shared_ptr<DragTask> task = weak.lock();
        if (!task)
            return;
        // Past its wait the preparation runs to the end: a later edit may come back to it.
        auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, task, watcher, key] {
            const std::optional<QString> file = watcher->result();
            watcher->deleteLater();
            if (file)
                m_dragFiles.insert(key, *file);
            if (!task->cancelled)
                setConverting(false);
        });
        watcher->setFuture(QtConcurrent::run([path, edits] { return prepare(path, edits); }));
    };
    waitToPrepare(task);
}

void Model::waitToPrepare(const std::shared_ptr<DragTask>& task) {
    m_services.clock->after(dragWaitMs, this, [this, task] {
        if (task->cancelled)
            return;
        // Preparing decodes the whole source. Beside a preview's decode it would take half of
        // two cores from it, and the preview is what the user waits for; the wait starts again
        // once the preview is shown, since what is done next is done on it.
        if (m_previewPending) {
            task->held = true;
            return;
        }
        task->start();
    });
}

void Model::previewArrived() {
    if (!m_convertTask || !m_convertTask->held || m_convertTask->cancelled)
        return;
    m_convertTask->held = false;
    waitToPrepare(m_convertTask);
}

std::optional<QString> Model::dragURL(const QString& url) {
    Edits edits = defaultEdits(url);
    if (m_current == url) {
        edits = currentEdits();
        if (unedited(edits))
            return url;
    }
    const QString key = dragKey(url, edits);
    if (const auto it = m_dragFiles.constFind(key); it != m_dragFiles.cend() && files::exists(*it))
        return *it;
    if (!isPng(url))
        return std::nullopt;
    const std::optional<QString> file = prepare(url, edits);
    if (!file)
        return url;
    m_dragFiles.insert(key, *file);
    return file;
}

void Model::clearDragCache() {
    if (m_convertTask)
        m_convertTask->cancelled = true;
    setConverting(false);
    m_dragFiles.clear();
    try {
        files::remove(dragDir());
    } catch (const Error&) {
        // Nothing there, or nothing to be done about it.
    }
}
