#include "model.h"

#include "dragout.h"
#include "error.h"
#include "files.h"
#include "imagefile.h"
#include "locations.h"
#include "pipeline.h"
#include "preferences.h"
#include "recent.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString Model::savedStatus(const QString& name, qint64 bytes) {
    return u"Saved "_s + name + u" ("_s + QString::number(bytes / 1024) +
           u" KB) and copied. Paste it with Ctrl+V."_s;
}

/// What a save's worker hands back: the new file and its size, or the reason it failed.
struct Model::Saved {
    std::optional<QString> file;
    qint64 size = 0;
    QString error;
};

namespace {

/// Saves run here, one at a time. The pool belongs to the application, whose end waits for a
/// save under way: quitting meanwhile still leaves the whole file, never a part of one.
QThreadPool* savers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(1);
        return p;
    }();
    return pool;
}

/// The bytes of the drag-out file at `ready`; empty when it cannot be read (removed meanwhile).
QByteArray readPrepared(const std::optional<QString>& ready) {
    if (!ready)
        return {};
    QFile file(*ready);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void Model::save(bool trashOriginal) {
    if (!m_current || m_saving)
        return;
    const QString source = *m_current;
    // Typing ends first, so a text mark left empty is gone before the marks are read.
    setEditing(std::nullopt);
    const Edits edits = currentEdits();
    const std::optional<QString> ready = preparedDragFile(source, edits);
    const QString to = outDir();
    setSaving(true);

    QThreadPool* pool = savers();
    pool->start([pool, owner = QPointer<Model>(this), source, edits, ready, to, trashOriginal,
                 now = m_services.clock->now()] {
        Saved outcome;
        try {
            // The drag-out file holds exactly what preparing again would give.
            const QByteArray bytes = readPrepared(ready);
            outcome.file = bytes.isEmpty() ? process(source, edits, to, now)
                                           : writeSnap(bytes, edits.jpeg, to, now);
            const std::optional<files::Info> info = files::info(*outcome.file);
            outcome.size = info ? info->size : 0;
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            pool,
            [owner, source, outcome, trashOriginal] {
                if (owner)
                    owner->saved(source, outcome, trashOriginal);
            },
            Qt::QueuedConnection);
    });
}

void Model::saved(const QString& source, const Saved& outcome, bool trashOriginal) {
    if (!outcome.file) {
        setStatus(u"Failed: "_s + outcome.error);
        setSaving(false);
        return;
    }
    const QString file = *outcome.file;
    m_services.clipboard->putFile(file, [file] {
        try {
            return reencodeImage(file, false);
        } catch (const std::exception&) {
            return QByteArray();
        }
    });
    setStatus(savedStatus(QFileInfo(file).fileName(), outcome.size));

    // Captures and pasted images live in the temporary folder; they are never the user's own.
    if (trashOriginal && !isTemporary(source)) {
        try {
            m_services.trash->move(source);
        } catch (const Error&) {
            // The saved message matters more than a source that stays in its folder.
        }
        refresh();
    }
    setSaving(false);
}

void Model::trash(const std::optional<QString>& url) {
    const std::optional<QString> target = url ? url : m_current;
    if (!target)
        return;
    const qsizetype position = m_recents.indexOf(*target);
    if (position < 0)
        return;
    const QString name = QFileInfo(*target).fileName();

    if (!read(keys::trashWarned)) {
        if (!m_trashQuestion || !m_trashQuestion->confirm(name))
            return;
        write(keys::trashWarned, true);
    }

    try {
        m_services.trash->move(*target);
    } catch (const Error& e) {
        setStatus(u"Could not move it to the Trash: "_s + e.message());
        return;
    }

    setRecents(scan().urls);
    m_dragOut->prune();
    if (target == m_current) {
        if (m_recents.isEmpty())
            setCurrent(std::nullopt);
        else
            setCurrent(m_recents.at(std::min(position, m_recents.size() - 1)));
    }
    setStatus(u"Moved "_s + name + u" to the Trash."_s);
}

void Model::paste() {
    const QStringList references = m_services.clipboard->files();
    if (!references.isEmpty()) {
        setCurrent(references.first());
        return;
    }

    if (const std::optional<QImage> image = m_services.clipboard->image()) {
        QByteArray png;
        QBuffer buffer(&png);
        if (buffer.open(QIODevice::WriteOnly) && image->save(&buffer, "PNG")) {
            const QString path = runDir() + u"/pasted.png"_s;
            // A failed write goes unreported: whatever the path holds is loaded all the same.
            QSaveFile out(path);
            if (out.open(QIODevice::WriteOnly) && out.write(png) == png.size() && out.commit())
                makePrivate(path);
            // Assigning reloads even when the path is already current, so new pixels show.
            setCurrent(path);
            return;
        }
    }

    setStatus(u"Nothing on the clipboard to paste."_s);
}
