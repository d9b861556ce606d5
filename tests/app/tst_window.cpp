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

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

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
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
}

/// A small red|blue image at `path`, modified an hour ago so that it is listed at once. It
/// arrives in its folder (its ctime, which only the clock sets) after every image added before
/// it: the file system's clock may tick coarsely, so the times are set again until it moved.
QString addArrival(const QString& path) {
    static qint64 last = 0;
    QDir().mkpath(QFileInfo(path).absolutePath());
    saveFixture(redBlue(QSize(80, 40)), path);
    const qint64 s = QDateTime::currentSecsSinceEpoch() - 3600;
    const timespec t{time_t(s), 0};
    const timespec times[2] = {t, t};
    QDeadlineTimer deadline(2000);
    do {
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
        // The list orders by whole milliseconds (QDateTime), so a tie there is no order.
    } while (ctimeNs(path) / 1'000'000 <= last / 1'000'000 && !deadline.hasExpired());
    last = ctimeNs(path);
    return path;
}

void emptyFolder(const QString& path) {
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

class FakeQuestion : public TrashQuestion {
public:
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
        presses +=
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == m_key;
        return false;
    }

private:
    int m_key;
};

/// The main window over a real model, shown and active.
struct Window {
    Model model{testServices()};
    PreferenceStore prefs;
    FakeQuestion question;
    MainWindow window{&model, &prefs};

    Window() { model.setTrashQuestion(&question); }
    ~Window() { model.setTrashQuestion(nullptr); }

    bool show() {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
    ContentView* content() const { return window.content(); }
    RecentList* rows() const { return content()->list()->rows(); }
    int selectedRow() const {
        const QModelIndexList rows = content()->list()->view()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
    QPushButton* openButton(const QString& label) const {
        for (QPushButton* b : content()->saveRow()->openButtons())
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
    void header_data();
    void header();
    void enabling();
    void returnSavesOnlyWhileNoTextIsTyped();
    void arrangements_data();
    void arrangements();
    void drops_data();
    void drops();
    void keys_data();
    void keys();
    void escapeStepsBackOutsideTextFields();
    void keyFilterInstalledOnce();
    void canvasLiesOverThePreview();
    void preferencesStayInStep();
    void reachableByNameAndTab();
};

void WindowTest::init() {
    emptyFolder(desktop());
    emptyFolder(downloads());
    emptyFolder(outDir());
    Preferences().remove(keys::openApps.name);
    Preferences().remove(keys::otherApp.name);
    Preferences().remove(keys::trashOriginal.name);
    Preferences(Store::screenCapture).remove(keys::location.name);
}

void WindowTest::listFollowsFolders() {
    const QString a = addArrival(desktop() + u"/a.png"_s);
    const QString b = addArrival(downloads() + u"/b.jpg"_s);
    Window w;
    QVERIFY(w.show());
    QCOMPARE(w.rows()->rowCount(), 2);
    QCOMPARE(w.rows()->pathAt(0), b);
    QCOMPARE(w.model.current(), b);
    QCOMPARE(w.selectedRow(), 0);
    QVERIFY(w.content()->list()->rowWidget(1)->caption().startsWith(u"Desktop · "_s));
    RowWidget* rowOfB = w.content()->list()->rowWidget(0);

    // A new file comes in at the top; the rows that stay keep their widgets.
    const QString c = addArrival(desktop() + u"/c.png"_s);
    w.model.refresh();
    QCOMPARE(w.rows()->rowCount(), 3);
    QCOMPARE(w.rows()->pathAt(0), c);
    QCOMPARE(w.content()->list()->rowWidget(1), rowOfB);
    QCOMPARE(w.model.current(), c);
    QCOMPARE(w.selectedRow(), 0);

    // A deleted one goes.
    QVERIFY(QFile::remove(a));
    w.model.refresh();
    QCOMPARE(w.rows()->rowCount(), 2);
    QCOMPARE(w.rows()->rowOf(a), -1);
    QCOMPARE(w.selectedRow(), 0);

    // The busy indicator shows on the current row only, and only while converting.
    w.model.setConverting(true);
    QVERIFY(w.content()->list()->rowWidget(0)->busy());
    QVERIFY(!w.content()->list()->rowWidget(1)->busy());
    w.model.setConverting(false);
    QVERIFY(!w.content()->list()->rowWidget(0)->busy());
}

void WindowTest::pickingRows() {
    const QString a = addArrival(desktop() + u"/a.png"_s);
    const QString b = addArrival(desktop() + u"/b.png"_s);
    Window w;
    QVERIFY(w.show());
    QListView* view = w.content()->list()->view();
    const auto click = [&](int row) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(w.rows()->index(row)).center());
    };
    QTRY_COMPARE(w.model.current(), b);

    click(1);
    QCOMPARE(w.model.current(), a);

    // Clicking the row of the image shown does not load it again: its crop stays.
    w.model.setCrop(QRectF(0, 0, 0.5, 0.5));
    QSignalSpy loads(&w.model, &Model::currentChanged);
    click(1);
    QCOMPARE(loads.count(), 0);
    QVERIFY(w.model.crop());

    // A current image that is not listed selects no row.
    const QString elsewhere = addArrival(QDir::homePath() + u"/Pictures/elsewhere.png"_s);
    w.model.setCurrent(elsewhere);
    QCOMPARE(w.selectedRow(), -1);
    click(1);
    QCOMPARE(w.model.current(), a);
}

void WindowTest::header_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tooltip");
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
    QCOMPARE(w.content()->list()->header()->text(), text);
    QCOMPARE(w.content()->list()->header()->toolTip().split(u'\n'), tooltip);
    // All of it shows in the list's ideal width, on more lines if need be.
    QLabel* header = w.content()->list()->header();
    QCOMPARE(w.content()->list()->width(), 220);
    QVERIFY2(header->minimumSizeHint().width() <= header->width() &&
                 header->height() >= header->heightForWidth(header->width()),
             qPrintable(u"%1 × %2"_s.arg(header->width()).arg(header->height())));
}

