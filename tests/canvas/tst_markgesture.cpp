/*
 * Tests how pointer gestures act on a list of oval and text marks: finding the mark under a point,
 * then pressing, dragging and releasing, and choosing the cursor. markPress yields a grab plus,
 * for a new oval or a copy, a new list; markDrag and markDrop then take that grab together with
 * the current list and find the held mark in it by id. Results are optionals, where an empty one
 * means there is nothing to change. Apart from two short sequences, the tests run over rows from
 * their _data slot. No state is kept between tests, so each one builds its own marks, and a mark's
 * id ties the steps together.
 */
#include "markgesture.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

using Marks = QList<Mark>;
using OptMarks = std::optional<QList<Mark>>;

// Test rows store their cells through Qt's meta-type system, so the types used as columns are
// declared to it. The macro specialises a global template and must stay outside the unnamed
// namespace. QList<Mark> needs no line of its own, since Qt derives it from Mark.
Q_DECLARE_METATYPE(Mark)
Q_DECLARE_METATYPE(MarkGrab)
Q_DECLARE_METATYPE(Hold)
Q_DECLARE_METATYPE(Tool)

namespace {

// Holds that grip no corner carry index 0, which must not be read as the top-left corner.
const Hold body{Hold::Kind::move, 0};
const Hold fresh{Hold::Kind::newMark, 0};
// Corners count row by row: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
Hold corner(int c) {
    return {Hold::Kind::corner, c};
}

// A mark without text is an oval, and its size is the line width. Two calls with the same
// rectangle still give marks with different ids, so keep the value when a test has to refer to the
// same mark twice.
Mark oval(QRectF rect, double size = 4) {
    return Mark(std::nullopt, rect, size);
}
// For a text the size is that of its letters, and the rectangle gives only the position. It stays
// 0 by 0; the area the letters cover comes from box(), which depends on the font.
Mark text(const QString& s, QPointF at, double size = 20) {
    return Mark(s, QRectF(at, QSizeF(0, 0)), size);
}

/// The bounding box's corner of a text's laid-out box, for rows that depend on the font.
QPointF boxCorner(const Mark& m, int c, QPointF offset = {}) {
    return cornerOf(m.box(), c) + offset;
}

} // namespace

// QTest runs the private slots as tests in the order they are declared. A slot whose name ends in
// _data is not a test itself but fills the rows for the slot named without that ending, so the two
// names must be changed together.
class MarkGestureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hitTest_data();
    void hitTest();
    void pressOutcomes_data();
    void pressOutcomes();
    void dragSteps_data();
    void dragSteps();
    void heldMarkGone();
    void dropOutcomes_data();
    void dropOutcomes();
    void copyClickLeavesListUnchanged();
    void cursorOverMarks_data();
    void cursorOverMarks();
};

