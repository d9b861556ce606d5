/*
 * Tests both ways in which Model takes a screenshot. For a direct capture, small shell scripts
 * play the capture programs and real processes run; for the wait on a Screenshot tool, a fake tool
 * and a hand-driven clock replace real time, so limits of a minute pass at once. Each test puts
 * its files and scripts in place, builds a model with makeModel(), starts a capture and then
 * checks the status, the current image and the recorded window requests. init() resets the
 * folders, clipboard, clock and recordings that the tests share. chooseCapture() is tested apart
 * from the model, with made-up environments.
 */
#include "capturechoice.h"
#include "capturecommand.h"
#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "modeltesting.h"
#include "testenv.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

using Request = Model::WindowRequest;
using Requests = QList<Request>;

namespace {

// The one destination of every direct capture. Because the path never changes, a second capture
// can be told from the first only by its content.
QString capturePath() {
    return runDir() + u"/capture.png"_s;
}

// Stops the whole run on failure, since a missing script would look like a program that isn't
// installed. The file closes on return, before a test starts it; Linux refuses to execute a file
// that is still open for writing.
void writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size())
        qFatal("cannot write %s", qPrintable(path));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// A capture command that logs its arguments into "<name>.log" beside it and copies `fixture`
/// to the destination (its last argument); with no fixture it writes nothing, like a cancel.
void fakeCommand(const QString& bin, const QString& name, const QString& fixture = {}) {
    // printf repeats its format for each argument, so `-s` and a path are logged as "-s|path|" and
    // the boundaries between arguments stay visible. The empty loop leaves the last argument in
    // `last`.
    QByteArray body = "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.log\"\nfor last; do :; done\n";
    // The fixture's path goes between single quotes, so it must not contain one itself.
    if (!fixture.isEmpty())
        body += "/bin/cp '" + fixture.toUtf8() + "' \"$last\"\n";
    writeScript(bin + u'/' + name, body);
}

// A missing file reads as an empty string, so a program that never ran fails the comparison of its
// log.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Opening succeeds without starting anything, and quitNow() plays the moment when the user closes
// the tool. The test keeps a pointer to it beside the model's, which lets it count and emit from
// outside.
class FakeTool : public ScreenshotTool {
public:
    bool open() override {
        ++opened;
        return true;
    }
    void quitNow() { Q_EMIT quit(); }
    int opened = 0;
};

// The answer is fixed at construction. Asking for permission only counts and never turns a refusal
// into a grant.
class FakePermission : public ScreenPermission {
public:
    explicit FakePermission(bool granted)
        : m_granted(granted) {}
    [[nodiscard]] bool granted() const override { return m_granted; }
    void request() override { ++requested; }
    void openSettings() override { ++settingsOpened; }
    int requested = 0;
    int settingsOpened = 0;

private:
    bool m_granted;
};

// Never calls back to report an end. It serves only to prove that no capture was started.
class CountingCommand : public CaptureCommand {
public:
    void start(const QString&, CaptureEnded) override { ++started; }
    int started = 0;
};

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and once per row for those
// with data. No row sees the recordings or files of the one before.
class CaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void directOutcomes_data();
    void directOutcomes();
    void commandChoice_data();
    void commandChoice();
    void sessionChoice_data();
    void sessionChoice();
    void secondCaptureReloads();
    void withoutPermissionNothingStarts();

    void arrival_data();
    void arrival();
    void notTaken_data();
    void notTaken();
    void limits_data();
    void limits();
    void secondCaptureRestartsWait();
    void quitAfterWaitChangesNothing();
    void noToolBringsTheWindowBack();
    void toolProcessEndingIsItsQuit();

