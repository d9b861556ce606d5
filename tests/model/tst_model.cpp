/*
 * Checks the editing model from the outside: the tests assign values through its setters, then
 * read back its getters, its signals and the preview image. Most of the behaviour under test hangs
 * on `setCurrent`, which stores the edits of the image being left, clears the view state, restores
 * what was kept for the new image and starts a decode in the background. Data functions fill
 * tables of inputs and expected results, and the function of the same name without `_data` runs
 * once per row on a new `Model`. Getters such as `pixels()` and `crop()` are read straight after
 * an assignment, while the final preview needs the event loop to run first. Image files on disk
 * are shared between tests, so a file that a test breaks has its own name.
 */
#include "freshedits.h"
#include "locations.h"
#include "model.h"
#include "modeltesting.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <functional>
#include <optional>

using namespace Qt::Literals::StringLiterals;

using OptRect = std::optional<QRectF>;
using OptRecord = std::optional<EditRecord>;
using Step = std::function<void(Model&)>;

// `QTest::addColumn` and `QFETCH` carry values through the meta-type system, so the optional and
// function columns have to be known to it.
Q_DECLARE_METATYPE(OptRect)
Q_DECLARE_METATYPE(OptRecord)
Q_DECLARE_METATYPE(Step)

using namespace modeltesting;

namespace {

// `WriteOnly` truncates, so a name used in an earlier run gets the new bytes alone. The file is
// flushed and closed when `file` goes out of scope, before the caller hands the path to a model.
QString writeBytes(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(picturesDir());
    const QString path = picturesDir() + u'/' + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The marks are built once and shared, so a row and the check that follows it see equal values and
// the same ids. This one has no text at all, which is different from having an empty one: it is
// kept when an image is left.
const Mark oval(std::nullopt, QRectF(10, 20, 30, 40), 2);
const Mark hello(u"hello"_s, QRectF(50, 60, 0, 0), 12);
// The text is present but empty, as in a text mark nobody has typed into yet. Such marks are
// dropped when the edits of an image are stored.
const Mark blank(u""_s, QRectF(70, 80, 0, 0), 12);

} // namespace

// Qt Test runs the private slots in the order they are declared and pairs `name_data()` with
// `name()` by name alone, so renaming one means renaming both. The class sits in a .cpp file,
// which is why the generated moc file is included at the end.
class ModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initialState();
    void constructionClearsDragFolder();
    void everyAssignmentNotifies_data();
    void everyAssignmentNotifies();
    void loadOrder_data();
    void loadOrder();
    void optionsFromExtension_data();
    void optionsFromExtension();
    void keepsEdits_data();
    void keepsEdits();
    void reassigningCurrentKeepsEdits();
    void temporaryImagesKeepNothing();
    void unloading();
    void undecodable_data();
    void undecodable();
    void preview_data();
    void preview();
    void previewFollowsTheLastRequest();
    void derived_data();
    void derived();
    void cropToUse_data();
    void cropToUse();
};

void ModelTest::initialState() {
    const Model m(testServices());
    QVERIFY(m.recents().isEmpty());
    QVERIFY(!m.current());
    QVERIFY(m.edits().isEmpty());
    QVERIFY(!m.preview());
    QVERIFY(!m.crop());
    QVERIFY(!m.selection());
    QVERIFY(!m.full());
    // The size is a real 0 × 0, not a default `QSize`, which would be -1 × -1 and compare unequal.
    QCOMPARE(m.pixels(), QSize(0, 0));
    QCOMPARE(m.turns(), 0);
    QVERIFY(m.marks().isEmpty());
    QVERIFY(!m.picked());
    QVERIFY(!m.editing());
    QCOMPARE(m.tool(), Tool::crop);
    QVERIFY(!m.copied());
    QCOMPARE(m.enhance(), false);
    QCOMPARE(m.jpeg(), false);
    QCOMPARE(m.maxEdge(), 0);
    QCOMPARE(m.converting(), false);
    QCOMPARE(m.status(), u"Drag on the image to select an area. Return saves and copies."_s);
    QVERIFY(!m.loadedChange());
    QCOMPARE(m.waiting(), false);
}

// Files prepared for dragging by an earlier run are stale: a new model starts without them.
void ModelTest::constructionClearsDragFolder() {
    QVERIFY(QDir().mkpath(dragDir()));
    const QString stale = dragDir() + u"/snap-0101-000000.jpg"_s;
    QFile file(stale);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("old");
    // The file is closed before the model is built, so its content is on disk and no open handle
    // can get in the way of its removal.
    file.close();

    // The constructor does all the work tested here; nothing is called on the model afterwards.
    const Model m(testServices());
    QVERIFY(!QFile::exists(stale));
}