void MarkGestureTest::hitTest_data() {
    QTest::addColumn<Marks>("marks");
    QTest::addColumn<int>("picked"); // index into marks, -1: none picked
    QTest::addColumn<QPointF>("p");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("expected"); // index into marks, -1: no hit
    QTest::addColumn<Hold>("hold");

    // Both ovals cover the same area, so nothing but their order in the list can decide between
    // them.
    const Mark a = oval({0, 0, 100, 100});
    const Mark b = oval({0, 0, 100, 100});
    QTest::newRow("overlap: the later mark wins")
        << Marks{a, b} << -1 << QPointF(0, 50) << 9.0 << 1 << body;
    // An oval is hit on its line and not on its area: the centre is 100 away from the ring, far
    // beyond the band.
    QTest::newRow("inside a large oval is no hit")
        << Marks{oval({0, 0, 200, 200})} << -1 << QPointF(100, 100) << 9.0 << -1 << body;

    // A circle of radius 64 centred on (64, 64), line width 4, t 8: the band reaches 2 + 12 = 14
    // pixels on both sides of the radius.
    const Marks circle{oval({0, 0, 128, 128})};
    QTest::newRow("ring: 14 outside the radius")
        << circle << -1 << QPointF(142, 64) << 8.0 << 0 << body;
    QTest::newRow("ring: 14.5 outside the radius")
        << circle << -1 << QPointF(142.5, 64) << 8.0 << -1 << body;
    QTest::newRow("ring: 14 inside the radius")
        << circle << -1 << QPointF(14, 64) << 8.0 << 0 << body;
    QTest::newRow("ring: 14.5 inside the radius")
        << circle << -1 << QPointF(14.5, 64) << 8.0 << -1 << body;
    // With no width there is no ring to measure a distance from. The point lies on the collapsed
    // line and must still miss.
    QTest::newRow("an oval of zero width is never hit")
        << Marks{oval({50, 0, 0, 100})} << -1 << QPointF(50, 50) << 9.0 << -1 << body;

    // Handles reach 1.3 times the tolerance: 1.3 * 9 = 11.7 from the corner. (95, 95) is about 7.1
    // from the top-left corner and hits, while 11.7 and 11.8 below the bottom-left corner sit on
    // either side of the limit.
    const Marks wide{oval({100, 100, 200, 100})};
    QTest::newRow("picked oval: top-left handle")
        << wide << 0 << QPointF(95, 95) << 9.0 << 0 << corner(0);
    QTest::newRow("picked oval: top-right handle")
        << wide << 0 << QPointF(305, 95) << 9.0 << 0 << corner(1);
    QTest::newRow("picked oval: bottom-left handle")
        << wide << 0 << QPointF(100, 211.7) << 9.0 << 0 << corner(2);
    QTest::newRow("picked oval: bottom-right handle")
        << wide << 0 << QPointF(300, 200) << 9.0 << 0 << corner(3);
    QTest::newRow("picked oval: just beyond the handle reach")
        << wide << 0 << QPointF(100, 211.8) << 9.0 << -1 << body;
    // Handles exist only on the picked mark. The corner of the box is also too far from the ring
    // to count as the body, so nothing is hit.
    QTest::newRow("unpicked oval: its box corner is no hit")
        << wide << -1 << QPointF(100, 100) << 9.0 << -1 << body;

    // A picked text has its handle at the bottom right, and its top-left corner belongs to the
    // body. The offset (5, 5) lies outside the box widened by 9 / 2 = 4.5, so only the handle can
    // catch it; (4, 4) lies inside, so an unpicked text is moved from there.
    const Mark hi = text(u"Hi"_s, {100, 100});
    QTest::newRow("picked text: top-left corner moves")
        << Marks{hi} << 0 << boxCorner(hi, 0) << 9.0 << 0 << body;
    QTest::newRow("picked text: bottom-right handle")
        << Marks{hi} << 0 << boxCorner(hi, 3, {5, 5}) << 9.0 << 0 << corner(3);
    QTest::newRow("unpicked text: bottom-right corner moves")
        << Marks{hi} << -1 << boxCorner(hi, 3, {4, 4}) << 9.0 << 0 << body;
    // The widened box includes its left edge but not its right one: 4.5 to the left is a hit, 4.5
    // to the right is a miss.
    QTest::newRow("text: half the tolerance left of the box")
        << Marks{hi} << -1 << boxCorner(hi, 0, {-4.5, 0}) << 9.0 << 0 << body;
    QTest::newRow("text: half the tolerance right of the box is out")
        << Marks{hi} << -1 << boxCorner(hi, 1, {4.5, 0}) << 9.0 << -1 << body;
    // An empty text has no letters to give it a width, yet it must stay reachable. The tolerance
    // of 0 rules out a hit through the margin, so the point 1 to the right of the edge has to be
    // inside the box itself.
    QTest::newRow("empty text: one space wide")
        << Marks{text(u""_s, {100, 100})} << -1 << QPointF(101, 105) << 0.0 << 0 << body;
}

void MarkGestureTest::hitTest() {
    QFETCH(Marks, marks);
    QFETCH(int, picked);
    QFETCH(QPointF, p);
    QFETCH(double, t);
    QFETCH(int, expected);
    QFETCH(Hold, hold);
    // Rows name the picked mark by index because ids are made when the marks are built. The id is
    // read from the fetched list, which holds the same marks that hit() searches.
    const std::optional<QUuid> pickedId =
        picked < 0 ? std::nullopt : std::optional(marks[picked].id);
    const std::optional<Hit> h = hit(p, t, marks, pickedId);
    // For a miss the hold column is only a filler and is not compared.
    if (expected < 0) {
        QVERIFY(!h);
        return;
    }
    QVERIFY(h);
    QCOMPARE(h->mark, marks[expected]);
    QCOMPARE(h->hold, hold);
}

