/*
 * Writes small image files into a temporary folder and asks thumb() and embeddedThumbnail() about
 * them, checking size, orientation, colour and refusal. The photos are red and blue while their
 * stored thumbnails are green and yellow, so the colours of a result tell which of the two was
 * served. initTestCase() writes the shared files once, and later tests read them back, some to
 * derive damaged copies. The helpers at the top assemble EXIF and PNG data byte by byte, because
 * the cases need exact control of what the headers claim.
 */
#include "engine.h"
#include "testenv.h"
#include "thumb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Two halves, left and right, of one colour each.
QImage halves(QSize size, QColor left, QColor right) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(right);
    QPainter p(&image);
    // Source mode replaces pixels together with their alpha. Default blending would let `right`
    // show through a translucent `left`.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Integer division: with an odd width the middle column belongs to the right half.
    p.fillRect(0, 0, size.width() / 2, size.height(), left);
    return image;
}

// JPEG has no alpha channel, so the pixels are made opaque RGB first. Quality 95 keeps the flat
// colours near enough for the later comparisons.
QByteArray jpegBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG", 95);
    return bytes;
}

// The highest byte comes first, so 0x0112 becomes 01 12. This matches the "MM" byte order that
// withExifThumbnail() declares, and PNG uses the same order.
QByteArray be16(quint16 v) {
    QByteArray b(2, 0);
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be32(quint32 v) {
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}
// One 12-byte TIFF directory entry: tag (2), type (2), count (4, fixed at 1) and value (4). Type 3
// is SHORT, so an orientation of 6 ends in 00 06 00 00. The offsets in withExifThumbnail() depend
// on this size.
QByteArray ifdEntry(quint16 tag, quint16 type, quint32 value) {
    // A SHORT value sits left-aligned in the four value bytes.
    return be16(tag) + be16(type) + be32(1) +
           (type == 3 ? be16(quint16(value)) + be16(0) : be32(value));
}

/// A JPEG of `image` (JFIF, as Qt writes it) carrying an EXIF block with the orientation tag
/// and `thumbnail` as its stored thumbnail, the way cameras write them.
QByteArray withExifThumbnail(const QImage& image, int orientation, const QImage& thumbnail) {
    const QByteArray main = jpegBytes(image);
    const QByteArray small = jpegBytes(thumbnail);
    // Offsets count from the start of the TIFF header, not of the file. The second directory
    // follows the 8-byte header, a 2-byte entry count, one 12-byte entry and the 4-byte link to
    // it: 26.
    const quint32 ifd1 = 8 + 2 + 12 + 4;
    // The thumbnail's bytes follow the second directory with its three entries: 26 + 2 + 36 + 4 =
    // 68. Adding an entry to either directory means changing these sums and the matching be16()
    // count.
    const quint32 data = ifd1 + 2 + 3 * 12 + 4;
    // The explicit length keeps the zero byte inside the literal, which would otherwise end the
    // string. be32(0) at the end says that no third directory follows.
    const QByteArray tiff = QByteArray("MM\0*", 4) + be32(8) + be16(1) +
                            ifdEntry(0x0112, 3, quint32(orientation)) + be32(ifd1) + be16(3) +
                            ifdEntry(0x0103, 3, 6) + ifdEntry(0x0201, 4, data) +
                            ifdEntry(0x0202, 4, quint32(small.size())) + be32(0) + small;
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The EXIF segment goes in behind a leading JFIF segment, or right after the two-byte start
    // marker if there is none. A segment's length field sits at offset 4 here and counts itself,
    // so a length of 16 gives an insertion point of 20.
    const qsizetype at =
        main.startsWith("\xFF\xD8\xFF\xE0") ? 4 + qFromBigEndian<quint16>(main.constData() + 4) : 2;
    // The 16-bit length counts its own two bytes but not the marker. The block must therefore stay
    // within 65533 bytes, which the small flat-coloured thumbnails do.
    return main.left(at) + "\xFF\xE1" + be16(quint16(app1.size() + 2)) + app1 + main.mid(at);
}

// The bitwise CRC-32 that PNG asks for: it starts with all bits set, shifts right and inverts the
// result. Empty input gives 0.
quint32 crc32Of(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // Where char is signed, a byte above 0x7F would be sign-extended and disturb the upper 24
        // bits, hence the cast.
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

/// A valid PNG header and one small zlib stream, claiming 100000 × 100000 pixels.
QByteArray hugePng() {
    // A PNG chunk's length counts only the data, while its checksum covers the type and the data.
    // Correct checksums mean that the claimed size is the thing under test, not a damaged chunk.
    auto chunk = [](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        return be32(quint32(data.size())) + body + be32(crc32Of(body));
    };
    // Width and height, then bit depth 8, colour type 2 (RGB) and zeros for compression, filter
    // and interlace. Fully decoded, that would be about 30 GB of pixels.
    QByteArray header = be32(100000) + be32(100000) + QByteArray("\x08\x02\0\0\0", 5);
    // qCompress() puts a 4-byte size of its own before the zlib stream. mid(4) removes it, since
    // IDAT holds the bare stream.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, 0)).mid(4)) + chunk("IEND", {});
}

// A failed check is recorded against the running test, but by default it returns only from this
// helper, not from its caller.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// The colour at a point given in fractions of `image`'s size.
QColor at(const QImage& image, QPointF f) {
    // Fractions must stay below 1, as 1.0 would land one pixel past the edge. In an 80 x 40 image,
    // {0.75, 0.25} reads pixel (60, 10).
    return image.pixelColor(int(f.x() * image.width()), int(f.y() * image.height()));
}

/// A transparent expectation only asks for transparency; JPEG colours get some slack.
bool matches(QColor got, QColor want) {
    return want.alpha() == 0 ? got.alpha() < 8 : near(got, want, 48);
}

const QColor transparent(0, 0, 0, 0);
const QColor green(0, 255, 0);
const QColor yellow(255, 255, 0);

} // namespace

// All tests share one temporary folder, which goes away with the object. Qt Test calls
// initTestCase() before the other slots, so they can count on its files.
class ThumbTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase();
    void sizesAndOrientation_data();
    void sizesAndOrientation();
    void nothingForBrokenFiles_data();
    void nothingForBrokenFiles();
    void damagedPixelsNeverFail();
    void storedThumbnailKeepsItsProfile();
    void embeddedThumbnailOnly_data();
    void embeddedThumbnailOnly();
};

