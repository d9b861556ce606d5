/*
 * Drives process() and the other ways of decoding a picture, prepared(), previewImage(), thumb()
 * and decodeUpright(), with real files and judges the pixels or files that come back. Most tests
 * write a synthetic image into the test's own temporary directory, run it through process() with
 * one set of Edits, and read the written file back with readBack(). The red/blue fixture makes
 * geometry visible: a wrong crop, turn or orientation puts the wrong colour under a sample point.
 * The later tests cover the failures, which have to arrive as an Error and leave nothing behind in
 * the destination. The *_data() slots supply rows that the slot of the same name fetches by column
 * name, so both have to agree on names and types.
 */
#include "engine.h"
#include "error.h"
#include "pipeline.h"
#include "preview.h"
#include "testenv.h"
#include "thumb.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <optional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

using Points = QList<QPoint>;
using OptRect = std::optional<QRectF>;

// QTest passes column values through Qt's meta-type system, so the optional crop has to be known
// there before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(OptRect)

class PipelineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Valid only after init() has run, since m_dir is null until then.
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Only named here, never created, so a test can tell from its existence whether process() got
    // as far as making the destination.
    QString out() const { return m_dir->filePath(u"out"_s); }
    /// The time a prepared file is named after; only its format matters here.
    static QDateTime stamp() { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); }

    // Writes the fixture afresh on each call, under the fixed name src.png that
    // blockedDestinationLeavesNothing() expects to find in the directory listing.
    QString redBlueSource() {
        const QString source = path(u"src.png"_s);
        saveFixture(redBlue(), source);
        return source;
    }

private Q_SLOTS:
    // QTest calls this before every test function and every data row. Assigning the new directory
    // destroys the previous QTemporaryDir, which removes its files, so no row sees another row's
    // output.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void prepares_data();
    void prepares();
    void sizes_data();
    void sizes();
    void correctsColourOnlyWhenAsked_data();
    void correctsColourOnlyWhenAsked();
    void markOutsideCropLeavesNoTrace();
    void uprightFromExifOrientation_data();
    void uprightFromExifOrientation();
    void decodesHeic();
    void convertsEmbeddedProfileToSrgb_data();
    void convertsEmbeddedProfileToSrgb();
    void stripsSourceMetadata();
    void rejectsBrokenSources_data();
    void rejectsBrokenSources();
    void readsTruncatedJpegOrFailsCleanly();
    void createsMissingParents();
    void blockedDestinationLeavesNothing();
};

// The red/blue source: left half red, right half blue, 400 × 200.
void PipelineTest::prepares_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<bool>("enhance");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<bool>("jpeg");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QList<Mark>>("marks");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Points>("reds");
    QTest::addColumn<Points>("blues");

    // Sample points are in pixels of the written image, after crop, turn and scaling. They lie
    // well away from the red/blue border, where scaling and JPEG compression mix the two colours.
    const QList<Mark> none;
    const QList<Mark> ring = {Mark(std::nullopt, QRectF(250, 50, 100, 100), 10)};
    // The crop is given in fractions of the image: x from 0.5 to 1 of 400 leaves 200 × 200 pixels,
    // all blue, and the maximum edge of 100 halves that to 100 × 100.
    QTest::newRow("right half, corrected, 100, JPEG")
        << OptRect(QRectF(0.5, 0, 0.5, 1)) << true << 100 << true << 0 << none << QSize(100, 100)
        << Points{} << Points{{50, 50}};
    QTest::newRow("untouched PNG") << OptRect() << false << 0 << false << 0 << none
                                   << QSize(400, 200) << Points{{100, 100}} << Points{{300, 100}};
    // A turn is clockwise: the left half moves to the top and 400 × 200 becomes 200 × 400, with
    // the border between the colours at y = 200.
    QTest::newRow("one turn: red on top")
        << OptRect() << false << 0 << false << 1 << none << QSize(200, 400) << Points{{100, 100}}
        << Points{{100, 300}};
    QTest::newRow("five turns like one")
        << OptRect() << false << 0 << false << 5 << none << QSize(200, 400) << Points{{100, 100}}
        << Points{{100, 300}};
    QTest::newRow("four turns like none")
        << OptRect() << false << 0 << false << 4 << none << QSize(400, 200) << Points{{100, 100}}
        << Points{{300, 100}};
    // The oval's rect spans x 250 to 350 and y 50 to 150, so (250, 100) is on its left line and
    // (300, 100) is its centre. Both lie in the blue half, so red at the first point can only come
    // from the mark.
    QTest::newRow("oval ring red, centre blue")
        << OptRect() << false << 0 << false << 0 << ring << QSize(400, 200) << Points{{250, 100}}
        << Points{{300, 100}};
    // The same ring with the correction switched on: the line still has to pass as red, which it
    // may not do if marks were drawn before the colours are corrected.
    QTest::newRow("marks are not colour corrected")
        << OptRect() << true << 0 << true << 0 << ring << QSize(400, 200) << Points{{250, 100}}
        << Points{{300, 100}};
}

