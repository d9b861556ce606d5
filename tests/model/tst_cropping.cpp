/*
 * Checks how the model crops, steps back on Escape, turns the image by quarter turns and reports
 * the size of the visible area. Most tests are tables: the data function lists start and expected
 * values, and the test sets them on its own model, makes the call and compares the state. Where
 * the order of notices matters, a recorder is attached after the setup, so it holds just those of
 * the call under test. A rendered preview has to be waited for before its size or colours are
 * read.
 */
#include "model.h"
#include "modeltesting.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

using OptRect = std::optional<QRectF>;
using OptId = std::optional<QUuid>;
using Rects = QList<QRectF>;

Q_DECLARE_METATYPE(OptRect)

using namespace modeltesting;

namespace {

const Mark oval(std::nullopt, QRectF(0, 0, 40, 20), 2);
const Mark hello(u"hello"_s, QRectF(50, 60, 0, 0), 12);
const Mark blank(u""_s, QRectF(70, 80, 0, 0), 12);

} // namespace

class CroppingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots by name: applyCrop_data() fills the table, then applyCrop() runs
    // once for each row. A pair has to be renamed together, or the test loses its data.
    void applyCrop_data();
    void applyCrop();
    void applyCropWithoutFrame();
    void escapeStepsBack();
    void rotate_data();
    void rotate();
    void rotateEndsTypingFirst();
    void rotateRendersTurnedPreview();
    void fourTurnsReturn_data();
    void fourTurnsReturn();
    void cropSize_data();
    void cropSize();
};

// On the 400 × 200 red|blue image.
void CroppingTest::applyCrop_data() {
    // The crop is a fraction of the whole image, the selection a fraction of what is visible,
    // which is the crop when there is one.
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<QRectF>("selection");
    QTest::addColumn<QRectF>("result");
    QTest::addColumn<QString>("status");

    QTest::newRow("frame becomes the crop")
        << OptRect() << QRectF(0.25, 0.25, 0.5, 0.5) << QRectF(0.25, 0.25, 0.5, 0.5)
        << u"Cropped to 200 × 100 px. Esc brings back the whole image."_s;
    // The frame is scaled into the old crop: x is 0.5 + 0 × 0.5 = 0.5 and the width 0.5 × 0.5 =
    // 0.25. In pixels that is 0.25 × 400 = 100 by 0.25 × 200 = 50.
    QTest::newRow("frame inside a crop narrows it")
        << OptRect(QRectF(0.5, 0.5, 0.5, 0.5)) << QRectF(0, 0, 0.5, 0.5)
        << QRectF(0.5, 0.5, 0.25, 0.25)
        << u"Cropped to 100 × 50 px. Esc brings back the whole image."_s;
}

void CroppingTest::applyCrop() {
    QFETCH(OptRect, crop);
    QFETCH(QRectF, selection);
    QFETCH(QRectF, result);
    QFETCH(QString, status);
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setCrop(crop);
    m.setSelection(selection);
    const Recorder recorder(m);

    m.applyCrop();
    QVERIFY(!m.selection());
    COMPARE_RECT(m.crop(), OptRect(result));
    QCOMPARE(m.status(), status);
    // No event loop has run since the call, so all four notices came from within applyCrop(): the
    // frame goes first, then the crop changes. The new picture itself comes later, hence the wait
    // below.
    QCOMPARE(recorder.names, (QStringList{u"selection"_s, u"crop"_s, u"preview"_s, u"status"_s}));
    WAIT_FOR_PREVIEW(m);
    QCOMPARE(m.preview()->size(),
             QSize(qRound(result.width() * 400), qRound(result.height() * 200)));
}

// Without a frame applyCrop() leaves everything as it is. Crop and status are filled beforehand so
// that a reset of either would show, and the empty record also rules out a notice sent with an
// unchanged value.
void CroppingTest::applyCropWithoutFrame() {
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setCrop(QRectF(0, 0, 0.5, 0.5));
    m.setStatus(u"Saved."_s);
    const Recorder recorder(m);
    m.applyCrop();
    QCOMPARE(recorder.names, QStringList());
    COMPARE_RECT(m.crop(), OptRect(QRectF(0, 0, 0.5, 0.5)));
    QCOMPARE(m.status(), u"Saved."_s);
}