// The plain red and blue fixtures are 400 x 200, the size the rows below expect. The trailing 6 on
// some of them is the EXIF orientation, a quarter turn.
void ThumbTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    saveFixture(redBlue(), path(u"wide.jpg"_s));
    saveFixture(redBlue(), path(u"sideways.jpg"_s), 6);
    saveFixture(redBlue(QSize(100, 50)), path(u"small.jpg"_s));
    saveFixture(redBlue(QSize(3000, 1500)), path(u"large.jpg"_s));
    saveFixture(redBlue(QSize(3000, 1500)), path(u"large.png"_s));
    saveFixture(redBlue(QSize(3000, 1500)), path(u"large-sideways.jpg"_s), 6);
    saveFixture(halves(QSize(400, 200), Qt::red, transparent), path(u"alpha.png"_s));
    saveFixture(redBlue(), path(u"photo.heic"_s));

    // It has the photo's 2:1 shape, so it can stand for the photo. The stale variants below are
    // square, which a 2:1 photo can't have produced.
    const QImage thumbnail = halves(QSize(160, 80), green, yellow);
    writeFile(path(u"exif.jpg"_s), withExifThumbnail(redBlue(), 1, thumbnail));
    writeFile(path(u"exif-sideways.jpg"_s), withExifThumbnail(redBlue(), 6, thumbnail));
    writeFile(path(u"exif-stale.jpg"_s),
              withExifThumbnail(redBlue(), 1, halves(QSize(160, 160), green, yellow)));
    // The last argument is the longer side of the stored thumbnail: 120 gives 120 x 60, enough for
    // a list row of 80, while 64 further down is too small for one.
    QVERIFY(writeHeicWithThumbnail(path(u"thumb.heic"_s), redBlue(), thumbnail, 120));
    QVERIFY(writeHeicWithThumbnail(path(u"thumb-stale.heic"_s), redBlue(),
                                   halves(QSize(200, 200), green, yellow), 120));
    QVERIFY(writeHeicWithThumbnail(path(u"thumb-small.heic"_s), redBlue(), thumbnail, 64));
}