void PipelineTest::prepares() {
    QFETCH(OptRect, crop);
    QFETCH(bool, enhance);
    QFETCH(int, maxEdge);
    QFETCH(bool, jpeg);
    QFETCH(int, turns);
    QFETCH(QList<Mark>, marks);
    QFETCH(QSize, size);
    QFETCH(Points, reds);
    QFETCH(Points, blues);

    // The Edits fields are filled by position: crop, turns, marks, enhance, maximum edge, JPEG.
    // The returned value is the path of the written file, whose suffix has to follow the JPEG flag
    // and not the source's type.
    const QString file =
        process(redBlueSource(), Edits{crop, turns, marks, enhance, maxEdge, jpeg}, out(), stamp());
    QVERIFY(file.endsWith(jpeg ? u".jpg"_s : u".png"_s));
    const QImage image = readBack(file);
    QCOMPARE(image.size(), size);
    for (QPoint p : reds)
        QVERIFY2(isRed(image.pixelColor(p)), qPrintable(image.pixelColor(p).name()));
    for (QPoint p : blues)
        QVERIFY2(isBlue(image.pixelColor(p)), qPrintable(image.pixelColor(p).name()));
}

void PipelineTest::sizes_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("size");

    // The crop runs from 33.3 to 133.2 on both axes. Rounding outwards gives 33 to 134, which is
    // 101 pixels, where rounding the width of 99.9 alone would give 100.
    QTest::newRow("crop widened to whole pixels")
        << u"png"_s << QSize(333, 333) << OptRect(QRectF(0.1, 0.1, 0.3, 0.3)) << 0
        << QSize(101, 101);
    // Here the edges fall on 300 and 700. The sum 0.3 + 0.4 is not exact in floating point, so a
    // plain round outwards could add a pixel and yield 401.
    QTest::newRow("exact fractions not widened")
        << u"png"_s << QSize(1000, 100) << OptRect(QRectF(0.3, 0, 0.4, 1)) << 0 << QSize(400, 100);
    // Zero and negative values both mean no limit, and a limit at or above the longer side must
    // not enlarge the image.
    QTest::newRow("max edge 0") << u"png"_s << QSize(400, 200) << OptRect() << 0 << QSize(400, 200);
    QTest::newRow("max edge negative")
        << u"png"_s << QSize(400, 200) << OptRect() << -7 << QSize(400, 200);
    QTest::newRow("max edge equal to longer side")
        << u"png"_s << QSize(400, 200) << OptRect() << 400 << QSize(400, 200);
    QTest::newRow("max edge above")
        << u"png"_s << QSize(400, 200) << OptRect() << 2048 << QSize(400, 200);
    // The longer side has to hit the limit exactly while the shorter one is rounded down: 500 ×
    // 333 / 999 is 166.67 and gives 166.
    QTest::newRow("longer side exactly the max edge")
        << u"png"_s << QSize(999, 500) << OptRect() << 333 << QSize(333, 166);
    QTest::newRow("portrait") << u"png"_s << QSize(300, 1000) << OptRect() << 700
                              << QSize(210, 700);
    // The crop is 1600 × 1200, four times the wanted 400 × 300, so the decoder can do the whole
    // reduction itself. The crop then has to be applied in the coordinates of the reduced decode.
    QTest::newRow("JPEG decoded at 1/4")
        << u"jpg"_s << QSize(2000, 1500) << OptRect(QRectF(0.1, 0.1, 0.8, 0.8)) << 400
        << QSize(400, 300);
    // The crop covers x 99 to 1900 and y 133 to 1067, so 1801 × 934 pixels. Scaled to 701 wide,
    // the height is 363.54 and rounds down to 363. Half of 1999 or 1333 is no whole number, so a
    // size worked out from the halved decode could be off by one.
    QTest::newRow("JPEG decoded at 1/2 with odd sizes")
        << u"jpg"_s << QSize(1999, 1333) << OptRect(QRectF(0.05, 0.1, 0.9, 0.7)) << 701
        << QSize(701, 363);
}

