/*
 * Tests the thumbnail cache that the app shares with file managers under the freedesktop rules:
 * PNG files named after the source's URI, with the URI and modification time stored as text keys.
 * Entries get there in two ways, through storeThumbnail as the app writes them and through
 * writeEntry as another program would, and cachedThumbnail then has to accept or refuse them. The
 * last test covers thumbnailFits, which decides whether an image is large enough for a wanted
 * edge. The cache folder is the shared state, emptied before each test and data row.
 */
#include "testenv.h"
#include "thumbnails.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The generic location has no application name in it, as the cache is common to the user's
// programs.
QString cacheHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
}

// One flat colour, so any pixel can be checked after a round trip.
QImage green(QSize size = QSize(128, 96)) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(QColor(0, 200, 0));
    return image;
}

/// A thumbnail as another program (a file manager) writes it, with the given text keys.
void writeEntry(const QString& source, const QMap<QString, QString>& keys,
                ThumbnailSize size = ThumbnailSize::normal) {
    // Uses the app's own path for the entry, so cachedThumbnail will find the file and its keys
    // alone decide whether it is used.
    const QString file = thumbnailFile(source, size);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image = green();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        image.setText(it.key(), it.value());
    // Qt saves an image's text keys as text chunks of the PNG, which is where the thumbnail keys
    // belong.
    QVERIFY(image.save(file, "PNG"));
}

// Encoded form, with a space as %20. The result is plain ASCII, so Latin-1 loses nothing.
QString uri(const QString& path) {
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace

class ThumbnailsTest : public QObject {
    Q_OBJECT

    QString m_source;

private Q_SLOTS:
    void init();
    void fileIsNamedAfterTheUri_data();
    void fileIsNamedAfterTheUri();
    void storedEntryReadsBackWithItsKeys();
    void entryIsUsedOnlyForThisVersion_data();
    void entryIsUsedOnlyForThisVersion();
    void staleEntryIsReplaced();
    void temporaryFilesAreNotCached();
    void entryFitsAnEdge_data();
    void entryFitsAnEdge();
};

// Runs before each test function and each data row. The space in the file name makes the tests
// depend on correct escaping in the URI.
void ThumbnailsTest::init() {
    QDir(cacheHome() + u"/thumbnails"_s).removeRecursively();
    m_source = QDir::homePath() + u"/Pictures/shot 1.png"_s;
    addImage(m_source);
}

void ThumbnailsTest::fileIsNamedAfterTheUri_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("file");

    // MD5 of the percent-encoded file URI, computed outside the app.
    QTest::newRow("normal, space and umlaut escaped")
        << u"/home/jens/photos/münchen 1.png"_s << int(ThumbnailSize::normal)
        << u"/thumbnails/normal/a4d8cc3f4abbd92b66d7acbc20dd726e.png"_s;
    // Same name as in the row above: the size picks the folder and plays no part in the hash.
    QTest::newRow("large") << u"/home/jens/photos/münchen 1.png"_s << int(ThumbnailSize::large)
                           << u"/thumbnails/large/a4d8cc3f4abbd92b66d7acbc20dd726e.png"_s;
}

void ThumbnailsTest::fileIsNamedAfterTheUri() {
    QFETCH(QString, path);
    QFETCH(int, size);
    QFETCH(QString, file);
    QCOMPARE(thumbnailFile(path, ThumbnailSize(size)), cacheHome() + file);
}

void ThumbnailsTest::storedEntryReadsBackWithItsKeys() {
    const qint64 mtime = *thumbnailMTime(m_source);
    storeThumbnail(m_source, mtime, green(), ThumbnailSize::normal);

    const QString file = thumbnailFile(m_source, ThumbnailSize::normal);
    QCOMPARE(QImageReader(file).format(), QByteArray("png"));
    const QImage stored(file);
    QCOMPARE(stored.text(u"Thumb::URI"_s), uri(m_source));
    QCOMPARE(stored.text(u"Thumb::MTime"_s), QString::number(mtime));
    // Only the user may read the thumbnails of their pictures.
    QCOMPARE(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
    // Without the execute right on the folder, group and others cannot reach a file in it even if
    // they know its name.
    QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() &
                 (QFileDevice::ExeOther | QFileDevice::ExeGroup),
             QFileDevice::Permissions());
    // The entry must be the only file there, so nothing used while writing it may stay behind.
    QCOMPARE(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files),
             {QFileInfo(file).fileName()});

    const std::optional<QImage> back = cachedThumbnail(m_source, ThumbnailSize::normal);
    QVERIFY(back);
    QCOMPARE(back->size(), QSize(128, 96));
    // No tolerance is needed, as PNG is lossless.
    QVERIFY(near(back->pixelColor(5, 5), QColor(0, 200, 0), 0));
    // A normal entry does not answer a request for the large size.
    QVERIFY(!cachedThumbnail(m_source, ThumbnailSize::large));
}