void MarkGestureTest::pressOutcomes_data() {
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("pickedBefore"); // the oval below was the picked mark
    // Says whether a mark was picked or typing was going on before the press. The grab carries it
    // on to the release, where it decides whether a click places a new text or opens an existing
    // one.
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QPointF>("p0");
    QTest::addColumn<Hold>("hold");
    QTest::addColumn<QString>("from"); // "oval": the mark hit, "new oval", "new text", "copy"
    QTest::addColumn<bool>("grabBusy");
    // The oval (100, 100, 200, 100); (100, 150) is on its left end.
    QTest::newRow("oval tool, empty canvas") << Tool::oval << false << false << false
                                             << QPointF(10, 10) << fresh << u"new oval"_s << false;
    QTest::newRow("oval tool, empty canvas, a mark was picked")
        << Tool::oval << true << true << false << QPointF(10, 10) << fresh << u"new oval"_s << true;
    QTest::newRow("text tool, empty canvas") << Tool::text << false << false << false
                                             << QPointF(10, 10) << fresh << u"new text"_s << false;
    // The centre is 50 from the nearest part of the line, so the press passes through the oval and
    // starts a text.
    QTest::newRow("text tool, inside the oval is empty canvas")
        << Tool::text << false << false << false << QPointF(200, 150) << fresh << u"new text"_s
        << false;
    QTest::newRow("text tool, empty canvas, typing was going on")
        << Tool::text << false << true << false << QPointF(10, 10) << fresh << u"new text"_s
        << true;
    QTest::newRow("body of an unpicked mark")
        << Tool::oval << false << false << false << QPointF(100, 150) << body << u"oval"_s << false;
    // The tool matters only on empty canvas: with the text tool active, a press on a mark still
    // grabs that mark.
    QTest::newRow("body of the picked mark")
        << Tool::text << true << true << false << QPointF(100, 150) << body << u"oval"_s << true;
    // The corner of the box is more than 30 away from the line, so only the handle can answer
    // here.
    QTest::newRow("handle of the picked mark")
        << Tool::oval << true << true << false << QPointF(300, 200) << corner(3) << u"oval"_s
        << true;
    // A copy starts with busy cleared even though the original was picked, because the grab now
    // holds a different mark.
    QTest::newRow("copy modifier on the body")
        << Tool::oval << true << true << true << QPointF(100, 150) << body << u"copy"_s << false;
    QTest::newRow("copy modifier on a handle resizes")
        << Tool::oval << true << true << true << QPointF(300, 200) << corner(3) << u"oval"_s
        << true;
}

void MarkGestureTest::pressOutcomes() {
    QFETCH(Tool, tool);
    QFETCH(bool, pickedBefore);
    QFETCH(bool, busy);
    QFETCH(bool, copy);
    QFETCH(QPointF, p0);
    QFETCH(Hold, hold);
    QFETCH(QString, from);
    QFETCH(bool, grabBusy);
    const Mark target = oval({100, 100, 200, 100});
    const Marks marks{target};
    const std::optional<QUuid> picked =
        pickedBefore ? std::optional(target.id) : std::optional<QUuid>();

    // The tolerance is 9. The last two arguments are the line width for a new oval and the letter
    // size for a new text, 3 and 24, chosen to differ so that a mix-up would show.
    const MarkPress press = markPress(p0, 9, tool, marks, picked, busy, copy, 3, 24);

    QCOMPARE(press.grab.hold, hold);
    QCOMPARE(press.grab.busy, grabBusy);
    QCOMPARE(press.grab.dup, from == u"copy"_s);
    const Mark& m = press.grab.from;
    // Grabbing an existing mark leaves the list alone, so no new list is returned, but the mark
    // becomes the picked one.
    if (from == u"oval"_s) {
        QCOMPARE(m, target);
        QVERIFY(!press.marks);
        QCOMPARE(press.picked, std::optional(target.id));
    } else if (from == u"new text"_s) {
        // Kept in the grab only, until a click places it.
        QCOMPARE(m.text, std::optional(QString()));
        QCOMPARE(m.rect, QRectF(p0, QSizeF(0, 0)));
        QCOMPARE(m.size, 24.0);
        QVERIFY(!press.marks);
        QCOMPARE(press.picked, std::nullopt);
    } else {
        // A new oval starts as an empty rectangle at the press point and grows during the drag. A
        // copy matches its original in everything but the id, so the fields are compared one by
        // one.
        const Mark expected = from == u"copy"_s ? target : oval(QRectF(p0, QSizeF(0, 0)), 3);
        QVERIFY(m.id != target.id);
        QCOMPARE(m.text, expected.text);
        QCOMPARE(m.rect, expected.rect);
        QCOMPARE(m.size, expected.size);
        // The new mark goes to the end of the list, which also puts it on top, since hit testing
        // prefers later marks.
        QCOMPARE(press.marks, std::optional(marks + Marks{m}));
        QCOMPARE(press.picked, std::optional(m.id));
    }
}