// Colours are read at the top-right and bottom-left quarters: a wide red|blue image shows
// blue and red there, the same turned upright (red on top) shows red and blue.
void ThumbTest::sizesAndOrientation_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("n");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("topRight");
    QTest::addColumn<QColor>("bottomLeft");

    // `n` is the limit for the longer side of the result, and `size` is what must come back, after
    // any turn.
    auto row = [](const char* name, const char* file, int n, QSize size, QColor tr, QColor bl) {
        QTest::newRow(name) << QString::fromLatin1(file) << n << size << tr << bl;
    };
    const QColor red = Qt::red, blue = Qt::blue;
    row("JPEG for a list row", "wide.jpg", 80, QSize(80, 40), blue, red);
    row("JPEG as a preview, never enlarged", "wide.jpg", 2400, QSize(400, 200), blue, red);
    row("100 x 50 at 2400 stays 100 x 50", "small.jpg", 2400, QSize(100, 50), blue, red);
    row("n equal to the longer side", "wide.jpg", 400, QSize(400, 200), blue, red);
    row("large JPEG at 80", "large.jpg", 80, QSize(80, 40), blue, red);
    row("large JPEG at 2400", "large.jpg", 2400, QSize(2400, 1200), blue, red);
    row("large PNG at 80", "large.png", 80, QSize(80, 40), blue, red);
    row("large PNG at 2400", "large.png", 2400, QSize(2400, 1200), blue, red);
    // The file holds 400 x 200 pixels with red on the left. Turned upright it is 200 x 400 with
    // red on top, and a limit of 80 makes that 40 x 80.
    row("orientation 6 at 80 is upright", "sideways.jpg", 80, QSize(40, 80), red, blue);
    row("large JPEG with orientation 6 at 2400", "large-sideways.jpg", 2400, QSize(1200, 2400), red,
        blue);
    row("orientation 6 at 2400 is upright", "sideways.jpg", 2400, QSize(200, 400), red, blue);
    row("PNG keeps its alpha", "alpha.png", 80, QSize(80, 40), transparent, red);
    row("HEIC", "photo.heic", 80, QSize(80, 40), blue, red);
    row("HEIC as a preview", "photo.heic", 2400, QSize(400, 200), blue, red);
    // The stored 160 x 80 thumbnail covers a request for 80, so its yellow right half and green
    // left half show up instead of blue and red.
    row("stored thumbnail serves a list row", "exif.jpg", 80, QSize(80, 40), yellow, green);
    row("stored thumbnail is turned upright", "exif-sideways.jpg", 80, QSize(40, 80), green,
        yellow);
    row("stored thumbnail never serves a preview", "exif.jpg", 300, QSize(300, 150), blue, red);
    // 200 exceeds the stored 160, so the photo itself must be scaled down to 200 x 100.
    row("stored thumbnail smaller than asked is not enlarged", "exif.jpg", 200, QSize(200, 100),
        blue, red);
    row("stale stored thumbnail of another shape is ignored", "exif-stale.jpg", 80, QSize(80, 40),
        blue, red);
    row("HEIC's stored thumbnail serves a list row", "thumb.heic", 80, QSize(80, 40), yellow,
        green);
    row("HEIC's stored thumbnail never serves a preview", "thumb.heic", 300, QSize(300, 150), blue,
        red);
    row("HEIC's stored thumbnail of another shape is ignored", "thumb-stale.heic", 80,
        QSize(80, 40), blue, red);
    row("HEIC's stored thumbnail smaller than asked is not enlarged", "thumb-small.heic", 80,
        QSize(80, 40), blue, red);
}