// Views redraw on the signal alone, so it comes on every assignment, equal values included.
void ModelTest::everyAssignmentNotifies_data() {
    QTest::addColumn<Step>("assign");
    QTest::addColumn<QMetaMethod>("signal");

    // `signal` is `auto` to take the member pointer as written; `fromSignal` turns it into a
    // `QMetaMethod`, so that one column type serves every row and `QSignalSpy` can be given it
    // directly.
    const auto row = [](const char* name, Step assign, auto signal) {
        QTest::newRow(name) << assign << QMetaMethod::fromSignal(signal);
    };
    // The rows assign what a new model already holds, such as no crop, 0 turns or `Tool::crop`. A
    // setter that returned early on an unchanged value would emit nothing and fail its row.
    row(
        "recents", [](Model& m) { m.setRecents({}); }, &Model::recentsChanged);
    row(
        "current", [](Model& m) { m.setCurrent(std::nullopt); }, &Model::currentChanged);
    row(
        "preview", [](Model& m) { m.setPreview(std::nullopt); }, &Model::previewChanged);
    row(
        "crop", [](Model& m) { m.setCrop(std::nullopt); }, &Model::cropChanged);
    row(
        "selection", [](Model& m) { m.setSelection(std::nullopt); }, &Model::selectionChanged);
    row(
        "turns", [](Model& m) { m.setTurns(0); }, &Model::turnsChanged);
    row(
        "marks", [](Model& m) { m.setMarks({}); }, &Model::marksChanged);
    row(
        "picked", [](Model& m) { m.setPicked(std::nullopt); }, &Model::pickedChanged);
    row(
        "editing", [](Model& m) { m.setEditing(std::nullopt); }, &Model::editingChanged);
    row(
        "tool", [](Model& m) { m.setTool(Tool::crop); }, &Model::toolChanged);
    row(
        "enhance", [](Model& m) { m.setEnhance(false); }, &Model::enhanceChanged);
    row(
        "jpeg", [](Model& m) { m.setJpeg(false); }, &Model::jpegChanged);
    row(
        "maxEdge", [](Model& m) { m.setMaxEdge(0); }, &Model::maxEdgeChanged);
    row(
        "converting", [](Model& m) { m.setConverting(false); }, &Model::convertingChanged);
    row(
        "status", [](Model& m) { m.setStatus(Model::toolStatus(Tool::crop)); },
        &Model::statusChanged);
    row(
        "waiting", [](Model& m) { m.setWaiting(false); }, &Model::waitingChanged);
}

void ModelTest::everyAssignmentNotifies() {
    QFETCH(Step, assign);
    QFETCH(QMetaMethod, signal);
    Model m(testServices());
    // The spy is attached after construction, so only the assignment itself is counted.
    QSignalSpy spy(&m, signal);
    assign(m);
    // Exactly one: the setter may neither skip the signal nor send it twice. No event loop runs in
    // between, so the signal has to be emitted within the call.
    QCOMPARE(spy.count(), 1);
}