private:
    /// A model with the window requests recorded and the clock in the test's hands; `adjust`
    /// may replace services.
    std::unique_ptr<Model> makeModel(const std::function<void(Services&)>& adjust = {});
    /// Runs the wait's next `ticks` looks at the clock's current time.
    void waitTicks(int ticks);
    /// Runs the wait's looks, one at a time, until `done` holds; false after twenty.
    bool tickUntil(const std::function<bool()>& done);

    // The only folder that makeModel() lets the capture command search, so programs installed on
    // the machine running the tests can't influence a result.
    std::unique_ptr<QTemporaryDir> m_bin;
    std::shared_ptr<FakeTool> m_tool;
    // Filled through a reference handed to the model, so it must outlive it. The models are locals
    // of the test functions and are gone first.
    Requests m_requests;
    std::shared_ptr<ManualClock> m_clock;
    QString m_before; ///< an ordinary image made current before each capture
};

// The folders, the capture and the pasted image live at fixed paths, so what an earlier row left
// there has to be removed. Otherwise it could pass for a new arrival.
void CaptureTest::init() {
    QDir(downloads()).removeRecursively();
    QDir(shotsDir()).removeRecursively();
    QFile::remove(capturePath());
    QFile::remove(runDir() + u"/pasted.png"_s);
    // Replacing the pointer deletes the previous folder together with its scripts and logs.
    m_bin = std::make_unique<QTemporaryDir>();
    m_tool = std::make_shared<FakeTool>();
    m_requests.clear();
    m_before = addImage(downloads() + u"/before.png"_s);
    // The start of every wait lies after the fixtures' arrival and before anything new.
    QTest::qWait(5);
    m_clock = std::make_shared<ManualClock>();
    QTest::qWait(5);
    // An image left on the clipboard by an earlier row must not be there when the next wait
    // begins.
    QGuiApplication::clipboard()->clear();
}

void CaptureTest::cleanup() {
    m_tool.reset();
}

// The defaults are a command limited to m_bin, the fake tool and a granted permission. `adjust`
// runs after they are set, so what it assigns wins.
std::unique_ptr<Model> CaptureTest::makeModel(const std::function<void(Services&)>& adjust) {
    Services services = testServices(m_clock);
    services.captureCommand = std::make_shared<ProcessCaptureCommand>(QStringList{m_bin->path()});
    services.screenshotTool = m_tool;
    services.screenPermission = std::make_shared<FakePermission>(true);
    if (adjust)
        adjust(services);
    return modeltesting::captureModel(std::move(services), m_before, m_requests);
}

// Neither moves the clock nor runs the event loop. A test sets the time first and then lets the
// wait look at it.
void CaptureTest::waitTicks(int ticks) {
    for (int i = 0; i < ticks; ++i)
        m_clock->fire();
}

// Handles pending events before each check, so work finished between two looks is noticed. If
// `done` already holds, the clock isn't fired at all. The last check covers the twentieth look.
bool CaptureTest::tickUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        m_clock->fire();
    }
    return done();
}

// Direct capture.

void CaptureTest::directOutcomes_data() {
    QTest::addColumn<QByteArray>("command"); // "writes", "cancels", "broken" or "none"
    QTest::addColumn<bool>("earlierCapture");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("status"); // a pattern: Qt words the reason a start failed
    QTest::addColumn<Requests>("requests");

    // The second request tells how the capture ended: activate after a result or a cancel, show
    // after a failure to start.
    const Requests ended{Request::hide, Request::activate};
    const Requests failed{Request::hide, Request::show};
    QTest::newRow("a file at the destination becomes current, status kept")
        << QByteArray("writes") << false << true << u"Before."_s << ended;
    QTest::newRow("no file is a cancel")
        << QByteArray("cancels") << false << false << u"Capture cancelled."_s << ended;
    // If the old file stayed at the destination, a cancelled capture would find it there and take
    // it for a new one.
    QTest::newRow("an earlier capture is removed first, so a cancel stays one")
        << QByteArray("cancels") << true << false << u"Capture cancelled."_s << ended;
    // The pattern leaves the program's name open, so "Capture failed: maim: No such file or
    // directory." matches.
    QTest::newRow("a command that cannot start")
        << QByteArray("broken") << false << false
        << u"Capture failed: \\w+: No such file or directory\\."_s << failed;
    // The message contains dots and parentheses, which must be escaped because `status` is used as
    // a pattern.
    QTest::newRow("no command installed names the packages")
        << QByteArray("none") << false << false
        << QRegularExpression::escape(
               u"Capture failed: No screen capture command is installed. On Wayland, install "
               "xdg-desktop-portal with your desktop's backend (xdg-desktop-portal-gnome, -kde or "
               "-wlr); on X11, one of the packages gnome-screenshot, kde-spectacle, maim or "
               "scrot."_s)
        << failed;
}

