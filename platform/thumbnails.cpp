/*
 * Looks up, checks and writes PNG thumbnails in the cache shared with other programs. uriOf()
 * supplies both the hash in the file name and the Thumb::URI text, so that storing and looking up
 * agree on one spelling of the path. A caller takes thumbnailMTime() before decoding the source
 * and passes it to storeThumbnail(); cachedThumbnail() later accepts the entry only while the
 * source still has that time.
 */
#include "thumbnails.h"

#include "locations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString folderName(ThumbnailSize size) {
    return size == ThumbnailSize::large ? u"large"_s : u"normal"_s;
}

QString cacheRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           u"/thumbnails"_s;
}

QString uriOf(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded());
}

} // namespace

QString thumbnailFile(const QString& path, ThumbnailSize size) {
    const QByteArray md5 =
        QCryptographicHash::hash(uriOf(path).toUtf8(), QCryptographicHash::Md5).toHex();
    return cacheRoot() + u'/' + folderName(size) + u'/' + QString::fromLatin1(md5) + u".png"_s;
}

std::optional<qint64> thumbnailMTime(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_mtime);
}

std::optional<QImage> cachedThumbnail(const QString& path, ThumbnailSize size) {
    if (isTemporary(path))
        return std::nullopt;
    const std::optional<qint64> mtime = thumbnailMTime(path);
    if (!mtime)
        return std::nullopt;
    // QImageReader::text() splits keys at their first colon, so the keys are read from the
    // decoded image; a thumbnail is small.
    QImageReader reader(thumbnailFile(path, size), "png");
    QImage image = reader.read();
    // A missing text reads as an empty string, so an untagged entry is refused like a stale one.
    if (image.isNull() || image.text(u"Thumb::URI"_s) != uriOf(path) ||
        image.text(u"Thumb::MTime"_s) != QString::number(*mtime))
        return std::nullopt;
    return image;
}

bool thumbnailFits(const QImage& entry, int edge) {
    if (entry.isNull())
        return false;
    const int longer = std::max(entry.width(), entry.height());
    if (longer >= edge)
        return true;
    // Reached only by entries smaller than `edge`. At edge 256, a 200 × 100 entry fits if its
    // source is noted as 200 × 100, but not if as 4000 × 2000; absent or non-numeric texts leave
    // the flags false.
    bool wide = false, high = false;
    const int width = entry.text(u"Thumb::Image::Width"_s).toInt(&wide);
    const int height = entry.text(u"Thumb::Image::Height"_s).toInt(&high);
    return wide && high && width > 0 && height > 0 && longer >= std::max(width, height);
}

void setThumbnailSource(QImage& thumbnail, QSize image) {
    thumbnail.setText(u"Thumb::Image::Width"_s, QString::number(image.width()));
    thumbnail.setText(u"Thumb::Image::Height"_s, QString::number(image.height()));
}

void storeThumbnail(const QString& path, qint64 mtime, const QImage& image, ThumbnailSize size) {
    if (image.isNull() || isTemporary(path))
        return;
    const QString file = thumbnailFile(path, size);
    const QString folder = QFileInfo(file).absolutePath();
    // The standard asks for folders only the user may read: thumbnails show private pictures.
    if (!QDir().mkpath(folder))
        return;
    for (const QString& dir : {cacheRoot(), folder})
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ExeOwner);
    QImage tagged = image;
    tagged.setText(u"Thumb::URI"_s, uriOf(path));
    tagged.setText(u"Thumb::MTime"_s, QString::number(mtime));
    tagged.setText(u"Software"_s, u"Larkspindle"_s);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    // Set before the pixels are written; the rename in commit() keeps these permissions.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QImageWriter writer(&out, "png");
    // On failure the temporary file is dropped and an older entry stays as it was.
    if (writer.write(tagged))
        out.commit();
    else
        out.cancelWriting();
}
