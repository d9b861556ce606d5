#include <QApplication>

#include "cropoverlay.h"
#include "geometry.h"
#include "locations.h"
#include "model.h"
#include "modeltesting.h"
#include "overlaycontrols.h"
#include "testenv.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace modeltesting;

using OptRect = std::optional<QRectF>;
using OptId = std::optional<QUuid>;

Q_DECLARE_METATYPE(OptRect)

namespace {

// A 1000 × 500 image on a 400 × 200 canvas: 0.4 points per pixel.
constexpr double k = 0.4;

/// The canvas over a model showing a black 1000 × 500 image, on screen.
struct Canvas {
    Model model{testServices()};
    CropOverlay overlay{&model};

    explicit Canvas(QSize image = QSize(1000, 500), QSize size = QSize(400, 200)) {
        model.setCurrent(blackJpeg(image));
        overlay.resize(size);
        overlay.show();
    }

    template <typename T> T* child(const QString& name) { return overlay.findChild<T*>(name); }
    QPushButton* button(const QString& text) {
        for (QPushButton* b : overlay.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
    QWidget* cropBar() { return child<QWidget>(u"cropBar"_s); }
    QWidget* wholePanel() { return child<QWidget>(u"wholePanel"_s); }
    QWidget* removeButton() { return overlay.findChild<RemoveButton*>(); }
    QLineEdit* field() { return overlay.findChild<QLineEdit*>(); }

    void press(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mousePress(&overlay, Qt::LeftButton, modifiers, at);
    }
    void moveTo(QPoint at) { QTest::mouseMove(&overlay, at); }
    void release(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseRelease(&overlay, Qt::LeftButton, modifiers, at);
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = {}) {
        press(at, modifiers);
        release(at, modifiers);
    }
    /// A drag in a few pointer moves, as a hand makes it.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}) {
        press(from, modifiers);
        for (int i = 1; i <= 4; ++i)
            moveTo(from + (to - from) * i / 4);
        release(to, modifiers);
    }

    [[nodiscard]] Mark only() const {
        const QList<Mark> marks = model.marks();
        return marks.size() == 1 ? marks.first() : Mark();
    }
};

QPointF centreOf(const QWidget* w) {
    return QRectF(w->geometry()).center();
}

bool near(QPointF a, QPointF b, double tolerance = 1) {
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

/// The smallest rectangle holding every red pixel of `image` inside `within`.
QRect redBounds(const QImage& image, QRect within) {
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (isRed(image.pixelColor(x, y)))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// Whether `image` has a red pixel within `radius` pixels of `p`.
bool redNear(const QImage& image, QPointF p, int radius) {
    const QPoint c = p.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            if (image.rect().contains(x, y) && isRed(image.pixelColor(x, y)))
                return true;
    return false;
}

} // namespace

class CropOverlayTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cropBarFollowsTheFrame_data();
    void cropBarFollowsTheFrame();
    void cropAndWholeImage();
    void cancelDropsTheFrame();
    void escapeStepsBack();
    void ovalDrawResizeCopy();
    void textPlaceTypeAndEscape();
    void secondClickOpensText();
    void pressElsewhereEndsTyping();
    void removeButtonPlacement();
    void hoverCursors();
    void canvasRedIsFileRed();
    void typedTextWhereItIsDrawn_data();
    void typedTextWhereItIsDrawn();
    void markFarLargerThanTheImage();
};

void CropOverlayTest::cropBarFollowsTheFrame_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("below the frame") << QPoint(40, 40) << QPoint(200, 120) << QPointF(120, 148);
    QTest::newRow("near the bottom: above its bottom edge")
        << QPoint(40, 40) << QPoint(200, 160) << QPointF(120, 132);
    QTest::newRow("near the left edge: 95 from it")
        << QPoint(2, 40) << QPoint(40, 100) << QPointF(95, 128);
    QTest::newRow("near the right edge: 95 from it")
        << QPoint(360, 20) << QPoint(398, 60) << QPointF(305, 88);
}

// The bar hides while the frame is drawn and comes back under it (or above, near the bottom).
void CropOverlayTest::cropBarFollowsTheFrame() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QPointF, centre);
    Canvas c;
    c.press(from);
    c.moveTo((from + to) / 2);
    QVERIFY(c.overlay.cropGrab());
    QVERIFY(c.cropBar()->isHidden());
    c.moveTo(to);
    c.release(to);
    QVERIFY(!c.overlay.cropGrab());
    COMPARE_RECT(c.model.selection(), OptRect(QRectF(QPointF(from.x() / 400.0, from.y() / 200.0),
                                                     QPointF(to.x() / 400.0, to.y() / 200.0))));
    QTRY_VERIFY(c.cropBar()->isVisible());
    QVERIFY2(near(centreOf(c.cropBar()), centre), describe(centreOf(c.cropBar())).constData());

    // A new drag hides it again until the release.
    c.press(QPoint(300, 10));
    c.moveTo(QPoint(390, 30));
    QTRY_VERIFY(c.cropBar()->isHidden());
    c.release(QPoint(390, 30));
    QTRY_VERIFY(c.cropBar()->isVisible());
}