void ModelTest::loadOrder_data() {
    QTest::addColumn<Step>("before");
    QTest::addColumn<Step>("assign");
    QTest::addColumn<QStringList>("order");

    const QString a = redBluePng();
    const QString b = redBlueJpeg();
    const QString broken = writeBytes(u"order-broken.jpg"_s, "not an image");
    // The order for an image without stored edits: the new path first, then the view state is
    // reset, then the crop, whose hook brings the preview, and the options last.
    const QStringList fresh = {u"current"_s, u"selection"_s, u"marks"_s,  u"picked"_s,
                               u"editing"_s, u"turns"_s,     u"crop"_s,   u"preview"_s,
                               u"enhance"_s, u"jpeg"_s,      u"maxEdge"_s};

    // The steps capture the paths by value because they run after this function has returned.
    QTest::newRow("first image") << Step([](Model&) {}) << Step([a](Model& m) { m.setCurrent(a); })
                                 << fresh;
    QTest::newRow("undecodable file takes every step")
        << Step([](Model&) {}) << Step([broken](Model& m) { m.setCurrent(broken); }) << fresh;
    // The first `marks` and `turns` are the reset, the second `turns` and `marks` the restored
    // edits. `crop` appears once, after them, so the preview that follows it is made with the
    // restored turns already in place.
    QTest::newRow("back to an edited image restores turns, marks, crop") << Step([a, b](Model& m) {
        m.setCurrent(a);
        m.setTurns(1);
        m.setMarks({oval});
        m.setCrop(QRectF(0, 0, 0.5, 0.5));
        m.setCurrent(b);
    }) << Step([a](Model& m) {
        m.setCurrent(a);
    }) << QStringList{u"current"_s, u"selection"_s, u"marks"_s,  u"picked"_s, u"editing"_s,
                      u"turns"_s,   u"turns"_s,     u"marks"_s,  u"crop"_s,   u"preview"_s,
                      u"enhance"_s, u"jpeg"_s,      u"maxEdge"_s};
    // The extra `marks` directly after `editing` is the sign of the hook: clearing the mark being
    // typed in assigns the marks once more, before the turns are reset.
    QTest::newRow("away while typing ends typing through its hook") << Step([a](Model& m) {
        m.setCurrent(a);
        m.setEditing(blank.id);
        m.setMarks({blank});
    }) << Step([b](Model& m) {
        m.setCurrent(b);
    }) << QStringList{u"current"_s, u"selection"_s, u"marks"_s, u"picked"_s,
                      u"editing"_s, u"marks"_s,     u"turns"_s, u"crop"_s,
                      u"preview"_s, u"enhance"_s,   u"jpeg"_s,  u"maxEdge"_s};
    // `enhance`, `jpeg` and `maxEdge` are missing from the list, so the options of the last image
    // stay as they were; `unloading` checks their values.
    QTest::newRow("to no image stops after the crop")
        << Step([a](Model& m) { m.setCurrent(a); })
        << Step([](Model& m) { m.setCurrent(std::nullopt); })
        << QStringList{u"current"_s, u"selection"_s, u"marks"_s, u"picked"_s,
                       u"editing"_s, u"turns"_s,     u"crop"_s,  u"preview"_s};
}

void ModelTest::loadOrder() {
    QFETCH(Step, before);
    QFETCH(Step, assign);
    QFETCH(QStringList, order);
    Model m(testServices());
    before(m);
    // The recorder is created after `before` has run, so `names` holds only the signals of the
    // assignment under test.
    const Recorder recorder(m);
    assign(m);
    QCOMPARE(recorder.names, order);
}

// The options are set again on every load, so each row starts from the opposite values.
void ModelTest::optionsFromExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("enhance");
    QTest::addColumn<int>("maxEdge");

    // A .png name gives no enhancing and a longest edge of 1024, a .jpg or .jpeg name gives
    // enhancing and 1600. Upper and lower case count the same.
    QTest::newRow("png: a screenshot") << redBluePng() << false << 1024;
    QTest::newRow("PNG in capitals") << fixture(u"Shot.PNG"_s, redBlue()) << false << 1024;
    QTest::newRow("only the last extension counts: .jpg.png")
        << fixture(u"odd.jpg.png"_s, redBlue()) << false << 1024;
    QTest::newRow("jpg: a photo") << redBlueJpeg() << true << 1600;
    QTest::newRow("JPEG in capitals: a photo")
        << fixture(u"photo.JPEG"_s, redBlue()) << true << 1600;
    QTest::newRow("only the last extension counts: .png.jpg")
        << fixture(u"odd.png.jpg"_s, redBlue()) << true << 1600;
    // There is no image in this file, yet it gets the .png values, so the choice rests on the name
    // and not on the content.
    QTest::newRow("undecodable png is still a screenshot")
        << writeBytes(u"garbage.png"_s, "garbage") << false << 1024;
}

void ModelTest::optionsFromExtension() {
    QFETCH(QString, path);
    QFETCH(bool, enhance);
    QFETCH(int, maxEdge);
    Model m(testServices());
    m.setEnhance(!enhance);
    m.setJpeg(false);
    // 1 is a value no row expects, so a load that left the edge alone would be noticed.
    m.setMaxEdge(1);
    m.setCurrent(path);
    QCOMPARE(m.enhance(), enhance);
    QCOMPARE(m.jpeg(), true);
    QCOMPARE(m.maxEdge(), maxEdge);
    // A drag of an image that is not current carries these same edits.
    QVERIFY(m.currentEdits() == freshEdits(path));
}