void PipelineTest::sizes() {
    QFETCH(QString, suffix);
    QFETCH(QSize, source);
    QFETCH(OptRect, crop);
    QFETCH(int, maxEdge);
    QFETCH(QSize, size);

    // The suffix picks the format the fixture is stored in; the output is PNG for every row, so
    // only the source's decoding differs.
    const QString file = path(u"src."_s + suffix);
    saveFixture(redBlue(source), file);
    QCOMPARE(
        readBack(process(file, Edits{crop, 0, {}, false, maxEdge, false}, out(), stamp())).size(),
        size);
}

void PipelineTest::correctsColourOnlyWhenAsked_data() {
    QTest::addColumn<bool>("enhance");
    QTest::addColumn<bool>("neutral");
    QTest::newRow("corrected") << true << true;
    QTest::newRow("as it was") << false << false;
}

// A grey ramp from black to white under a warm cast: only the correction takes the cast out.
void PipelineTest::correctsColourOnlyWhenAsked() {
    QFETCH(bool, enhance);
    QFETCH(bool, neutral);
    // x / 2 runs from 0 to 255 over the 512 columns. Green is held at 95 % and blue at 82 % of
    // red, which gives the warm cast.
    QImage warm(512, 64, QImage::Format_RGB32);
    for (int x = 0; x < 512; ++x)
        for (int y = 0; y < 64; ++y)
            warm.setPixel(x, y, qRgb(x / 2, int(x / 2 * 0.95), int(x / 2 * 0.82)));
    const QString source = path(u"warm.png"_s);
    saveFixture(warm, source);
    // The crop keeps the top 32 rows at full width, so the pixel at (256, 16) is the same spot in
    // the result and in the source.
    const QImage image = readBack(
        process(source, Edits{QRectF(0, 0, 1, 0.5), 0, {}, enhance, 0, false}, out(), stamp()));
    // Only a share of a cast is taken off: a scene's own colour looks the same.
    const QColor grey = image.pixelColor(256, 16), before = warm.pixelColor(256, 16);
    // At x = 256 red is 128 and blue 104, a cast of 24. The limit is 24 × 4 / 5 = 19 in whole
    // numbers: a corrected pixel has to come in below it, while an untouched one stays at 24 and
    // counts as not neutral.
    const int cast = before.red() - before.blue();
    QCOMPARE(qAbs(grey.red() - grey.blue()) < cast * 4 / 5, neutral);
}

void PipelineTest::markOutsideCropLeavesNoTrace() {
    // Mark positions are in pixels of the whole image, not of the crop. The oval with its line
    // ends at x = 126 and the text starts at x = 10, both left of the crop, which begins at x =
    // 200.
    const QList<Mark> marks = {Mark(std::nullopt, QRectF(20, 20, 100, 100), 12),
                               Mark(u"Far away"_s, QRectF(10, 150, 0, 0), 30)};
    const QImage image = readBack(process(
        redBlueSource(), Edits{QRectF(0.5, 0, 0.5, 1), 0, marks, false, 0, false}, out(), stamp()));
    QCOMPARE(image.size(), QSize(200, 200));
    // Every pixel is compared exactly. That works because the source and the output are PNG and
    // neither scaling nor colour correction is asked for.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 255))
                QFAIL(qPrintable(u"trace at %1,%2"_s.arg(x).arg(y)));
}

void PipelineTest::uprightFromExifOrientation_data() {
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("size");

    QTest::newRow("full decode") << QSize(60, 40) << 0 << QSize(40, 60);
    // The longer side shrinks by 16 in total. JPEG decoding can take off a factor of 8 at most, so
    // the rest is resized afterwards, and the orientation has to survive both steps.
    QTest::newRow("decoded at 1/8") << QSize(1600, 800) << 100 << QSize(50, 100);
}