void CropOverlayTest::cropAndWholeImage() {
    Canvas c;
    c.drag(QPoint(40, 40), QPoint(200, 120));
    QTRY_VERIFY(c.cropBar()->isVisible());
    QVERIFY(c.wholePanel()->isHidden());
    QPushButton* crop = c.button(u"Crop"_s);
    QVERIFY(crop);
    QVERIFY(crop->isDefault());
    QTest::mouseClick(crop, Qt::LeftButton);
    COMPARE_RECT(c.model.crop(), OptRect(QRectF(0.1, 0.2, 0.4, 0.4)));
    QCOMPARE(c.model.selection(), std::nullopt);
    QTRY_VERIFY(c.cropBar()->isHidden());
    QTRY_VERIFY(c.wholePanel()->isVisible());
    QPushButton* whole = c.button(u"Whole image"_s);
    QCOMPARE(whole->toolTip(), u"Undo the crop (Esc)"_s);
    // Top-right corner, 8 points in.
    QCOMPARE(c.wholePanel()->geometry().topRight(), QPoint(400 - 8 - 1, 8));

    QTest::mouseClick(whole, Qt::LeftButton);
    QCOMPARE(c.model.crop(), std::nullopt);
    QTRY_VERIFY(c.wholePanel()->isHidden());
}

void CropOverlayTest::cancelDropsTheFrame() {
    Canvas c;
    c.drag(QPoint(40, 40), QPoint(200, 120));
    QTRY_VERIFY(c.cropBar()->isVisible());
    QTest::mouseClick(c.button(u"Cancel"_s), Qt::LeftButton);
    QCOMPARE(c.model.selection(), std::nullopt);
    QCOMPARE(c.model.crop(), std::nullopt);
    QTRY_VERIFY(c.cropBar()->isHidden());
}

// Escape in the field ends typing; the window's Escape (cancelCrop) then drops the picked
// mark, the frame and the crop, and the controls follow each step.
void CropOverlayTest::escapeStepsBack() {
    Canvas c;
    c.model.setCrop(QRectF(0, 0, 1, 1));
    c.model.setSelection(QRectF(0.5, 0.5, 0.25, 0.25));
    c.model.setTool(Tool::text);
    c.click(QPoint(50, 50));
    QTRY_VERIFY(c.field()->isVisible());
    QTest::keyClicks(c.field(), u"Hi"_s);
    QVERIFY(c.cropBar()->isVisible());

    QTest::keyClick(c.field(), Qt::Key_Escape);
    QCOMPARE(c.model.editing(), std::nullopt);
    QVERIFY(c.field()->isHidden());
    QCOMPARE(c.only().text, std::optional(u"Hi"_s));
    QTRY_VERIFY(c.removeButton()->isVisible());

    c.model.cancelCrop();
    QCOMPARE(c.model.picked(), std::nullopt);
    QTRY_VERIFY(c.removeButton()->isHidden());
    QVERIFY(c.cropBar()->isVisible());

    c.model.cancelCrop();
    QCOMPARE(c.model.selection(), std::nullopt);
    QTRY_VERIFY(c.cropBar()->isHidden());
    QTRY_VERIFY(c.wholePanel()->isVisible());

    c.model.cancelCrop();
    QCOMPARE(c.model.crop(), std::nullopt);
    QTRY_VERIFY(c.wholePanel()->isHidden());
}

