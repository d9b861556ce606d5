/*
 * Runs the image pipeline on a synthetic picture and compares the sizes and colours of what it
 * wrote. run() writes a source that is red on its left half and blue on its right, then sends it
 * through process() under several sets of edits; the two halves show whether a crop, a turn or a
 * mark landed in the right place. A failed check or a caught error becomes a Failed, which leaves
 * run() at once and is reported by selftest().
 */
#include "selftest.h"

#include "error.h"
#include "files.h"
#include "imagefile.h"
#include "mark.h"
#include "pipeline.h"
#include "services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextStream>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

/// One check's failure, naming the check.
struct Failed {
    QString check;
    QString detail;
};

void expect(bool ok, const QString& check, const QString& detail) {
    if (!ok)
        throw Failed{check, detail};
}

QString describe(QSize s) {
    return QString::number(s.width()) + u" × "_s + QString::number(s.height());
}

/// Prepares the source with `prepare` and reads the written file back.
QImage prepared(const QString& check, const std::function<QString()>& prepare) {
    // Errors from preparing and from decoding are given the check's name here, since selftest()
    // catches nothing but Failed around run().
    try {
        return decodeImage(prepare());
    } catch (const Error& e) {
        throw Failed{check, e.message()};
    } catch (const std::exception& e) {
        throw Failed{check, QString::fromUtf8(e.what())};
    }
}

/// The pixel at (x, y) of `image`, with the channel `name` ("red" or "blue") as 0..1.
double channel(const QImage& image, QPoint at, char name) {
    const QColor c = image.pixelColor(at);
    // Any letter but 'r' reads blue.
    return name == 'r' ? c.redF() : c.blueF();
}

void expectSize(const QString& check, const QImage& image, QSize size) {
    expect(image.size() == size, check,
           u"the file is "_s + describe(image.size()) + u" pixels, not "_s + describe(size));
}

void expectChannel(const QString& check, const QImage& image, QPoint at, char name, bool above,
                   double threshold) {
    // Strict on both sides: a value equal to the threshold fails whichever way it is compared.
    const double v = channel(image, at, name);
    expect(above ? v > threshold : v < threshold, check,
           (name == 'r' ? u"red"_s : u"blue"_s) + u" at ("_s + QString::number(at.x()) + u", "_s +
               QString::number(at.y()) + u") is "_s + QString::number(v, 'f', 2) +
               (above ? u", not above "_s : u", not below "_s) + QString::number(threshold));
}

void run(const QString& folder) {
    const QString source = folder + u"/src.png"_s;
    try {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The temporary painter ends with this statement, so the picture is complete before it is
        // encoded.
        QPainter(&image).fillRect(0, 0, 200, 200, Qt::red);
        const QByteArray png = encodeImage(image, false);
        // Closed when the try block ends, which flushes the bytes before process() is given the
        // path.
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
            throw Error(file.errorString());
    } catch (const Error& e) {
        throw Failed{u"writing the source image"_s, e.message()};
    }

    const QString crop = u"cropped, corrected, 100 pixels, JPEG"_s;
    // The right half is 200 × 200 pixels and all blue; limited to 100 pixels it comes out 100 ×
    // 100. Colours are compared with thresholds, as JPEG does not keep exact values.
    const QImage cropped = prepared(crop, [&] {
        return process(source, Edits{QRectF(0.5, 0, 0.5, 1), 0, {}, true, 100, true}, folder,
                       SystemClock().now());
    });
    expectSize(crop, cropped, QSize(100, 100));
    expectChannel(crop, cropped, {50, 50}, 'b', true, 0.5);
    expectChannel(crop, cropped, {50, 50}, 'r', false, 0.3);

    const QString plain = u"untouched PNG"_s;
    expectSize(plain,
               prepared(plain,
                        [&] {
                            return process(source, Edits{std::nullopt, 0, {}, false, 0, false},
                                           folder, SystemClock().now());
                        }),
               QSize(400, 200));

    const QString turn = u"one quarter turn"_s;
    // The turn is clockwise, so the red left half ends at the top: (100, 100) is red and (100,
    // 300) blue.
    const QImage turned = prepared(turn, [&] {
        return process(source, Edits{std::nullopt, 1, {}, false, 0, false}, folder,
                       SystemClock().now());
    });
    expectSize(turn, turned, QSize(200, 400));
    expectChannel(turn, turned, {100, 100}, 'r', true, 0.5);
    expectChannel(turn, turned, {100, 300}, 'b', true, 0.5);

    const QString oval = u"oval mark"_s;
    // The oval lies in the blue half, so red at its leftmost point (250, 100) can only come from
    // the mark, while its centre (300, 100) has to stay blue.
    const QList<Mark> marks = {Mark(std::nullopt, QRectF(250, 50, 100, 100), 10)};
    const QImage marked = prepared(oval, [&] {
        return process(source, Edits{std::nullopt, 0, marks, false, 0, false}, folder,
                       SystemClock().now());
    });
    expectChannel(oval, marked, {250, 100}, 'r', true, 0.5);
    expectChannel(oval, marked, {250, 100}, 'b', false, 0.5);
    expectChannel(oval, marked, {300, 100}, 'b', true, 0.5);

    // Turned clockwise in an image 200 high, the new x is 200 − 0 − 20 = 180, the new y is the old
    // x, 0, and width and height swap.
    const QRectF ovalTurned =
        Mark(std::nullopt, QRectF(0, 0, 40, 20), 2).turned(QSizeF(400, 200)).rect;
    expect(ovalTurned == QRectF(180, 0, 20, 40), u"turning a mark"_s,
           u"the oval's rectangle is not (180, 0, 20, 40)"_s);
    // x is 0.5 + 0.5 × 0.5 = 0.75 and the width 0.5 × 0.5 = 0.25; y and the height both come to
    // 0.5.
    expect(within(QRectF(0.5, 0.5, 0.5, 0.5), QRectF(0.5, 0, 0.5, 1)) ==
               QRectF(0.75, 0.5, 0.25, 0.5),
           u"a crop inside a crop"_s, u"the result is not (0.75, 0.5, 0.25, 0.5)"_s);
}

} // namespace

int selftest() {
    // The process id keeps runs going on at the same time in separate folders.
    const QString folder = QDir::tempPath() + u"/larkspindle-test-"_s +
                           QString::number(QCoreApplication::applicationPid());
    try {
        // A folder left by an earlier failed run with the same process id would skew the names.
        QDir(folder).removeRecursively();
        try {
            files::makeFolder(folder);
        } catch (const Error& e) {
            throw Failed{u"creating the working folder"_s, e.message()};
        }
        run(folder);
    } catch (const Failed& failure) {
        QTextStream(stderr) << u"selftest failed: "_s << failure.check << u": "_s << failure.detail
                            << u" (files kept in "_s << folder << u")"_s << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << u"selftest passed: the pipeline, mark turning and crop-in-crop checks"_s
                        << Qt::endl;
    QDir(folder).removeRecursively();
    return 0;
}
