/*
 * Drives the main window with clicks, keys, drops and the accessibility tree, then checks both the
 * model and what the widgets show. Window bundles a model, a preference store, a trash question
 * that says yes and the MainWindow over them, with a launcher that starts nothing. init() empties
 * the listed folders and resets preferences before each run, so files and settings a window should
 * start with are put in place before it is built. addArrival spaces the arrival times of files,
 * which the newest-first order of the list depends on. Results of background work are awaited with
 * the QTRY macros, which keep the event loop running.
 */
#include "contentview.h"
#include "cropoverlay.h"
#include "fakes.h"
#include "imagelist.h"
#include "keycommands.h"
#include "locations.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "previewarea.h"
#include "testenv.h"
#include "trashdialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <QToolButton>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QString desktop() {
    return QDir::homePath() + u"/Desktop"_s;
}

qint64 ctimeNs(const QString& path) {
    // st starts zeroed and a failed stat is not reported. The cast to 64 bits comes before the
    // multiplication: 2 s and 5 ns give 2'000'000'005.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

/// A small red|blue image at `path`, modified an hour ago so that it is listed at once. It
/// arrives in its folder (its ctime, which only the clock sets) after every image added before
/// it: the file system's clock may tick coarsely, so the times are set again until it moved.
QString addArrival(const QString& path) {
    // Kept for the whole run, so the order also holds between files that different tests add.
    static qint64 last = 0;
    QDir().mkpath(QFileInfo(path).absolutePath());
    saveFixture(redBlue(QSize(80, 40)), path);
    const qint64 s = QDateTime::currentSecsSinceEpoch() - 3600;
    const timespec t{time_t(s), 0};
    const timespec times[2] = {t, t};
    QDeadlineTimer deadline(2000);
    // Setting the access and modification times makes the kernel stamp the ctime with the current
    // time, which no call can set directly. With last at 5'000'900'000 ns, a new ctime of
    // 5'000'950'000 is still millisecond 5000 and the loop goes on; 5'001'010'000 is 5001 and ends
    // it. After two seconds it gives up without failing the test.
    do {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        // The list orders by whole milliseconds (QDateTime), so a tie there is no order.
    } while (ctimeNs(path) / 1'000'000 <= last / 1'000'000 && !deadline.hasExpired());
    last = ctimeNs(path);
    return path;
}

// The folder exists afterwards, whether or not it did before; its subfolders go too.
void emptyFolder(const QString& path) {
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

class FakeQuestion : public TrashQuestion {
public:
    // Says yes at once, so a move to the Trash goes ahead without a dialog. The count shows
    // whether the model asked.
    bool confirm(const QString&) override {
        ++asked;
        return true;
    }
    int asked = 0;
};

/// Whether presses of `key` reach a widget: counts those it is given.
class KeySpy : public QObject {
public:
    KeySpy(QObject* target, int key)
        : m_key(key) {
        target->installEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The type is tested first, so the cast is reached for key events alone. The comparison
        // adds 0 or 1.
        presses +=
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key;
        // The event goes on to the target as if nobody had watched. A press that is consumed
        // before it gets to the target is not counted, which is how keys() tells handled from
        // passed.
        return false;
    }

private:
    int m_key;
};

/// The applications the launcher of a window finds unless a test says otherwise: the GNOME
/// image viewer.
using Apps = QHash<QString, QString>;
const Apps viewerOnly{{u"org.gnome.eog"_s, u"Image Viewer"_s}};

/// The desktop's services, with a launcher that finds `apps` only and starts nothing.
Services windowServices(const QHash<QString, QString>& apps) {
    // Just the launcher is replaced. Tests that read what was launched cast it back to
    // FakeLauncher.
    Services services = testServices();
    services.launcher = std::make_shared<FakeLauncher>(apps);
    return services;
}

/// The files of every drag started while it exists: it reads each QDrag as it is deleted,
/// since the drag itself may end at once (offscreen, nothing takes the drop).
class DragSpy : public QObject {
public:
    // A filter on the application sees the events of every object in its thread, so the drag need
    // not be known beforehand.
    DragSpy() { qApp->installEventFilter(this); }
    QList<QStringList> drags;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::DeferredDelete)
            if (auto* drag = qobject_cast<QDrag*>(watched)) {
                // The QDrag owns its mime data and is still whole while this event is delivered;
                // once it is deleted, the URLs are gone.
                QStringList files;
                for (const QUrl& url : drag->mimeData()->urls())
                    files << url.toLocalFile();
                drags << files;
            }
        // Returning true would swallow the event and keep the drag from being deleted.
        return false;
    }
};

/// The main window over a real model, shown and active.
struct Window {
    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The window holds pointers to the model and the store, so it comes last and goes
    // first.
    Model model;
    PreferenceStore prefs;
    FakeQuestion question;
    MainWindow window{&model, &prefs};

    explicit Window(const QHash<QString, QString>& apps = viewerOnly)
        : model(windowServices(apps)) {
        model.setTrashQuestion(&question);
    }
    // question is destroyed before model, so the model must let go of its pointer first.
    ~Window() { model.setTrashQuestion(nullptr); }

    bool show() {
        window.show();
        window.activateWindow();
        // Focus and key tests need the active window, so callers check this result before they go
        // on.
        return QTest::qWaitForWindowActive(&window);
    }
    ContentView* content() const { return window.content(); }
    /// The part of the content named `name`.
    template <class T> T* part(const QString& name) const {
        // Looks through the whole tree below the content. A part that was renamed or has another
        // type ends the test program with its name, instead of a null pointer in the caller.
        T* found = content()->findChild<T*>(name);
        if (!found)
            qFatal("no part named %s", qPrintable(name));
        return found;
    }
    RecentList* rows() const { return part<ImageList>(u"list"_s)->rows(); }
    // Gives -1 when no row is selected, as for a current image that is not listed.
    int selectedRow() const {
        const QModelIndexList rows =
            part<ImageList>(u"list"_s)->view()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    // Compares the full label and gives null when none fits. In the narrowest arrangement the
    // labels lose their "Open ", so a lookup by the long form finds nothing there.
    QPushButton* openButton(const QString& label) const {
        for (QPushButton* b : part<SaveRow>(u"saveRow"_s)->openButtons())
            if (b->text() == label)
                return b;
        return nullptr;
    }
};

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void listFollowsFolders();
    void pickingRows();
    void vanishedCurrentGivesWayToTheNewest_data();
    void vanishedCurrentGivesWayToTheNewest();
    void rightClickChangesNothing();
    void firstDragOfAPhotoRowDelivers_data();
    void firstDragOfAPhotoRowDelivers();
    void header_data();
    void header();
    void enabling();
    void returnSavesOnlyWhileNoTextIsTyped();
    void arrangements_data();
    void arrangements();
    void minimumIsTheContents();
    void openButtonsNameWhatTheyOpen_data();
    void openButtonsNameWhatTheyOpen();
    void openButtonsHandOverThePreparedImage_data();
    void openButtonsHandOverThePreparedImage();
    void rowMenuAndTrashQuestion();
    void drops_data();
    void drops();
    void keys_data();
    void keys();
    void escapeStepsBackOutsideTextFields();
    void keyDecisions_data();
    void keyDecisions();
    void canvasLiesOverThePreview();
    void preferencesStayInStep();
    void reachableByNameAndTab();
    void screenReaderRoles();
};