// The image had an entry from an earlier visit; this visit's edits replace or remove it, and
// coming back shows exactly what was kept.
void ModelTest::keepsEdits_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<int>("turns");
    QTest::addColumn<QList<Mark>>("marks");
    QTest::addColumn<OptRecord>("kept");

    const QRectF c(0.1, 0.2, 0.3, 0.4);
    QTest::newRow("crop alone") << OptRect(c) << 0 << QList<Mark>{}
                                << OptRecord(EditRecord{c, 0, {}});
    QTest::newRow("turns alone") << OptRect() << 3 << QList<Mark>{}
                                 << OptRecord(EditRecord{std::nullopt, 3, {}});
    QTest::newRow("an oval alone")
        << OptRect() << 0 << QList<Mark>{oval} << OptRecord(EditRecord{std::nullopt, 0, {oval}});
    // Of the four marks, `hello` and `oval` remain. The two empty ones stand in first and third
    // place, so the row also shows that dropping them does not disturb the order of the others.
    QTest::newRow("empty texts dropped, the rest in order")
        << OptRect(c) << 2 << QList<Mark>{blank, hello, blank.copy(), oval}
        << OptRecord(EditRecord{c, 2, {hello, oval}});
    // Empty texts are dropped before it is decided whether anything is left to keep. With no crop
    // and 0 turns the two marks come down to nothing, and the older entry has to go too.
    QTest::newRow("only empty texts lose the entry")
        << OptRect() << 0 << QList<Mark>{blank, blank.copy()} << OptRecord();
    QTest::newRow("nothing left loses the entry") << OptRect() << 0 << QList<Mark>{} << OptRecord();
}

void ModelTest::keepsEdits() {
    QFETCH(OptRect, crop);
    QFETCH(int, turns);
    QFETCH(QList<Mark>, marks);
    QFETCH(OptRecord, kept);
    const QString a = redBluePng();
    const QString b = redBlueJpeg();
    Model m(testServices());
    m.setCurrent(a);
    // This first visit gives `a` an entry: leaving for `b` stores the crop, and the check below
    // makes sure it is there, so that the rows without a result really test its removal.
    m.setCrop(QRectF(0, 0, 0.5, 0.5));
    m.setCurrent(b);
    m.setCurrent(a);
    QVERIFY(m.edits().contains(a));

    m.setCrop(crop);
    m.setTurns(turns);
    m.setMarks(marks);
    // Leaving the image is what stores the edits, so the record is looked at only after this.
    m.setCurrent(b);

    QCOMPARE(m.edits().contains(a), kept.has_value());
    if (kept)
        QCOMPARE(m.edits().value(a), *kept);
    QVERIFY2(!m.edits().contains(b), "an image left unedited gets no entry");

    m.setCurrent(a);
    // Without an entry the image has to come back as a default record describes it, with no trace
    // of the crop from the first visit.
    const EditRecord shown = kept.value_or(EditRecord{});
    COMPARE_RECT(m.crop(), shown.crop);
    QCOMPARE(m.turns(), shown.turns);
    QCOMPARE(m.marks(), shown.marks);
    // Coming back neither uses up the entry nor creates one for an unedited image.
    QCOMPARE(m.edits().contains(a), kept.has_value());
}

// Assigning the image already shown stores its edits before reloading, so they survive; the
// transient selection state does not.
void ModelTest::reassigningCurrentKeepsEdits() {
    const QString a = redBluePng();
    Model m(testServices());
    m.setCurrent(a);
    m.setTurns(1);
    m.setCrop(QRectF(0.25, 0, 0.5, 1));
    m.setEditing(blank.id);
    m.setMarks({oval, blank, hello});
    m.setPicked(oval.id);
    m.setSelection(QRectF(0, 0, 0.5, 0.5));

    m.setCurrent(a);
    COMPARE_RECT(m.crop(), OptRect(QRectF(0.25, 0, 0.5, 1)));
    QCOMPARE(m.turns(), 1);
    // `blank` is gone because the edits went through the same storing step as on leaving, which
    // drops empty texts, even though it was being typed in.
    QCOMPARE(m.marks(), (QList<Mark>{oval, hello}));
    QVERIFY(!m.selection());
    QVERIFY(!m.picked());
    QVERIFY(!m.editing());
    WAIT_FOR_PREVIEW(m);
    QVERIFY(m.preview());
    // One turn makes the 400 × 200 image 200 × 400. The crop keeps half of that width and the full
    // height, which gives 100 × 400, so both edits took part in the rendering.
    QCOMPARE(m.preview()->size(), QSize(100, 400));
}