void CropOverlayTest::ovalDrawResizeCopy() {
    Canvas c;
    c.model.setTool(Tool::oval);
    c.drag(QPoint(100, 50), QPoint(200, 130));
    const Mark oval = c.only();
    QVERIFY(!oval.isText());
    QCOMPARE(oval.rect, QRectF(250, 125, 250, 200));
    QCOMPARE(oval.size, c.model.newLine());
    QCOMPARE(c.model.picked(), OptId(oval.id));
    QTRY_VERIFY(c.removeButton()->isVisible());

    // The bottom-right handle of the picked oval.
    c.drag(QPoint(200, 130), QPoint(240, 150));
    QCOMPARE(c.only().rect, QRectF(250, 125, 350, 250));

    // Alt on the ring drags a copy off; the original stays.
    const Mark resized = c.only();
    c.press(QPoint(100, 100), Qt::AltModifier);
    c.moveTo(QPoint(130, 100));
    QVERIFY(c.overlay.markGrab());
    QTRY_VERIFY(c.removeButton()->isHidden()); // no mark controls while a mark is dragged
    c.moveTo(QPoint(150, 100));
    c.release(QPoint(150, 100), Qt::AltModifier);
    QCOMPARE(c.model.marks().size(), 2);
    QCOMPARE(c.model.marks().first(), resized);
    const Mark copy = c.model.marks().last();
    QVERIFY(copy.id != resized.id);
    QCOMPARE(copy.rect, resized.rect.translated(50 / k, 0));
    QCOMPARE(c.model.picked(), OptId(copy.id));

    // Ctrl-click on the copy without moving leaves the list as it was; nothing stays picked.
    const QList<Mark> before = c.model.marks();
    c.click(QPoint(150, 100), Qt::ControlModifier);
    QCOMPARE(c.model.marks(), before);
    QCOMPARE(c.model.picked(), std::nullopt);

    // A click with the oval tool creates nothing.
    c.click(QPoint(20, 180));
    QCOMPARE(c.model.marks(), before);
}

void CropOverlayTest::textPlaceTypeAndEscape() {
    Canvas c;
    c.model.setTool(Tool::text);
    c.click(QPoint(50, 60));
    const Mark placed = c.only();
    QCOMPARE(placed.text, std::optional(QString()));
    QCOMPARE(placed.rect.topLeft(), QPointF(50 / k, 60 / k));
    QCOMPARE(c.model.picked(), OptId(placed.id));
    QCOMPARE(c.model.editing(), OptId(placed.id));
    QLineEdit* field = c.field();
    QVERIFY(field->isVisible());
    QCOMPARE(field->placeholderText(), u"Text"_s);
    QCOMPARE(field->x() + TypingField::textOffset().x(), 50);
    const auto white = [&] { return static_cast<TypingField*>(c.field())->whiteArea(); };
    QCOMPARE(white().width(), 140);
    QCOMPARE(QFontInfo(field->font()).family(), markFont(1).family());
    QVERIFY(std::abs(QFontMetricsF(field->font()).ascent() - markAscent(placed.size * k)) < 0.5);
    QTRY_VERIFY(field->hasFocus());

    // The model's text follows every key.
    QTest::keyClick(field, 'H');
    QCOMPARE(c.only().text, std::optional(u"H"_s));
    QTest::keyClick(field, 'i');
    QCOMPARE(c.only().text, std::optional(u"Hi"_s));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(c.only().text, std::optional(QString()));

    // Escape on an empty text removes it.
    QTest::keyClick(field, Qt::Key_Escape);
    QCOMPARE(c.model.editing(), std::nullopt);
    QVERIFY(c.model.marks().isEmpty());
    QVERIFY(field->isHidden());
    QTRY_VERIFY(c.removeButton()->isHidden());

    // Return keeps a typed text, picked. (The abandoned text's id stays picked until a press.)
    c.model.setPicked(std::nullopt);
    c.click(QPoint(30, 30));
    QTest::keyClicks(c.field(), u"Hello there, a long line"_s);
    const QRectF r = onScreen(c.only().box(), c.model.shown(), k);
    QCOMPARE(white().width(), int(std::ceil(r.width() + 40)));
    QTest::keyClick(c.field(), Qt::Key_Return);
    QCOMPARE(c.model.editing(), std::nullopt);
    QCOMPARE(c.only().text, std::optional(u"Hello there, a long line"_s));
    QCOMPARE(c.model.picked(), OptId(c.only().id));
    QTRY_VERIFY(c.removeButton()->isVisible());
}