void MarkGestureTest::dragSteps_data() {
    QTest::addColumn<MarkGrab>("grab");
    QTest::addColumn<QPointF>("p0");
    QTest::addColumn<QPointF>("p1");
    QTest::addColumn<double>("k");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("size");

    // The held mark moves by p1 - p0, not to p1: (35, -5) - (20, 10) = (15, -15) takes the corner
    // from (10, 10) to (25, -5).
    const Mark o = oval({10, 10, 50, 30});
    auto grab = [](Hold h, const Mark& m) { return MarkGrab{h, m, false, false}; };
    QTest::newRow("move keeps the size") << grab(body, o) << QPointF(20, 10) << QPointF(35, -5)
                                         << 1.0 << QRectF(25, -5, 50, 30) << 4.0;
    QTest::newRow("new oval spans press and pointer in any direction")
        << grab(fresh, oval({100, 100, 0, 0})) << QPointF(100, 100) << QPointF(60, 130) << 1.0
        << QRectF(60, 100, 40, 30) << 4.0;
    QTest::newRow("bottom-right handle") << grab(corner(3), o) << QPointF(60, 40) << QPointF(70, 45)
                                         << 1.0 << QRectF(10, 10, 60, 35) << 4.0;
    // The corner opposite the handle stays put. Here that is (10, 40): the top-right corner goes
    // from (60, 10) to (70, 15), which leaves 60 by 25.
    QTest::newRow("top-right handle") << grab(corner(1), o) << QPointF(60, 10) << QPointF(70, 15)
                                      << 1.0 << QRectF(10, 15, 60, 25) << 4.0;
    // The top-left corner moves by (70, 50) to (80, 60), past the fixed corner (60, 40). The
    // rectangle is normalised to start at (60, 40), so its width and height never turn negative.
    QTest::newRow("top-left handle past the bottom-right corner swaps")
        << grab(corner(0), o) << QPointF(10, 10) << QPointF(80, 60) << 1.0 << QRectF(60, 40, 20, 20)
        << 4.0;

    // Text scales with the vertical travel relative to its box height at the start: size * (1 + dy
    // / h0). One full height down gives 200 * 2 = 400. The height is measured here because it
    // depends on the font.
    const Mark t = text(u"Hi"_s, {100, 100}, 200);
    const double h0 = t.box().height();
    const QRectF at(100, 100, 0, 0);
    QTest::newRow("text handle down its height doubles the size")
        << grab(corner(3), t) << QPointF(0, 0) << QPointF(0, h0) << 1.0 << at << 400.0;
    QTest::newRow("text handle sideways keeps the size")
        << grab(corner(3), t) << QPointF(0, 0) << QPointF(80, 0) << 1.0 << at << 200.0;
    // Two heights up would give a factor of -1, so the factor is held at 0.1: 200 * 0.1 = 20.
    QTest::newRow("text handle up past its height stops at a tenth")
        << grab(corner(3), t) << QPointF(0, 0) << QPointF(0, -2 * h0) << 1.0 << at << 20.0;
    // The lower limit is 8 / k in canvas units. At k 0.25 that is 32, which overrides the 20 from
    // the tenth; at k 1 it is 8 and does not show.
    QTest::newRow("text never below 8 points on screen")
        << grab(corner(3), t) << QPointF(0, 0) << QPointF(0, -2 * h0) << 0.25 << at << 32.0;
}