void ThumbTest::sizesAndOrientation() {
    QFETCH(QString, file);
    QFETCH(int, n);
    QFETCH(QSize, size);
    QFETCH(QColor, topRight);
    QFETCH(QColor, bottomLeft);

    // The optional is checked before it is dereferenced, so a refused file fails the row rather
    // than crashing the test.
    const std::optional<QImage> image = thumb(path(file), n);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    const QColor tr = at(*image, {0.75, 0.25});
    const QColor bl = at(*image, {0.25, 0.75});
    // The failure message prints the colour with its alpha, without which a transparent pixel and
    // an opaque black one would look alike.
    QVERIFY2(matches(tr, topRight), qPrintable(tr.name(QColor::HexArgb)));
    QVERIFY2(matches(bl, bottomLeft), qPrintable(bl.name(QColor::HexArgb)));
}

void ThumbTest::nothingForBrokenFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    // Relies on wide.jpg from initTestCase(). The truncated row is cut from these bytes.
    const QByteArray jpeg = fileBytes(path(u"wide.jpg"_s));
    // A null array means that no file is written, whereas the non-null empty array in the next row
    // creates a file of zero bytes. nothingForBrokenFiles() tells them apart with isNull().
    QTest::newRow("vanished") << u"gone.jpg"_s << QByteArray();
    QTest::newRow("empty") << u"empty.jpg"_s << QByteArray("");
    QTest::newRow("text named .jpg") << u"notes.jpg"_s << QByteArray("just some words\n");
    QTest::newRow("not an image") << u"archive.png"_s << QByteArray("PK\x03\x04\0\0\0\0", 8);
    QTest::newRow("JPEG cut before its frame header") << u"cut.jpg"_s << jpeg.left(20);
    // A start marker and a frame header marker, then filler. Read as the segment's length, 0xEEEE
    // is 61166 bytes, far more than the 64 that follow.
    QTest::newRow("JPEG whose header is garbage")
        << u"garbage.jpg"_s << QByteArray("\xFF\xD8\xFF\xC0") + QByteArray(64, '\xEE');
    QTest::newRow("PNG declaring 100000 x 100000") << u"bomb.png"_s << hugePng();
    QTest::newRow("a folder") << u"folder.jpg"_s << QByteArray();
    // Opening a pipe for reading normally blocks until someone writes to it. Nobody does here, so
    // a loader that simply opened the path would hang.
    QTest::newRow("a named pipe") << u"pipe.jpg"_s << QByteArray();
}

void ThumbTest::nothingForBrokenFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QString file = path(name);
    if (name == u"folder.jpg"_s)
        QVERIFY(QDir().mkpath(file));
    else if (name == u"pipe.jpg"_s)
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0644) == 0);
    else if (!bytes.isNull())
        writeFile(file, bytes);
    // Asks for both a list row and a preview, so that neither size gets an image out of a broken
    // file.
    QVERIFY(!thumb(file, 80));
    QVERIFY(!thumb(file, 2400));
}

// A file cut in its pixel data may decode partly; it must never throw or come back at the
// wrong size.
void ThumbTest::damagedPixelsNeverFail() {
    for (const QString& name : {u"large.jpg"_s, u"large.png"_s, u"photo.heic"_s}) {
        const QByteArray whole = fileBytes(path(name));
        const QString cut = path(u"cut-"_s + name);
        writeFile(cut, whole.left(whole.size() / 2));
        // The expected size comes from the intact file, so the three formats need no table of
        // sizes.
        const QSize full = thumb(path(name), 80)->size();
        // No image at all is a valid answer for a cut file. Only an image of another size fails.
        if (const auto image = thumb(cut, 80))
            QCOMPARE(image->size(), full);
    }
}