// Qt Test calls this before each test and before each data row, but after the _data function.
// Files that a _data function puts in these three folders would therefore be gone; other folders
// keep theirs from test to test.
void WindowTest::init() {
    emptyFolder(desktop());
    emptyFolder(downloads());
    emptyFolder(outDir());
    // The keys are removed, not written, so that the defaults apply. enabling() counts on the
    // buttons that the default list gives.
    Preferences().remove(keys::openApps.name);
    Preferences().remove(keys::otherApp.name);
    Preferences().remove(keys::trashOriginal.name);
    Preferences(Store::screenCapture).remove(keys::location.name);
}

void WindowTest::listFollowsFolders() {
    // Added first, so it is the older one: b stands in row 0 and a in row 1, though they come from
    // different folders.
    const QString a = addArrival(desktop() + u"/a.png"_s);
    const QString b = addArrival(downloads() + u"/b.jpg"_s);
    Window w;
    QVERIFY(w.show());
    QCOMPARE(w.rows()->rowCount(), 2);
    QCOMPARE(w.rows()->pathAt(0), b);
    QCOMPARE(w.model.current(), b);
    QCOMPARE(w.selectedRow(), 0);
    QVERIFY(
        w.rows()->index(1).data(RecentList::CaptionRole).toString().startsWith(u"Desktop · "_s));
    // A persistent index follows its row through inserts and moves. Were the row taken out and put
    // back, the index would turn invalid and its row would read -1 below.
    QPersistentModelIndex rowOfB(w.rows()->index(0));

    // A new file comes in at the top; the rows that stay move down, not taken out and put in.
    const QString c = addArrival(desktop() + u"/c.png"_s);
    w.model.refresh();
    QCOMPARE(w.rows()->rowCount(), 3);
    QCOMPARE(w.rows()->pathAt(0), c);
    QCOMPARE(rowOfB.row(), 1);
    // The new arrival becomes the current image, and the selection follows it to the top.
    QCOMPARE(w.model.current(), c);
    QCOMPARE(w.selectedRow(), 0);

    // A deleted one goes.
    QVERIFY(QFile::remove(a));
    w.model.refresh();
    QCOMPARE(w.rows()->rowCount(), 2);
    // A path that is not listed has row -1.
    QCOMPARE(w.rows()->rowOf(a), -1);
    QCOMPARE(w.selectedRow(), 0);

    // The busy indicator shows on the current row only, and only while converting, turning.
    QListView* view = w.part<ImageList>(u"list"_s)->view();
    // The rectangle comes from the delegate's own layout, so the test keeps up when the row's
    // geometry changes. Each call grabs the viewport afresh.
    const auto indicator = [&](int row) {
        const QRect at =
            RowDelegate::layout(view->visualRect(w.rows()->index(row)), 0, 0, true).busy;
        return view->viewport()->grab(at).toImage();
    };
    // The selection may shade from top to bottom; the indicator breaks its lines.
    const auto blank = [](const QImage& image) {
        // Each pixel is compared with the first one of its own line. An image without pixels would
        // count as blank, which is why row 0 is first shown not to be blank while converting.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 1; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, y))
                    return false;
        return true;
    };
    // The flag is set directly, without a conversion, so the indicator stays as long as the test
    // needs it.
    w.model.setConverting(true);
    QVERIFY(w.rows()->index(0).data(RecentList::BusyRole).toBool());
    QVERIFY(!w.rows()->index(1).data(RecentList::BusyRole).toBool());
    QVERIFY(!blank(indicator(0)));
    QVERIFY(blank(indicator(1)));
    const QImage turned = indicator(0);
    // Grabs again and again until the picture differs from the first one, which proves that the
    // indicator moves.
    QTRY_VERIFY(indicator(0) != turned);
    w.model.setConverting(false);
    QVERIFY(!w.rows()->index(0).data(RecentList::BusyRole).toBool());
    QVERIFY(blank(indicator(0)));
}

void WindowTest::pickingRows() {
    const QString a = addArrival(desktop() + u"/a.png"_s);
    const QString b = addArrival(desktop() + u"/b.png"_s);
    Window w;
    QVERIFY(w.show());
    QListView* view = w.part<ImageList>(u"list"_s)->view();
    const auto click = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(w.rows()->index(row)).center());
    };
    // b arrived last, so it is the image a new window starts with, in row 0.
    QTRY_COMPARE(w.model.current(), b);

    click(1);
    QCOMPARE(w.model.current(), a);

    // Clicking the row of the image shown does not load it again: its crop stays.
    w.model.setCrop(QRectF(0, 0, 0.5, 0.5));
    // The spy is made after the first click, so the load that the click caused is not counted.
    QSignalSpy loads(&w.model, &Model::currentChanged);
    click(1);
    QCOMPARE(loads.count(), 0);
    QVERIFY(w.model.crop());

    // A current image that is not listed selects no row.
    const QString elsewhere = addArrival(QDir::homePath() + u"/Pictures/elsewhere.png"_s);
    w.model.setCurrent(elsewhere);
    QCOMPARE(w.selectedRow(), -1);
    // Row 1 was the last one clicked, but it is no longer selected. The click has to count as a
    // new pick and load a again.
    click(1);
    QCOMPARE(w.model.current(), a);
}

void WindowTest::vanishedCurrentGivesWayToTheNewest_data() {
    QTest::addColumn<bool>("saveAndTrash");
    QTest::newRow("deleted by another program") << false;
    QTest::newRow("trashed by Save and copy") << true;
}

