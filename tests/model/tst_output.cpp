/*
 * Drives a `Model` through saving, trashing and pasting, and checks the results on disk, on the
 * clipboard and in the model's own state. `init()` resets the downloads folder, two settings, the
 * pasted file and the clipboard first, because the tests share one home folder and one clipboard.
 * A test then places images, builds a `Model` over them, triggers one action and compares. Saving
 * finishes later, so those tests spin the event loop until `saving()` turns false; trashing and
 * pasting are checked as soon as the call returns.
 */
#include "clipboard.h"
#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "preferences.h"
#include "recent.h"
#include "testenv.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

using OptRect = std::optional<QRectF>;
// QTest stores data columns as `QVariant`, so the optional rectangle must be a known metatype
// before `addColumn` and `QFETCH` can carry it.
Q_DECLARE_METATYPE(OptRect)

namespace {

QString pastedPath() {
    return runDir() + u"/pasted.png"_s;
}

// Encodes in memory through a `QBuffer`, giving the bytes another program would put on the
// clipboard under `image/png`.
QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A new `QImage` has undefined pixels, so the fill is what makes later colour checks meaningful.
QImage filled(QSize size, Qt::GlobalColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Hidden names are included so that a leftover dot file also shows up when a folder is compared
// before and after. A folder that does not exist gives an empty list.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// A file that cannot be opened gives a null string, which differs from the non-empty text the
// caller expects, so a lost file fails the comparison.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

/// The prepared file named by a "Saved …" status, or nothing when the status is another one.
std::optional<QString> savedFile(const QString& status) {
    // Anchored at both ends, so the whole status must fit. The one capture is the file name, with
    // an optional number before the suffix: both `snap-0312-094501.jpg` and
    // `snap-0312-094501-2.jpg` match.
    static const QRegularExpression saved(
        uR"(^Saved (snap-\d{4}-\d{6}(?:-\d+)?\.(?:jpg|png)) \(\d+ KB\) and copied\. Paste it with Ctrl\+V\.$)"_s);
    const QRegularExpressionMatch match = saved.match(status);
    if (!match.hasMatch())
        return std::nullopt;
    // The folder is looked up at the time of the call, so the result follows whatever output
    // folder is set then.
    return outDir() + u'/' + match.captured(1);
}

/// Keeps the Trash from being made: a plain file stands where its folder goes.
class BlockedTrash {
public:
    BlockedTrash() {
        // An existing Trash folder has to move away first, since a folder cannot be opened as a
        // file. When there is none, the rename fails without effect and the blocking file is
        // created all the same.
        QDir().rename(m_trash, m_aside);
        QFile block(m_trash);
        if (!block.open(QIODevice::WriteOnly))
            qFatal("cannot block the Trash");
    }
    // Undoes the constructor in reverse: the plain file must go before the folder can take its
    // name back.
    ~BlockedTrash() {
        QFile::remove(m_trash);
        QDir().rename(m_aside, m_trash);
    }

private:
    QString m_trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash"_s;
    // Built from `m_trash`, so it must stay declared after it: members are initialised in
    // declaration order.
    QString m_aside = m_trash + u"-aside"_s;
};

// Answers at once with a preset value and records each name it was asked about, so a test can
// count the questions as well as read them. It declines until a test sets `answer`.
class FakeQuestion : public TrashQuestion {
public:
    bool answer = false;
    QStringList asked;
    bool confirm(const QString& name) override {
        asked.append(name);
        return answer;
    }
};

} // namespace

// QTest finds the private slots by name and runs them in the order declared. A slot ending in
// `_data` supplies the rows for the slot of the same name without that ending, which then runs
// once per row.
class OutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void savedStatusTruncatesKilobytes_data();
    void savedStatusTruncatesKilobytes();
    void saveWritesAndCopiesTheFile_data();
    void saveWritesAndCopiesTheFile();
    void saveUsesTheCropToUse_data();
    void saveUsesTheCropToUse();
    void saveDropsAnEmptyTextBeingTyped();
    void saveMovesTheOriginal_data();
    void saveMovesTheOriginal();
    void saveFailureLosesNothing_data();
    void saveFailureLosesNothing();
    void saveRunsOffTheMainThreadInOrder();
    void saveWritesAPreparedDragFile_data();
    void saveWritesAPreparedDragFile();