void WindowTest::enabling() {
    Window w;
    QVERIFY(w.show());
    ContentView* c = w.content();
    QVERIFY(!w.model.current());
    QVERIFY(!c->editRow()->isEnabled());
    QVERIFY(!c->saveRow()->save()->isEnabled());
    QVERIFY(!w.openButton(u"Open Preview"_s)->isEnabled());
    for (QWidget* on : std::initializer_list<QWidget*>{
             c->capture(), c->enhance(), c->jpeg(), c->maxEdge(), c->snaps(), c->settings(),
             c->saveRow()->trash(), w.openButton(u"Open Claude"_s),
             w.openButton(u"Open ChatGPT"_s)})
        QVERIFY2(on->isEnabled(), qPrintable(on->accessibleName() + on->toolTip()));
    QVERIFY(!c->preview()->shownImage());

    w.model.setCurrent(addArrival(desktop() + u"/a.png"_s));
    QVERIFY(c->editRow()->isEnabled());
    QVERIFY(c->saveRow()->save()->isEnabled());
    QVERIFY(w.openButton(u"Open Preview"_s)->isEnabled());
    QTRY_VERIFY(c->preview()->shownImage());

    // "Clear markup" is there while marks are.
    QVERIFY(!c->clearMarkup()->isVisibleTo(&w.window));
    w.model.setMarks({Mark(std::nullopt, QRectF(5, 5, 20, 10), 2)});
    QVERIFY(c->clearMarkup()->isVisibleTo(&w.window));
    c->clearMarkup()->click();
    QVERIFY(w.model.marks().isEmpty());
    QVERIFY(!c->clearMarkup()->isVisibleTo(&w.window));
}

void WindowTest::returnSavesOnlyWhileNoTextIsTyped() {
    addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    const auto saved = [] { return QDir(outDir()).entryList(QDir::Files).size(); };

    const Mark typing(u""_s, QRectF(10, 10, 0, 0), 12);
    w.model.setMarks({typing});
    w.model.setEditing(typing.id);
    QTest::keyClick(&w.window, Qt::Key_Return);
    QCOMPARE(saved(), 0);
    QVERIFY(!w.content()->saveRow()->save()->isDefault());

    w.model.setEditing(std::nullopt);
    QVERIFY(w.content()->saveRow()->save()->isDefault());
    QTest::keyClick(&w.window, Qt::Key_Return);
    QCOMPARE(saved(), 1);
    QVERIFY(w.model.status().startsWith(u"Saved "_s));
}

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
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    write(keys::openApps, u"Claude,ChatGPT,Gemini,Preview,Keynote,Other"_s);
    write(keys::otherApp, other);

    Window w;
    QVERIFY(w.show());
    SaveRow* row = w.content()->saveRow();
    if (width < 0) {
        w.window.resize(2200, 700);
        QTRY_COMPARE(w.window.width(), 2200);
        width = 2200 - row->width() + row->sizeHint().width() - 1;
    }
    w.window.resize(width, 700);
    QTRY_COMPARE(row->arrangement(), arrangement);
    const QList<QPushButton*> buttons = row->openButtons();
    QCOMPARE(buttons.size(), 6);
    QCOMPARE(buttons.first()->text(), firstLabel);
    for (QPushButton* b : buttons)
        QVERIFY(b->isVisible());
    QVERIFY(row->save()->isVisible());
}