// The list must not hand the model the row that takes the vanished one's place: the newest
// remaining image becomes current, whichever row stood next to the old one.
void WindowTest::vanishedCurrentGivesWayToTheNewest() {
    QFETCH(bool, saveAndTrash);
    const QString oldest = addArrival(desktop() + u"/oldest.png"_s);
    const QString middle = addArrival(desktop() + u"/middle.png"_s);
    const QString newest = addArrival(desktop() + u"/newest.png"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_COMPARE(w.model.current(), newest);
    w.model.setCurrent(middle);
    // From the top the rows are newest, middle, oldest. When the middle one goes, the oldest moves
    // up into row 1, the place that was selected.
    QCOMPARE(w.selectedRow(), 1);
    // Counts from here on, so the setCurrent above is left out.
    QSignalSpy picks(&w.model, &Model::currentChanged);

    if (saveAndTrash) {
        // The save with true also moves the original to the Trash. It ends later, hence the
        // waiting comparisons below.
        w.model.save(true);
    } else {
        QVERIFY(QFile::remove(middle));
        w.model.refresh();
    }
    QTRY_COMPARE(w.rows()->rowCount(), 2);
    QTRY_COMPARE(w.model.current(), newest);
    QCOMPARE(w.selectedRow(), 0);
    // One change, from the old image straight to the newest. A brief stop at the neighbouring row
    // would make it two.
    QCOMPARE(picks.count(), 1);
    QVERIFY(QFile::exists(oldest));
}

// A right press opens the row's menu and leaves the current image, its drawn frame and the
// list's selection as they were; the menu acts on the row pressed.
void WindowTest::rightClickChangesNothing() {
    // The older image is in row 1, so the right press lands on a row that is not current.
    const QString older = addArrival(desktop() + u"/older.png"_s);
    const QString newer = addArrival(desktop() + u"/newer.png"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_COMPARE(w.model.current(), newer);
    // The frame is given in fractions of the image. It would be lost if the press loaded another
    // image.
    w.model.setSelection(QRectF(0.1, 0.1, 0.5, 0.5));
    QListView* view = w.part<ImageList>(u"list"_s)->view();
    QSignalSpy menus(view, &QWidget::customContextMenuRequested);

    const QPoint at = view->visualRect(w.rows()->index(1)).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
    // The context menu event that a right press brings on X11 and offscreen alike.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    // Sent to the viewport, where the mouse would deliver it; the view turns it into the request
    // that the spy records.
    QApplication::sendEvent(view->viewport(), &event);

    QCOMPARE(w.model.current(), newer);
    QCOMPARE(w.model.selection(), std::optional(QRectF(0.1, 0.1, 0.5, 0.5)));
    QCOMPARE(w.selectedRow(), 0);
    QCOMPARE(view->currentIndex().row(), 0);
    // The number of requests is not fixed, so the last one is read. Its argument is the point
    // pressed, which leads back to the row.
    QVERIFY(menus.count() >= 1);
    QCOMPARE(w.rows()->pathAt(view->indexAt(menus.last().first().toPoint()).row()), older);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // An open popup takes mouse and keys from the other widgets, so it is closed before the window
    // goes.
    QApplication::activePopupWidget()->close();
}

void WindowTest::firstDragOfAPhotoRowDelivers_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("held until the file is there") << true;
    QTest::newRow("released at once") << false;
}

// A photo row that is not current has nothing prepared when the drag starts. Held, the drag
// delivers the prepared file once it is there, with the busy pointer meanwhile; released at
// once, nothing is dragged, and the next drag finds the file ready.
void WindowTest::firstDragOfAPhotoRowDelivers() {
    QFETCH(bool, held);
    const QString photo = addArrival(desktop() + u"/photo.jpg"_s);
    const QString newer = addArrival(desktop() + u"/newer.png"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_COMPARE(w.model.current(), newer);
    QListView* view = w.part<ImageList>(u"list"_s)->view();
    // Row 1 is the photo, since newer.png arrived after it.
    const QPoint from = view->visualRect(w.rows()->index(1)).center();
    const QPoint to = from + QPoint(40, 0);
    DragSpy spy;
    // The steps of 20 and 40 pixels lie beyond Qt's default start distance of 10. Without release
    // the button stays down, and the caller has to let it go.
    const auto drag = [&](bool release) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), from + QPoint(20, 0));
        QTest::mouseMove(view->viewport(), to);
        if (release)
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    };

    // The held row leaves the button down here and releases it once the drag has been seen.
    drag(!held);
    if (held) {
        QTRY_COMPARE(spy.drags.size(), 1);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    } else {
        // The busy pointer goes when the preparation ends. The extra 50 ms give a late drag the
        // chance to show itself before the count is taken as zero.
        QTRY_VERIFY(!QApplication::overrideCursor());
        QTest::qWait(50);
        QCOMPARE(spy.drags.size(), 0);
        // The file is ready by now, so this drag delivers although the button is released right
        // after the move.
        drag(true);
        QTRY_COMPARE(spy.drags.size(), 1);
    }
    QVERIFY(!QApplication::overrideCursor());
    // Pressing the row to drag it also made it current.
    QCOMPARE(w.model.current(), photo);
    const QStringList files = spy.drags.first();
    QCOMPARE(files.size(), 1);
    // The slash keeps a folder whose name merely begins like the drag folder from passing.
    QVERIFY2(files.first().startsWith(dragDir() + u'/') && files.first().endsWith(u".jpg"_s),
             qPrintable(files.first()));
    QVERIFY(QFile::exists(files.first()));
}

void WindowTest::header_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tooltip");
    // With no location the preference is left unset, so this row tests the default folders.
    QTest::newRow("screenshots on the Desktop")
        << QString() << u"From Desktop and Downloads"_s << QStringList{desktop(), downloads()};
    QTest::newRow("screenshots in Downloads")
        << downloads() << u"From Downloads"_s << QStringList{downloads()};
    QTest::newRow("upper case sorts first")
        << QDir::homePath() + u"/shots"_s << u"From Downloads and shots"_s
        << QStringList{downloads(), QDir::homePath() + u"/shots"_s};
    QTest::newRow("longer than the list is wide")
        << QDir::homePath() + u"/Pictures/Screenshots"_s << u"From Downloads and Screenshots"_s
        << QStringList{downloads(), QDir::homePath() + u"/Pictures/Screenshots"_s};
}

void WindowTest::header() {
    QFETCH(QString, location);
    QFETCH(QString, text);
    QFETCH(QStringList, tooltip);
    // A folder made here goes again: ~/Pictures/Screenshots would become every later test's
    // screenshots folder.
    const bool made = !location.isEmpty() && !QFileInfo::exists(location);
    // A failed comparison returns early, and the guard still runs then. It is declared before the
    // window and so runs after the window is gone.
    const auto unmake = qScopeGuard([&] {
        if (made)
            QDir(location).removeRecursively();
    });
    if (!location.isEmpty()) {
        QDir().mkpath(location);
        write(keys::location, location);
    }
    Window w;
    QVERIFY(w.show());
    QCOMPARE(w.part<ImageList>(u"list"_s)->header()->text(), text);
    // The tooltip gives one folder to a line, with its full path, where the header shows just the
    // last part.
    QCOMPARE(w.part<ImageList>(u"list"_s)->header()->toolTip().split(u'\n'), tooltip);
    // All of it shows in the list's ideal width, on more lines if need be.
    QLabel* header = w.part<ImageList>(u"list"_s)->header();
    QCOMPARE(w.part<ImageList>(u"list"_s)->width(), 220);
    // The first half says that the widest piece that cannot be broken fits the width, the second
    // that the height holds all lines after wrapping.
    QVERIFY2(header->minimumSizeHint().width() <= header->width() &&
                 header->height() >= header->heightForWidth(header->width()),
             qPrintable(u"%1 × %2"_s.arg(header->width()).arg(header->height())));
}