    void trashPicksTheNextImage_data();
    void trashPicksTheNextImage();
    void trashAsksUntilConfirmedOnce();
    void trashThatCannotHappen_data();
    void trashThatCannotHappen();

    void pastePrefersFileReferences();
    void pastingImagesTwiceReloads_data();
    void pastingImagesTwiceReloads();
    void pasteWithNothingUsable_data();
    void pasteWithNothingUsable();
};

// QTest calls this before each test, and again before each data row, so no row sees files or
// clipboard contents left by the one before. Files placed outside the downloads folder are not
// covered; tests that put them elsewhere have to deal with them.
void OutputTest::init() {
    QDir(downloads()).removeRecursively();
    QDir().mkpath(downloads());
    // Back to the state in which moving to the Trash still asks. Tests that are not about the
    // question set this to true themselves.
    write(keys::trashWarned, false);
    write(keys::outDir, QString());
    QFile::remove(pastedPath());
    QGuiApplication::clipboard()->clear();
}

// Save and copy.

void OutputTest::savedStatusTruncatesKilobytes_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("kb");
    QTest::newRow("unreadable size") << qint64(0) << u"0"_s;
    QTest::newRow("1023 bytes") << qint64(1023) << u"0"_s;
    // 2047 / 1024 is just under 2, so rounding would give 2 where truncating gives 1.
    QTest::newRow("2047 bytes") << qint64(2047) << u"1"_s;
    QTest::newRow("2048 bytes") << qint64(2048) << u"2"_s;
    // The extra 1023 bytes stop one byte short of the next kilobyte, so this row checks truncation
    // of a large number as well as the missing thousands separators.
    QTest::newRow("no grouping in 1,234,567 KB") << qint64(1234567) * 1024 + 1023 << u"1234567"_s;
}

void OutputTest::savedStatusTruncatesKilobytes() {
    QFETCH(qint64, bytes);
    QFETCH(QString, kb);
    QCOMPARE(Model::savedStatus(u"snap-0312-094501.jpg"_s, bytes),
             u"Saved snap-0312-094501.jpg ("_s + kb + u" KB) and copied. Paste it with Ctrl+V."_s);
}

void OutputTest::saveWritesAndCopiesTheFile_data() {
    QTest::addColumn<bool>("jpeg");
    QTest::newRow("JPEG output") << true;
    QTest::newRow("PNG output") << false;
}