void MarkGestureTest::dragSteps() {
    QFETCH(MarkGrab, grab);
    QFETCH(QPointF, p0);
    QFETCH(QPointF, p1);
    QFETCH(double, k);
    QFETCH(QRectF, rect);
    QFETCH(double, size);
    // Stands in front of the held mark to prove that the drag finds its mark by id and leaves the
    // neighbours and the order as they were.
    const Mark other = oval({0, 0, 5, 5});
    const OptMarks after = markDrag(grab, p0, p1, k, {other, grab.from});
    QVERIFY(after);
    QCOMPARE(after->size(), 2);
    QCOMPARE(after->at(0), other);
    const Mark& m = after->at(1);
    QCOMPARE(m.id, grab.from.id);
    QCOMPARE(m.rect, rect);
    QCOMPARE(m.size, size);
}

// A pending text, or a mark removed during the drag, is not written.
void MarkGestureTest::heldMarkGone() {
    // The list below holds only an unrelated oval, so no id matches and the result is empty rather
    // than an unchanged list.
    const MarkGrab g{fresh, text(u""_s, {5, 5}), false, false};
    QCOMPARE(markDrag(g, {5, 5}, {50, 50}, 1, {oval({0, 0, 10, 10})}), std::nullopt);
}

void MarkGestureTest::dropOutcomes_data() {
    QTest::addColumn<MarkGrab>("grab");
    QTest::addColumn<double>("travel");
    QTest::addColumn<double>("k");
    QTest::addColumn<QRectF>("rect"); // of the held mark in the model's list
    QTest::addColumn<QString>("outcome");

    const Mark o = oval({10, 10, 50, 30});
    const Mark t = text(u"Hi"_s, {10, 10});
    const Mark blank = text(u""_s, {10, 10});
    const QRectF r = o.rect;
    // A press and release count as a click while the travel is below 4. Exactly 4 is already a
    // drag, which is why the rows come in pairs of 3.9 and 4.0.
    QTest::newRow("copy-click removes the copy")
        << MarkGrab{body, o, false, true} << 3.9 << 1.0 << r << u"remove"_s;
    QTest::newRow("copy-drag keeps the copy")
        << MarkGrab{body, o, false, true} << 4.0 << 1.0 << r << u""_s;
    QTest::newRow("text click places a text")
        << MarkGrab{fresh, blank, false, false} << 3.9 << 1.0 << r << u"place"_s;
    QTest::newRow("text click travelling exactly 4 places nothing")
        << MarkGrab{fresh, blank, false, false} << 4.0 << 1.0 << r << u""_s;
    // The click that ends a pick or typing must not also start a new text, so a busy grab places
    // nothing even at zero travel.
    QTest::newRow("text click while a mark was picked places nothing")
        << MarkGrab{fresh, blank, true, false} << 0.0 << 1.0 << r << u""_s;
    // A new oval must measure at least 6 on screen in both directions, whatever the travel was.
    // The size is scaled by k first: 2.95 * 2 = 5.9 is too low although the width, 60, is ample.
    // Exactly 6 by 6 stays.
    QTest::newRow("new oval 5.9 points wide is removed")
        << MarkGrab{fresh, o, false, false} << 20.0 << 1.0 << QRectF(10, 10, 5.9, 30)
        << u"remove"_s;
    QTest::newRow("new oval 5.9 points high at k 2 is removed")
        << MarkGrab{fresh, o, false, false} << 20.0 << 2.0 << QRectF(10, 10, 30, 2.95)
        << u"remove"_s;
    QTest::newRow("new oval 6 by 6 points stays")
        << MarkGrab{fresh, o, false, false} << 8.0 << 1.0 << QRectF(10, 10, 6, 6) << u""_s;
    // Opening a text takes all of these: a click, a hold on the body, a text mark, and a grab that
    // was busy at the press. The rows after this one each break one of them.
    QTest::newRow("click on the picked text opens it")
        << MarkGrab{body, t, true, false} << 0.0 << 1.0 << r << u"edit"_s;
    QTest::newRow("first click on a text only picks it")
        << MarkGrab{body, t, false, false} << 0.0 << 1.0 << r << u""_s;
    QTest::newRow("drag of the picked text does not open it")
        << MarkGrab{body, t, true, false} << 4.0 << 1.0 << r << u""_s;
    QTest::newRow("click on the picked oval")
        << MarkGrab{body, o, true, false} << 0.0 << 1.0 << r << u""_s;
    QTest::newRow("click on the picked text's handle")
        << MarkGrab{corner(3), t, true, false} << 0.0 << 1.0 << r << u""_s;
}

