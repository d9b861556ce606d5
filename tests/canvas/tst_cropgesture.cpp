/*
 * Checks how presses and drags on a canvas create, move, resize and clear a crop frame, and how
 * the frame's handles are laid out. Pointer positions are in canvas points while selections are
 * fractions of the canvas, so the rows are written in points and converted before they are
 * compared. A press passes no grab to `cropDrag`; the grab it returns, together with the
 * selection, has to be handed to the next step. `hold` and `cursor` are tested apart from that
 * chain, with expected grabs built from short edge names.
 */
#include "cropgesture.h"

#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

using OptRect = std::optional<QRectF>;
using Points = QList<QPointF>;

// QTest carries column values through Qt's meta-type system, so a type used in `addColumn` and
// `QFETCH` is registered here, at global scope, before the first use.
Q_DECLARE_METATYPE(OptRect)
Q_DECLARE_METATYPE(Grab)

namespace {

// A canvas of powers of two keeps the boundary rows exact in binary: on it the frame below
// covers (128, 64, 256, 128) points.
const QSizeF canvas(512, 256);
const QRectF frame(0.25, 0.25, 0.5, 0.5);

/// A grab of the edges named in `edges` ("l", "rb", …), or of the body ("move"), of `from`.
Grab grabOf(const QString& edges, QRectF from = frame) {
    Grab g;
    // An empty name stands for drawing a new frame. The result is a default grab and `from` is
    // ignored, so the expected value for such a press carries no frame even when a selection
    // exists.
    if (edges.isEmpty())
        return g;
    g.move = edges == u"move"_s;
    // The letters are looked up one by one, so their order does not matter: "lt" and "tl" give the
    // same grab. A body grab leaves all four edge flags off.
    g.l = !g.move && edges.contains(u'l');
    g.r = !g.move && edges.contains(u'r');
    g.t = !g.move && edges.contains(u't');
    g.b = !g.move && edges.contains(u'b');
    g.from = from;
    return g;
}

// Turns points on the test canvas into the fractions a selection is stored in: `points(20, 20, 80,
// 40)` gives (0.0390625, 0.078125, 0.15625, 0.15625).
QRectF points(double x, double y, double w, double h) {
    return {x / canvas.width(), y / canvas.height(), w / canvas.width(), h / canvas.height()};
}

// The reverse of `points()`, for failure messages: a selection is printed in the units the rows
// are written in, and a missing one as "none".
QByteArray describe(const OptRect& r) {
    if (!r)
        return "none";
    return QByteArray::number(r->x() * canvas.width()) + ", " +
           QByteArray::number(r->y() * canvas.height()) + ", " +
           QByteArray::number(r->width() * canvas.width()) + ", " +
           QByteArray::number(r->height() * canvas.height()) + " points";
}

/// The open polylines of a path, as lists of points.
QList<Points> polylines(const QPainterPath& path) {
    QList<Points> lines;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A move starts a new line and its own point is then appended below, so each line includes
        // its starting point. The path has to begin with a move, because `last()` needs a line to
        // exist.
        if (e.isMoveTo())
            lines.append(Points());
        lines.last().append(QPointF(e));
    }
    return lines;
}

} // namespace

// QTest runs the private slots in declaration order. A slot with a `_data` partner runs once per
// row of that partner, and each row starts from fresh locals, so no selection or grab passes from
// one row to another.
class CropGestureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdReach_data();
    void holdReach();
    void cursorShapes_data();
    void cursorShapes();
    void cropDragSteps_data();
    void cropDragSteps();
    void grabIsTakenOnce();
    void exactThresholdsEverywhere_data();
    void exactThresholdsEverywhere();
    void handleTicks_data();
    void handleTicks();
    void handleArmLength_data();
    void handleArmLength();
    void handlePathOrder();
};