void CropOverlayTest::secondClickOpensText() {
    Canvas c;
    const Mark hi(u"Hello there"_s, QRectF(100, 100, 0, 0), 30);
    c.model.setMarks({hi});
    c.model.setTool(Tool::text);
    // Well away from the handle at the bottom-right corner.
    const QRectF r = onScreen(hi.box(), c.model.shown(), k);
    const QPoint inside = QPointF(r.left() + 5, r.center().y()).toPoint();
    c.click(inside);
    QCOMPARE(c.model.picked(), OptId(hi.id));
    QCOMPARE(c.model.editing(), std::nullopt);
    // The second click, as a double-click delivers it: its press comes twice.
    c.press(inside);
    QMouseEvent twice(QEvent::MouseButtonDblClick, inside, c.overlay.mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&c.overlay, &twice);
    c.release(inside);
    QCOMPARE(c.model.editing(), OptId(hi.id));
    QTRY_VERIFY(c.field()->isVisible());
    QCOMPARE(c.field()->text(), u"Hello there"_s);
}

// A press outside the open field ends typing, also on another mark, and picks that mark.
void CropOverlayTest::pressElsewhereEndsTyping() {
    Canvas c;
    const Mark ring(std::nullopt, QRectF(500, 250, 200, 100), 4);
    c.model.setMarks({ring});
    c.model.setTool(Tool::text);
    c.click(QPoint(20, 20));
    QVERIFY(c.field()->isVisible());
    c.click(onScreen(ring.rect, c.model.shown(), k).topLeft().toPoint() + QPoint(0, 20));
    QCOMPARE(c.model.editing(), std::nullopt);
    QCOMPARE(c.model.marks(), QList<Mark>{ring}); // the empty text is gone
    QCOMPARE(c.model.picked(), OptId(ring.id));
    QVERIFY(c.field()->isHidden());
}

void CropOverlayTest::removeButtonPlacement() {
    Canvas c;
    // In the top-right corner: pulled in to 12 from the top and the right edge.
    const Mark corner(std::nullopt, QRectF(900, 0, 100, 50), 4);
    const Mark middle(std::nullopt, QRectF(300, 200, 100, 50), 4);
    c.model.setMarks({corner, middle});
    c.model.setPicked(corner.id);
    QTRY_VERIFY(c.removeButton()->isVisible());
    QVERIFY(near(centreOf(c.removeButton()), QPointF(388, 12)));
    QCOMPARE(c.removeButton()->toolTip(), u"Remove this mark (Delete)"_s);

    c.model.setPicked(middle.id);
    // Box on screen (120, 80, 40, 20): 16 right of and above it.
    QVERIFY(near(centreOf(c.removeButton()), QPointF(176, 64)));
    QTest::mouseClick(c.removeButton(), Qt::LeftButton);
    QCOMPARE(c.model.marks(), QList<Mark>{corner});
    QCOMPARE(c.model.picked(), std::nullopt);
    QTRY_VERIFY(c.removeButton()->isHidden());
}

void CropOverlayTest::hoverCursors() {
    Canvas c;
    c.model.setSelection(QRectF(0.25, 0.25, 0.5, 0.5)); // (100, 50, 200, 100) on the canvas
    auto shapeAt = [&](QPoint p) {
        c.moveTo(p);
        return c.overlay.cursor().shape();
    };
    QCOMPARE(shapeAt(QPoint(200, 100)), Qt::OpenHandCursor);
    QCOMPARE(shapeAt(QPoint(95, 100)), Qt::SizeHorCursor);
    QCOMPARE(shapeAt(QPoint(200, 152)), Qt::SizeVerCursor);
    QCOMPARE(shapeAt(QPoint(302, 148)), Qt::SizeFDiagCursor);
    QCOMPARE(shapeAt(QPoint(302, 52)), Qt::SizeBDiagCursor);
    QCOMPARE(shapeAt(QPoint(20, 20)), Qt::CrossCursor);

    // While a drag runs the cursor stays, also when the pointer leaves.
    c.press(QPoint(200, 100));
    c.moveTo(QPoint(40, 40));
    QCOMPARE(c.overlay.cursor().shape(), Qt::CrossCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&c.overlay, &leave);
    QCOMPARE(c.overlay.cursor().shape(), Qt::CrossCursor);
    c.release(QPoint(40, 40));
    QCOMPARE(c.overlay.cursor().shape(), Qt::OpenHandCursor);
    QCoreApplication::sendEvent(&c.overlay, &leave);
    QCOMPARE(c.overlay.cursor().shape(), Qt::ArrowCursor);

    const Mark ring(std::nullopt, QRectF(500, 250, 200, 100), 4); // (200, 100, 80, 40)
    c.model.setMarks({ring});
    c.model.setTool(Tool::oval);
    QCOMPARE(shapeAt(QPoint(200, 120)), Qt::OpenHandCursor);
    QCOMPARE(shapeAt(QPoint(240, 120)), Qt::CrossCursor);
    QTest::mouseMove(&c.overlay, QPoint(200, 120));
    QMouseEvent copyHover(QEvent::MouseMove, QPointF(200, 121),
                          c.overlay.mapToGlobal(QPointF(200, 121)), Qt::NoButton, Qt::NoButton,
                          Qt::AltModifier);
    QCoreApplication::sendEvent(&c.overlay, &copyHover);
    QCOMPARE(c.overlay.cursor().shape(), Qt::DragCopyCursor);
    c.model.setTool(Tool::text);
    QCOMPARE(shapeAt(QPoint(240, 120)), Qt::IBeamCursor);
}