void MarkGestureTest::dropOutcomes() {
    QFETCH(MarkGrab, grab);
    QFETCH(double, travel);
    QFETCH(double, k);
    QFETCH(QRectF, rect);
    QFETCH(QString, outcome);
    // The grab keeps the mark as it was at the press, while the list has it as the drag left it.
    // Giving the two different rectangles shows that a new oval is measured from the list.
    Mark inList = grab.from;
    inList.rect = rect;
    const MarkDrop drop = markDrop(grab, travel, k, {inList});
    // Typed as an optional so that both arms of the conditionals below have a common type.
    // Checking all three results in every row also proves that no second outcome comes along with
    // the expected one.
    const std::optional<QUuid> id = grab.from.id;
    QCOMPARE(drop.remove, outcome == u"remove"_s ? id : std::nullopt);
    QCOMPARE(drop.edit, outcome == u"edit"_s ? id : std::nullopt);
    QCOMPARE(drop.place, outcome == u"place"_s ? std::optional(grab.from) : std::nullopt);
}

// Press with the copy modifier, release without moving: what the press appended the drop
// takes away again.
void MarkGestureTest::copyClickLeavesListUnchanged() {
    const Marks marks{oval({0, 0, 100, 100}), text(u"Hi"_s, {200, 200})};
    // (0, 50) is the left end of the first oval, so the press copies that one.
    const MarkPress press =
        markPress({0, 50}, 9, Tool::oval, marks, std::nullopt, false, true, 2, 10);
    QVERIFY(press.marks);
    QCOMPARE(press.marks->size(), 3);
    // The release gets the list that the press returned. The old list does not contain the copy.
    const MarkDrop drop = markDrop(press.grab, 0, 1, *press.marks);
    QCOMPARE(drop.remove, std::optional(press.marks->last().id));
    QVERIFY(!drop.place && !drop.edit);
    QCOMPARE(press.marks->first(2), marks);
    // A release without a grab, as when no press came before it, removes nothing.
    QCOMPARE(markDrop(std::nullopt, 0, 1, marks).remove, std::nullopt);
}

void MarkGestureTest::cursorOverMarks_data() {
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QPointF>("q");
    QTest::addColumn<Qt::CursorShape>("shape");
    // At k 2 with the shown region starting at (50, 50): the oval's left end (100, 150) is at
    // canvas (100, 200).
    QTest::newRow("over a mark") << Tool::oval << false << QPointF(100, 200) << Qt::OpenHandCursor;
    QTest::newRow("over a picked mark's handle")
        << Tool::text << false << QPointF(500, 300) << Qt::OpenHandCursor;
    QTest::newRow("over a mark with the copy modifier")
        << Tool::text << true << QPointF(100, 200) << Qt::DragCopyCursor;
    QTest::newRow("text tool over empty canvas")
        << Tool::text << false << QPointF(300, 200) << Qt::IBeamCursor;
    // The copy modifier is set here on purpose: away from a mark it has no effect on the cursor.
    QTest::newRow("oval tool over empty canvas")
        << Tool::oval << true << QPointF(300, 200) << Qt::CrossCursor;
}

void MarkGestureTest::cursorOverMarks() {
    QFETCH(Tool, tool);
    QFETCH(bool, copy);
    QFETCH(QPointF, q);
    QFETCH(Qt::CursorShape, shape);
    const Mark o = oval({100, 100, 200, 100});
    QCOMPARE(markCursor(q, tool, copy, {o}, o.id, QRectF(50, 50, 400, 300), 2), shape);
}

// The moc include has to follow the class, because Q_OBJECT is used in a source file and the
// generated code needs the full definition.
LARKSPINDLE_TEST_MAIN(MarkGestureTest)
#include "tst_markgesture.moc"