// The reach is 9 points on both sides of an edge, but its outer limit differs: 9 outside the left
// or top edge still holds it (x 119, y 55), while 9 outside the right or bottom edge does not (x
// 393, y 201). Past the reach, a point inside the frame holds the body and a point outside starts
// a new frame.
void CropGestureTest::holdReach_data() {
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<QString>("edges");
    // The frame's left edge is at x 128, its right edge at 384, top 64, bottom 192.
    const OptRect f = frame;
    QTest::newRow("no selection: new frame") << OptRect() << QPointF(256, 128) << u""_s;
    QTest::newRow("on the left edge") << f << QPointF(128, 128) << u"l"_s;
    QTest::newRow("8 outside the left edge") << f << QPointF(120, 128) << u"l"_s;
    QTest::newRow("exactly 9 outside the left edge") << f << QPointF(119, 128) << u"l"_s;
    QTest::newRow("9.5 outside the left edge") << f << QPointF(118.5, 128) << u""_s;
    QTest::newRow("8 outside the right edge") << f << QPointF(392, 128) << u"r"_s;
    QTest::newRow("exactly 9 outside the right edge") << f << QPointF(393, 128) << u""_s;
    QTest::newRow("exactly 9 above the top edge") << f << QPointF(256, 55) << u"t"_s;
    QTest::newRow("8 below the bottom edge") << f << QPointF(256, 200) << u"b"_s;
    QTest::newRow("exactly 9 below the bottom edge") << f << QPointF(256, 201) << u""_s;
    QTest::newRow("9 inside the left edge") << f << QPointF(137, 128) << u"l"_s;
    QTest::newRow("10 inside every edge: move") << f << QPointF(138, 74) << u"move"_s;
    // 3 points left of x 128 and 4 above y 64: both edges are in reach, so the press takes the
    // corner.
    QTest::newRow("near the top-left corner") << f << QPointF(125, 60) << u"lt"_s;
    QTest::newRow("near the top-right corner") << f << QPointF(390, 70) << u"rt"_s;
    QTest::newRow("near the bottom-left corner") << f << QPointF(130, 195) << u"lb"_s;
    QTest::newRow("near the bottom-right corner") << f << QPointF(390, 195) << u"rb"_s;
    // 15 points wide, the middle 7.5 points from both edges.
    QTest::newRow("narrow frame: the left edge wins")
        << OptRect(points(128, 64, 15, 128)) << QPointF(135.5, 128) << u"l"_s;
    QTest::newRow("low frame: the top edge wins")
        << OptRect(points(128, 64, 256, 15)) << QPointF(256, 71.5) << u"t"_s;
}

void CropGestureTest::holdReach() {
    QFETCH(OptRect, selection);
    QFETCH(QPointF, p);
    QFETCH(QString, edges);
    // The whole grab is compared, including the frame it was taken from. Without a selection
    // `value_or` only supplies an argument, since the row's empty edge name makes `grabOf` ignore
    // it.
    QCOMPARE(hold(p, canvas, selection), grabOf(edges, selection.value_or(QRectF())));
}

void CropGestureTest::cursorShapes_data() {
    QTest::addColumn<QString>("edges");
    QTest::addColumn<Qt::CursorShape>("shape");
    QTest::newRow("move") << u"move"_s << Qt::OpenHandCursor;
    QTest::newRow("left") << u"l"_s << Qt::SizeHorCursor;
    QTest::newRow("right") << u"r"_s << Qt::SizeHorCursor;
    QTest::newRow("top") << u"t"_s << Qt::SizeVerCursor;
    QTest::newRow("bottom") << u"b"_s << Qt::SizeVerCursor;
    QTest::newRow("top-left") << u"lt"_s << Qt::SizeFDiagCursor;
    QTest::newRow("bottom-right") << u"rb"_s << Qt::SizeFDiagCursor;
    QTest::newRow("top-right") << u"rt"_s << Qt::SizeBDiagCursor;
    QTest::newRow("bottom-left") << u"lb"_s << Qt::SizeBDiagCursor;
    QTest::newRow("new frame") << u""_s << Qt::CrossCursor;
}

// The grab is built directly instead of through `hold`, so a change in reach cannot disturb these
// rows. Opposite corners share a diagonal cursor.
void CropGestureTest::cursorShapes() {
    QFETCH(QString, edges);
    QFETCH(Qt::CursorShape, shape);
    QCOMPARE(cursor(grabOf(edges)), shape);
}