// One save, then everything a receiving program may read from the clipboard.
void OutputTest::saveWritesAndCopiesTheFile() {
    QFETCH(bool, jpeg);
    const QString source = addImage(downloads() + u"/photo.png"_s);
    Model model(testServices());
    model.setCurrent(source);
    model.setJpeg(jpeg);

    model.save(false);
    // `save()` returns before the file is ready. The macro keeps processing events while it waits,
    // which lets the result be delivered; a plain blocking wait would hold up this thread's event
    // loop.
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    const std::optional<QString> file = savedFile(model.status());
    QVERIFY2(file, qPrintable(model.status()));
    QCOMPARE(QFileInfo(*file).suffix(), jpeg ? u"jpg"_s : u"png"_s);
    // Rebuilds the status from the file on disk, so the name and the size shown must both belong
    // to what was really written.
    QCOMPARE(model.status(),
             Model::savedStatus(QFileInfo(*file).fileName(), QFileInfo(*file).size()));
    QVERIFY(QFile::exists(source));

    QCOMPARE(clipboard::files(), QStringList{*file});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QByteArray url = QUrl::fromLocalFile(*file).toEncoded();
    // File managers read this format as a verb on the first line and one URL per following line.
    // The comparison is exact, so a trailing newline would fail.
    QCOMPARE(data->data(u"x-special/gnome-copied-files"_s), "copy\n" + url);
    QImage png;
    // PNG data is expected for either output format. The two sample points lie in the middle of
    // the left and right halves, so a mirrored or cropped picture would fail.
    QVERIFY(png.loadFromData(data->data(u"image/png"_s), "PNG"));
    QCOMPARE(png.size(), QSize(400, 200));
    QVERIFY(isRed(png.pixelColor(100, 100)));
    QVERIFY(isBlue(png.pixelColor(300, 100)));
    QFile saved(*file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // JPEG data is offered only when the output is a JPEG, and then it must be the file's bytes
    // exactly, not a second encoding.
    QCOMPARE(data->hasFormat(u"image/jpeg"_s), jpeg);
    if (jpeg)
        QCOMPARE(data->data(u"image/jpeg"_s), saved.readAll());
    QVERIFY(clipboard::hasImage());

    // What was saved and copied pastes back as the prepared file itself.
    model.paste();
    QCOMPARE(model.current(), file);
}

void OutputTest::saveUsesTheCropToUse_data() {
    QTest::addColumn<OptRect>("crop");
    QTest::addColumn<OptRect>("selection");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("centre");

    // The source is 400 × 200, left half red, right half blue.
    QTest::newRow("whole image") << OptRect() << OptRect() << QSize(400, 200) << QColor();
    // A selection counts even though it was never applied: the right half of 400 × 200 gives 200 ×
    // 200, all blue.
    QTest::newRow("frame drawn, never applied")
        << OptRect() << OptRect(QRectF(0.5, 0, 0.5, 1)) << QSize(200, 200) << QColor(Qt::blue);
    // The selection is measured within the crop, not the whole image. The crop leaves the red 200
    // × 200 half, and its right half is 100 × 200, still red. Measured against the whole image,
    // the same selection would be blue.
    QTest::newRow("frame inside an applied crop")
        << OptRect(QRectF(0, 0, 0.5, 1)) << OptRect(QRectF(0.5, 0, 0.5, 1)) << QSize(100, 200)
        << QColor(Qt::red);
}

void OutputTest::saveUsesTheCropToUse() {
    QFETCH(OptRect, crop);
    QFETCH(OptRect, selection);
    QFETCH(QSize, size);
    QFETCH(QColor, centre);
    Model model(testServices());
    model.setCurrent(addImage(downloads() + u"/frame.png"_s));
    model.setJpeg(false);
    model.setCrop(crop);
    model.setSelection(selection);

    model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    const std::optional<QString> file = savedFile(model.status());
    QVERIFY2(file, qPrintable(model.status()));
    const QImage out = readBack(*file);
    QCOMPARE(out.size(), size);
    // The whole-image row passes an invalid colour to skip this check, because the centre of that
    // picture lies on the seam between red and blue.
    if (centre.isValid())
        QVERIFY(near(out.pixelColor(size.width() / 2, size.height() / 2), centre, 8));
    // Saving changes no edit: the frame stays drawn.
    QCOMPARE(model.crop(), crop);
    QCOMPARE(model.selection(), selection);
}

void OutputTest::saveDropsAnEmptyTextBeingTyped() {
    Model model(testServices());
    model.setCurrent(addImage(downloads() + u"/typing.png"_s));
    const Mark oval(std::nullopt, QRectF(20, 20, 100, 60), 4);
    const Mark words(u"Look"_s, QRectF(220, 40, 0, 0), 24);
    // An empty string marks a text with nothing typed yet, whereas the oval has no text at all
    // (`nullopt`). Only the former may be dropped.
    const Mark typing(u""_s, QRectF(220, 120, 0, 0), 24);
    // The empty text sits between the other two, so the later comparison also shows that removing
    // it keeps their order.
    model.setMarks({oval, typing, words});
    model.setEditing(typing.id);

    model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    QVERIFY2(savedFile(model.status()), qPrintable(model.status()));
    QCOMPARE(model.editing(), std::nullopt);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    QCOMPARE(model.marks(), (QList<Mark>{oval, words}));
}

void OutputTest::saveMovesTheOriginal_data() {
    QTest::addColumn<bool>("temporary");
    QTest::addColumn<bool>("trashOriginal");
    QTest::addColumn<bool>("trashBlocked");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<bool>("refreshed");

    QTest::newRow("asked: the listed original goes") << false << true << false << true << true;
    QTest::newRow("not asked: the original stays") << false << false << false << false << false;
    QTest::newRow("temporary image: never moved, no refresh")
        << true << true << false << false << false;
    QTest::newRow("the Trash refuses: saved all the same, list refreshed")
        << false << true << true << false << true;
}

void OutputTest::saveMovesTheOriginal() {
    QFETCH(bool, temporary);
    QFETCH(bool, trashOriginal);
    QFETCH(bool, trashBlocked);
    QFETCH(bool, moved);
    QFETCH(bool, refreshed);
    const QString older = addImage(downloads() + u"/older.png"_s);
    // The temporary variant lies outside the downloads folder, where `init()` does not clear it;
    // hence the removal at the end of this test.
    const QString source =
        addImage((temporary ? QDir::tempPath() : downloads()) + u"/original.png"_s);
    Model model(testServices());
    model.setRecents(recentImages().urls);
    model.setCurrent(source);
    // Created after `setRecents()`, so filling the list is not counted as a refresh caused by
    // saving.
    const QSignalSpy refreshes(&model, &Model::recentsChanged);

    // The optional lets the block cover just the save: `reset()` restores the Trash before the
    // checks, and an early return from a failed wait restores it through the destructor.
    std::optional<BlockedTrash> blocked;
    if (trashBlocked)
        blocked.emplace();
    model.save(trashOriginal);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);
    blocked.reset();

    const std::optional<QString> file = savedFile(model.status());
    QVERIFY2(file, qPrintable(model.status()));
    QVERIFY(QFile::exists(*file));
    QCOMPARE(QFile::exists(source), !moved);
    QCOMPARE(!refreshes.isEmpty(), refreshed);
    // With the original gone from the list, the current image must pass to the one left, not keep
    // pointing at a moved file.
    if (moved) {
        QCOMPARE(model.recents(), QStringList{older});
        QCOMPARE(model.current(), older);
    } else {
        QCOMPARE(model.current(), source);
    }
    QFile::remove(source);
}