void ModelTest::temporaryImagesKeepNothing() {
    const QString capture = runDir() + u"/capture.png"_s;
    saveFixture(redBlue(), capture);
    const QString other = redBluePng();
    Model m(testServices());
    m.setCurrent(capture);
    m.setTurns(2);
    m.setCrop(QRectF(0, 0, 0.5, 0.5));
    m.setMarks({oval});
    m.setCurrent(other);
    QVERIFY(!m.edits().contains(capture));

    m.setCurrent(capture);
    QVERIFY(!m.crop());
    QCOMPARE(m.turns(), 0);
    QVERIFY(m.marks().isEmpty());
    WAIT_FOR_PREVIEW(m);
    // The size shows that the crop is gone from the picture as well: half of each side would give
    // 200 × 100.
    QCOMPARE(m.preview()->size(), QSize(400, 200));

    // A folder beside the temporary one that only shares its name's start is an ordinary one.
    QVERIFY(QDir().mkpath(QDir::tempPath() + u"-saved"_s));
    // If the temporary folder is /tmp, this is /tmp-saved/shot.png: its path begins with the same
    // characters but lies outside the folder. A plain comparison of prefixes would lose the edits.
    const QString beside = QDir::tempPath() + u"-saved/shot.png"_s;
    saveFixture(redBlue(), beside);
    m.setCurrent(beside);
    m.setTurns(1);
    m.setCurrent(other);
    QVERIFY(m.edits().contains(beside));
}

// With no image the edits go away, but the size and the options of the last one stay.
void ModelTest::unloading() {
    const QString a = redBlueJpeg();
    Model m(testServices());
    m.setCurrent(a);
    m.setCrop(QRectF(0, 0, 0.5, 1));
    m.setMarks({oval});
    // Loading a .jpg sets 1600, so finding 2048 after the unload shows that the options were left
    // alone and not set again.
    m.setMaxEdge(2048);

    m.setCurrent(std::nullopt);
    QVERIFY(!m.preview());
    QVERIFY(!m.full());
    QVERIFY(!m.crop());
    QCOMPARE(m.turns(), 0);
    QVERIFY(m.marks().isEmpty());
    QCOMPARE(m.pixels(), QSize(400, 200));
    QCOMPARE(m.enhance(), true);
    QCOMPARE(m.jpeg(), true);
    QCOMPARE(m.maxEdge(), 2048);
    // Clearing the view does not clear the record: the edits were stored under the path before
    // they were reset.
    QCOMPARE(m.edits().value(a), (EditRecord{QRectF(0, 0, 0.5, 1), 0, {oval}}));
}

// A file that cannot be decoded loads as an empty image of 0 × 0 pixels, silently, and the
// derived sizes fall back to their floors. A good image is shown first so that nothing of it
// may linger.
void ModelTest::undecodable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<OptRect>("crop");

    const QString text = writeBytes(u"text.jpg"_s, "this is not a JPEG");
    QTest::newRow("text named .jpg") << text << OptRect();
    QTest::newRow("empty .png") << writeBytes(u"empty.png"_s, {}) << OptRect();
    QTest::newRow("missing file") << picturesDir() + u"/gone.png"_s << OptRect();
    QTest::newRow("kept crop on a file that broke since")
        << text << OptRect(QRectF(0.5, 0.5, 0.5, 0.5));
}

void ModelTest::undecodable() {
    QFETCH(QString, path);
    QFETCH(OptRect, crop);
    Model m(testServices());
    if (crop) {
        // Keep a crop for the path while it still holds an image, then break the file.
        const QString good = fixture(u"breaks.jpg"_s, redBlue());
        m.setCurrent(good);
        m.setCrop(crop);
        // Moving to another image stores the crop under the path of the one that is about to
        // break.
        m.setCurrent(redBluePng());
        // `QFile::copy` refuses to overwrite an existing file, so the good image has to be removed
        // first.
        QFile::remove(good);
        QVERIFY(QFile::copy(path, good));
        path = good;
    } else {
        m.setCurrent(redBluePng());
    }
    // A text set by hand makes silence testable: any message from the load would replace it.
    m.setStatus(u"Saved."_s);

    m.setCurrent(path);
    QVERIFY(!m.preview());
    QVERIFY(!m.full());
    QCOMPARE(m.pixels(), QSize(0, 0));
    QCOMPARE(m.wholeSize(), QSizeF(0, 0));
    // The whole is 0 × 0, but the shown area is held at 1 × 1, so code that divides by its sides
    // does not meet a zero.
    COMPARE_RECT(OptRect(m.shown()), OptRect(QRectF(0, 0, 1, 1)));
    QCOMPARE(m.newLine(), 2.0);
    QCOMPARE(m.newFont(), 10.0);
    QCOMPARE(m.status(), u"Saved."_s);
    // A stored crop is restored even though there is nothing to cut it from; in the rows without
    // one it stays empty.
    COMPARE_RECT(m.crop(), crop);
}

