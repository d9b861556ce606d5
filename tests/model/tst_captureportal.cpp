/*
 * Runs a Model's direct capture against a fake desktop portal process and checks the window
 * requests, the status text and the files it leaves. init() gives the tests a fresh folder with a
 * 60 × 30 screenshot, no capture in the run folder and an earlier image as the current one. A test
 * then starts the fake if it needs one, builds the model with makeModel() and calls
 * captureDirect(). The answer arrives through the event loop, so the QTRY macros wait for it,
 * mostly by watching m_requests grow. cleanup() stops the fake and waits until its bus name is
 * gone, because the next test may need a bus without a portal.
 */
#include "capturechoice.h"
#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "modeltesting.h"
#include "portalcapture.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

using Request = Model::WindowRequest;
using Requests = QList<Request>;

namespace {

const QString portalName = u"org.freedesktop.portal.Desktop"_s;

QString capturePath() {
    return runDir() + u"/capture.png"_s;
}

// Asks the bus daemon whether the name has an owner at this moment. Asking does not start a
// service, so the function can be polled while the fake comes and goes.
bool portalOnBus() {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(portalName).value();
}

// A file that cannot be opened gives an empty array, the same as an empty file. outcomes() checks
// that both files exist before it compares their bytes.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Direct capture through a fake desktop portal (fakeportal.cpp) on the private session bus
// that dbus-run-session gives this test; no display is needed.
class CapturePortalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void asksInteractivelyWithoutBlocking();
    void sessionChoosesOnTheBus_data();
    void sessionChoosesOnTheBus();

private:
    /// Starts the fake portal and waits until it owns the portal's name.
    void startPortal(const QStringList& args);
    std::unique_ptr<Model> makeModel(std::shared_ptr<CaptureCommand> command);

    QProcess m_portal;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_shot; ///< the portal's screenshot, named as GNOME names them
    QString m_before;
    Requests m_requests;
};

void CapturePortalTest::initTestCase() {
    // A skip in initTestCase() skips the whole class, so the tests below can rely on a connected
    // bus.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs a session bus: run under dbus-run-session");
}

void CapturePortalTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    // The spaces matter: in a URI they become %20, so the capture only works if the path is
    // decoded again on the way back.
    m_shot = m_dir->filePath(u"Screenshot from 2024-05-01 10-00-00.png"_s);
    // 60 × 30 differs from the earlier image (400 × 200) and from the stale capture in outcomes()
    // (10 × 10), so the pixel size alone tells which picture was loaded.
    saveFixture(redBlue(QSize(60, 30)), m_shot);
    QFile::remove(capturePath());
    m_before = addImage(downloads() + u"/before.png"_s);
    m_requests.clear();
}

void CapturePortalTest::cleanup() {
    // The fake may have ended by itself, as in the row where it quits before answering, or may
    // never have been started.
    if (m_portal.state() != QProcess::NotRunning) {
        m_portal.kill();
        m_portal.waitForFinished();
    }
    // The next test must not meet this portal's name.
    QTRY_VERIFY(!portalOnBus());
}

void CapturePortalTest::startPortal(const QStringList& args) {
    m_portal.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output stays apart from error output, so that asksInteractivelyWithoutBlocking()
    // can read the fake's record of the call as the first line.
    m_portal.setReadChannel(QProcess::StandardOutput);
    m_portal.start(QStringLiteral(FAKE_PORTAL), args);
    QVERIFY2(m_portal.waitForStarted(), qPrintable(m_portal.errorString()));
    // A started process does not own its name yet. A capture begun before that would meet a bus
    // without a portal.
    QTRY_VERIFY(portalOnBus());
}

// Takes the usual test services and swaps in only the capture command. m_requests is filled as the
// model asks for window changes, so it has to outlive the model; the tests keep the model local
// for that.
std::unique_ptr<Model> CapturePortalTest::makeModel(std::shared_ptr<CaptureCommand> command) {
    Services services = testServices();
    services.captureCommand = std::move(command);
    return modeltesting::captureModel(std::move(services), m_before, m_requests);
}