// Stored with red on the left and tagged "turn clockwise to view": upright, red is on top.
void PipelineTest::uprightFromExifOrientation() {
    QFETCH(QSize, stored);
    QFETCH(int, maxEdge);
    QFETCH(QSize, size);

    const QString file = path(u"sideways.jpg"_s);
    saveFixture(redBlue(stored), file, 6);
    // probe() has to report the turned size as well, so its answer agrees with what process()
    // writes.
    QCOMPARE(probe(file).upright(), stored.transposed());
    const QImage image =
        readBack(process(file, Edits{std::nullopt, 0, {}, false, maxEdge, false}, out(), stamp()));
    QCOMPARE(image.size(), size);
    // Red fills the upper half once upright, so a quarter and three quarters of the height are the
    // middles of the two colours.
    QVERIFY(isRed(image.pixelColor(size.width() / 2, size.height() / 4)));
    QVERIFY(isBlue(image.pixelColor(size.width() / 2, size.height() * 3 / 4)));
}

void PipelineTest::decodesHeic() {
    // The upper-case suffix is part of the test. HEIC is lossy, so both sample points keep well
    // clear of the border at x = 32.
    const QString file = path(u"IMG_0001.HEIC"_s);
    saveFixture(redBlue(QSize(64, 48)), file);
    const QImage image =
        readBack(process(file, Edits{std::nullopt, 0, {}, false, 0, false}, out(), stamp()));
    QCOMPARE(image.size(), QSize(64, 48));
    QVERIFY(isRed(image.pixelColor(10, 24)));
    QVERIFY(isBlue(image.pixelColor(54, 24)));
}

// A phone photo tagged Display P3 holds other numbers for the same colour; they must come
// back as the sRGB colour, not be read as sRGB numbers, whichever way the file is decoded. The
// HEIC loader keeps the profile in memory of its own that goes with it, so a decode that
// outlives the loader's image reads it after it is freed unless it was copied out first.
void PipelineTest::convertsEmbeddedProfileToSrgb_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("via");
    // Each file format is read through each of the five routes, since a route that skips the
    // conversion would go unnoticed in the others.
    for (const QString& name : {u"p3.png"_s, u"p3.heic"_s})
        for (const QString& via :
             {u"process"_s, u"prepared"_s, u"preview"_s, u"thumbnail"_s, u"upright"_s})
            QTest::addRow("%s, %s", qPrintable(name), qPrintable(via)) << name << via;
}

void PipelineTest::convertsEmbeddedProfileToSrgb() {
    QFETCH(QString, name);
    QFETCH(QString, via);
    const QColor colour(200, 60, 40);
    QImage flat(64, 48, QImage::Format_RGB32);
    flat.fill(colour);
    // Takes the three colour bands and converts the numbers from sRGB to P3, which also attaches
    // the P3 profile. The file then shows the same colour through different numbers.
    const vips::VImage p3 =
        fromQImage(flat)
            .extract_band(0, vips::VImage::option()->set("n", 3))
            .icc_transform("p3", vips::VImage::option()->set("input_profile", "srgb"));
    const QString file = path(name);
    // Called ahead of write_to_file(), which picks its saver by the file's suffix, and that is
    // .heic in half of the rows.
    loadHeifModule();
    p3.write_to_file(QFile::encodeName(file).constData());
    // These two checks guard the test itself: without a stored profile, or with numbers equal to
    // the sRGB ones, a route that ignores profiles would pass too.
    QVERIFY(decodeStored(file).get_typeof(VIPS_META_ICC_NAME)); // the profile is in the file
    QVERIFY(!near(toQImage(p3).pixelColor(5, 5), colour, 4));   // really other numbers

    // The image is one flat colour, so the turn here and the crop given to previewImage() exercise
    // more of the code without changing the expected centre pixel.
    const Edits edits{std::nullopt, 1, {}, false, 0, false};
    QImage image;
    if (via == u"process"_s)
        image = readBack(process(file, edits, out(), stamp()));
    else if (via == u"prepared"_s)
        QVERIFY(image.loadFromData(prepared(file, edits), "PNG"));
    else if (via == u"preview"_s)
        image = previewImage(file, 1, QRectF(0.25, 0.25, 0.5, 0.5), 2400, 2400).value_or(QImage());
    else if (via == u"thumbnail"_s)
        image = thumb(file, 80).value_or(QImage());
    else
        image = toQImage(decodeUpright(file));
    // The routes that return an optional fall back to a null image, so a failed decode is caught
    // here and not as a wrong colour.
    QVERIFY(!image.isNull());
    const QColor got = image.pixelColor(image.width() / 2, image.height() / 2);
    // HEIC is lossy: a few steps more.
    QVERIFY2(near(got, colour, name.endsWith(u".heic"_s) ? 8 : 3), qPrintable(got.name()));
}