void WindowTest::enabling() {
    // The folders are empty, so the window starts without a current image.
    Window w;
    QVERIFY(w.show());
    QVERIFY(!w.model.current());
    QVERIFY(!w.part<QWidget>(u"editRow"_s)->isEnabled());
    QVERIFY(!w.part<SaveRow>(u"saveRow"_s)->save()->isEnabled());
    QVERIFY(!w.openButton(u"Open Image Viewer"_s)->isEnabled());
    // These work without an image: capturing, the settings and the applications that merely come
    // to the front. The message joins name and tooltip to tell which one failed.
    for (QWidget* on : std::initializer_list<QWidget*>{
             w.part<QToolButton>(u"capture"_s), w.part<QCheckBox>(u"enhance"_s),
             w.part<QCheckBox>(u"jpeg"_s), w.part<QComboBox>(u"maxEdge"_s),
             w.part<QToolButton>(u"snaps"_s), w.part<QToolButton>(u"settings"_s),
             w.part<SaveRow>(u"saveRow"_s)->trash(), w.openButton(u"Open Claude"_s),
             w.openButton(u"Open ChatGPT"_s)})
        QVERIFY2(on->isEnabled(), qPrintable(on->accessibleName() + on->toolTip()));
    QVERIFY(w.part<PreviewArea>(u"preview"_s)->imageRect().isEmpty());

    w.model.setCurrent(addArrival(desktop() + u"/a.png"_s));
    QVERIFY(w.part<QWidget>(u"editRow"_s)->isEnabled());
    QVERIFY(w.part<SaveRow>(u"saveRow"_s)->save()->isEnabled());
    QVERIFY(w.openButton(u"Open Image Viewer"_s)->isEnabled());
    // Buttons follow the model at once, but the preview is prepared later, so this one waits.
    QTRY_VERIFY(!w.part<PreviewArea>(u"preview"_s)->imageRect().isEmpty());

    // "Clear markup" is there while marks are.
    QVERIFY(!w.part<QPushButton>(u"clearMarkup"_s)->isVisibleTo(&w.window));
    w.model.setMarks({Mark(std::nullopt, QRectF(5, 5, 20, 10), 2)});
    QVERIFY(w.part<QPushButton>(u"clearMarkup"_s)->isVisibleTo(&w.window));
    w.part<QPushButton>(u"clearMarkup"_s)->click();
    QVERIFY(w.model.marks().isEmpty());
    QVERIFY(!w.part<QPushButton>(u"clearMarkup"_s)->isVisibleTo(&w.window));
}

void WindowTest::returnSavesOnlyWhileNoTextIsTyped() {
    addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    // init() emptied the folder, so the count is the number of saves this test has made.
    const auto saved = [] { return QDir(outDir()).entryList(QDir::Files).size(); };

    // A mark with a text, even an empty one, is a text mark; std::nullopt in that place makes an
    // oval. Marking its id as edited puts the model in the state of someone typing.
    const Mark typing(u""_s, QRectF(10, 10, 0, 0), 12);
    w.model.setMarks({typing});
    w.model.setEditing(typing.id);
    QTest::keyClick(&w.window, Qt::Key_Return);
    // The file count alone proves little, as a save that had just been started would not have
    // written its file yet.
    QVERIFY(!w.model.saving());
    QCOMPARE(saved(), 0);
    QVERIFY(!w.part<SaveRow>(u"saveRow"_s)->save()->isDefault());

    w.model.setEditing(std::nullopt);
    QVERIFY(w.part<SaveRow>(u"saveRow"_s)->save()->isDefault());
    QTest::keyClick(&w.window, Qt::Key_Return);
    // The save runs on a worker.
    QTRY_COMPARE(saved(), 1);
    // Waited for separately, since the file may be there before the status is set.
    QTRY_VERIFY(w.model.status().startsWith(u"Saved "_s));
}

// The numbers 1 to 3 are the values of SaveRow::arrangement(), from the widest form to the
// narrowest.
void WindowTest::arrangements_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("arrangement");
    QTest::addColumn<QString>("firstLabel");
    // -1: a point too narrow for the one-line arrangement.
    QTest::newRow("wide: one line") << 2200 << 1 << u"Open Claude"_s;
    QTest::newRow("narrower: Open buttons on a line of their own") << -1 << 2 << u"Open Claude"_s;
    QTest::newRow("narrowest: short labels") << 840 << 3 << u"Claude"_s;
}

void WindowTest::arrangements() {
    QFETCH(int, width);
    QFETCH(int, arrangement);
    QFETCH(QString, firstLabel);
    // Every table entry and an application of the user's with a long name.
    const QString other = QDir::homePath() + u"/Apps/Screen Annotation Studio Deluxe"_s;
    QDir().mkpath(QFileInfo(other).absolutePath());
    QFile script(other);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The launcher is a fake and does not run this script. It is made so that the path names an
    // executable file.
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    write(keys::openApps, u"Claude,ChatGPT,Gemini,Preview,Keynote,Other"_s);
    write(keys::otherApp, other);

    QHash<QString, QString> apps = viewerOnly;
    apps.insert(u"libreoffice-impress"_s, u"LibreOffice Impress"_s);
    // No display name is given for this path, and the button is expected to use the file's name
    // instead.
    apps.insert(other, QString());
    Window w(apps);
    QVERIFY(w.show());
    SaveRow* row = w.part<SaveRow>(u"saveRow"_s);
    if (width < 0) {
        w.window.resize(2200, 700);
        QTRY_COMPARE(w.window.width(), 2200);
        // Window width minus row width is what surrounds the row; adding the row's wanted width
        // gives the narrowest window for one line. With a row of 1900 and a wish of 1500, that is
        // 300 + 1500 = 1800, so 1799 is one too narrow. The row must be measured while it is in
        // the one-line form, hence the resize to 2200 first.
        width = 2200 - row->width() + row->sizeHint().width() - 1;
    }
    w.window.resize(width, 700);
    // The row rearranges itself after the resize, so the geometry below may be read only once this
    // holds.
    QTRY_COMPARE(row->arrangement(), arrangement);
    const QList<QPushButton*> buttons = row->openButtons();
    QCOMPARE(buttons.size(), 6);
    QCOMPARE(buttons.first()->text(), firstLabel);
    QCOMPARE(w.window.width(), width); // the buttons never widen the window
    // Starts at -1 so that a first button at position 0 counts as being to the right of it.
    int right = -1;
    for (QPushButton* b : buttons) {
        QVERIFY(b->isVisible());
        // Whole, inside the row, after the one before it, and its text not cut.
        const QRect at = b->geometry();
        QVERIFY2(at.left() > right && at.right() < row->width(),
                 qPrintable(u"%1 at %2…%3 in %4"_s.arg(b->text())
                                .arg(at.left())
                                .arg(at.right())
                                .arg(row->width())));
        // A button narrower than its wish would cut its text.
        QVERIFY2(b->sizeHint().width() <= at.width(), qPrintable(b->text()));
        right = at.right();
    }
    // A name too long for the narrowest row is shortened; screen readers get it whole.
    QPushButton* last = buttons.last();
    const QString name = u"Screen Annotation Studio Deluxe"_s;
    // In the short form the accessible name loses "Open " but not the end of the name, while the
    // visible text ends in an ellipsis.
    QCOMPARE(last->accessibleName(), arrangement == 3 ? name : u"Open "_s + name);
    QCOMPARE(last->text().endsWith(u"…"_s), arrangement == 3);
    QVERIFY(row->save()->isVisible());
}

