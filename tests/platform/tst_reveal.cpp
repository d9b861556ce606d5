#include "reveal.h"
#include "testenv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QTest>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString fileManager = u"org.freedesktop.FileManager1"_s;

/// A file manager on the bus, as Nautilus, Dolphin or Thunar offer it: notes what it is asked
/// to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

/// Takes the place of the desktop's handler of file URLs.
class Opened : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// "Open Containing Folder": the file selected in the file manager where one serves the
// freedesktop FileManager1 interface, else its folder opened. Runs on the private session bus
// dbus-run-session gives it, where nothing else answers.
class RevealTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("needs a session bus: run under dbus-run-session");
        QDesktopServices::setUrlHandler(u"file"_s, &m_opened, "open");
        m_path = QDir::homePath() + u"/Pictures/shot one.png"_s;
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(u"file"_s); }

    void selectsTheFileInTheFileManager() {
        // Another connection serves it, as another process would.
        QDBusConnection service =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"filemanager"_s);
        FakeFileManager manager;
        QVERIFY(service.registerObject(u"/org/freedesktop/FileManager1"_s, &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(fileManager));
        QTRY_VERIFY(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(fileManager).value());

        m_opened.urls.clear();
        reveal(m_path);
        QTRY_COMPARE(manager.shown.size(), 1);
        QCOMPARE(manager.shown.first(), QStringList{QUrl::fromLocalFile(m_path).toString()});
        QTest::qWait(100);
        QVERIFY(m_opened.urls.isEmpty());

        service.unregisterService(fileManager);
        QDBusConnection::disconnectFromBus(u"filemanager"_s);
    }

    void withoutAFileManagerOpensTheFolder() {
        QTRY_VERIFY(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(fileManager).value());
        m_opened.urls.clear();
        reveal(m_path);
        QTRY_COMPARE(m_opened.urls,
                     QList<QUrl>{QUrl::fromLocalFile(QDir::homePath() + u"/Pictures"_s)});
    }

private:
    Opened m_opened;
    QString m_path;
};

LARKSPINDLE_TEST_MAIN(RevealTest)
#include "tst_reveal.moc"