void PipelineTest::stripsSourceMetadata() {
    // libvips images are shared references, so the copy() provides an image of its own on which
    // metadata may be set.
    vips::VImage tagged = fromQImage(redBlue(QSize(64, 32)))
                              .extract_band(0, vips::VImage::option()->set("n", 3))
                              .copy();
    tagged.set(VIPS_META_ORIENTATION, 3);
    tagged.set("exif-ifd0-ImageDescription", "secret-exif-text");
    tagged.set("exif-ifd0-Make", "secret-camera-make");
    const QString file = path(u"tagged.jpg"_s);
    tagged.write_to_file(QFile::encodeName(file).constData());

    // Both output formats are checked, as each has its own places for metadata. The raw bytes are
    // searched for the texts and for the EXIF and XMP markers, so a block that libvips itself
    // would not report is found too.
    for (bool jpeg : {true, false}) {
        QFile written(process(file, Edits{std::nullopt, 0, {}, false, 0, jpeg}, out(), stamp()));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(!bytes.contains("secret-"));
        QVERIFY(!bytes.contains("Exif"));
        QVERIFY(!bytes.contains("http://ns.adobe.com/xap"));
        const vips::VImage back =
            vips::VImage::new_from_file(QFile::encodeName(written.fileName()));
        // get_typeof() returns 0 for a missing field. An orientation of 1 means upright and is
        // harmless; a leftover 3 would make viewers turn the picture again.
        QVERIFY(!back.get_typeof(VIPS_META_ORIENTATION) ||
                back.get_int(VIPS_META_ORIENTATION) == 1);
    }
}

void PipelineTest::rejectsBrokenSources_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    QTest::newRow("empty file") << u"empty.png"_s << QByteArray() << u"is empty"_s;
    // This row and the next carry an image suffix on other content, so the type has to be judged
    // by the first bytes and not by the name.
    QTest::newRow("text named .png") << u"notes.png"_s << QByteArray("just some words\n")
                                     << u"is not a PNG, JPEG or HEIC image"_s;
    QTest::newRow("GIF named .jpg") << u"anim.jpg"_s << QByteArray("GIF89a\x01\x00\x01\x00", 10)
                                    << u"is not a PNG, JPEG or HEIC image"_s;
    // The four bytes are enough to be recognised as JPEG but hold no picture, so the message has
    // to be a different one from that for a foreign type. The explicit length is given because
    // such literals may hold zero bytes.
    QTest::newRow("JPEG header only")
        << u"cut.jpg"_s << QByteArray("\xFF\xD8\xFF\xE0", 4) << u"is damaged"_s;
    QTest::newRow("missing") << u"gone.png"_s << QByteArray() << u"does not exist"_s;
    // The bytes column stays empty here and in the rows below; rejectsBrokenSources() recognises
    // these rows by name and prepares the file itself.
    QTest::newRow("PNG declaring 100000 × 100000")
        << u"bomb.png"_s << QByteArray() << u"is too large"_s;
    // Opening a pipe would wait for a writer for ever.
    QTest::newRow("named pipe") << u"pipe.png"_s << QByteArray() << u"is a named pipe"_s;
    QTest::newRow("link to a named pipe")
        << u"pipe-link.png"_s << QByteArray() << u"is a named pipe"_s;
    QTest::newRow("a device") << u"null.png"_s << QByteArray() << u"is a device"_s;
}