// The 840 × 520 minimum is the content's; a menu bar comes on top of it.
void WindowTest::minimumIsTheContents() {
    Window w;
    w.window.menuBar()->addMenu(u"Larkspindle"_s);
    QVERIFY(w.show());
    // The request is far below the minimum, so the window stops at the smallest size it accepts.
    w.window.resize(1, 1);
    QTRY_COMPARE(w.content()->size(), QSize(840, 520));
    QCOMPARE(w.window.height(), 520 + w.window.menuBar()->height());
}

// What each Open button is called is what it opens here, and a button whose program is missing
// says what to install instead of doing nothing.
void WindowTest::openButtonsNameWhatTheyOpen_data() {
    QTest::addColumn<Apps>("apps");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<bool>>("enabled");
    QTest::addColumn<QStringList>("tips"); // the start of each tooltip

    // The program found gives its name to the button: the viewer entry takes the name of whichever
    // viewer is installed.
    QTest::newRow("a viewer and Impress installed")
        << QHash<QString, QString>{{u"org.kde.gwenview"_s, u"Gwenview"_s},
                                   {u"libreoffice-impress"_s, u"LibreOffice Impress"_s}}
        << QStringList{u"Open Claude"_s, u"Open Gwenview"_s, u"Open LibreOffice Impress"_s}
        << QList<bool>{true, true, true}
        << QStringList{u"Bring Claude to the front"_s, u"Open the prepared image in Gwenview"_s,
                       u"Bring LibreOffice Impress to the front"_s};
    // The first button stays enabled with an empty launcher, while the other two need a program.
    // Their labels fall back to a general name and the tooltip says what to install.
    QTest::newRow("neither installed")
        << QHash<QString, QString>{}
        << QStringList{u"Open Claude"_s, u"Open Image Viewer"_s, u"Open Impress"_s}
        << QList<bool>{true, false, false}
        << QStringList{u"Bring Claude to the front"_s,
                       u"No image viewer is installed. Install one"_s,
                       u"LibreOffice Impress is not installed. Install the package "
                       "libreoffice-impress."_s};
}

void WindowTest::openButtonsNameWhatTheyOpen() {
    // The alias is needed because the comma in QHash<QString, QString> would split the macro's
    // arguments.
    QFETCH(Apps, apps);
    QFETCH(QStringList, labels);
    QFETCH(QList<bool>, enabled);
    QFETCH(QStringList, tips);
    // The stored names stay what they always were.
    write(keys::openApps, u"Claude,Keynote,Preview"_s);
    Window w(apps);
    QVERIFY(w.show());
    // The viewer button is disabled without an image, which would hide whether the program was
    // found.
    w.model.setCurrent(addArrival(desktop() + u"/a.png"_s));
    const QList<QPushButton*> buttons = w.part<SaveRow>(u"saveRow"_s)->openButtons();
    QStringList shown;
    for (const QPushButton* b : buttons)
        shown << b->text();
    QCOMPARE(shown, labels);
    // The label comparison above fixes the number of buttons. The other two lists need an entry
    // for each label, as at() does not allow an index past the end.
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons.at(i)->isEnabled(), enabled.at(i));
        QVERIFY2(buttons.at(i)->toolTip().startsWith(tips.at(i)),
                 qPrintable(buttons.at(i)->toolTip()));
    }
}

void WindowTest::openButtonsHandOverThePreparedImage_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("given"); // "prepared" or "none"

    QTest::newRow("PNG turned") << u"a.png"_s << u"Open Image Viewer"_s << u"prepared"_s;
    QTest::newRow("photo turned") << u"photo.jpg"_s << u"Open Image Viewer"_s << u"prepared"_s;
    QTest::newRow("a chat app gets no file") << u"photo.jpg"_s << u"Open Claude"_s << u"none"_s;
}

// The viewer is given the current image as it would be saved, prepared on a worker since
// nothing is ready yet; applications that only come to the front are given nothing.
void WindowTest::openButtonsHandOverThePreparedImage() {
    QFETCH(QString, name);
    QFETCH(QString, button);
    QFETCH(QString, given);
    write(keys::openApps, u"Claude,Preview"_s);
    const QString source = addArrival(desktop() + u'/' + name);
    // The chat application is installed here, so its row tests a real launch and not a missing
    // program.
    Window w({{u"org.gnome.eog"_s, u"Image Viewer"_s}, {u"claude-desktop"_s, u"Claude"_s}});
    QVERIFY(w.show());
    QTRY_COMPARE(w.model.current(), source);
    // Turning makes the prepared image differ from the source, so handing over the original file
    // would show in its size.
    w.model.rotate();
    // The cast is unchecked and holds because windowServices put a FakeLauncher there.
    auto* launcher = static_cast<FakeLauncher*>(w.model.services().launcher.get());
    QPushButton* open = w.openButton(button);
    QVERIFY(open);
    open->click();
    // A launch without a file is recorded too, as an empty optional, so both kinds of row wait for
    // one entry.
    QTRY_COMPARE(launcher->files.size(), 1);
    const std::optional<QString> file = launcher->files.first();
    if (given == u"none"_s) {
        QVERIFY(!file);
    } else {
        QVERIFY(file);
        QVERIFY2(file->startsWith(dragDir() + u'/'), qPrintable(*file));
        // Turned a quarter: the 80 x 40 source stands upright.
        QCOMPARE(QImageReader(*file).size(), QSize(40, 80));
    }
}