// Pixel points are in the preview's own pixels.
void ModelTest::preview_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("turns");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");

    // A negative x tells `preview` to leave out that colour check, for pictures without that
    // colour or where only the size matters.
    const QPoint none(-1, -1);
    const QString png = redBluePng();
    const QString big = blackJpeg(QSize(3000, 1000));
    // The fixture is red on the left half and blue on the right, so the two points are the centres
    // of the halves. `pixels` is the size before any turns, `size` that of the finished preview.
    QTest::newRow("as decoded") << png << 0 << OptRect() << QSize(400, 200) << QSize(400, 200)
                                << QPoint(100, 100) << QPoint(300, 100);
    QTest::newRow("sideways photo upright")
        << sidewaysJpeg() << 0 << OptRect() << QSize(200, 400) << QSize(200, 400)
        << QPoint(100, 100) << QPoint(100, 300);
    // The longer side goes from 3000 to 2400, a factor of 0.8, which takes 1000 down to 800.
    QTest::newRow("large photo at most 2400 pixels")
        << big << 0 << OptRect() << QSize(3000, 1000) << QSize(2400, 800) << none << none;
    QTest::newRow("one turn clockwise: red on top")
        << png << 1 << OptRect() << QSize(400, 200) << QSize(200, 400) << QPoint(100, 100)
        << QPoint(100, 300);
    QTest::newRow("two turns: red on the right")
        << png << 2 << OptRect() << QSize(400, 200) << QSize(400, 200) << QPoint(300, 100)
        << QPoint(100, 100);
    QTest::newRow("three turns: red below")
        << png << 3 << OptRect() << QSize(400, 200) << QSize(200, 400) << QPoint(100, 300)
        << QPoint(100, 100);
    QTest::newRow("right half cropped")
        << png << 0 << OptRect(QRectF(0.5, 0, 0.5, 1)) << QSize(400, 200) << QSize(200, 200) << none
        << QPoint(100, 100);
    // The crop is a fraction of the turned image: the upper half of 200 × 400 is 200 × 200 and
    // holds only the red part.
    QTest::newRow("crop of the turned image")
        << png << 1 << OptRect(QRectF(0, 0, 1, 0.5)) << QSize(400, 200) << QSize(200, 200)
        << QPoint(100, 100) << none;
    QTest::newRow("crop of a sideways photo")
        << sidewaysJpeg() << 0 << OptRect(QRectF(0, 0.5, 1, 0.5)) << QSize(200, 400)
        << QSize(200, 200) << none << QPoint(100, 100);
    // Horizontally the crop runs from 49.36 to 249.36, widened to 49 and 250, which is 201 pixels.
    // Vertically 24.68 to 124.68 becomes 24 to 125, which is 101.
    QTest::newRow("crop between pixels widened to whole pixels")
        << png << 0 << OptRect(QRectF(0.1234, 0.1234, 0.5, 0.5)) << QSize(400, 200)
        << QSize(201, 101) << none << none;
    // Cut from the 2400 × 800 image the half would be 1200 × 800. 1500 × 1000 shows that it comes
    // from a decode at full size.
    QTest::newRow("crop cut from the finer decode")
        << big << 0 << OptRect(QRectF(0, 0, 0.5, 1)) << QSize(3000, 1000) << QSize(1500, 1000)
        << none << none;
    // Turned, the image is 1000 × 5000, and 0.8 of the height is 4000. The limit of 2400 does not
    // apply to a cropped preview.
    QTest::newRow("large crop at the finer decode's full size")
        << blackJpeg(QSize(5000, 1000)) << 1 << OptRect(QRectF(0, 0, 1, 0.8)) << QSize(5000, 1000)
        << QSize(1000, 4000) << none << none;
    // The decode is limited to 6000 × 750 and the crop then takes 0.9 of its width, 5400.
    QTest::newRow("crop of a larger photo at most 6000 pixels")
        << blackJpeg(QSize(8000, 1000)) << 0 << OptRect(QRectF(0, 0, 0.9, 1)) << QSize(8000, 1000)
        << QSize(5400, 750) << none << none;
}

