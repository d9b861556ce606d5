#include "clipboard.h"

#include "files.h"
#include "workers.h"

#include <QClipboard>
#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString pngType = u"image/png"_s;
const QString jpegType = u"image/jpeg"_s;

/// One file reference with the image's bytes. A JPEG's PNG form costs a decode and an encode
/// (a fraction of a second for a saved photo, seconds for a full-size one), so a worker starts
/// on it at once: a clipboard manager asks for every format right away, a user pastes a few
/// seconds later, and neither should find the window frozen while it is made.
class FileMime : public QMimeData {
public:
    FileMime(const QString& path, clipboard::PngOf png) {
        const QUrl url = QUrl::fromLocalFile(path);
        setUrls({url});
        setData(u"x-special/gnome-copied-files"_s, "copy\n" + url.toEncoded());

        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
            setData(pngType, bytes);
            return;
        }
        if (!png)
            return;
        m_lazyPng = true;
        if (bytes.startsWith("\xff\xd8\xff"))
            setData(jpegType, bytes);
        auto promise = std::make_shared<QPromise<QByteArray>>();
        m_png = promise->future();
        promise->start();
        workers()->start(
            [promise, png = std::move(png)] {
                promise->addResult(png());
                promise->finish();
                releaseFreedMemory();
            },
            int(Urgency::now));
    }

    [[nodiscard]] QStringList formats() const override {
        QStringList list = QMimeData::formats();
        if (m_lazyPng) {
            const qsizetype jpeg = list.indexOf(jpegType);
            list.insert(jpeg < 0 ? list.size() : jpeg, pngType);
        }
        return list;
    }

protected:
    [[nodiscard]] QVariant retrieveData(const QString& type, QMetaType preferred) const override {
        if (!m_lazyPng || type != pngType)
            return QMimeData::retrieveData(type, preferred);
        // Waits only when asked for within moments of the save.
        const QByteArray png = m_png.result();
        return png.isEmpty() ? QVariant() : QVariant(png);
    }

private:
    bool m_lazyPng = false;
    QFuture<QByteArray> m_png;
};

/// What the last putFile() put there, while it exists.
QPointer<QMimeData> put;
QString putPath;

const QMimeData* content() {
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

} // namespace

namespace clipboard {

void putFile(const QString& path, PngOf png) {
    auto* mime = new FileMime(path, std::move(png));
    QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
    put = mime;
    putPath = path;
}

std::optional<QString> ownedFile() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!put || !clipboard->ownsClipboard() || clipboard->mimeData(QClipboard::Clipboard) != put)
        return std::nullopt;
    return putPath;
}

QStringList files() {
    QStringList paths;
    const QMimeData* data = content();
    if (!data)
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            paths.append(files::fromUrl(url));
    }
    return paths;
}

bool hasImage() {
    const QMimeData* data = content();
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    const QStringList formats = data->formats();
    return std::any_of(formats.cbegin(), formats.cend(),
                       [](const QString& f) { return f.startsWith(u"image/"_s); });
}

std::optional<QImage> image() {
    const QMimeData* data = content();
    if (!data)
        return std::nullopt;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull())
            return image;
    }
    const QStringList formats = data->formats();
    for (const QString& format : formats) {
        if (!format.startsWith(u"image/"_s))
            continue;
        QImage image;
        if (image.loadFromData(data->data(format)) && !image.isNull())
            return image;
    }
    return std::nullopt;
}

quint64 changeCount() {
    static quint64 count = 0;
    static const bool counting = [] {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { ++count; });
        return true;
    }();
    Q_UNUSED(counting);
    return count;
}

} // namespace clipboard
