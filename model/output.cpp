#include "model.h"

#include "engine.h"
#include "error.h"
#include "files.h"
#include "locations.h"
#include "pipeline.h"
#include "preferences.h"
#include "recent.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString Model::savedStatus(const QString& name, qint64 bytes) {
    return u"Saved "_s + name + u" ("_s + QString::number(bytes / 1024) +
           u" KB) and copied. Paste it with ⌘V."_s;
}

void Model::save(bool trashOriginal) {
    if (!m_current)
        return;
    const QString source = *m_current;
    // Typing ends first, so a text mark left empty is gone before the marks are read.
    setEditing(std::nullopt);

    QString file;
    try {
        file = process(source, currentEdits(), outDir());
    } catch (const std::exception& e) {
        setStatus(u"Failed: "_s + QString::fromUtf8(e.what()));
        return;
    }

    m_services.clipboard->putFile(file, [file] {
        try {
            return encode(decodeUpright(file), false);
        } catch (const std::exception&) {
            return QByteArray();
        }
    });
    const std::optional<files::Info> info = files::info(file);
    setStatus(savedStatus(QFileInfo(file).fileName(), info ? info->size : 0));

    // Captures and pasted images live in the temporary folder; they are never the user's own.
    if (!trashOriginal || isTemporary(source))
        return;
    try {
        m_services.trash->move(source);
    } catch (const Error&) {
        // The saved message matters more than a source that stays in its folder.
    }
    refresh();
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
            const QString path = privateDir() + u"/pasted.png"_s;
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