void ModelTest::preview() {
    QFETCH(QString, path);
    QFETCH(int, turns);
    QFETCH(OptRect, crop);
    QFETCH(QSize, pixels);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    Model m(testServices());
    m.setCurrent(path);
    QCOMPARE(m.pixels(), pixels);
    // `full` arrives from a background decode, so this runs the event loop until it is there,
    // whereas `pixels` was known right after the assignment. Waiting here also keeps that arrival
    // out of the signal counts below.
    QTRY_VERIFY(m.full());
    QVERIFY(std::max(m.full()->width(), m.full()->height()) <= 2400);

    QSignalSpy previews(&m, &Model::previewChanged);
    m.setTurns(turns);
    QCOMPARE(previews.count(), 0); // turns alone leaves the preview to the crop's hook
    m.setCrop(crop);
    QCOMPARE(previews.count(), 1);

    // The single signal counted above came from within `setCrop`; a finer rendering may still be
    // on its way, and the sizes in the table are those of the finished one.
    WAIT_FOR_PREVIEW(m);
    QVERIFY(m.preview());
    const QImage image = *m.preview();
    QCOMPARE(image.size(), size);
    if (turns == 0 && !crop)
        QCOMPARE(image, *m.full());
    if (red.x() >= 0)
        QVERIFY(isRed(image.pixelColor(red)));
    if (blue.x() >= 0)
        QVERIFY(isBlue(image.pixelColor(blue)));
}

// The preview decodes off the main thread; what is asked while it does wins, and a result for
// an earlier image or edit never shows. Until it arrives a stand-in is shown: none before the
// image's first decode, a quick cut of it after.
void ModelTest::previewFollowsTheLastRequest() {
    const QString png = redBluePng();
    const QString big = blackJpeg(QSize(3000, 1000));
    Model m(testServices());
    m.setCurrent(big);
    QVERIFY(m.previewPending());
    QVERIFY(!m.preview());
    // No events are processed between these assignments, so the decode of `big` is overtaken
    // before its result can be delivered.
    m.setCurrent(png);
    m.setTurns(1);
    m.setCrop(QRectF(0, 0, 1, 0.5)); // the red top half of the turned image
    WAIT_FOR_PREVIEW(m);
    QCOMPARE(m.preview()->size(), QSize(200, 200));
    QVERIFY(isRed(m.preview()->pixelColor(100, 100)));
    // Late results of the abandoned renderings would change it again: let every decoder finish
    // and hand its result back.
    for (QThreadPool* pool : qApp->findChildren<QThreadPool*>())
        pool->waitForDone();
    // Results come back to the main thread as events, so waiting for the pools is not enough: a
    // stale one would only take effect here, before the size is compared again.
    QCoreApplication::processEvents();
    QCOMPARE(m.preview()->size(), QSize(200, 200));

    m.setCrop(QRectF(0, 0.5, 1, 0.5));
    QVERIFY(m.previewPending());
    QCOMPARE(m.preview()->size(), QSize(200, 200)); // the stand-in, cut from `full`
    // Both crops are 200 × 200, so the colour is what tells the new lower half from the old upper
    // one.
    QVERIFY(isBlue(m.preview()->pixelColor(100, 100)));
    WAIT_FOR_PREVIEW(m);
    QVERIFY(isBlue(m.preview()->pixelColor(100, 100)));
}