void WindowTest::drops_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("current"); // empty: unchanged
    QTest::addColumn<bool>("preview");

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
    const QString beside = addArrival(dragDir() + u"-old/kept.png"_s);

    QTest::newRow("several files: the first") << QStringList{first, second} << first << true;
    QTest::newRow("a prepared file coming back") << QStringList{prepared} << QString() << false;
    QTest::newRow("a folder beside the drag-out one") << QStringList{beside} << beside << true;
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
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* editor = w.content()->editor();
    QDragEnterEvent enter(editor->rect().center(), Qt::CopyAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(editor->rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(editor, &drop);
    QVERIFY(drop.isAccepted());

    QCOMPARE(w.model.current(), current.isEmpty() ? std::nullopt : std::optional(current));
    QTRY_VERIFY(!w.model.previewPending());
    QCOMPARE(w.model.preview().has_value(), preview);
}

enum class Target { list, textField, otherWindow };
enum class Effect { none, removed, trashed, copied, cut, pasted };
Q_DECLARE_METATYPE(Target)
Q_DECLARE_METATYPE(Effect)

void WindowTest::keys_data() {
    QTest::addColumn<bool>("picked");
    QTest::addColumn<bool>("buffer");
    QTest::addColumn<Target>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Effect>("effect");

    const auto row = [](const char* name, bool picked, bool buffer, Target target, int key,
                        Qt::KeyboardModifiers mods, Effect effect) {
        QTest::newRow(name) << picked << buffer << target << key << mods << effect;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    row("Delete removes the picked mark", true, false, Target::list, Qt::Key_Delete, none,
        Effect::removed);
    row("Backspace with Ctrl removes it too", true, false, Target::list, Qt::Key_Backspace, ctrl,
        Effect::removed);
    row("Delete with no mark picked trashes the image", false, false, Target::list, Qt::Key_Delete,
        none, Effect::trashed);
    row("Ctrl+C copies the picked mark", true, false, Target::list, Qt::Key_C, ctrl,
        Effect::copied);
    row("Ctrl+X cuts it", true, false, Target::list, Qt::Key_X, ctrl, Effect::cut);
    row("Ctrl+V pastes the buffer", false, true, Target::list, Qt::Key_V, ctrl, Effect::pasted);
    row("Ctrl+C with nothing picked passes", false, false, Target::list, Qt::Key_C, ctrl,
        Effect::none);
    row("Ctrl+V with an empty buffer passes", true, false, Target::list, Qt::Key_V, ctrl,
        Effect::none);
    row("Ctrl+Shift+C passes", true, false, Target::list, Qt::Key_C, ctrl | Qt::ShiftModifier,
        Effect::none);
    row("Alt+C passes", true, false, Target::list, Qt::Key_C, Qt::AltModifier, Effect::none);
    row("plain C passes", true, false, Target::list, Qt::Key_C, none, Effect::none);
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
    if (buffer || picked) {
        w.model.setPicked(oval.id);
        if (buffer)
            w.model.copyMark();
        w.model.setPicked(picked ? std::optional(oval.id) : std::nullopt);
    }

    QLineEdit field(w.content());
    QWidget other;
    other.setWindowTitle(u"Larkspindle Settings"_s);
    QWidget* receiver = w.content()->list()->view();
    if (target == Target::textField) {
        field.show();
        receiver = &field;
    } else if (target == Target::otherWindow) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        receiver = &other;
    }
    receiver->setFocus();
    if (target != Target::otherWindow)
        QTRY_COMPARE(QApplication::focusWidget(), receiver);

    KeySpy spy(receiver, key);
    QTest::keyPress(receiver, Qt::Key(key), modifiers);
    QCOMPARE(spy.presses, effect == Effect::none ? 1 : 0);

    const qsizetype marks = w.model.marks().size();
    switch (effect) {
    case Effect::none:
        QCOMPARE(marks, 1);
        QCOMPARE(w.model.copied().has_value(), buffer);
        QVERIFY(QFile::exists(image));
        break;
    case Effect::removed:
        QCOMPARE(marks, 0);
        QVERIFY(QFile::exists(image));
        QVERIFY(!w.model.copied());
        break;
    case Effect::trashed:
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
    QVERIFY(w.model.crop());

    QWidget* list = w.content()->list()->view();
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!w.model.crop());
}

void WindowTest::keyFilterInstalledOnce() {
    Window w;
    QVERIFY(w.show());
    w.window.hide();
    QVERIFY(w.show());
    QCOMPARE(w.model.findChildren<KeyCommands*>().size(), 1);
}

// The canvas covers exactly the image as drawn, 10 points inside the area, at every size.
void WindowTest::canvasLiesOverThePreview() {
    addArrival(desktop() + u"/a.png"_s);
    Window w;
    QVERIFY(w.show());
    PreviewArea* area = w.content()->preview();
    QTRY_VERIFY(!w.model.previewPending());
    for (const QSize size : {QSize(1100, 720), QSize(900, 900), QSize(1600, 600)}) {
        w.window.resize(size);
        QTRY_COMPARE(w.window.size(), size);
        const QRect image = area->imageRect().toRect();
        QCOMPARE(area->overlay()->geometry(), image);
        QVERIFY(area->overlay()->isVisible());
        // Aspect 2:1, touching the inset on the tighter side.
        QVERIFY(qAbs(image.width() - 2 * image.height()) <= 2);
        QVERIFY(image.left() >= 10 && image.top() >= 10);
        QVERIFY(image.left() == 10 || image.top() == 10);
    }
    w.model.setCrop(QRectF(0, 0, 0.5, 1));
    QTRY_VERIFY(!w.model.previewPending());
    QCOMPARE(area->overlay()->geometry(), area->imageRect().toRect());
    QVERIFY(qAbs(area->imageRect().width() - area->imageRect().height()) <= 2);
}

void WindowTest::preferencesStayInStep() {
    Window w;
    QVERIFY(w.show());
    QCheckBox* trash = w.content()->saveRow()->trash();
    QVERIFY(!trash->isChecked());
    // A change made elsewhere through the same store shows at once.
    w.prefs.write(keys::trashOriginal, true);
    QVERIFY(trash->isChecked());
    w.prefs.write(keys::openApps, u"Gemini"_s);
    QCOMPARE(w.content()->saveRow()->openButtons().size(), 1);
    QCOMPARE(w.content()->saveRow()->openButtons().first()->text(), u"Open Gemini"_s);
    // And a change made here is stored.
    trash->click();
    QCOMPARE(read(keys::trashOriginal), false);
}

// What a screen reader finds (the accessibility tree that Qt's AT-SPI bridge exports) and what
// the Tab key reaches.
void WindowTest::reachableByNameAndTab() {
    const QString photo = addArrival(downloads() + u"/beach.jpg"_s);
    Window w;
    QVERIFY(w.show());
    QTRY_VERIFY(w.model.preview());
    w.model.setStatus(u"Saved it."_s);

    QStringList names;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        names << node->text(QAccessible::Name);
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
    QVERIFY(first);
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    // The tool chooser is one stop, as a radio group is: Tab reaches its chosen segment, the
    // arrow keys move the choice.
    QAbstractButton* tool = nullptr;
    QStringList missing;
    for (QAbstractButton* button : w.window.findChildren<QAbstractButton*>()) {
        const bool segment = button->group() && button->group()->exclusive();
        if (segment && button->isChecked())
            tool = button;
        if (button->isVisible() && button->isEnabled() && !segment && !reached.contains(button))
            missing << (button->text().isEmpty() ? button->toolTip() : button->text());
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
    QVERIFY(reached.contains(w.content()->list()->view()));
    QVERIFY(reached.contains(w.window.findChild<QComboBox*>()));
    QVERIFY(tool && reached.contains(tool));
    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Right);
    QCOMPARE(w.model.tool(), Tool::oval);
}

LARKSPINDLE_WIDGET_TEST_MAIN(WindowTest)
#include "tst_window.moc"