// Typing into an empty text, a picked oval, a frame and an applied crop: each Escape takes
// back exactly one of them, in that order, and never speaks in the status line.
void CroppingTest::escapeStepsBack() {
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setCrop(QRectF(0.5, 0, 0.5, 1));
    m.setEditing(blank.id);
    m.setMarks({oval, blank});
    m.setPicked(oval.id);
    m.setSelection(QRectF(0, 0, 0.5, 0.5));
    m.setStatus(u"Saved."_s);
    const QRectF crop(0.5, 0, 0.5, 1);
    const QRectF frame(0, 0, 0.5, 0.5);

    // Typing ends first, and the text goes with it because it is still empty.
    m.cancelCrop();
    QVERIFY(!m.editing());
    QCOMPARE(m.marks(), QList<Mark>{oval});
    QCOMPARE(m.picked(), OptId(oval.id));
    COMPARE_RECT(m.selection(), OptRect(frame));
    COMPARE_RECT(m.crop(), OptRect(crop));

    m.cancelCrop();
    QVERIFY(!m.picked());
    COMPARE_RECT(m.selection(), OptRect(frame));
    COMPARE_RECT(m.crop(), OptRect(crop));

    m.cancelCrop();
    QVERIFY(!m.selection());
    COMPARE_RECT(m.crop(), OptRect(crop));
    WAIT_FOR_PREVIEW(m);
    // The preview still shows the right half, 0.5 × 400 by 1 × 200 pixels: giving up the frame
    // does not touch the crop.
    QCOMPARE(m.preview()->size(), QSize(200, 200));

    m.cancelCrop();
    QVERIFY(!m.crop());
    WAIT_FOR_PREVIEW(m);
    QCOMPARE(m.preview()->size(), QSize(400, 200));

    // With nothing left to take back, a further Escape sends no notice. The oval is still there,
    // since unpicking a mark does not remove it.
    const Recorder recorder(m);
    m.cancelCrop();
    QCOMPARE(recorder.names, QStringList());
    QCOMPARE(m.marks(), QList<Mark>{oval});
    QCOMPARE(m.status(), u"Saved."_s);
}

// One turn on the 400 × 200 image; marks turn with the height before the turn (200, or 400
// when the image already stands on its side).
void CroppingTest::rotate_data() {
    QTest::addColumn<int>("turns");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<OptRect>("turnedCrop");
    QTest::addColumn<OptRect>("turnedSelection");
    QTest::addColumn<QRectF>("turnedOval");
    QTest::addColumn<int>("turnsAfter");

    // A clockwise turn maps (x, y, w, h) to (1 - y - h, x, h, w), so r gives x = 1 - 0.2 - 0.4 =
    // 0.4, y = 0.1 and a size of 0.4 × 0.3, which is t.
    const OptRect r(QRectF(0.1, 0.2, 0.3, 0.4));
    const OptRect t(QRectF(0.4, 0.1, 0.4, 0.3));
    // The oval follows the same rule in pixels, with the image height in place of 1: x = 200 - 0 -
    // 20 = 180, y = 0 and the sides exchanged to 20 × 40.
    QTest::newRow("crop and frame") << 0 << r << r << t << t << QRectF(180, 0, 20, 40) << 1;
    QTest::newRow("crop alone") << 0 << r << OptRect() << t << OptRect() << QRectF(180, 0, 20, 40)
                                << 1;
    QTest::newRow("frame alone") << 2 << OptRect() << r << OptRect() << t << QRectF(180, 0, 20, 40)
                                 << 3;
    // After three turns the image is 200 × 400, so the oval lands at x = 400 - 0 - 20 = 380.
    QTest::newRow("fourth turn wraps to 0, image on its side before")
        << 3 << OptRect() << OptRect() << OptRect() << OptRect() << QRectF(380, 0, 20, 40) << 0;
}