void CaptureTest::directOutcomes() {
    QFETCH(QByteArray, command);
    QFETCH(bool, earlierCapture);
    QFETCH(bool, loaded);
    QFETCH(QString, status);
    QFETCH(Requests, requests);

    // 60 x 30 differs from the 400 x 200 of the image that was current before, so the size alone
    // shows which one is loaded.
    const QString shot = m_bin->filePath(u"shot.png"_s);
    saveFixture(redBlue(QSize(60, 30)), shot);
    // "broken" writes a script that exists but names a missing interpreter, so it is found and
    // then fails to start. "none" matches no branch and leaves the folder without a program.
    if (command == "writes")
        fakeCommand(m_bin->path(), u"maim"_s, shot);
    else if (command == "cancels")
        fakeCommand(m_bin->path(), u"maim"_s);
    else if (command == "broken")
        writeScript(m_bin->filePath(u"maim"_s), "#!/nonexistent/interpreter\n");
    if (earlierCapture)
        saveFixture(redBlue(), capturePath());

    auto model = makeModel();
    model->capture(true);
    // The command is a separate process, so the test runs the event loop until the closing request
    // arrives. The order is compared only after that.
    QTRY_COMPARE(m_requests.size(), requests.size());
    QCOMPARE(m_requests, requests);
    // Anchoring makes the pattern cover the whole status. Without it, a longer message that merely
    // contains the text would pass.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(status))
                 .match(model->status())
                 .hasMatch(),
             qPrintable(model->status()));
    QCOMPARE(model->current(), loaded ? capturePath() : m_before);
    QCOMPARE(model->pixels(), loaded ? QSize(60, 30) : QSize(400, 200));
    QCOMPARE(model->waiting(), false);
}

void CaptureTest::commandChoice_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("used");
    QTest::addColumn<QString>("args"); // without the destination

    // The rows list the programs in the opposite order to the preference, so simply taking the
    // first one found would fail.
    QTest::newRow("gnome-screenshot before all")
        << QStringList{u"scrot"_s, u"maim"_s, u"spectacle"_s, u"gnome-screenshot"_s}
        << u"gnome-screenshot"_s << u"-a|-f|"_s;
    QTest::newRow("spectacle before maim")
        << QStringList{u"maim"_s, u"spectacle"_s} << u"spectacle"_s << u"-b|-r|-n|-o|"_s;
    QTest::newRow("maim before scrot")
        << QStringList{u"scrot"_s, u"maim"_s} << u"maim"_s << u"-s|"_s;
    QTest::newRow("scrot alone") << QStringList{u"scrot"_s} << u"scrot"_s << u"-s|"_s;
}

void CaptureTest::commandChoice() {
    QFETCH(QStringList, installed);
    QFETCH(QString, used);
    QFETCH(QString, args);

    // No fixture is given, so each run ends as a cancel. Here only the logged arguments matter.
    for (const QString& name : installed)
        fakeCommand(m_bin->path(), name);
    auto model = makeModel();
    model->captureDirect();
    // The status changes once the command has ended, so its log is complete when it is read next.
    QTRY_COMPARE(model->status(), u"Capture cancelled."_s);
    // The destination arrives as one argument, untouched by any shell.
    QCOMPARE(readAll(m_bin->filePath(used + u".log"_s)), args + capturePath() + u'|');
    // Each fake logs as soon as it starts, so a missing log proves that the program was not even
    // tried.
    for (const QString& name : installed)
        QCOMPARE(QFile::exists(m_bin->filePath(name + u".log"_s)), name == used);
}