void CapturePortalTest::outcomes_data() {
    QTest::addColumn<QStringList>("portal"); // the fake's arguments; none: no portal at all
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("status");

    // A placeholder, because QTest calls this function before init() has made the folder for the
    // row. outcomes() replaces it with the URL of m_shot.
    const QString shot = u"{shot}"_s;
    QTest::newRow("a screenshot is copied and becomes current, status kept")
        << QStringList{u"success"_s, shot} << true << u"Before."_s;
    // This row passes only if the response is already listened for when the call goes out;
    // listening from the reply onwards would miss it.
    QTest::newRow("an answer that comes before the call's reply")
        << QStringList{u"early"_s, shot} << true << u"Before."_s;
    // Here the response does not come on the path that follows from the handle token, so the path
    // in the call's reply has to be followed.
    QTest::newRow("an answer on a request path of the portal's own")
        << QStringList{u"moved"_s, shot} << true << u"Before."_s;
    QTest::newRow("cancelled") << QStringList{u"cancel"_s} << false << u"Capture cancelled."_s;
    QTest::newRow("the portal fails")
        << QStringList{u"fail"_s} << false
        << u"Capture failed: The screenshot portal could not take the screenshot."_s;
    QTest::newRow("the portal refuses the call")
        << QStringList{u"refuse"_s} << false
        << u"Capture failed: Screenshots are not allowed here."_s;
    QTest::newRow("the portal quits before answering")
        << QStringList{u"vanish"_s} << false
        << u"Capture failed: The screenshot portal quit before answering."_s;
    // With no arguments outcomes() starts no process. The text after "Capture failed: " is the bus
    // daemon's own error for a name that nobody owns and no service file provides.
    QTest::newRow("no portal on the bus")
        << QStringList() << false
        << u"Capture failed: The name org.freedesktop.portal.Desktop was not provided by any "
           ".service files."_s;
    QTest::newRow("a URI that is no local file is not fetched")
        << QStringList{u"success"_s, u"https://example.org/shot.png"_s} << false
        << u"Capture failed: The screenshot portal answered with something other than a local "
           "file: https://example.org/shot.png."_s;
    // The scheme is "file", yet the host part makes it a remote file, so looking at the scheme
    // alone would not be enough to refuse it.
    QTest::newRow("a file on another host is not fetched")
        << QStringList{u"success"_s, u"file://server/shot.png"_s} << false
        << u"Capture failed: The screenshot portal answered with something other than a local "
           "file: file://server/shot.png."_s;
    QTest::newRow("an answer without a URI")
        << QStringList{u"success"_s, QString()} << false
        << u"Capture failed: The screenshot portal answered with something other than a local "
           "file: nothing."_s;
    QTest::newRow("a file that is gone")
        << QStringList{u"success"_s, u"file:///nonexistent/shot.png"_s} << false
        << u"Capture failed: Could not read the screenshot /nonexistent/shot.png: No such file "
           "or directory."_s;
}

void CapturePortalTest::outcomes() {
    QFETCH(QStringList, portal);
    QFETCH(bool, loaded);
    QFETCH(QString, status);

    // Full encoding turns the spaces into %20, as a portal sends them. Rows without the
    // placeholder pass through unchanged.
    portal.replaceInStrings(u"{shot}"_s, QUrl::fromLocalFile(m_shot).toString(QUrl::FullyEncoded));
    if (!portal.isEmpty())
        startPortal(portal);
    // A stale capture must not pass for the answer.
    saveFixture(redBlue(QSize(10, 10)), capturePath());

    auto model = makeModel(std::make_shared<PortalCaptureCommand>());
    model->captureDirect();
    // Compared straight after the call: the window is asked to hide before captureDirect()
    // returns, while the outcome is still open.
    QCOMPARE(m_requests, Requests{Request::hide});
    // The second request marks the end of the capture. It is "activate" for failures too, so the
    // checks below can follow it in every row.
    QTRY_COMPARE(m_requests, (Requests{Request::hide, Request::activate}));
    QCOMPARE(model->status(), status);
    // After a failure the earlier image of 400 × 200 has to stay current.
    QCOMPARE(model->current(), loaded ? capturePath() : m_before);
    QCOMPARE(model->pixels(), loaded ? QSize(60, 30) : QSize(400, 200));
    // A failed capture also leaves no file behind, although the 10 × 10 one lay there before the
    // call.
    QCOMPARE(QFile::exists(capturePath()), loaded);
    // A copy: the portal's file stays where the user may look for it.
    QVERIFY(QFile::exists(m_shot));
    // Equal bytes show that the screenshot was copied as a file and not decoded and saved anew.
    if (loaded)
        QCOMPARE(bytesOf(capturePath()), bytesOf(m_shot));
}