// A phone's HEIC tags its stored thumbnail with the photo's colour profile. The HEIC loader
// keeps those bytes with its own image, so a thumbnail that outlives the loader must still
// read them (under AddressSanitizer a read after the free fails here).
void ThumbTest::storedThumbnailKeepsItsProfile() {
    const QColor photo(200, 60, 40), stored(40, 160, 90);
    // Makes a flat image in the Display P3 colour space. Only the first three bands go into the
    // conversion, and the result carries the P3 profile, which is read back from `main` below.
    const auto inP3 = [](const QColor& colour, QSize size) {
        QImage flat(size, QImage::Format_RGB32);
        flat.fill(colour);
        return fromQImage(flat)
            .extract_band(0, vips::VImage::option()->set("n", 3))
            .icc_transform("p3", vips::VImage::option()->set("input_profile", "srgb"));
    };
    const vips::VImage main = inP3(photo, QSize(400, 200));
    size_t size = 0;
    const auto* bytes = static_cast<const char*>(main.get_blob(VIPS_META_ICC_NAME, &size));
    // get_blob() lends memory that belongs to `main`. The QByteArray constructor copies it, so
    // `profile` stands on its own.
    const QByteArray profile(bytes, qsizetype(size));
    const QString file = path(u"thumb-p3.heic"_s);
    QVERIFY(writeHeicWithThumbnail(file, toQImage(main), toQImage(inP3(stored, QSize(160, 80))),
                                   120, profile));

    const std::optional<QImage> image = thumb(file, 80);
    QVERIFY(image);
    // The result must be back in sRGB and show the stored colour, not the photo's. With the
    // profile ignored, red would come out near 80 instead of 40, well outside the leeway.
    const QColor got = at(*image, {0.5, 0.5});
    // HEIC is lossy: a few steps of leeway.
    const bool near = std::abs(got.red() - stored.red()) <= 8 &&
                      std::abs(got.green() - stored.green()) <= 8 &&
                      std::abs(got.blue() - stored.blue()) <= 8;
    QVERIFY2(near, qPrintable(got.name()));
}

// The stand-in for a large photo: the HEIC's own thumbnail as it is, never a decode of the
// image, and nothing where the stored one shows something else.
void ThumbTest::embeddedThumbnailOnly_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size"); ///< empty: none
    QTest::newRow("HEIC's thumbnail at its own size") << u"thumb.heic"_s << QSize(120, 60);
    QTest::newRow("a small one too") << u"thumb-small.heic"_s << QSize(64, 32);
    QTest::newRow("of another shape: none") << u"thumb-stale.heic"_s << QSize();
    QTest::newRow("HEIC without one: none") << u"photo.heic"_s << QSize();
    // thumb() does use the EXIF thumbnail of this same file, but embeddedThumbnail() must not
    // offer it.
    QTest::newRow("JPEG with an EXIF one: none") << u"exif.jpg"_s << QSize();
    QTest::newRow("missing: none") << u"missing.heic"_s << QSize();
}

void ThumbTest::embeddedThumbnailOnly() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    const std::optional<QImage> image = embeddedThumbnail(path(file));
    // A default QSize counts as empty, so the rows marked "none" expect no image, and the test
    // ends there for them.
    QCOMPARE(image.has_value(), !size.isEmpty());
    if (!image)
        return;
    QCOMPARE(image->size(), size);
    QCOMPARE(image->format(), QImage::Format_ARGB32_Premultiplied);
    const QColor tr = at(*image, {0.75, 0.25});
    const QColor bl = at(*image, {0.25, 0.75});
    // Yellow and green prove that the pixels are the stored thumbnail's, since a decode of the
    // photo would give blue and red.
    QVERIFY2(matches(tr, yellow), qPrintable(tr.name(QColor::HexArgb)));
    QVERIFY2(matches(bl, green), qPrintable(bl.name(QColor::HexArgb)));
}

LARKSPINDLE_TEST_MAIN(ThumbTest)
#include "tst_thumb.moc"