void CaptureTest::sessionChoice_data() {
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QString>("chosen"); // a program's name, "portal" or "none"

    const QStringList x11{u"DISPLAY=:0"_s, u"XDG_SESSION_TYPE=x11"_s};
    // DISPLAY is set here as well, as it is on a Wayland desktop that also runs X11 programs. It
    // must not make the session count as x11.
    const QStringList gnome{u"WAYLAND_DISPLAY=wayland-0"_s, u"XDG_SESSION_TYPE=wayland"_s,
                            u"DISPLAY=:0"_s};
    // The reverse of the order of preference, so that the position in the list can't explain the
    // choice.
    const QStringList all{u"scrot"_s, u"maim"_s, u"spectacle"_s, u"gnome-screenshot"_s};
    const QStringList maim{u"maim"_s};

    QTest::newRow("x11: the programs come first") << x11 << all << true << u"gnome-screenshot"_s;
    QTest::newRow("x11: maim without a portal") << x11 << maim << false << u"maim"_s;
    QTest::newRow("x11: the portal when no program is installed")
        << x11 << QStringList() << true << u"portal"_s;
    QTest::newRow("x11: nothing") << x11 << QStringList() << false << u"none"_s;
    QTest::newRow("no session variables count as x11")
        << QStringList() << maim << true << u"maim"_s;
    QTest::newRow("wayland: the portal before every program")
        << gnome << all << true << u"portal"_s;
    QTest::newRow("wayland named by WAYLAND_DISPLAY alone")
        << QStringList{u"WAYLAND_DISPLAY=wayland-1"_s} << maim << true << u"portal"_s;
    QTest::newRow("wayland named by XDG_SESSION_TYPE alone")
        << QStringList{u"XDG_SESSION_TYPE=wayland"_s} << maim << true << u"portal"_s;
    // The variable is set but has no value. A test for its mere presence would wrongly pick the
    // portal.
    QTest::newRow("an empty WAYLAND_DISPLAY is no wayland")
        << QStringList{u"WAYLAND_DISPLAY="_s, u"XDG_SESSION_TYPE=x11"_s} << maim << true
        << u"maim"_s;
    QTest::newRow("wayland without a portal falls back to the programs")
        << gnome << QStringList{u"scrot"_s, u"spectacle"_s} << false << u"spectacle"_s;
    QTest::newRow("wayland: nothing") << gnome << QStringList() << false << u"none"_s;
}