// `start` is the press and `moves` the later pointer positions; with no moves the row tests the
// press alone. In the last row the press at x 513.5 is 9.5 points from the left edge at 504, just
// out of its reach, so the right edge is taken. The border would stop that edge at 512, but the
// minimum width of 12 puts it at 516, beyond the canvas.
void CropGestureTest::cropDragSteps_data() {
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<Points>("moves");
    QTest::addColumn<OptRect>("expected");
    const OptRect f = frame;
    const OptRect none;
    QTest::newRow("click with no selection") << none << QPointF(20, 20) << Points{} << none;
    QTest::newRow("click outside the frame clears it") << f << QPointF(20, 20) << Points{} << none;
    QTest::newRow("click inside the frame keeps it") << f << QPointF(256, 128) << Points{} << f;
    QTest::newRow("drag outside the frame draws a new one")
        << f << QPointF(20, 20) << Points{{60, 40}, {100, 60}} << OptRect(points(20, 20, 80, 40));
    QTest::newRow("drawing up and to the left")
        << none << QPointF(100, 60) << Points{{20, 20}} << OptRect(points(20, 20, 80, 40));
    QTest::newRow("drawing beyond the canvas is clipped")
        << none << QPointF(400, 200) << Points{{600, 300}} << OptRect(points(400, 200, 112, 56));
    // Both sides need at least 4 points: this frame is 80 wide, but 23.9 − 20 leaves 3.9 of
    // height. The old selection is not restored.
    QTest::newRow("3.9 points high is dropped")
        << f << QPointF(20, 20) << Points{{100, 23.9}} << none;
    QTest::newRow("4 by 4 points is kept")
        << none << QPointF(20, 20) << Points{{24, 24}} << OptRect(points(20, 20, 4, 4));
    // The first move gives 2 by 2 points and so no selection. The grab outlives that, which lets
    // the next move draw 10 by 10 from the same start.
    QTest::newRow("grown back over 4 after dropping")
        << none << QPointF(20, 20) << Points{{22, 22}, {30, 30}} << OptRect(points(20, 20, 10, 10));
    QTest::newRow("move stops at the right border")
        << f << QPointF(256, 128) << Points{{300, 128}, {456, 128}}
        << OptRect(points(256, 64, 256, 128));
    QTest::newRow("move stops at the top border")
        << f << QPointF(256, 128) << Points{{256, 0}} << OptRect(points(128, 0, 256, 128));
    // The first move is stopped at the borders. The second is still measured from the press, 266 −
    // 256 = 10 and 138 − 128 = 10, so the distance lost at the border does not shift the frame.
    QTest::newRow("move back and forth counts from the start")
        << f << QPointF(256, 128) << Points{{500, 250}, {266, 138}}
        << OptRect(points(138, 74, 256, 128));
    // The opposite edge stays at 384 and the dragged one halts at 384 − 12 = 372; the frame does
    // not flip over.
    QTest::newRow("left edge past the right edge stops 12 wide")
        << f << QPointF(128, 128) << Points{{500, 128}} << OptRect(points(372, 64, 12, 128));
    QTest::newRow("right edge past the left edge stops 12 wide")
        << f << QPointF(384, 128) << Points{{0, 128}} << OptRect(points(128, 64, 12, 128));
    QTest::newRow("bottom edge past the top edge stops 12 high")
        << f << QPointF(256, 192) << Points{{256, 0}} << OptRect(points(128, 64, 256, 12));
    // Only the dragged edge is clipped: the bottom stays at 192, so the height grows from 128 to
    // 192.
    QTest::newRow("top edge beyond the canvas stops at the border")
        << f << QPointF(256, 64) << Points{{256, -50}} << OptRect(points(128, 0, 256, 192));
    QTest::newRow("bottom-right corner moves two edges")
        << f << QPointF(384, 192) << Points{{400, 220}} << OptRect(points(128, 64, 272, 156));
    QTest::newRow("top-left corner moves two edges")
        << f << QPointF(128, 64) << Points{{100, 80}} << OptRect(points(100, 80, 284, 112));
    // 8 points wide against the right border; its right edge grabbed from outside the canvas.
    QTest::newRow("minimum size wins over the border")
        << OptRect(points(504, 64, 8, 128)) << QPointF(513.5, 128) << Points{}
        << OptRect(points(504, 64, 12, 128));
}