void ThumbnailsTest::entryIsUsedOnlyForThisVersion_data() {
    // An empty string stands for the source's own URI, "-" for leaving the key out, and other text
    // is written as it is.
    QTest::addColumn<QString>("uriKey");
    QTest::addColumn<qint64>("mtimeOffset");
    QTest::addColumn<bool>("used");

    QTest::newRow("a file manager's entry for this version") << QString() << qint64(0) << true;
    // The entry says it was made from the file as it was 60 seconds earlier, so the picture has
    // changed since.
    QTest::newRow("older version of the file") << QString() << qint64(-60) << false;
    QTest::newRow("entry of another file") << u"file:///elsewhere.png"_s << qint64(0) << false;
    QTest::newRow("no URI") << u"-"_s << qint64(0) << false;
}

void ThumbnailsTest::entryIsUsedOnlyForThisVersion() {
    QFETCH(QString, uriKey);
    QFETCH(qint64, mtimeOffset);
    QFETCH(bool, used);

    // The time is taken from the real file and then shifted, so an offset of 0 matches exactly.
    QMap<QString, QString> keys{
        {u"Thumb::MTime"_s, QString::number(*thumbnailMTime(m_source) + mtimeOffset)}};
    if (uriKey != u"-"_s)
        keys.insert(u"Thumb::URI"_s, uriKey.isEmpty() ? uri(m_source) : uriKey);
    writeEntry(m_source, keys);
    QCOMPARE(cachedThumbnail(m_source, ThumbnailSize::normal).has_value(), used);
}

void ThumbnailsTest::staleEntryIsReplaced() {
    const QString file = thumbnailFile(m_source, ThumbnailSize::normal);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile broken(file);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A valid PNG signature with no image behind it: the file is recognised as PNG and fails only
    // on decoding. Such an entry must count as missing.
    broken.write("\x89PNG\r\n\x1a\n garbage");
    broken.close();
    QVERIFY(!cachedThumbnail(m_source, ThumbnailSize::normal));

    // A size other than the default 128 by 96 shows that the image read back is the one stored
    // here.
    storeThumbnail(m_source, *thumbnailMTime(m_source), green(QSize(64, 64)),
                   ThumbnailSize::normal);
    const std::optional<QImage> back = cachedThumbnail(m_source, ThumbnailSize::normal);
    QVERIFY(back);
    QCOMPARE(back->size(), QSize(64, 64));
}

void ThumbnailsTest::temporaryFilesAreNotCached() {
    const QString capture = addImage(QDir::tempPath() + u"/capture.png"_s);
    // Must do nothing for a source in the temporary folder, as the check on the next line shows.
    storeThumbnail(capture, *thumbnailMTime(capture), green(), ThumbnailSize::normal);
    QVERIFY(!QFile::exists(thumbnailFile(capture, ThumbnailSize::normal)));
    // Nor is a file manager's entry for it read.
    writeEntry(capture, {{u"Thumb::URI"_s, uri(capture)},
                         {u"Thumb::MTime"_s, QString::number(*thumbnailMTime(capture))}});
    QVERIFY(!cachedThumbnail(capture, ThumbnailSize::normal));
}

// The longer edge counts: 128 by 96 fits 128 although it is only 96 high. A smaller entry fits
// only if its keys show that the source is no larger, as with 64 by 48 for 80. Made from 4000 by
// 3000, or without keys, it does not fit, since a larger one might be had.
void ThumbnailsTest::entryFitsAnEdge_data() {
    QTest::addColumn<QSize>("entry");
    QTest::addColumn<QSize>("source"); ///< its Thumb::Image keys, none when empty
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("fits");

    QTest::newRow("as large as asked") << QSize(128, 96) << QSize() << 128 << true;
    QTest::newRow("portrait, larger than asked") << QSize(96, 128) << QSize() << 80 << true;
    QTest::newRow("smaller, no keys") << QSize(64, 48) << QSize() << 80 << false;
    QTest::newRow("smaller, the whole image") << QSize(64, 48) << QSize(64, 48) << 80 << true;
    QTest::newRow("smaller, a reduction") << QSize(64, 48) << QSize(4000, 3000) << 80 << false;
    QTest::newRow("empty") << QSize() << QSize() << 1 << false;
}

void ThumbnailsTest::entryFitsAnEdge() {
    QFETCH(QSize, entry);
    QFETCH(QSize, source);
    QFETCH(int, edge);
    QFETCH(bool, fits);
    // QSize() counts as empty and gives a null image, which must not fit even an edge of 1.
    QImage image = entry.isEmpty() ? QImage() : green(entry);
    if (!source.isEmpty())
        setThumbnailSource(image, source);
    QCOMPARE(thumbnailFits(image, edge), fits);
    // The keys survive the cache file.
    if (!source.isEmpty()) {
        // Both source sizes in the rows are kept in the PNG's text, so the entry read back must
        // give the same answer as the image in memory.
        storeThumbnail(m_source, *thumbnailMTime(m_source), image, ThumbnailSize::normal);
        QCOMPARE(thumbnailFits(*cachedThumbnail(m_source, ThumbnailSize::normal), edge), fits);
    }
}

LARKSPINDLE_TEST_MAIN(ThumbnailsTest)
#include "tst_thumbnails.moc"
