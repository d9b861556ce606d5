/*
 * Checks what the model does with marks while they are typed into, copied, pasted and removed, and
 * when the tool changes. The actions build on each other: a paste may switch the tool, a tool
 * switch ends typing, and the end of typing drops empty texts, so the expected orders of notices
 * contain one another. Tests that type into a text start typing before they list it, and attach
 * spies or a recorder last. Each test makes its own model; just the constant marks, with their
 * ids, are shared.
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
using OptMark = std::optional<Mark>;
using Points = QList<QPointF>;

Q_DECLARE_METATYPE(OptRect)
Q_DECLARE_METATYPE(OptId)
Q_DECLARE_METATYPE(OptMark)
Q_DECLARE_METATYPE(Tool)

using namespace modeltesting;

namespace {

// 1000 × 500: a paste moves by 2 % of 1000 = 20 pixels.
QString wideImage() {
    // Black pixels will do, as a paste depends on the size of the image and not on its content.
    return blackJpeg(QSize(1000, 500));
}

const QString cropText = u"Drag on the image to select an area. Return saves and copies."_s;
const QString ovalText = u"Drag to draw a red oval. Click its line to move or resize it."_s;
const QString textText = u"Click to add red text. Click a text twice to edit it."_s;
const QString copiedText = u"Copied the mark. Ctrl+V pastes it."_s;

// An oval has no text at all, while a text just added has an empty one; that difference keeps an
// oval from being dropped with the empty texts.
const Mark oval(std::nullopt, QRectF(10, 20, 30, 40), 2);
const Mark hello(u"hello"_s, QRectF(50, 60, 0, 0), 12);
const Mark blank(u""_s, QRectF(70, 80, 0, 0), 12);
const Mark blank2(u""_s, QRectF(90, 100, 0, 0), 12);
const Mark space(u" "_s, QRectF(110, 120, 0, 0), 12);

} // namespace

class MarkEditingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editingHook_data();
    void editingHook();
    void toolHook_data();
    void toolHook();
    void copyMark_data();
    void copyMark();
    void pasteOffsets_data();
    void pasteOffsets();
    void pasteSwitchesTool_data();
    void pasteSwitchesTool();
    void pasteWithNothingCopied();
    void copiedSurvivesImageChange();
    void remove_data();
    void remove();
};

// Typing starts before the marks are listed, as when the canvas adds a text and types into it
// at once; otherwise the hook would already have dropped the second empty text.
void MarkEditingTest::editingHook_data() {
    QTest::addColumn<QList<Mark>>("marks");
    QTest::addColumn<OptId>("from");
    QTest::addColumn<OptId>("to");
    QTest::addColumn<QList<Mark>>("left");
    QTest::addColumn<int>("reassigned");
    QTest::addColumn<OptId>("picked"); // picked before; after, when it is still listed

    const QList<Mark> four = {blank, blank2, hello, oval};
    // blank goes because typing leaves it; blank2 is just as empty, but stays as the text now
    // typed into.
    QTest::newRow("typing moves to the second empty text")
        << four << OptId(blank.id) << OptId(blank2.id) << QList<Mark>{blank2, hello, oval} << 1
        << OptId();
    QTest::newRow("typing ends: both empty texts go")
        << four << OptId(blank.id) << OptId() << QList<Mark>{hello, oval} << 1 << OptId();
    QTest::newRow("typing starts: the other empty text goes")
        << four << OptId() << OptId(blank2.id) << QList<Mark>{blank2, hello, oval} << 1 << OptId();
    QTest::newRow("a space is not empty") << QList<Mark>{blank, space, oval} << OptId(blank.id)
                                          << OptId() << QList<Mark>{space, oval} << 1 << OptId();
    // The list is assigned even when nothing is dropped, so a listener of marksChanged has to
    // expect a notice with an unchanged list.
    QTest::newRow("nothing to drop still reassigns")
        << QList<Mark>{hello, oval} << OptId() << OptId(hello.id) << QList<Mark>{hello, oval} << 1
        << OptId();
    // Setting the same id leaves even the idle blank2 in the list: the clean-up is tied to a
    // change of id, not to the call.
    QTest::newRow("same mark again changes nothing")
        << four << OptId(blank.id) << OptId(blank.id) << four << 0 << OptId();
    QTest::newRow("none again changes nothing")
        << four << OptId() << OptId() << four << 0 << OptId();
    // Escape on a new text left empty: nothing stays picked, so the next click places a text.
    QTest::newRow("a dropped text is no longer picked")
        << four << OptId(blank.id) << OptId() << QList<Mark>{hello, oval} << 1 << OptId(blank.id);
    QTest::newRow("a kept mark stays picked")
        << four << OptId(blank.id) << OptId() << QList<Mark>{hello, oval} << 1 << OptId(hello.id);
}

void MarkEditingTest::editingHook() {
    QFETCH(QList<Mark>, marks);
    QFETCH(OptId, from);
    QFETCH(OptId, to);
    QFETCH(QList<Mark>, left);
    QFETCH(int, reassigned);
    QFETCH(OptId, picked);
    Model m(testServices());
    m.setEditing(from);
    m.setMarks(marks);
    m.setPicked(picked);
    QSignalSpy marksSpy(&m, &Model::marksChanged);
    QSignalSpy editingSpy(&m, &Model::editingChanged);

    m.setEditing(to);
    QCOMPARE(m.editing(), to);
    QCOMPARE(editingSpy.count(), 1);
    QCOMPARE(m.marks(), left);
    QCOMPARE(marksSpy.count(), reassigned);
    // mark() looks the id up in the list as it is now. For the dropped blank it finds nothing, so
    // no pick is expected; for hello the pick stays.
    QCOMPARE(m.picked(), m.mark(picked) ? picked : OptId());
}

// Choosing a tool, also the one already chosen, ends typing (dropping the empty text typed
// into), clears the selection and tells what the tool does.
void MarkEditingTest::toolHook_data() {
    QTest::addColumn<Tool>("from");
    QTest::addColumn<Tool>("to");
    QTest::addColumn<QString>("status");

    QTest::newRow("crop again") << Tool::crop << Tool::crop << cropText;
    QTest::newRow("crop to oval") << Tool::crop << Tool::oval << ovalText;
    QTest::newRow("oval to text") << Tool::oval << Tool::text << textText;
    QTest::newRow("text again") << Tool::text << Tool::text << textText;
    QTest::newRow("text to crop") << Tool::text << Tool::crop << cropText;
}

void MarkEditingTest::toolHook() {
    QFETCH(Tool, from);
    QFETCH(Tool, to);
    QFETCH(QString, status);
    QCOMPARE(Model::toolStatus(to), status);
    Model m(testServices());
    m.setTool(from);
    m.setStatus(u"Saved."_s);
    // The text typed into and the picked mark are different ones, so the drop of the first and the
    // unpicking of the second can be told apart: the oval loses its pick but stays listed.
    m.setEditing(blank.id);
    m.setMarks({oval, blank});
    m.setPicked(oval.id);
    const Recorder recorder(m);

    m.setTool(to);
    QCOMPARE(m.tool(), to);
    QVERIFY(!m.editing());
    QVERIFY(!m.picked());
    QCOMPARE(m.marks(), QList<Mark>{oval});
    QCOMPARE(m.status(), status);
    // The tool is reported before its consequences and the status last. The same five notices open
    // the list of a paste that switches the tool.
    QCOMPARE(recorder.names,
             (QStringList{u"tool"_s, u"editing"_s, u"marks"_s, u"picked"_s, u"status"_s}));
}

// An earlier copy of `hello` is in the buffer; a copy that finds no picked mark keeps it.
void MarkEditingTest::copyMark_data() {
    QTest::addColumn<OptId>("picked");
    QTest::addColumn<OptMark>("copied");
    QTest::addColumn<QString>("status");

    QTest::newRow("nothing picked") << OptId() << OptMark(hello) << u"Saved."_s;
    // A fresh id matches no listed mark. The pick is looked up in the list, and when that fails
    // neither the buffer nor the status changes.
    QTest::newRow("picked mark no longer listed")
        << OptId(QUuid::createUuid()) << OptMark(hello) << u"Saved."_s;
    QTest::newRow("an oval, id and all") << OptId(oval.id) << OptMark(oval) << copiedText;
    QTest::newRow("a text, id and all") << OptId(blank.id) << OptMark(blank) << copiedText;
}

void MarkEditingTest::copyMark() {
    QFETCH(OptId, picked);
    QFETCH(OptMark, copied);
    QFETCH(QString, status);
    Model m(testServices());
    m.setMarks({oval, hello, blank});
    m.setPicked(hello.id);
    m.copyMark();
    QCOMPARE(m.status(), copiedText);
    m.setStatus(u"Saved."_s);

    m.setPicked(picked);
    m.copyMark();
    QCOMPARE(m.copied(), copied);
    QCOMPARE(m.status(), status);
}

// On the 1000 × 500 image. `origins` are the top-left corners of successive pastes.
void MarkEditingTest::pasteOffsets_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<Mark>("source");
    QTest::addColumn<Points>("origins");

    const Mark small(std::nullopt, QRectF(100, 100, 50, 30), 4);
    QTest::newRow("each paste 2 % of the longer side further")
        << OptRect() << small << Points{{120, 120}, {140, 140}, {160, 160}};
    // From (940, 440) the next step would put the right edge at 960 + 45 = 1005, past 1000. The
    // mark is centred instead, at (1000 - 45) / 2 = 477.5 and (500 - 45) / 2 = 227.5, and the
    // paste after that adds 20 again.
    const Mark corner(std::nullopt, QRectF(900, 400, 45, 45), 4);
    QTest::newRow("the paste that would leave is centred, the next one steps from there")
        << OptRect() << corner << Points{{920, 420}, {940, 440}, {477.5, 227.5}, {497.5, 247.5}};
    // The crop covers 500 × 500 pixels, so a step is 2 % of 500 = 10.
    QTest::newRow("step from the crop's longer side")
        << OptRect(QRectF(0.5, 0, 0.5, 1)) << Mark(std::nullopt, QRectF(600, 100, 50, 50), 4)
        << Points{{610, 110}, {620, 120}};
    // The crop starts at x = 500 and the moved mark, at 110, is left of it, so it goes to x = 500
    // + (500 - 50) / 2 = 725 and y = (500 - 50) / 2 = 225.
    QTest::newRow("outside the crop: centred in it")
        << OptRect(QRectF(0.5, 0, 0.5, 1)) << Mark(std::nullopt, QRectF(100, 100, 50, 50), 4)
        << Points{{725, 225}};
    // Centring may give negative origins: (1000 - 2000) / 2 = -500 and (500 - 1000) / 2 = -250.
    QTest::newRow("larger than the image: sticks out on both sides")
        << OptRect() << Mark(std::nullopt, QRectF(0, 0, 2000, 1000), 4) << Points{{-500, -250}};
    QTest::newRow("text moves by its origin")
        << OptRect() << Mark(u"Hi"_s, QRectF(100, 100, 0, 0), 20) << Points{{120, 120}};
    // A step takes the origin to x = 1010, outside the image. The rectangle of a text has no size
    // to centre by, so the expected place is worked out from box(), whose size depends on the font
    // and is not written as a number.
    const Mark edge(u"Hi"_s, QRectF(990, 250, 0, 0), 20);
    const QSizeF box = edge.box().size();
    QTest::newRow("text centred by its laid-out box")
        << OptRect() << edge << Points{{500 - box.width() / 2, 250 - box.height() / 2}};
}

void MarkEditingTest::pasteOffsets() {
    QFETCH(OptRect, crop);
    QFETCH(Mark, source);
    QFETCH(Points, origins);
    Model m(testServices());
    m.setCurrent(wideImage());
    m.setCrop(crop);
    m.setMarks({source});
    m.setPicked(source.id);
    m.copyMark();

    QList<QUuid> ids = {source.id};
    for (const QPointF& origin : origins) {
        // There is no copyMark() between the pastes: pasteMark() puts the pasted mark into the
        // buffer, which is why each paste steps on from the last one and not from the source.
        m.pasteMark();
        QCOMPARE(m.marks().size(), ids.size() + 1);
        const Mark pasted = m.marks().last();
        QVERIFY2(close(pasted.rect.topLeft(), origin),
                 describe(pasted.rect.topLeft()) + " instead of " + describe(origin));
        QCOMPARE(pasted.rect.size(), source.rect.size());
        QCOMPARE(pasted.text, source.text);
        QCOMPARE(pasted.size, source.size);
        QVERIFY(!ids.contains(pasted.id));
        QCOMPARE(m.picked(), OptId(pasted.id));
        QCOMPARE(m.copied(), OptMark(pasted));
        ids << pasted.id;
    }
}

// Pasting while typing into an empty text: a tool switch ends the typing and drops it.
void MarkEditingTest::pasteSwitchesTool_data() {
    QTest::addColumn<Tool>("tool");
    QTest::addColumn<Mark>("source");
    QTest::addColumn<Tool>("after");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("order");

    // The first five notices come from the tool switch, whose marks notice drops the empty text;
    // the last two add the pasted mark and pick it.
    const QStringList switched = {u"tool"_s,   u"editing"_s, u"marks"_s, u"picked"_s,
                                  u"status"_s, u"marks"_s,   u"picked"_s};
    // Without a switch there is no editing notice: typing goes on.
    const QStringList kept = {u"marks"_s, u"picked"_s};
    QTest::newRow("crop tool, oval: oval tool")
        << Tool::crop << oval << Tool::oval << ovalText << switched;
    QTest::newRow("crop tool, text: text tool")
        << Tool::crop << hello << Tool::text << textText << switched;
    QTest::newRow("oval tool stays for a text")
        << Tool::oval << hello << Tool::oval << u"Saved."_s << kept;
    QTest::newRow("text tool stays for an oval")
        << Tool::text << oval << Tool::text << u"Saved."_s << kept;
}

void MarkEditingTest::pasteSwitchesTool() {
    QFETCH(Tool, tool);
    QFETCH(Mark, source);
    QFETCH(Tool, after);
    QFETCH(QString, status);
    QFETCH(QStringList, order);
    Model m(testServices());
    m.setCurrent(wideImage());
    m.setMarks({source});
    m.setPicked(source.id);
    // Copied before the tool is set, since setTool() clears the pick that copyMark() needs. It
    // also ends typing, so typing starts after it.
    m.copyMark();
    m.setTool(tool);
    m.setEditing(blank.id);
    m.setMarks({source, blank});
    m.setStatus(u"Saved."_s);
    const Recorder recorder(m);

    m.pasteMark();
    QCOMPARE(m.tool(), after);
    QCOMPARE(m.status(), status);
    QCOMPARE(recorder.names, order);
    const Mark pasted = m.marks().last();
    QCOMPARE(pasted.text, source.text);
    QCOMPARE(m.picked(), OptId(pasted.id));
    if (tool != after) {
        QVERIFY(!m.editing());
        QCOMPARE(m.marks(), (QList<Mark>{source, pasted}));
    }
}

void MarkEditingTest::pasteWithNothingCopied() {
    Model m(testServices());
    m.setCurrent(wideImage());
    m.setMarks({oval});
    m.setPicked(oval.id);
    const Recorder recorder(m);
    // A picked mark alone is not enough: pasteMark() takes its mark from the buffer, and with that
    // empty it sends no notice.
    m.pasteMark();
    QCOMPARE(recorder.names, QStringList());
    QCOMPARE(m.marks(), QList<Mark>{oval});
    QCOMPARE(m.picked(), OptId(oval.id));
}

// A mark copied on one image lands inside the next image's area.
void MarkEditingTest::copiedSurvivesImageChange() {
    const Mark corner(std::nullopt, QRectF(900, 400, 45, 45), 4);
    Model m(testServices());
    m.setCurrent(wideImage());
    m.setMarks({corner});
    m.setPicked(corner.id);
    m.copyMark();

    // Loading another image empties the list of marks but not the buffer.
    m.setCurrent(blackJpeg(QSize(400, 200)));
    QCOMPARE(m.copied(), OptMark(corner));
    m.pasteMark();
    QCOMPARE(m.marks().size(), 1);
    // A step of 2 % of 400 = 8 would put the mark at (908, 408), far outside 400 × 200, so it is
    // centred: (400 - 45) / 2 = 177.5 and (200 - 45) / 2 = 77.5.
    QCOMPARE(m.marks().first().rect, QRectF(177.5, 77.5, 45, 45));
}

// The listed marks are oval, hello and blank; typing starts before they are listed.
void MarkEditingTest::remove_data() {
    QTest::addColumn<OptId>("editing");
    QTest::addColumn<OptId>("picked");
    QTest::addColumn<OptId>("id");
    QTest::addColumn<QList<Mark>>("left");
    QTest::addColumn<OptId>("pickedAfter");
    QTest::addColumn<OptId>("editingAfter");

    const OptId none;
    const OptId unknown = QUuid::createUuid();
    // The empty text stays here although it is not typed into: editing is none before and after,
    // so no clean-up runs.
    QTest::newRow("the picked mark")
        << none << OptId(oval.id) << OptId(oval.id) << QList<Mark>{hello, blank} << none << none;
    // blank goes too: clearing the unknown id from editing ends typing, and that drops empty
    // texts.
    QTest::newRow("unknown id still clears picked and editing holding it")
        << unknown << unknown << unknown << QList<Mark>{oval, hello} << none << none;
    QTest::newRow("no id removes nothing and keeps the pick")
        << none << OptId(oval.id) << none << QList<Mark>{oval, hello, blank} << OptId(oval.id)
        << none;
    QTest::newRow("the text being typed into")
        << OptId(blank.id) << OptId(hello.id) << OptId(blank.id) << QList<Mark>{oval, hello}
        << OptId(hello.id) << none;
    QTest::newRow("another mark while typing")
        << OptId(blank.id) << OptId(oval.id) << OptId(hello.id) << QList<Mark>{oval, blank}
        << OptId(oval.id) << OptId(blank.id);
}

void MarkEditingTest::remove() {
    QFETCH(OptId, editing);
    QFETCH(OptId, picked);
    QFETCH(OptId, id);
    QFETCH(QList<Mark>, left);
    QFETCH(OptId, pickedAfter);
    QFETCH(OptId, editingAfter);
    Model m(testServices());
    m.setEditing(editing);
    m.setMarks({oval, hello, blank});
    m.setPicked(picked);
    QSignalSpy marksSpy(&m, &Model::marksChanged);

    m.remove(id);
    QCOMPARE(m.marks(), left);
    QCOMPARE(m.picked(), pickedAfter);
    QCOMPARE(m.editing(), editingAfter);
    // The exact count is left open, since the end of typing assigns the marks once more. At least
    // one notice is expected even when no id is given and nothing is removed.
    QVERIFY(marksSpy.count() >= 1);
}

LARKSPINDLE_TEST_MAIN(MarkEditingTest)
#include "tst_markediting.moc"