void OutputTest::saveFailureLosesNothing_data() {
    QTest::addColumn<bool>("sourceGone");
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QString>("outFolder");

    // Paths relative to the home folder; an empty folder keeps the default output folder.
    QTest::newRow("source deleted between load and save") << true << QString() << QString();
    QTest::newRow("a file where the output folder's parent goes")
        << false << u"blocked"_s << u"blocked/Attach"_s;
    QTest::newRow("a file where the output folder goes") << false << u"Prepared"_s << u"Prepared"_s;
}

void OutputTest::saveFailureLosesNothing() {
    QFETCH(bool, sourceGone);
    QFETCH(QString, blocker);
    QFETCH(QString, outFolder);
    const QString home = QDir::homePath();
    if (!blocker.isEmpty()) {
        // The scope closes the file, and so flushes its text, before the save meets it. The text
        // is read back later to show the blocker was not overwritten.
        QFile block(home + u'/' + blocker);
        QVERIFY(block.open(QIODevice::WriteOnly));
        block.write("keep me");
    }
    if (!outFolder.isEmpty())
        write(keys::outDir, home + u'/' + outFolder);
    const QString source = addImage(downloads() + u"/doomed.png"_s);
    Model model(testServices());
    model.setRecents(recentImages().urls);
    model.setCurrent(source);
    QGuiApplication::clipboard()->setText(u"copied earlier"_s);
    // Taken after the blocker, the setting and the source are in place, so any difference
    // afterwards comes from the save, including a half-written file left behind.
    const QStringList homeBefore = entries(home);
    const QStringList outBefore = entries(outDir());
    const QSignalSpy refreshes(&model, &Model::recentsChanged);
    // Deleted only after `setCurrent()`, so the model already holds the image and the failure
    // comes from the save itself.
    if (sourceGone)
        QVERIFY(QFile::remove(source));

    // Asks for the original to be trashed too: a failed save must leave it where it is.
    model.save(true);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    QVERIFY2(model.status().startsWith(u"Failed: "_s), qPrintable(model.status()));
    // "Failed: " takes 8 characters, so more than 12 in total means at least 5 characters of
    // reason follow it.
    QVERIFY2(model.status().size() > 12, qPrintable(model.status()));
    QCOMPARE(QGuiApplication::clipboard()->text(), u"copied earlier"_s);
    QCOMPARE(QFile::exists(source), !sourceGone);
    QVERIFY(refreshes.isEmpty());
    QCOMPARE(entries(home), homeBefore);
    QCOMPARE(entries(outDir()), outBefore);
    if (!blocker.isEmpty()) {
        QCOMPARE(readAll(home + u'/' + blocker), u"keep me"_s);
        // The blocker stands in the home folder, which `init()` does not empty; left there, it
        // could get in the way of later rows.
        QFile::remove(home + u'/' + blocker);
    }
}