// What the canvas draws red, the saved file has red: the oval's ring and the text's glyphs,
// mapped from canvas points to image pixels, within two pixels.
void CropOverlayTest::canvasRedIsFileRed() {
    Canvas c(QSize(1000, 500), QSize(500, 250));
    const double scale = 0.5;
    c.model.setJpeg(false);
    c.model.setMaxEdge(0);

    c.model.setTool(Tool::oval);
    c.drag(QPoint(100, 60), QPoint(300, 200));
    c.model.setTool(Tool::text);
    c.click(QPoint(330, 40));
    QTest::keyClicks(c.field(), u"Hi"_s);
    QTest::keyClick(c.field(), Qt::Key_Return);
    const QList<Mark> marks = c.model.marks();
    QCOMPARE(marks.size(), 2);
    c.model.setPicked(std::nullopt);

    const QImage screen = c.overlay.grab().toImage();
    QCOMPARE(screen.size(), QSize(500, 250));
    c.model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!c.model.saving(), 30000);
    const QStringList saved = QDir(outDir()).entryList({u"snap-*.png"_s}, QDir::Files);
    QCOMPARE(saved.size(), 1);
    const QImage file = readBack(outDir() + u'/' + saved.first());
    QCOMPARE(file.size(), QSize(1000, 500));

    // Along the ring, every 10 degrees, the canvas is red; so is the file.
    const QRectF ring = onScreen(marks[0].rect, c.model.shown(), scale);
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double a = qDegreesToRadians(double(degrees));
        const QPointF on(ring.center().x() + ring.width() / 2 * std::cos(a),
                         ring.center().y() + ring.height() / 2 * std::sin(a));
        QVERIFY2(redNear(screen, on, 1), qPrintable(u"canvas at %1°"_s.arg(degrees)));
        QVERIFY2(redNear(file, on / scale, 2), qPrintable(u"file at %1°"_s.arg(degrees)));
    }

    // Every red canvas pixel, ring and glyphs alike, is red in the file.
    const QRectF text = onScreen(marks[1].box(), c.model.shown(), scale);
    int inGlyphs = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (!isRed(screen.pixelColor(x, y)))
                continue;
            const QPointF centre(x + 0.5, y + 0.5);
            inGlyphs += text.contains(centre);
            QVERIFY2(redNear(file, centre / scale, 2), qPrintable(u"at %1, %2"_s.arg(x).arg(y)));
        }
    }
    QVERIFY2(inGlyphs > 20, qPrintable(QString::number(inGlyphs)));
}

void CropOverlayTest::typedTextWhereItIsDrawn_data() {
    QTest::addColumn<QPoint>("at"); ///< where the text is placed, in canvas points
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("margin"); ///< of the window around the canvas, on every side
    QTest::addColumn<bool>("coincide");
    const QString hello = u"Hello there"_s;
    QTest::newRow("in the middle") << QPoint(40, 80) << hello << 60 << true;
    QTest::newRow("60 points from the right edge") << QPoint(370, 80) << hello << 60 << true;
    QTest::newRow("at the bottom edge") << QPoint(40, 208) << hello << 60 << true;
    QTest::newRow("in the bottom-right corner") << QPoint(400, 208) << hello << 60 << true;
    // No room right of the text: the field moves in, and the drawn text runs off the canvas.
    QTest::newRow("against the window's edge")
        << QPoint(370, 80) << u"Hello there, a longer line"_s << 10 << false;
}