void ModelTest::derived_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("turns");
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<QSizeF>("whole");
    QTest::addColumn<QRectF>("shown");
    QTest::addColumn<double>("line");
    QTest::addColumn<double>("font");

    const QString small = redBluePng();
    const QString big = blackJpeg(QSize(3000, 1000));
    // The expected widths match 0.4% of the shown area's longer side, at least 2, and the font
    // sizes 3% of it, at least 10. Here 400 gives 1.6, raised to 2, and 12, which stands.
    QTest::newRow("small image: floors")
        << small << 0 << OptRect() << QSizeF(400, 200) << QRectF(0, 0, 400, 200) << 2.0 << 12.0;
    QTest::newRow("turned once: sides exchanged")
        << small << 1 << OptRect() << QSizeF(200, 400) << QRectF(0, 0, 200, 400) << 2.0 << 12.0;
    QTest::newRow("two turns: sides as stored")
        << small << 2 << OptRect() << QSizeF(400, 200) << QRectF(0, 0, 400, 200) << 2.0 << 12.0;
    // Turned, the whole is 200 × 400, so the lower half starts at y = 200. Its longer side of 200
    // would give a font of 6, raised to 10.
    QTest::newRow("crop of the turned image")
        << small << 3 << OptRect(QRectF(0, 0.5, 1, 0.5)) << QSizeF(200, 400)
        << QRectF(0, 200, 200, 200) << 2.0 << 10.0;
    // The crop would measure 0.04 × 0.02 pixels; each side is raised to 1 while the origin stays
    // at (200, 100).
    QTest::newRow("crop below one pixel stays one pixel")
        << small << 0 << OptRect(QRectF(0.5, 0.5, 1e-4, 1e-4)) << QSizeF(400, 200)
        << QRectF(200, 100, 1, 1) << 2.0 << 10.0;
    QTest::newRow("large photo: longer side decides")
        << big << 0 << OptRect() << QSizeF(3000, 1000) << QRectF(0, 0, 3000, 1000) << 12.0 << 90.0;
    // The whole is 1000 × 3000 after one turn, so the crop starts at (500, 750) and measures 500 ×
    // 1500. The longer side of 1500 gives 6 and 45: the crop counts, not the whole photo.
    QTest::newRow("large photo cropped")
        << big << 1 << OptRect(QRectF(0.5, 0.25, 0.5, 0.5)) << QSizeF(1000, 3000)
        << QRectF(500, 750, 500, 1500) << 6.0 << 45.0;
}

void ModelTest::derived() {
    QFETCH(QString, path);
    QFETCH(int, turns);
    QFETCH(OptRect, crop);
    QFETCH(QSizeF, whole);
    QFETCH(QRectF, shown);
    QFETCH(double, line);
    QFETCH(double, font);
    Model m(testServices());
    m.setCurrent(path);
    m.setTurns(turns);
    m.setCrop(crop);
    // Nothing waits for the preview here: these values have to be right as soon as the setters
    // return.
    QCOMPARE(m.wholeSize(), whole);
    COMPARE_RECT(OptRect(m.shown()), OptRect(shown));
    // The value is computed in floating point, so it is compared with a tolerance, and the message
    // shows the actual number when a row fails.
    QVERIFY2(close(m.newLine(), line), QByteArray::number(m.newLine()).constData());
    QVERIFY2(close(m.newFont(), font), QByteArray::number(m.newFont()).constData());
}

void ModelTest::cropToUse_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<OptRect>("result");

    const QRectF c(0.5, 0.5, 0.5, 0.5);
    const QRectF s(0, 0, 0.5, 0.5);
    QTest::newRow("neither") << OptRect() << OptRect() << OptRect();
    QTest::newRow("crop alone") << OptRect(c) << OptRect() << OptRect(c);
    QTest::newRow("frame alone") << OptRect() << OptRect(s) << OptRect(s);
    // The selection is a fraction of the crop, not of the whole image: its origin 0 lands on the
    // crop's 0.5, and its side is 0.5 × 0.5 = 0.25.
    QTest::newRow("frame mapped into the crop")
        << OptRect(c) << OptRect(s) << OptRect(QRectF(0.5, 0.5, 0.25, 0.25));
    // Four different results catch mixed-up axes: x = 0.2 + 0.5 × 0.5 = 0.45, y = 0.1 + 0.25 × 0.4
    // = 0.2, width 0.5 × 0.5 = 0.25, height 0.5 × 0.4 = 0.2.
    QTest::newRow("frame off the crop's origin")
        << OptRect(QRectF(0.2, 0.1, 0.5, 0.4)) << OptRect(QRectF(0.5, 0.25, 0.5, 0.5))
        << OptRect(QRectF(0.45, 0.2, 0.25, 0.2));
}

void ModelTest::cropToUse() {
    QFETCH(OptRect, crop);
    QFETCH(OptRect, selection);
    QFETCH(OptRect, result);
    // No image is loaded: the result is worked out from the two fractions alone.
    Model m(testServices());
    m.setCrop(crop);
    m.setSelection(selection);
    COMPARE_RECT(m.cropToUse(), result);
}

LARKSPINDLE_TEST_MAIN(ModelTest)
#include "tst_model.moc"