// The window keeps turning while the file is prepared; what follows it (clipboard, status,
// Trash, refresh) comes once the file is there, in that order, and a second Return meanwhile
// saves nothing more.
void OutputTest::saveRunsOffTheMainThreadInOrder() {
    const QString older = addImage(downloads() + u"/older.png"_s);
    const QString source = addImage(downloads() + u"/original.png"_s);
    Model model(testServices());
    model.setRecents(recentImages().urls);
    model.setCurrent(source);
    const QString before = model.status();
    QGuiApplication::clipboard()->setText(u"copied earlier"_s);
    const QStringList outBefore = entries(outDir());
    QStringList steps;
    // Looks at the world at the moment the signal arrives. The short label is recorded only if the
    // file exists, the clipboard names it and the original is still in place; otherwise the raw
    // status goes into the list and shows up in the failed comparison.
    connect(&model, &Model::statusChanged, this, [&] {
        const std::optional<QString> file = savedFile(model.status());
        const bool copied =
            file && QFile::exists(*file) && clipboard::files() == QStringList{*file};
        steps.append(copied && QFile::exists(source) ? u"saved and copied"_s : model.status());
    });
    // Tells whether the move to the Trash came before the refresh: the original must already be
    // gone here.
    connect(&model, &Model::recentsChanged, this, [&] {
        steps.append(QFile::exists(source) ? u"refresh with the original still there"_s
                                           : u"refresh"_s);
    });

    model.save(true);
    // No events have been processed since `save()`, so the status and the clipboard must still be
    // as they were.
    QVERIFY(model.saving());
    QCOMPARE(model.status(), before);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"copied earlier"_s);
    model.save(true);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    QCOMPARE(steps, (QStringList{u"saved and copied"_s, u"refresh"_s}));
    // Two calls to `save()`, one new file: the second was ignored while the first was running.
    QCOMPARE(entries(outDir()).size(), outBefore.size() + 1);
    QCOMPARE(model.current(), older);
}

void OutputTest::saveWritesAPreparedDragFile_data() {
    QTest::addColumn<bool>("editedSince");
    QTest::newRow("same edits: the prepared bytes") << false;
    QTest::newRow("edited since: prepared again") << true;
}

// The drag-out file stands for what preparing again would give; a stand-in of another size
// written over it shows which one the save took.
void OutputTest::saveWritesAPreparedDragFile() {
    QFETCH(bool, editedSince);
    auto clock = std::make_shared<ManualClock>();
    Model model(testServices(clock));
    const QString source = addImage(downloads() + u"/photo.jpg"_s);
    model.setCurrent(source);
    // The preview has to settle before the hand-driven clock is advanced, and the conversion has
    // to end before the drag file is asked for and overwritten.
    QTRY_VERIFY(!model.previewPending());
    clock->advance(300);
    QTRY_VERIFY(!model.converting());
    const std::optional<QString> drag = model.dragURL(source);
    // The path must differ from the source, since the next lines truncate that file and would
    // otherwise destroy the photo itself.
    QVERIFY(drag && *drag != source);
    QFile stand(*drag);
    QVERIFY(stand.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::green);
    QVERIFY(small.save(&stand, "JPEG"));
    stand.close();
    if (editedSince)
        model.setTurns(1);

    model.save(false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.saving(), 30000);

    const std::optional<QString> file = savedFile(model.status());
    QVERIFY2(file, qPrintable(model.status()));
    QCOMPARE(readBack(*file).size(), editedSince ? QSize(200, 400) : QSize(10, 10));
}

// Trash.

void OutputTest::trashPicksTheNextImage_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("currentAt");
    QTest::addColumn<int>("targetAt");   // -1: the current image, passed as none
    QTest::addColumn<int>("expectedAt"); // in the list before the move; -1: no current image

    // Indices run from 0. With the image at 2 removed, the one formerly at 3 moves into its place
    // and becomes current.
    QTest::newRow("current third of five: the former fourth") << 5 << 2 << -1 << 3;
    QTest::newRow("current named by its path: the same") << 5 << 2 << 2 << 3;
    // Nothing follows index 4, so the choice falls back to index 3, which is then the last.
    QTest::newRow("current last of five: the new last") << 5 << 4 << -1 << 3;
    QTest::newRow("only image: none") << 1 << 0 << -1 << -1;
    QTest::newRow("another row: current unchanged") << 5 << 0 << 3 << 0;
}