void WindowTest::rowMenuAndTrashQuestion() {
    const QString a = addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    // The caller owns the menu, so it is deleted here.
    std::unique_ptr<QMenu> menu(w.part<ImageList>(u"list"_s)->menuFor(a));
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    // The empty entry is the separator, which has no text.
    QCOMPARE(texts, (QStringList{u"Open Containing Folder"_s, QString(), u"Move to Trash"_s}));

    // The question before the first move to the Trash is a window with a title of its own.
    TrashDialog dialog(&w.window);
    QString title;
    // confirm() does not return until the dialog is answered, so the answer is queued first and
    // runs inside the dialog's own event loop. Escape counts as a no.
    QTimer::singleShot(0, &w.window, [&title] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        title = box->windowTitle();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QVERIFY(!dialog.confirm(u"a.png"_s));
    // Also proves that the queued step ran, since the title would be empty otherwise.
    QCOMPARE(title, u"Move to Trash"_s);
}

void WindowTest::drops_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("current"); // empty: unchanged
    QTest::addColumn<bool>("preview");

    // init() runs after this function and before each row, so the files are kept out of the
    // folders it empties. They also stay out of the list that way, and the window starts without a
    // current image.
    const QString first = addArrival(QDir::homePath() + u"/Pictures/first.png"_s);
    const QString second = addArrival(QDir::homePath() + u"/Pictures/second.png"_s);
    QDir().mkpath(QDir::homePath() + u"/Pictures"_s);
    const QString text = QDir::homePath() + u"/Pictures/notes.txt"_s;
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    QDir().mkpath(dragDir());
    const QString prepared = addArrival(dragDir() + u"/prepared.png"_s);
    // The path begins with the same characters as the drag folder. A comparison without the
    // closing slash would wrongly take it for a prepared file.
    const QString beside = addArrival(dragDir() + u"-old/kept.png"_s);

    QTest::newRow("several files: the first") << QStringList{first, second} << first << true;
    QTest::newRow("a prepared file coming back") << QStringList{prepared} << QString() << false;
    QTest::newRow("a folder beside the drag-out one") << QStringList{beside} << beside << true;
    // The drop is not refused for its content: the file becomes current and simply gets no
    // preview.
    QTest::newRow("not an image: current, without preview") << QStringList{text} << text << false;
}

void WindowTest::drops() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, current);
    QFETCH(bool, preview);
    Window w;
    QVERIFY(w.show());
    QVERIFY(!w.model.current());

    QList<QUrl> urls;
    for (const QString& path : dropped)
        urls.append(QUrl::fromLocalFile(path));
    // The events hold just a pointer to this, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* editor = w.part<QWidget>(u"editor"_s);
    QDragEnterEvent enter(editor->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // The drop is accepted in every row, also for a prepared file coming back, which then changes
    // nothing.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(editor->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(editor, &drop);
    QVERIFY(drop.isAccepted());

    QCOMPARE(w.model.current(), current.isEmpty() ? std::nullopt : std::optional(current));
    // Without the wait, a preview still on its way would look like one that is missing.
    QTRY_VERIFY(!w.model.previewPending());
    QCOMPARE(w.model.preview().has_value(), preview);
}

// Where the key goes: the list and the text field are inside the main window, the third is a
// separate top-level window.
enum class Target { list, textField, otherWindow };
// Each value but none also means that the key was consumed on its way. keys() turns them into a
// number of marks, a copied mark and a file that is there or gone.
enum class Effect { none, removed, trashed, copied, cut, pasted };
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Effect)

void WindowTest::keys_data() {
    // picked says whether the mark is selected when the key comes, buffer whether a mark has been
    // copied before.
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("buffer");
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Effect>("effect");

    // Typed parameters catch a swapped value when the test is built. The values are streamed in
    // the order of the columns above.
    const auto row = [](const char* name, bool picked, bool buffer, Target target, int key,
                        Qt::KeyboardModifiers mods, Effect effect) {
        QTest::newRow(name) << picked << buffer << target << key << mods << effect;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    row("Delete removes the picked mark", true, false, Target::list, Qt::Key_Delete, none,
        Effect::removed);
    row("Backspace with Ctrl removes it too", true, false, Target::list, Qt::Key_Backspace, ctrl,
        Effect::removed);
    // The same key does two things: it removes a picked mark, and without one it trashes the
    // image.
    row("Delete with no mark picked trashes the image", false, false, Target::list, Qt::Key_Delete,
        none, Effect::trashed);
    row("Ctrl+C copies the picked mark", true, false, Target::list, Qt::Key_C, ctrl,
        Effect::copied);
    row("Ctrl+X cuts it", true, false, Target::list, Qt::Key_X, ctrl, Effect::cut);
    row("Ctrl+V pastes the buffer", false, true, Target::list, Qt::Key_V, ctrl, Effect::pasted);
    row("Ctrl+C with nothing picked passes", false, false, Target::list, Qt::Key_C, ctrl,
        Effect::none);
    // A picked mark does not help here, as pasting depends on the buffer alone.
    row("Ctrl+V with an empty buffer passes", true, false, Target::list, Qt::Key_V, ctrl,
        Effect::none);
    row("Ctrl+Shift+C passes", true, false, Target::list, Qt::Key_C, ctrl | Qt::ShiftModifier,
        Effect::none);
    row("Alt+C passes", true, false, Target::list, Qt::Key_C, Qt::AltModifier, Effect::none);
    row("plain C passes", true, false, Target::list, Qt::Key_C, none, Effect::none);
    // In a text field these keys edit the text, so the window has to leave them to it.
    row("Delete in a text field passes", true, false, Target::textField, Qt::Key_Delete, none,
        Effect::none);
    row("Ctrl+V in a text field passes", false, true, Target::textField, Qt::Key_V, ctrl,
        Effect::none);
    row("Delete in another window passes", true, false, Target::otherWindow, Qt::Key_Delete, none,
        Effect::none);
    row("Ctrl+C in another window passes", true, false, Target::otherWindow, Qt::Key_C, ctrl,
        Effect::none);
}

void WindowTest::keys() {
    QFETCH(bool, picked);
    QFETCH(bool, buffer);
    QFETCH(Target, target);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Effect, effect);

    const QString image = addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    QCOMPARE(w.model.current(), image);
    const Mark oval(std::nullopt, QRectF(10, 5, 30, 20), 2);
    w.model.setMarks({oval});
    // Copying takes the picked mark, so the mark is picked first even when the row wants none
    // picked. The last line then sets what the row asks for: for the paste row, pick, copy,
    // unpick.
    if (buffer || picked) {
        w.model.setPicked(oval.id);
        if (buffer)
            w.model.copyMark();
        w.model.setPicked(picked ? std::optional(oval.id) : std::nullopt);
    }

    // A child of the content, so that it is a field inside the main window. It stays hidden unless
    // the row uses it.
    QLineEdit field(w.content());
    QWidget other;
    other.setWindowTitle(u"Larkspindle Settings"_s);
    QWidget* receiver = w.part<ImageList>(u"list"_s)->view();
    if (target == Target::textField) {
        field.show();
        receiver = &field;
    } else if (target == Target::otherWindow) {
        // The window has to be active before the key is sent, or the key would still be tested
        // against the main window.
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        receiver = &other;
    }
    receiver->setFocus();
    // Focus may arrive later than the call. Without the wait, the key could be judged by the
    // widget that had it before.
    if (target != Target::otherWindow)
        QTRY_COMPARE(QApplication::focusWidget(), receiver);

    KeySpy spy(receiver, key);
    QTest::keyPress(receiver, Qt::Key(key), modifiers);
    // A key without effect must reach the widget exactly once, and a handled one not at all.
    QCOMPARE(spy.presses, effect == Effect::none ? 1 : 0);

    // Taken after the key; there was one mark before it.
    const qsizetype marks = w.model.marks().size();
    switch (effect) {
    case Effect::none:
        QCOMPARE(marks, 1);
        // A key that passes neither fills the buffer nor empties it.
        QCOMPARE(w.model.copied().has_value(), buffer);
        QVERIFY(QFile::exists(image));
        break;
    case Effect::removed:
        QCOMPARE(marks, 0);
        QVERIFY(QFile::exists(image));
        // Removing is not cutting: the mark does not end up in the buffer.
        QVERIFY(!w.model.copied());
        break;
    case Effect::trashed:
        // The question is asked once, and the file is gone as soon as the key has been handled.
        QCOMPARE(w.question.asked, 1);
        QVERIFY(!QFile::exists(image));
        break;
    case Effect::copied:
        QCOMPARE(marks, 1);
        QCOMPARE(w.model.copied()->rect, oval.rect);
        break;
    case Effect::cut:
        QCOMPARE(marks, 0);
        QCOMPARE(w.model.copied()->rect, oval.rect);
        break;
    case Effect::pasted:
        // The original and its copy.
        QCOMPARE(marks, 2);
        break;
    }
}