void CapturePortalTest::asksInteractivelyWithoutBlocking() {
    startPortal({u"success"_s, QUrl::fromLocalFile(m_shot).toString(QUrl::FullyEncoded)});
    auto model = makeModel(std::make_shared<PortalCaptureCommand>());

    // Ticks that came while the portal had not answered yet.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        // One request means that the window was told to hide and the capture has not ended, so
        // only ticks from the waiting time count.
        if (m_requests.size() == 1)
            ++ticks;
    });
    timer.start();
    model->captureDirect();
    QTRY_COMPARE(model->current(), capturePath());
    // Five ticks of 10 ms mean that the event loop ran for about 50 ms during the wait. A blocking
    // call would leave the count near 0.
    QVERIFY2(ticks >= 5, qPrintable(u"%1 ticks while waiting"_s.arg(ticks)));

    const QString call = QString::fromUtf8(m_portal.readLine()).trimmed();
    // The unique bus name of the test's own connection. Finding it in the fake's record shows that
    // the call went out on this shared connection; its dots are why the pattern escapes it.
    const QString sender = QDBusConnection::sessionBus().baseService();
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(
                                    QRegularExpression::escape(sender + u" |"_s) +
                                    u"handle_token=larkspindle_\\d+\\|interactive=true"_s))
                 .match(call)
                 .hasMatch(),
             qPrintable(call));
}

void CapturePortalTest::sessionChoosesOnTheBus_data() {
    QTest::addColumn<QString>("session"); // "wayland" or "x11"
    QTest::addColumn<bool>("maim");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<QSize>("loaded"); // maim's 20 × 20 or the portal's 60 × 30; empty: none

    QTest::newRow("wayland: the portal, not maim") << u"wayland"_s << true << true << QSize(60, 30);
    QTest::newRow("x11: maim, not the portal") << u"x11"_s << true << true << QSize(20, 20);
    QTest::newRow("x11 without programs: the portal") << u"x11"_s << false << true << QSize(60, 30);
    // An invalid QSize counts as empty, which sends the test into its failure branch.
    QTest::newRow("x11 with neither") << u"x11"_s << false << false << QSize();
}

void CapturePortalTest::sessionChoosesOnTheBus() {
    QFETCH(QString, session);
    QFETCH(bool, maim);
    QFETCH(bool, portal);
    QFETCH(QSize, loaded);

    if (portal)
        startPortal({u"success"_s, QUrl::fromLocalFile(m_shot).toString(QUrl::FullyEncoded)});
    // The only folder handed to the command for finding programs, so one left empty plays a
    // machine without capture programs.
    QTemporaryDir bin;
    if (maim) {
        const QString fixture = bin.filePath(u"maim.png"_s);
        saveFixture(redBlue(QSize(20, 20)), fixture);
        QFile script(bin.filePath(u"maim"_s));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The loop runs through the arguments and leaves the last one, the output file, in $last,
        // so options before it do not matter. The script copies a 20 × 20 picture there as its
        // capture.
        script.write("#!/bin/sh\nfor last; do :; done\n/bin/cp '" + fixture.toUtf8() +
                     "' \"$last\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Starts empty instead of from the system's environment, so the session the test runs in has
    // no say. DISPLAY is set in the Wayland row too, as under Xwayland, so WAYLAND_DISPLAY has to
    // win over it.
    QProcessEnvironment env;
    env.insert(u"DISPLAY"_s, u":0"_s);
    if (session == u"wayland"_s)
        env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);

    auto model = makeModel(std::make_shared<SessionCaptureCommand>(env, QStringList{bin.path()}));
    model->captureDirect();
    // Waits for the number of requests and not for their values, because the second one differs:
    // "show" when no way to capture exists, otherwise another.
    QTRY_COMPARE(m_requests.size(), 2);
    if (loaded.isEmpty()) {
        QCOMPARE(m_requests, (Requests{Request::hide, Request::show}));
        QVERIFY2(model->status().startsWith(u"Capture failed: No screen capture command is "
                                            "installed. On Wayland, install xdg-desktop-portal"_s),
                 qPrintable(model->status()));
    } else {
        QCOMPARE(model->current(), capturePath());
        QCOMPARE(model->pixels(), loaded);
    }
}

LARKSPINDLE_TEST_MAIN(CapturePortalTest)
#include "tst_captureportal.moc"