void OutputTest::trashPicksTheNextImage() {
    QFETCH(int, count);
    QFETCH(int, currentAt);
    QFETCH(int, targetAt);
    QFETCH(int, expectedAt);
    // Skips the confirmation, which would otherwise stop the move because this test sets no
    // question.
    write(keys::trashWarned, true);
    for (int i = 0; i < count; ++i)
        addImage(downloads() + u"/shot-%1.png"_s.arg(i));
    Model model(testServices());
    const QStringList before = recentImages().urls;
    // Makes sure the list holds just the images made here; the row's indices mean nothing
    // otherwise.
    QCOMPARE(before.size(), count);
    model.setRecents(before);
    model.setCurrent(before.at(currentAt));
    const QString target = before.at(targetAt < 0 ? currentAt : targetAt);

    model.trash(targetAt < 0 ? std::nullopt : std::optional(target));

    QVERIFY(!QFile::exists(target));
    QStringList remaining = before;
    remaining.removeOne(target);
    QCOMPARE(model.recents(), remaining);
    QCOMPARE(model.current(), expectedAt < 0 ? std::nullopt : std::optional(before.at(expectedAt)));
    QCOMPARE(model.status(), u"Moved "_s + QFileInfo(target).fileName() + u" to the Trash."_s);
}

void OutputTest::trashAsksUntilConfirmedOnce() {
    const QString first = addImage(downloads() + u"/first.png"_s);
    const QString second = addImage(downloads() + u"/second.png"_s);
    Model model(testServices());
    const QStringList listed = recentImages().urls;
    model.setRecents(listed);
    model.setCurrent(first);
    const QString status = model.status();

    // Nobody to ask: nothing moves.
    model.trash(std::nullopt);
    QVERIFY(QFile::exists(first));

    FakeQuestion question;
    model.setTrashQuestion(&question);
    // Declining is not remembered: the second attempt asks again, and neither one changes the
    // file, the setting, the list or the status.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        model.trash(std::nullopt);
        QCOMPARE(question.asked.size(), attempt);
        QCOMPARE(question.asked.last(), u"first.png"_s);
        QVERIFY(QFile::exists(first));
        QVERIFY(!read(keys::trashWarned));
        QCOMPARE(model.recents(), listed);
        QCOMPARE(model.status(), status);
    }

    question.answer = true;
    model.trash(std::nullopt);
    QCOMPARE(question.asked.size(), 3);
    QVERIFY(!QFile::exists(first));
    QVERIFY(read(keys::trashWarned));

    // Set to decline on purpose: if the question were put again, `second` would stay. It goes, and
    // the count stays at 3, so one consent covers later moves.
    question.answer = false;
    model.trash(second);
    QCOMPARE(question.asked.size(), 3);
    QVERIFY(!QFile::exists(second));
}

void OutputTest::trashThatCannotHappen_data() {
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("status");

    QTest::newRow("not in the list: left alone, no message") << false << QString();
    QTest::newRow("removed meanwhile: the system's reason")
        << true << u"Could not move it to the Trash: "_s;
}

void OutputTest::trashThatCannotHappen() {
    QFETCH(bool, listed);
    QFETCH(QString, status);
    write(keys::trashWarned, true);
    const QString other = addImage(downloads() + u"/other.png"_s);
    const QString target = listed ? addImage(downloads() + u"/target.png"_s)
                                  : addImage(QDir::homePath() + u"/elsewhere/target.png"_s);
    Model model(testServices());
    const QStringList before = recentImages().urls;
    model.setRecents(before);
    model.setCurrent(target);
    const QString statusBefore = model.status();
    // Removed after it was listed and made current, so the model still believes the file is there
    // when it tries the move.
    if (listed)
        QVERIFY(QFile::remove(target));

    model.trash(std::nullopt);

    // An empty expected status stands for no message at all: the old one must remain and the file
    // must be untouched.
    if (status.isEmpty()) {
        QCOMPARE(model.status(), statusBefore);
        QVERIFY(QFile::exists(target));
    } else {
        QVERIFY2(model.status().startsWith(status), qPrintable(model.status()));
        // Requires more than 5 characters after the prefix, so a message without the system's
        // reason fails.
        QVERIFY2(model.status().size() > status.size() + 5, qPrintable(model.status()));
    }
    // A failed move leaves the list and the current image alone, even when the file itself has
    // vanished.
    QCOMPARE(model.recents(), before);
    QCOMPARE(model.current(), target);
    QVERIFY(QFile::exists(other));
}

// Paste.