void CroppingTest::rotate() {
    QFETCH(int, turns);
    QFETCH(OptRect, crop);
    QFETCH(OptRect, selection);
    QFETCH(OptRect, turnedCrop);
    QFETCH(OptRect, turnedSelection);
    QFETCH(QRectF, turnedOval);
    QFETCH(int, turnsAfter);
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setTurns(turns);
    m.setCrop(crop);
    m.setSelection(selection);
    m.setMarks({oval, hello});
    m.setPicked(hello.id);
    // Read before the turn, which exchanges the sides; turned() below needs the size the mark was
    // placed on.
    const QSizeF before = m.wholeSize();
    const Recorder recorder(m);

    m.rotate();
    QCOMPARE(m.turns(), turnsAfter);
    COMPARE_RECT(m.crop(), turnedCrop);
    COMPARE_RECT(m.selection(), turnedSelection);
    QCOMPARE(m.marks().size(), 2);
    QCOMPARE(m.marks()[0].id, oval.id);
    QCOMPARE(m.marks()[0].rect, turnedOval);
    QCOMPARE(m.marks()[1], hello.turned(before));
    QCOMPARE(m.picked(), OptId(hello.id));
    // The same six notices are expected in every row, so selection and crop are reported even when
    // they are none before and after. Editing comes first, as typing has to end before the marks
    // move; the pick is kept and not reported.
    QCOMPARE(recorder.names, (QStringList{u"editing"_s, u"marks"_s, u"selection"_s, u"turns"_s,
                                          u"crop"_s, u"preview"_s}));
}

// The text typed into is empty, so ending the typing drops it before the marks turn.
void CroppingTest::rotateEndsTypingFirst() {
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setEditing(blank.id);
    m.setMarks({blank, oval});
    const Recorder recorder(m);

    m.rotate();
    QVERIFY(!m.editing());
    QCOMPARE(m.marks().size(), 1);
    QCOMPARE(m.marks()[0].id, oval.id);
    QCOMPARE(m.marks()[0].rect, QRectF(180, 0, 20, 40));
    // The first marks notice is the empty text being dropped, the second the turned list.
    QCOMPARE(recorder.names, (QStringList{u"editing"_s, u"marks"_s, u"marks"_s, u"selection"_s,
                                          u"turns"_s, u"crop"_s, u"preview"_s}));
}

// Turned clockwise, the red left half of the image ends up on top.
void CroppingTest::rotateRendersTurnedPreview() {
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.rotate();
    WAIT_FOR_PREVIEW(m);
    QCOMPARE(m.preview()->size(), QSize(200, 400));
    QVERIFY(isRed(m.preview()->pixelColor(100, 100)));
    QVERIFY(isBlue(m.preview()->pixelColor(100, 300)));

    m.setCrop(QRectF(0, 0.5, 1, 0.5));
    m.rotate();
    // The lower, blue half becomes the left one: x = 1 - 0.5 - 0.5 = 0, with the sides exchanged.
    // After two turns the image is 400 × 200 again, so the crop shows 200 × 200 pixels.
    COMPARE_RECT(m.crop(), OptRect(QRectF(0, 0, 0.5, 1)));
    WAIT_FOR_PREVIEW(m);
    QCOMPARE(m.preview()->size(), QSize(200, 200));
    QVERIFY(isBlue(m.preview()->pixelColor(100, 100)));
}

void CroppingTest::fourTurnsReturn_data() {
    QTest::addColumn<int>("turns");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<QList<Mark>>("marks");

    const OptRect r(QRectF(0.1, 0.2, 0.3, 0.4));
    // With heights of 200 and 400 taking turns, this oval goes from an upright image to (20, 300,
    // 30, 90), (10, 20, 90, 30), (150, 10, 30, 90) and back to (300, 150, 90, 30).
    const Mark wide(std::nullopt, QRectF(300, 150, 90, 30), 3);
    const Mark text(u"Look here"_s, QRectF(200, 20, 0, 0), 18);
    QTest::newRow("nothing") << 0 << OptRect() << OptRect() << QList<Mark>{};
    QTest::newRow("crop") << 0 << r << OptRect() << QList<Mark>{};
    QTest::newRow("frame in a crop") << 1 << OptRect(QRectF(0.5, 0, 0.5, 1)) << r << QList<Mark>{};
    QTest::newRow("ovals and a text")
        << 0 << OptRect() << OptRect() << QList<Mark>{oval, wide, text};
    QTest::newRow("everything, starting on its side") << 3 << r << r << QList<Mark>{wide, text};
}

