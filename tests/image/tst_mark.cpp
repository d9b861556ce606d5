/*
 * Checks how marks compare, turn with their image and measure their text. A mark without text
 * takes its box from its rect, whereas a text mark's box comes from the measured text, so the
 * turning tests treat the two apart. Comparisons cover identity as well as content, because copies
 * made by assignment keep their id and newly built marks don't.
 */
#include "mark.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class MarkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equality_data();
    void equality();
    void turnsOval();
    void fourTurnsReturn_data();
    void fourTurnsReturn();
    void textTurnStaysUpright();
    void textBox();
};

void MarkTest::equality_data() {
    QTest::addColumn<Mark>("a");
    QTest::addColumn<Mark>("b");
    QTest::addColumn<bool>("equal");

    const Mark oval(std::nullopt, QRectF(10, 20, 30, 40), 3);
    Mark flipped = oval;
    // The same area described from its opposite corner: 40 - 30 = 10 and 60 - 40 = 20.
    flipped.rect = QRectF(40, 60, -30, -40);
    // The two zeros compare equal but differ in their bits, so hashing the raw bits would break
    // the hash check in equality().
    Mark minusZero = oval;
    minusZero.rect = QRectF(-0.0, 20, 30, 40);
    Mark zero = oval;
    zero.rect = QRectF(0.0, 20, 30, 40);
    Mark emptyText = oval;
    // A null QString is still a text, unlike nullopt, which makes the mark an oval.
    emptyText.text = QString();
    Mark thicker = oval;
    thicker.size = 4;

    QTest::newRow("itself") << oval << oval << true;
    QTest::newRow("only the id differs") << oval << Mark(oval.text, oval.rect, oval.size) << false;
    QTest::newRow("copy") << oval << oval.copy() << false;
    QTest::newRow("rect standardised") << oval << flipped << true;
    QTest::newRow("-0.0 like 0.0") << zero << minusZero << true;
    QTest::newRow("no text vs empty text") << oval << emptyText << false;
    QTest::newRow("other size") << oval << thicker << false;
}

void MarkTest::equality() {
    QFETCH(Mark, a);
    QFETCH(Mark, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Hashed containers need equal marks to hash alike; unequal ones may collide, so they are not
    // checked.
    if (equal)
        QCOMPARE(qHash(a), qHash(b));
}

void MarkTest::turnsOval() {
    const Mark oval(std::nullopt, QRectF(0, 0, 40, 20), 2);
    const Mark turned = oval.turned(QSizeF(400, 200));
    // The new x is H - y - h = 200 - 0 - 20 = 180, and width and height swap.
    QCOMPARE(turned.rect, QRectF(180, 0, 20, 40));
    QCOMPARE(turned.id, oval.id);
    QCOMPARE(turned.size, 2.0);
}

void MarkTest::fourTurnsReturn_data() {
    QTest::addColumn<Mark>("mark");
    QTest::newRow("oval") << Mark(std::nullopt, QRectF(30, 50, 70, 20), 4);
    QTest::newRow("text") << Mark(u"Look here"_s, QRectF(25, 140, 0, 0), 24);
}

// Each turn uses the image's height as it then stands: H, W, H, W.
void MarkTest::fourTurnsReturn() {
    QFETCH(Mark, mark);
    const QSizeF image(300, 200);
    Mark m = mark;
    for (int i = 0; i < 4; ++i)
        m = m.turned(i % 2 ? image.transposed() : image);
    // The centre passes through several subtractions, so it is compared with a tolerance.
    QVERIFY(qAbs(m.box().center().x() - mark.box().center().x()) < 1e-9);
    QVERIFY(qAbs(m.box().center().y() - mark.box().center().y()) < 1e-9);
    QCOMPARE(m.box().size(), mark.box().size());
}

void MarkTest::textTurnStaysUpright() {
    const Mark text(u"Hi"_s, QRectF(10, 20, 5, 6), 30);
    const Mark turned = text.turned(QSizeF(400, 200));
    // Unlike an oval's, the rect's sides are not swapped: the text moves but keeps its
    // orientation.
    QCOMPARE(turned.rect.size(), QSizeF(5, 6));
    QCOMPARE(turned.box().size(), text.box().size());
    // The box centre follows (x, y) -> (H - y, x).
    const QPointF c = text.box().center();
    QCOMPARE(turned.box().center(), QPointF(200 - c.y(), c.x()));
}

void MarkTest::textBox() {
    const Mark empty(QString(), QRectF(7, 9, 0, 0), 40);
    const QSizeF space = markTextSize(u" "_s, 40);
    QVERIFY(space.width() > 5);
    // Empty text takes the box of a single space, so it never shrinks to zero width.
    QCOMPARE(empty.box(), QRectF(QPointF(7, 9), space));
    // Sizes are exact at fractional font sizes, not rounded to whole pixels.
    const QSizeF small = markTextSize(u"Hello"_s, 20.5);
    const QSizeF large = markTextSize(u"Hello"_s, 41);
    QVERIFY(qAbs(large.width() - 2 * small.width()) < 1e-6);
    QVERIFY(markAscent(30) > 20 && markAscent(30) < 30);
}

LARKSPINDLE_TEST_MAIN(MarkTest)
#include "tst_mark.moc"