// Built by hand: a valid header and one tiny zlib stream, claiming ten gigapixels.
static QByteArray hugePng() {
    // A PNG chunk is the length, the type, the data and a checksum. The length counts the data
    // alone, while the checksum covers type and data, hence the body is joined first. Both numbers
    // are big-endian.
    auto chunk = [](const char* type, const QByteArray& data) {
        QByteArray body = QByteArray(type, 4) + data;
        QByteArray length(4, 0), crc(4, 0);
        qToBigEndian<quint32>(quint32(data.size()), length.data());
        qToBigEndian<quint32>(
            quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
            crc.data());
        return length + body + crc;
    };
    // Width and height take the first eight bytes; the last three stay zero, which selects the
    // standard compression and filtering and no interlacing.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(100000, header.data());
    qToBigEndian<quint32>(100000, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    // qCompress() puts a four-byte length of its own before the zlib stream, and mid(4) cuts it
    // off because PNG expects the bare stream.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", qCompress(QByteArray(4096, 0)).mid(4)) + chunk("IEND", {});
}

void PipelineTest::rejectsBrokenSources() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    const QString file = path(name);
    if (name == u"pipe.png"_s) {
        QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0644) == 0);
    } else if (name == u"pipe-link.png"_s) {
        // The pipe has another name than the link, so the check on the name below requires the
        // message to mention the path the caller gave, not the link's target.
        QVERIFY(::mkfifo(QFile::encodeName(path(u"fifo"_s)).constData(), 0644) == 0);
        QVERIFY(QFile::link(path(u"fifo"_s), file));
    } else if (name == u"null.png"_s) {
        QVERIFY(QFile::link(u"/dev/null"_s, file));
    } else if (name != u"gone.png"_s) {
        // f is closed at the end of this branch, so the bytes are on disk before process() opens
        // the file.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(name == u"bomb.png"_s ? hugePng() : bytes);
    }
    try {
        (void)process(file, Edits{std::nullopt, 0, {}, true, 1600, true}, out(), stamp());
        QFAIL("no error");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
    }
    // The source has to be turned down before the destination directory is created.
    QVERIFY(!QFileInfo::exists(out()));
}

void PipelineTest::readsTruncatedJpegOrFailsCleanly() {
    const QString whole = path(u"whole.jpg"_s);
    // A busy pattern compresses badly, so pixel data makes up the bulk of the file and cutting it
    // in half leaves the header whole.
    QImage noise(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x % 256, (x * y) % 256, (y * 7) % 256));
    saveFixture(noise, whole);
    QFile f(whole);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString cut = path(u"cut.jpg"_s);
    QFile c(cut);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(f.readAll().left(int(f.size() / 2)));
    // Closed by hand because c lives to the end of the function; otherwise the last bytes could
    // still sit in its buffer when process() reads the file.
    c.close();

    // Both outcomes are accepted: an image of the full size with whatever could be decoded, or an
    // Error that names the file and leaves nothing in the destination.
    try {
        QCOMPARE(readBack(process(cut, Edits{std::nullopt, 0, {}, true, 0, true}, out(), stamp()))
                     .size(),
                 QSize(300, 200));
    } catch (const Error& e) {
        QVERIFY(e.message().contains(u"cut.jpg"_s));
        QVERIFY(QDir(out()).isEmpty());
    }
}

void PipelineTest::createsMissingParents() {
    // None of the three levels exists in the fresh directory, and the file has to land in the
    // innermost one.
    const QString deep = path(u"a/b/c"_s);
    QCOMPARE(QFileInfo(process(redBlueSource(), Edits{std::nullopt, 0, {}, false, 0, false}, deep,
                               stamp()))
                 .absolutePath(),
             deep);
}

void PipelineTest::blockedDestinationLeavesNothing() {
    // A plain file stands where a directory is wanted, first as the destination itself and then as
    // its parent.
    const QString blocker = path(u"blocker"_s);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString source = redBlueSource();
    QVERIFY_THROWS_EXCEPTION(
        Error, (void)process(source, Edits{std::nullopt, 0, {}, false, 0, true}, blocker, stamp()));
    QVERIFY_THROWS_EXCEPTION(Error,
                             (void)process(source, Edits{std::nullopt, 0, {}, false, 0, true},
                                           blocker + u"/sub"_s, stamp()));
    // Hidden entries are listed too, so a temporary file left behind under a dotted name would
    // show up. The entries come sorted by name, which fixes the order of the expected list.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({u"blocker"_s, u"src.png"_s}));
}

LARKSPINDLE_TEST_MAIN(PipelineTest)
#include "tst_pipeline.moc"