// Runs a drag as the canvas does: the press is the first step, each step gets the grab the
// previous one returned and the selection it wrote.
void CropGestureTest::cropDragSteps() {
    QFETCH(OptRect, selection);
    QFETCH(QPointF, start);
    QFETCH(Points, moves);
    QFETCH(OptRect, expected);
    // With no grab passed in, this step works one out from the start point and the selection, and
    // already applies it: a press outside the frame clears the selection here.
    CropStep step = cropDrag(std::nullopt, start, start, canvas, selection);
    for (const QPointF& loc : moves)
        step = cropDrag(step.grab, start, loc, canvas, step.selection);
    // Compared by hand rather than with `QCOMPARE` so that a failure shows both frames in points.
    QVERIFY2(step.selection.has_value() == expected.has_value() &&
                 (!expected || *step.selection == *expected),
             describe(step.selection) + " instead of " + describe(expected));
}

// The grab comes from the press; a frame that has moved under the pointer does not change it.
void CropGestureTest::grabIsTakenOnce() {
    const CropStep first = cropDrag(std::nullopt, {128, 128}, {128, 128}, canvas, frame);
    QCOMPARE(first.grab, grabOf(u"l"_s));
    const CropStep later =
        cropDrag(first.grab, {128, 128}, {200, 128}, canvas, points(0, 0, 50, 50));
    QCOMPARE(later.grab, first.grab);
    // The left edge follows the pointer to 200 and the right edge stays at 384, giving 184 points.
    // These numbers come from the frame stored in the grab, not from the 50 by 50 selection passed
    // to this step.
    QCOMPARE(later.selection, OptRect(points(200, 64, 184, 128)));
}

void CropGestureTest::exactThresholdsEverywhere_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("step"); ///< between pointer positions: half points on a 2× screen
    QTest::newRow("774 × 516") << QSizeF(774, 516) << 1.0;
    QTest::newRow("1000 × 667") << QSizeF(1000, 667) << 1.0;
    QTest::newRow("333 × 500") << QSizeF(333, 500) << 1.0;
    QTest::newRow("1419 × 799") << QSizeF(1419, 799) << 1.0;
    QTest::newRow("613 × 409 in half points") << QSizeF(613, 409) << 0.5;
}