// While a text is typed, its field shows it whole, also where the canvas ends; once typing
// ends, the drawn text covers the pixels the typed one did. The canvas lies in a window, as
// in the application, at a scale that gives the text a fractional size.
void CropOverlayTest::typedTextWhereItIsDrawn() {
    QFETCH(QPoint, at);
    QFETCH(QString, text);
    QFETCH(int, margin);
    QFETCH(bool, coincide);
    Model model{testServices()};
    model.setCurrent(blackJpeg(QSize(1000, 500)));
    QWidget window;
    window.resize(430 + 2 * margin, 215 + 2 * margin);
    auto* overlay = new CropOverlay(&model, &window);
    overlay->setGeometry(margin, margin, 430, 215);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect canvas = overlay->geometry();

    model.setTool(Tool::text);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, at);
    auto* field = window.findChild<QLineEdit*>();
    QVERIFY(field && field->isVisible());
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, text);
    QCOMPARE(model.marks().size(), 1);
    const Mark mark = model.marks().first();
    QCOMPARE(mark.text, std::optional(text));
    const double scale = 430.0 / 1000;
    const QRectF ink =
        onScreen(markShape(mark).boundingRect(), model.shown(), scale).translated(margin, margin);
    const QImage typing = window.grab().toImage();

    const QRect placed(field->mapTo(&window, QPoint(0, 0)), field->size());
    QVERIFY2(window.rect().contains(placed), describe(OptRect(placed)).constData());
    const QRect typed = redBounds(typing, window.rect());
    QVERIFY2(typed.width() >= ink.width() - 1 && typed.height() >= ink.height() - 1,
             (describe(OptRect(typed)) + " of " + describe(OptRect(ink))).constData());

    QTest::keyClick(field, Qt::Key_Return);
    model.setPicked(std::nullopt);
    QVERIFY(field->isHidden());
    if (!coincide)
        return;
    const QImage drawn = window.grab().toImage();
    const QRect before = redBounds(typing, canvas);
    const QRect after = redBounds(drawn, canvas);
    QVERIFY(!after.isEmpty());
    QVERIFY2(
        std::abs(before.left() - after.left()) <= 1 && std::abs(before.top() - after.top()) <= 1 &&
            std::abs(before.right() - after.right()) <= 1 &&
            std::abs(before.bottom() - after.bottom()) <= 1,
        ("typed " + describe(OptRect(before)) + ", drawn " + describe(OptRect(after))).constData());
}

// A mark pasted from a 12000 × 9000 photo onto an 8 × 8 image, 50 points per pixel here: at
// the canvas's scale the whole oval would be 200,000 points across. What shows of it is drawn,
// follows a drag, and is saved.
void CropOverlayTest::markFarLargerThanTheImage() {
    Canvas c(QSize(8, 8), QSize(400, 400));
    c.model.setJpeg(false);
    c.model.setMaxEdge(0);
    // Its leftmost point at (3, 4): the ring's 2-pixel line covers pixels 2 and 3 there.
    const Mark huge(std::nullopt, QRectF(3, 4 - 1500, 4000, 3000), 2);
    c.model.setMarks({huge});
    c.model.setPicked(huge.id);

    const auto redAt = [&](int x) { return isRed(c.overlay.grab().toImage().pixelColor(x, 200)); };
    QVERIFY(redAt(150));
    QVERIFY(!redAt(50));  // outside the oval
    QVERIFY(!redAt(300)); // inside it

    c.model.setTool(Tool::oval);
    c.drag(QPoint(150, 200), QPoint(200, 200));
    QCOMPARE(c.only().rect, huge.rect.translated(1, 0));
    QVERIFY(redAt(200));
    QVERIFY(!redAt(110));

    const QStringList before = QDir(outDir()).entryList({u"snap-*.png"_s}, QDir::Files);
    c.model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!c.model.saving(), 30000);
    QStringList saved = QDir(outDir()).entryList({u"snap-*.png"_s}, QDir::Files);
    for (const QString& name : before)
        saved.removeOne(name);
    QCOMPARE(saved.size(), 1);
    const QImage file = readBack(outDir() + u'/' + saved.first());
    QCOMPARE(file.size(), QSize(8, 8));
    for (int x = 0; x < 8; ++x)
        QVERIFY2(isRed(file.pixelColor(x, 4)) == (x == 3 || x == 4),
                 qPrintable(QString::number(x)));
}

LARKSPINDLE_WIDGET_TEST_MAIN(CropOverlayTest)
#include "tst_cropoverlay.moc"