void OutputTest::pastePrefersFileReferences() {
    const QString first = addImage(downloads() + u"/first.png"_s);
    const QString second = addImage(downloads() + u"/second.png"_s);
    auto* data = new QMimeData;
    // The web address comes first to show that it is passed over and the first local file taken,
    // not simply the first entry.
    data->setUrls({QUrl(u"https://example.com/web.png"_s), QUrl::fromLocalFile(first),
                   QUrl::fromLocalFile(second)});
    // The picture is offered both as a Qt image and as PNG bytes. Had either been used, the pasted
    // file would exist, which the last check rules out.
    data->setImageData(filled(QSize(30, 30), Qt::green));
    data->setData(u"image/png"_s, pngBytes(filled(QSize(30, 30), Qt::green)));
    // The clipboard takes ownership of the `QMimeData`, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    Model model(testServices());

    model.paste();

    QCOMPARE(model.current(), first);
    QVERIFY(!QFile::exists(pastedPath()));
}

void OutputTest::pastingImagesTwiceReloads_data() {
    QTest::addColumn<bool>("asBytes");
    QTest::newRow("a Qt image") << false;
    QTest::newRow("PNG bytes from another program") << true;
}

void OutputTest::pastingImagesTwiceReloads() {
    QFETCH(bool, asBytes);
    Model model(testServices());
    const QString ordinary = addImage(downloads() + u"/before.png"_s);
    model.setCurrent(ordinary);
    // Both pastes land in the same path, so they differ in size and colour: a picture kept from
    // the first one would show as 40 × 20 and red after the second.
    const struct {
        QSize size;
        Qt::GlobalColor color;
    } pastes[] = {{QSize(40, 20), Qt::red}, {QSize(30, 60), Qt::blue}};

    for (const auto& paste : pastes) {
        const QImage image = filled(paste.size, paste.color);
        auto* data = new QMimeData;
        if (asBytes)
            data->setData(u"image/png"_s, pngBytes(image));
        else
            data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);

        model.paste();

        QCOMPARE(model.current(), pastedPath());
        QCOMPARE(model.pixels(), paste.size);
        // The size is known as soon as `paste()` returns, but the decoded picture arrives later
        // through the event loop. The point (10, 10) lies inside both images.
        QTRY_VERIFY(model.full());
        QVERIFY(near(model.full()->pixelColor(10, 10), QColor(paste.color), 2));
        QCOMPARE(readBack(pastedPath()).size(), paste.size);
    }
    // One name is expected after two pastes: no numbered copy and no leftover whose name contains
    // "pasted".
    QCOMPARE(entries(runDir()).filter(u"pasted"_s), QStringList{u"pasted.png"_s});
    // In Qt's permission flags this mask covers group and others, so only the owner may have
    // access to the pasted image.
    QCOMPARE(QFileInfo(pastedPath()).permissions() & 0x0077, QFileDevice::Permissions());
}

void OutputTest::pasteWithNothingUsable_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty clipboard") << QString() << QByteArray();
    // A path given as plain text does not count as a file reference.
    QTest::newRow("text only") << u"text/plain"_s << QByteArray("/home/someone/a.png");
    QTest::newRow("a web link only")
        << u"text/uri-list"_s << QByteArray("https://example.com/a.png\r\n");
    // The 8-byte PNG signature followed by 10 bytes of text: the format is announced, but decoding
    // fails. This must end like an empty clipboard and leave no pasted file.
    QTest::newRow("image bytes that do not decode")
        << u"image/png"_s << QByteArray("\x89PNG\r\n\x1a\n truncated", 18);
}

void OutputTest::pasteWithNothingUsable() {
    QFETCH(QString, format);
    QFETCH(QByteArray, bytes);
    const QString source = addImage(downloads() + u"/kept.png"_s);
    Model model(testServices());
    model.setCurrent(source);
    // The first row has no format and relies on `init()` having cleared the clipboard.
    if (!format.isEmpty()) {
        auto* data = new QMimeData;
        data->setData(format, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    model.paste();

    QCOMPARE(model.status(), u"Nothing on the clipboard to paste."_s);
    QCOMPARE(model.current(), source);
    QVERIFY(!QFile::exists(pastedPath()));
}

// The `.moc` include that follows is needed because a class with `Q_OBJECT` is defined in this
// source file rather than in a header.
LARKSPINDLE_TEST_MAIN(OutputTest)
#include "tst_output.moc"