void CroppingTest::fourTurnsReturn() {
    QFETCH(int, turns);
    QFETCH(OptRect, crop);
    QFETCH(OptRect, selection);
    QFETCH(QList<Mark>, marks);
    Model m(testServices());
    m.setCurrent(redBluePng());
    m.setTurns(turns);
    m.setCrop(crop);
    m.setSelection(selection);
    m.setMarks(marks);

    for (int i = 0; i < 4; ++i)
        m.rotate();
    QCOMPARE(m.turns(), turns);
    COMPARE_RECT(m.crop(), crop);
    COMPARE_RECT(m.selection(), selection);
    const QList<Mark> back = m.marks();
    QCOMPARE(back.size(), marks.size());
    for (qsizetype i = 0; i < marks.size(); ++i) {
        QCOMPARE(back[i].id, marks[i].id);
        COMPARE_RECT(OptRect(back[i].rect), OptRect(marks[i].rect));
    }
}

// `pixels` is what matters, so the images are plain black JPEGs of the needed size.
void CroppingTest::cropSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("turns");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<QString>("size");

    QTest::newRow("no image") << QString() << 0 << OptRect() << OptRect() << u"0 × 0"_s;
    QTest::newRow("whole image") << blackJpeg(QSize(4000, 3000)) << 0 << OptRect() << OptRect()
                                 << u"4000 × 3000"_s;
    QTest::newRow("turned once: sides exchanged")
        << blackJpeg(QSize(4000, 3000)) << 1 << OptRect() << OptRect() << u"3000 × 4000"_s;
    // 0.5 × 201 = 100.5 becomes 101 and 0.5 × 203 = 101.5 becomes 102; each side is rounded on its
    // own.
    QTest::newRow("half a pixel rounds up")
        << blackJpeg(QSize(201, 203)) << 0 << OptRect(QRectF(0, 0, 0.5, 0.5)) << OptRect()
        << u"101 × 102"_s;
    QTest::newRow("just under half rounds down")
        << blackJpeg(QSize(1000, 1000)) << 0 << OptRect(QRectF(0, 0, 0.10049, 0.20049)) << OptRect()
        << u"100 × 200"_s;
    QTest::newRow("frame alone") << blackJpeg(QSize(201, 203)) << 0 << OptRect()
                                 << OptRect(QRectF(0.5, 0.5, 0.5, 0.5)) << u"101 × 102"_s;
    // The turn comes first and gives 3000 × 4000, of which the crop keeps 1500 × 2000; the frame
    // then takes 0.5 and 0.25 of that.
    QTest::newRow("frame inside a turned crop")
        << blackJpeg(QSize(4000, 3000)) << 1 << OptRect(QRectF(0.5, 0.5, 0.5, 0.5))
        << OptRect(QRectF(0, 0, 0.5, 0.25)) << u"750 × 500"_s;
}

void CroppingTest::cropSize() {
    QFETCH(QString, path);
    QFETCH(int, turns);
    QFETCH(OptRect, crop);
    QFETCH(OptRect, selection);
    QFETCH(QString, size);
    Model m(testServices());
    if (!path.isEmpty())
        m.setCurrent(path);
    m.setTurns(turns);
    m.setCrop(crop);
    m.setSelection(selection);
    QCOMPARE(m.cropSize(), size);
}

// The class is declared in a source file, so the output of moc is included after it, where the
// class is already known.
LARKSPINDLE_TEST_MAIN(CroppingTest)
#include "tst_cropping.moc"