void CaptureTest::sessionChoice() {
    QFETCH(QStringList, environment);
    QFETCH(QStringList, installed);
    QFETCH(bool, portal);
    QFETCH(QString, chosen);

    // Starts empty instead of copying the process's own environment, so the session that runs the
    // tests has no say.
    QProcessEnvironment env;
    // Splits at the first equals sign only. "WAYLAND_DISPLAY=" therefore becomes a variable with
    // an empty value.
    for (const QString& variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    const CaptureChoice choice = chooseCapture(env, installed, portal);
    const QString got = choice.kind == CaptureChoice::Kind::program  ? choice.program
                        : choice.kind == CaptureChoice::Kind::portal ? u"portal"_s
                                                                     : u"none"_s;
    QCOMPARE(got, chosen);
}

// Both captures end up at the same path, so the model must read the file again although the name
// hasn't changed. The widths 40 and 80 show whether it did.
void CaptureTest::secondCaptureReloads() {
    const QString first = m_bin->filePath(u"first.png"_s);
    const QString second = m_bin->filePath(u"second.png"_s);
    saveFixture(redBlue(QSize(40, 20)), first);
    saveFixture(redBlue(QSize(80, 20)), second);

    auto model = makeModel();
    fakeCommand(m_bin->path(), u"maim"_s, first);
    model->captureDirect();
    QTRY_COMPARE(model->current(), capturePath());
    QCOMPARE(model->pixels(), QSize(40, 20));

    // Cleared so that the count below belongs to the second capture alone.
    m_requests.clear();
    fakeCommand(m_bin->path(), u"maim"_s, second);
    model->captureDirect();
    // Waiting for current() would succeed at once, since the path is the same as after the first
    // capture. The closing request is what marks the end of the second one.
    QTRY_COMPARE(m_requests.size(), 2);
    QCOMPARE(model->current(), capturePath());
    QCOMPARE(model->pixels(), QSize(80, 20));
    QVERIFY(!model->edits().contains(capturePath()));
}

// A refusal must come before anything visible happens: the window isn't hidden, no command runs
// and the current image stays. The checks follow capture() directly, so the refusal has to be
// complete when it returns.
void CaptureTest::withoutPermissionNothingStarts() {
    auto command = std::make_shared<CountingCommand>();
    auto permission = std::make_shared<FakePermission>(false);
    auto model = makeModel([&](Services& services) {
        services.captureCommand = command;
        services.screenPermission = permission;
    });
    model->capture(true);
    QCOMPARE(model->status(), u"Capture needs permission to read the screen. Allow it for "
                              "Larkspindle in the desktop's privacy settings, then quit and "
                              "reopen it."_s);
    QCOMPARE(command->started, 0);
    QCOMPARE(permission->requested, 1);
    QCOMPARE(permission->settingsOpened, 1);
    QVERIFY(m_requests.isEmpty());
    QCOMPARE(model->current(), m_before);
}

// Waiting for the Screenshot tool.

void CaptureTest::arrival_data() {
    // The two flags are independent: whether the tool has quit before the image arrives, and
    // whether the image comes as a file or by clipboard.
    QTest::addColumn<bool>("toolQuits");
    QTest::addColumn<bool>("byClipboard");

    QTest::newRow("file while the tool runs") << false << false;
    QTest::newRow("file after the tool quit") << true << false;
    QTest::newRow("clipboard image while the tool runs") << false << true;
    QTest::newRow("clipboard image after the tool quit") << true << true;
}

void CaptureTest::arrival() {
    QFETCH(bool, toolQuits);
    QFETCH(bool, byClipboard);

    auto model = makeModel();
    model->capture(false);
    QCOMPARE(m_tool->opened, 1);
    QCOMPARE(model->status(), u"Waiting for a screenshot from the Screenshot tool."_s);
    // waiting() is false while the tool is still open. It turns true only between the tool's quit
    // and the end of the wait.
    QCOMPARE(model->waiting(), false);
    // The quit comes at 50 s and the image at 64 s. That is past the 60 s allowed from the start
    // but within the 15 s allowed after a quit, so the quit must have moved the limit.
    if (toolQuits) {
        m_clock->set(m_clock->now().addSecs(50));
        m_tool->quitNow();
        QTRY_VERIFY(model->waiting());
        QCOMPARE(model->status(), u"Loading the screenshot."_s);
        m_clock->set(m_clock->now().addSecs(14));
    }
    // Looks that find nothing new must leave the current image alone.
    waitTicks(3);
    QCOMPARE(model->current(), m_before);

    QString expected;
    if (byClipboard) {
        QGuiApplication::clipboard()->setImage(redBlue(QSize(30, 20)));
        // A clipboard image has no file of its own, so the model is expected to store it under
        // this name.
        expected = runDir() + u"/pasted.png"_s;
    } else {
        expected = addImage(shotsDir() + u"/Screenshot 1.png"_s, redBlue(QSize(30, 20)));
    }
    QVERIFY(tickUntil([&] { return model->current() == expected; }));
    QCOMPARE(model->pixels(), QSize(30, 20));
    QCOMPARE(model->waiting(), false);
    if (!byClipboard) {
        QCOMPARE(model->status(), u"Loaded Screenshot 1.png."_s);
        // The new screenshot goes to the front, ahead of the image it replaced.
        QCOMPARE(model->recents(), (QStringList{expected, m_before}));
    }
    // The window comes forward at the tool's quit and again when the image arrives. Without a
    // quit, only the arrival brings it forward.
    QCOMPARE(m_requests, (toolQuits ? Requests{Request::hide, Request::activate, Request::activate}
                                    : Requests{Request::hide, Request::activate}));

    // The wait has ended: a later arrival is not followed.
    addImage(shotsDir() + u"/Screenshot 2.png"_s);
    waitTicks(3);
    QCOMPARE(model->current(), expected);
}

void CaptureTest::notTaken_data() {
    QTest::addColumn<QByteArray>("what");

    QTest::newRow("an image that arrived before the start") << QByteArray("older file");
    QTest::newRow("an image already on the clipboard") << QByteArray("older clipboard");
    QTest::newRow("unrelated text copied meanwhile") << QByteArray("text");
}

void CaptureTest::notTaken() {
    QFETCH(QByteArray, what);

    // Set before capture() is called, so the image is already there when the wait begins and must
    // not count as its result.
    if (what == "older clipboard")
        QGuiApplication::clipboard()->setImage(redBlue(QSize(30, 20)));
    // init() set the clock before this file existed. Moving the clock to the present, after a
    // short pause, puts the start of the wait behind the file's arrival.
    if (what == "older file") {
        addImage(shotsDir() + u"/Screenshot old.png"_s);
        QTest::qWait(5);
        m_clock->set(QDateTime::currentDateTimeUtc());
    }

    auto model = makeModel();
    model->capture(false);
    if (what == "text")
        QGuiApplication::clipboard()->setText(u"unrelated"_s);
    waitTicks(5);
    QCOMPARE(model->current(), m_before);
    QCOMPARE(model->status(), u"Waiting for a screenshot from the Screenshot tool."_s);

    // One second past the limit of 60. The old or unrelated content must not have ended the wait
    // earlier, nor may it be picked up now.
    m_clock->set(m_clock->now().addSecs(61));
    waitTicks(1);
    QCOMPARE(model->status(), u"No screenshot arrived."_s);
    QCOMPARE(model->current(), m_before);
}

// Without a quit the limit is 60 s from the start. With one it is 15 s after the quit, whether
// that is later (50 + 15 = 65) or earlier (10 + 15 = 25). The wait still runs at exactly the limit
// and ends a second later.
void CaptureTest::limits_data() {
    QTest::addColumn<std::optional<int>>("quitAt"); // seconds after the start
    QTest::addColumn<int>("stillAt");
    QTest::addColumn<int>("endsAt");

    QTest::newRow("60 s from the start") << std::optional<int>() << 60 << 61;
    QTest::newRow("15 s after a late quit") << std::optional(50) << 65 << 66;
    QTest::newRow("an early quit shortens the wait") << std::optional(10) << 25 << 26;
}

void CaptureTest::limits() {
    QFETCH(std::optional<int>, quitAt);
    QFETCH(int, stillAt);
    QFETCH(int, endsAt);

    // All times in a row count from this moment. The clock moves only when the test sets it, so it
    // is also the start of the wait.
    const QDateTime start = m_clock->now();
    auto model = makeModel();
    model->capture(false);
    if (quitAt) {
        m_clock->set(start.addSecs(*quitAt));
        m_tool->quitNow();
        // The new limit depends on the time at which the quit is handled, so the clock must not
        // move on before the model has seen it.
        QTRY_VERIFY(model->waiting());
    }
    m_clock->set(start.addSecs(stillAt));
    waitTicks(3);
    // Only the timeout message is ruled out, because the status differs between a tool still open
    // and one that has quit.
    QVERIFY(model->status() != u"No screenshot arrived."_s);

    m_clock->set(start.addSecs(endsAt));
    waitTicks(1);
    QCOMPARE(model->status(), u"No screenshot arrived."_s);
    QCOMPARE(model->waiting(), false);
    QCOMPARE(model->current(), m_before);
    // A timeout shows a window still hidden but does not raise it; only the tool's quit did.
    QCOMPARE(m_requests, quitAt ? (Requests{Request::hide, Request::activate, Request::show})
                                : (Requests{Request::hide, Request::show}));
}

// The second capture at 50 s starts the wait afresh. At 100 s the first would long be over, but
// only 50 s of the second have passed.
void CaptureTest::secondCaptureRestartsWait() {
    const QDateTime start = m_clock->now();
    auto model = makeModel();
    model->capture(false);
    m_clock->set(start.addSecs(50));
    model->capture(false);
    QCOMPARE(m_tool->opened, 2);

    m_clock->set(start.addSecs(100));
    waitTicks(3);
    QCOMPARE(model->status(), u"Waiting for a screenshot from the Screenshot tool."_s);

    // One registration: a quit is handled once.
    m_tool->quitNow();
    QTRY_VERIFY(model->waiting());
    // One hide for each capture but a single activate. If the second capture had connected to the
    // tool again, the quit would add another.
    QCOMPARE(m_requests, (Requests{Request::hide, Request::hide, Request::activate}));
    // The quit at 100 s leaves until 115 s, so the look at 116 s ends the wait.
    m_clock->set(start.addSecs(116));
    waitTicks(1);
    QCOMPARE(model->status(), u"No screenshot arrived."_s);
}

// endPoll() ends the wait by hand and shows the window. A quit that comes afterwards must neither
// start the waiting again nor replace the status nor raise the window.
void CaptureTest::quitAfterWaitChangesNothing() {
    auto model = makeModel();
    model->capture(false);
    model->endPoll(u"Stopped."_s);
    m_tool->quitNow();
    // Gives a handler that was queued for later the chance to run. Without this, the checks could
    // pass before it had acted.
    QCoreApplication::processEvents();
    waitTicks(3);
    QCOMPARE(model->waiting(), false);
    QCOMPARE(model->status(), u"Stopped."_s);
    QCOMPARE(m_requests, (Requests{Request::hide, Request::show}));
}

// Without a Screenshot tool nothing would ever end the wait with the window back.
void CaptureTest::noToolBringsTheWindowBack() {
    // Uses the real tool class with a single search folder that doesn't exist, so it finds nothing
    // to start.
    auto model = makeModel([](Services& services) {
        services.screenshotTool =
            std::make_shared<ProcessScreenshotTool>(QStringList{u"/nowhere"_s});
    });
    model->capture(false);
    // Checked right after capture() without running the event loop, so the window must be back by
    // the time the call returns.
    QCOMPARE(m_requests, (Requests{Request::hide, Request::show}));
    QVERIFY2(model->status().startsWith(u"Capture failed: no Screenshot tool is installed"_s),
             qPrintable(model->status()));
    QCOMPARE(model->waiting(), false);
    waitTicks(3);
    QCOMPARE(model->current(), m_before);
    // The later looks add no request, so no wait was left running.
    QCOMPARE(m_requests.size(), 2);
}

void CaptureTest::toolProcessEndingIsItsQuit() {
    // A stand-in for the desktop's tool that saves into the screenshot folder and exits.
    const QString fixture = m_bin->filePath(u"tool.png"_s);
    saveFixture(redBlue(QSize(50, 20)), fixture);
    const QString target = shotsDir() + u"/Screenshot tool.png"_s;
    // init() removed the folder, and the script's copy would fail without it.
    QDir().mkpath(shotsDir());
    // The script goes on only if its sole argument is --interactive, so a wrong call leaves no
    // file. It then sets the file's modification time back by a minute, as if saved before the
    // wait began. The model must still take it as new, so that time alone can't decide what counts
    // as an arrival.
    writeScript(m_bin->filePath(u"gnome-screenshot"_s),
                "#!/bin/sh\n[ \"$*\" = --interactive ] || exit 1\n/bin/cp '" + fixture.toUtf8() +
                    "' '" + target.toUtf8() + "'\n/usr/bin/touch -m -d '1 minute ago' '" +
                    target.toUtf8() + "'\n");

    auto model = makeModel([&](Services& services) {
        services.screenshotTool =
            std::make_shared<ProcessScreenshotTool>(QStringList{m_bin->path()});
    });
    model->capture(false);
    QCOMPARE(model->status(), u"Waiting for a screenshot from GNOME Screenshot."_s);
    QTRY_VERIFY(model->waiting()); // the tool's exit is its quit
    // The file was in place before the process ended, so a single look must be enough to find it.
    waitTicks(1);
    QCOMPARE(model->current(), target);
    QCOMPARE(model->status(), u"Loaded Screenshot tool.png."_s);
    QVERIFY(m_requests.startsWith(Request::hide));
}

LARKSPINDLE_TEST_MAIN(CaptureTest)
#include "tst_capture.moc"