void WindowTest::escapeStepsBackOutsideTextFields() {
    addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    w.model.setCrop(QRectF(0, 0, 0.5, 0.5));

    QLineEdit field(w.content());
    field.show();
    field.setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), &field);
    QTest::keyClick(&field, Qt::Key_Escape);
    // The crop has to survive this half, because the second half checks that the same key takes it
    // away from the list.
    QVERIFY(w.model.crop());

    QWidget* list = w.part<ImageList>(u"list"_s)->view();
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!w.model.crop());
}

Q_DECLARE_METATYPE(KeyAction)

// What no offscreen key press can carry: Caps Lock, the keypad, other layouts.
void WindowTest::keyDecisions_data() {
    QTest::addColumn<bool>("textFocus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("capsLock");
    QTest::addColumn<KeyAction>("action");

    const auto row = [](const char* name, bool textFocus, int key, Qt::KeyboardModifiers mods,
                        bool capsLock, KeyAction action) {
        QTest::newRow(name) << textFocus << key << mods << capsLock << action;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    // Caps Lock holds back the letter shortcuts but not Delete, as this row and the next show.
    row("Ctrl+C with Caps Lock passes", false, Qt::Key_C, ctrl, true, KeyAction::pass);
    row("Delete with Caps Lock still removes", false, Qt::Key_Delete, none, true,
        KeyAction::removePicked);
    // Modifiers do not matter for removing, unlike for the letters, where one more than Ctrl makes
    // the key pass.
    row("Alt+Shift+Backspace removes", false, Qt::Key_Backspace,
        Qt::AltModifier | Qt::ShiftModifier, false, KeyAction::removePicked);
    row("Ctrl+C from the keypad passes", false, Qt::Key_C, ctrl | Qt::KeypadModifier, false,
        KeyAction::pass);
    // Qt reports a letter beyond Latin-1 by its upper-case code point: Cyrillic Es, U+0421.
    row("a Cyrillic layout's C key passes", false, 0x0421, ctrl, false, KeyAction::pass);
    row("Return saves", false, Qt::Key_Return, none, false, KeyAction::save);
    // The keypad modifier is accepted for Enter, though it made Ctrl+C pass above.
    row("the keypad's Enter saves", false, Qt::Key_Enter, Qt::KeypadModifier, false,
        KeyAction::save);
    row("Shift+Return passes", false, Qt::Key_Return, Qt::ShiftModifier, false, KeyAction::pass);
    row("Return in a text field passes", true, Qt::Key_Return, none, false, KeyAction::pass);
    // Escape and Return are taken without other modifiers, and not while a text field has the
    // focus.
    row("Escape steps back", false, Qt::Key_Escape, none, false, KeyAction::stepBack);
    row("Ctrl+Escape passes", false, Qt::Key_Escape, ctrl, false, KeyAction::pass);
    row("Escape in a text field passes", true, Qt::Key_Escape, none, false, KeyAction::pass);
}

void WindowTest::keyDecisions() {
    QFETCH(bool, textFocus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, capsLock);
    QFETCH(KeyAction, action);
    // Asks the decision function directly, without a window. The last two arguments are the same
    // for all rows, so this table does not cover what depends on them.
    QCOMPARE(keyAction(textFocus, key, modifiers, capsLock, true, true), action);
}

// The canvas covers exactly the image as drawn, 10 points inside the area, at every size.
void WindowTest::canvasLiesOverThePreview() {
    // The fixture measures 80 by 40, which gives the 2:1 aspect checked below.
    addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    PreviewArea* area = w.part<PreviewArea>(u"preview"_s);
    QTRY_VERIFY(!w.model.previewPending());
    // A middling, a square and a low wide window, so that the width limits the image in one and
    // the height in another.
    for (const QSize size : {QSize(1100, 720), QSize(900, 900), QSize(1600, 600)}) {
        w.window.resize(size);
        // The window gets its size later than the call, and the geometry is compared exactly.
        QTRY_COMPARE(w.window.size(), size);
        const QRect image = area->imageRect().toRect();
        QCOMPARE(area->overlay()->geometry(), image);
        QVERIFY(area->overlay()->isVisible());
        // Aspect 2:1, touching the inset on the tighter side.
        QVERIFY(qAbs(image.width() - 2 * image.height()) <= 2);
        QVERIFY(image.left() >= 10 && image.top() >= 10);
        // The margin is at least 10 on both sides and exactly 10 on the one that limits the image.
        // The tolerance of 2 above covers rounding, as one pixel of height counts double.
        QVERIFY(image.left() == 10 || image.top() == 10);
    }
    // The left half of a 2:1 image is square, 40 by 40, so width and height should now agree.
    w.model.setCrop(QRectF(0, 0, 0.5, 1));
    QTRY_VERIFY(!w.model.previewPending());
    QCOMPARE(area->overlay()->geometry(), area->imageRect().toRect());
    QVERIFY(qAbs(area->imageRect().width() - area->imageRect().height()) <= 2);
}

void WindowTest::preferencesStayInStep() {
    Window w;
    QVERIFY(w.show());
    QCheckBox* trash = w.part<SaveRow>(u"saveRow"_s)->trash();
    // init() removed the stored value, so this is the default.
    QVERIFY(!trash->isChecked());
    // A change made elsewhere through the same store shows at once.
    w.prefs.write(keys::trashOriginal, true);
    // No waiting: the box follows the store within the write call itself.
    QVERIFY(trash->isChecked());
    w.prefs.write(keys::openApps, u"Gemini"_s);
    // The buttons are asked for anew after the change, since the row now holds a different set.
    QCOMPARE(w.part<SaveRow>(u"saveRow"_s)->openButtons().size(), 1);
    QCOMPARE(w.part<SaveRow>(u"saveRow"_s)->openButtons().first()->text(), u"Open Gemini"_s);
    // And a change made here is stored.
    trash->click();
    // The box was on, so the click turns it off. The value is read apart from the window's store,
    // which shows that it was really written.
    QCOMPARE(read(keys::trashOriginal), false);
}

// What a screen reader finds (the accessibility tree that Qt's AT-SPI bridge exports) and what
// the Tab key reaches.
void WindowTest::reachableByNameAndTab() {
    const QString photo = addArrival(downloads() + u"/beach.jpg"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_VERIFY(w.model.preview());
    // Gives the status line a known text, which the walk has to find.
    w.model.setStatus(u"Saved it."_s);

    QStringList names;
    // A std::function, because the lambda has to call itself.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        // An invisible node is skipped with everything below it, as a screen reader would not come
        // to it.
        if (!node || node->state().invisible)
            return;
        names << node->text(QAccessible::Name);
        // Static text is entered a second time with its value joined on, so a text that is split
        // between the two can be found as well.
        if (node->role() == QAccessible::StaticText)
            names << node->text(QAccessible::Name) + node->text(QAccessible::Value);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(&w.window));
    for (const QString& name :
         {u"Capture"_s, u"Colour correct"_s, u"JPEG"_s, u"Max edge"_s, u"Snaps"_s, u"Settings"_s,
          u"Trash original"_s, u"Save and copy"_s, u"Rotate"_s, u"Crop"_s, u"Oval"_s, u"Text"_s,
          u"Open Claude"_s, u"Image editor"_s, u"beach.jpg"_s, u"Saved it."_s})
        QVERIFY2(names.contains(name), qPrintable(name + u" not in: "_s + names.join(u" | "_s)));

    // Tab goes round every control of the window and comes back.
    QSet<QWidget*> reached;
    QWidget* first = QApplication::focusWidget();
    // The keys are sent to the focused widget, so there has to be one before the round begins.
    QVERIFY(first);
    // 60 has to be more than the number of stops. Extra presses go round again and add nothing new
    // to the set; a window with more stops would report the rest as missing.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // The tool chooser is one stop, as a radio group is: Tab reaches its chosen segment, the
    // arrow keys move the choice.
    QAbstractButton* tool = nullptr;
    QStringList missing;
    for (QAbstractButton* button : w.window.findChildren<QAbstractButton*>()) {
        // The buttons of an exclusive group are taken for segments. They are not asked for one by
        // one; the chosen one is remembered and checked after the loop.
        const bool segment = button->group() && button->group()->exclusive();
        if (segment && button->isChecked())
            tool = button;
        // Hidden and disabled buttons cannot be reached by Tab, so they are not missing. A button
        // without text is named by its tooltip.
        if (button->isVisible() && button->isEnabled() && !segment && !reached.contains(button))
            missing << (button->text().isEmpty() ? button->toolTip() : button->text());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    // The list and the combo box are not buttons, so the loop above did not cover them.
    QVERIFY(reached.contains(w.part<ImageList>(u"list"_s)->view()));
    QVERIFY(reached.contains(w.window.findChild<QComboBox*>()));
    QVERIFY(tool && reached.contains(tool));
    tool->setFocus();
    // The order is Crop, Oval, Text, and Crop is chosen at the start, so one step to the right
    // gives Oval.
    QTest::keyClick(tool, Qt::Key_Right);
    QCOMPARE(w.model.tool(), Tool::oval);
}

// What a screen reader is told the pop-up, the tool chooser and the mark's text field are.
void WindowTest::screenReaderRoles() {
    addArrival(downloads() + u"/beach.jpg"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_VERIFY(w.model.preview());

    QAccessibleInterface* edge =
        QAccessible::queryAccessibleInterface(w.part<QComboBox>(u"maxEdge"_s));
    QCOMPARE(edge->role(), QAccessible::ComboBox);
    QCOMPARE(edge->text(QAccessible::Name), u"Max edge"_s);
    // Nothing in this test chooses a size, so this is what the window comes up with.
    QCOMPARE(edge->text(QAccessible::Value), u"1600 px"_s);

    // The buttons have the Tool values as their ids. Their common parent is what a screen reader
    // meets as the group.
    QAbstractButton* crop = w.part<QButtonGroup>(u"tools"_s)->button(int(Tool::crop));
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(crop->parentWidget());
    QCOMPARE(group->role(), QAccessible::Grouping);
    QCOMPARE(group->text(QAccessible::Name), u"Tool"_s);
    QStringList segments;
    for (int i = 0; i < group->childCount(); ++i) {
        QAccessibleInterface* segment = group->child(i);
        QCOMPARE(segment->role(), QAccessible::RadioButton);
        QVERIFY(segment->state().checkable);
        // object() leads back to the widget, so exactly the crop segment is expected to be
        // checked.
        QCOMPARE(segment->state().checked, segment->object() == crop);
        segments << segment->text(QAccessible::Name);
    }
    QCOMPARE(segments, (QStringList{u"Crop"_s, u"Oval"_s, u"Text"_s}));
    // Choosing through the screen reader chooses the tool.
    group->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(w.model.tool(), Tool::oval);
    // The state is asked for again, so this shows the choice after the action.
    QVERIFY(group->child(1)->state().checked);

    // The field must exist although no mark is being edited in this test.
    auto* field = w.window.findChild<QLineEdit*>();
    QVERIFY(field);
    QCOMPARE(QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name), u"Mark text"_s);
}

LARKSPINDLE_WIDGET_TEST_MAIN(WindowTest)
#include "tst_window.moc"