// Canvases whose sizes are not powers of two, at every pointer position: a frame drawn
// exactly 4 × 4 points is kept, and once drawn, exactly 9 points outside its left or top edge
// grabs that edge while exactly 9 outside its right or bottom edge starts a new frame.
void CropGestureTest::exactThresholdsEverywhere() {
    QFETCH(QSizeF, size);
    QFETCH(double, step);
    // One press and one move, the shortest drag that can draw a frame; `size` is the row's canvas,
    // not the shared 512 by 256 one.
    const auto draw = [&](QPointF from, QPointF to) {
        const CropStep press = cropDrag(std::nullopt, from, from, size, std::nullopt);
        return cropDrag(press.grab, from, to, size, press.selection).selection;
    };
    // Failures are collected instead of ending the test at the first, so the message can tell a
    // single bad position from a wrong threshold.
    QStringList failures;
    const auto expect = [&](bool ok, const QString& what, double at) {
        if (!ok)
            failures.append(what + u" at "_s + QString::number(at));
    };
    for (const double extent : {4.0, 40.0, 400.0}) {
        // Steps of 1 and 0.5 are exact in binary, so adding them up causes no drift. Rounding
        // enters when positions become fractions of the canvas, where a difference of 4 points can
        // come back slightly smaller. An extent wider than the canvas, such as 400 on 333, skips
        // this loop.
        for (double x = 0; x + extent <= size.width(); x += step) {
            const double y = size.height() / 3;
            const QPointF a(x, y);
            const QPointF b(x + extent, y + 4);
            const OptRect drawn = draw(a, b);
            expect(drawn.has_value(), u"%1 × 4 frame dropped"_s.arg(extent), x);
            expect(draw(b, a).has_value(), u"%1 × 4 frame drawn backwards dropped"_s.arg(extent),
                   x);
            // Without a frame the reach checks below would only report the same failure again.
            if (!drawn)
                continue;
            // Only the left flag is checked: the frame is 4 points high, so at its middle the top
            // edge is within reach too.
            expect(hold({x - reach, y + 2}, size, drawn).l, u"9 outside the left edge"_s, x);
            expect(!hold({x + extent + reach, y + 2}, size, drawn).edges(),
                   u"9 outside the right edge"_s, x);
        }
        // The same checks along the other axis, with frames 4 points wide.
        for (double y = 0; y + extent <= size.height(); y += step) {
            const double x = size.width() / 3;
            const QPointF a(x, y);
            const QPointF b(x + 4, y + extent);
            const OptRect drawn = draw(a, b);
            expect(drawn.has_value(), u"4 × %1 frame dropped"_s.arg(extent), y);
            if (!drawn)
                continue;
            expect(hold({x + 2, y - reach}, size, drawn).t, u"9 above the top edge"_s, y);
            expect(!hold({x + 2, y + extent + reach}, size, drawn).edges(),
                   u"9 below the bottom edge"_s, y);
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(u"%1 failures, first: "_s.arg(failures.size()) +
                                            failures.mid(0, 5).join(u"; "_s)));
}

// Each corner bracket is one line, which makes four. A side must be longer than 80 points, not
// equal to it, to get a tick, and ticks come in pairs on opposite sides.
void CropGestureTest::handleTicks_data() {
    QTest::addColumn<QRectF>("r");
    QTest::addColumn<int>("lines");
    QTest::newRow("80 by 80: brackets only") << QRectF(10, 10, 80, 80) << 4;
    QTest::newRow("81 wide: top and bottom ticks") << QRectF(10, 10, 81, 80) << 6;
    QTest::newRow("81 high: left and right ticks") << QRectF(10, 10, 80, 81) << 6;
    QTest::newRow("81 by 81: four ticks") << QRectF(10, 10, 81, 81) << 8;
}

void CropGestureTest::handleTicks() {
    QFETCH(QRectF, r);
    QFETCH(int, lines);
    QCOMPARE(polylines(handles(r)).size(), lines);
}

// The arm is the smallest of 14, a quarter of the width and a quarter of the height. At 56 the
// quarter is exactly 14, so larger frames gain nothing.
void CropGestureTest::handleArmLength_data() {
    QTest::addColumn<QRectF>("r");
    QTest::addColumn<double>("arm");
    QTest::newRow("56 by 56") << QRectF(0, 0, 56, 56) << 14.0;
    QTest::newRow("large") << QRectF(0, 0, 500, 300) << 14.0;
    QTest::newRow("40 wide: a quarter of the width") << QRectF(0, 0, 40, 300) << 10.0;
    QTest::newRow("20 high: a quarter of the height") << QRectF(0, 0, 300, 20) << 5.0;
}

void CropGestureTest::handleArmLength() {
    QFETCH(QRectF, r);
    QFETCH(double, arm);
    QCOMPARE(handleArm(r), arm);
}

// Pins the order of the lines and of the points within each, so drawing the same shape in another
// sequence fails. A bracket runs from its horizontal arm through the corner to its vertical arm.
// Ticks are 14 long and centred on their side: 65 ± 7 gives 58 to 72.
void CropGestureTest::handlePathOrder() {
    const QRectF r(10, 20, 100, 90); // arm 14; mid (60, 65)
    const QList<Points> expected{
        {{24, 20}, {10, 20}, {10, 34}},
        {{24, 110}, {10, 110}, {10, 96}},
        {{10, 58}, {10, 72}},
        {{96, 20}, {110, 20}, {110, 34}},
        {{96, 110}, {110, 110}, {110, 96}},
        {{110, 58}, {110, 72}},
        {{53, 20}, {67, 20}},
        {{53, 110}, {67, 110}},
    };
    QCOMPARE(polylines(handles(r)), expected);
}

// The tests need no application object, since they call plain functions and open no window.
QTEST_APPLESS_MAIN(CropGestureTest)
#include "tst_cropgesture.moc"
