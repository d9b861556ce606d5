#include "fakes.h"
#include "locations.h"
#include "model.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

using Request = Model::WindowRequest;

// A real capture command on the X server xvfb-run gives this test, the area selected with the
// mouse through xdotool.
class CaptureX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void directCaptureWithMaim();
};

void CaptureX11Test::directCaptureWithMaim() {
    const QString xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    const QString maim = QStandardPaths::findExecutable(u"maim"_s);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || xdotool.isEmpty() || maim.isEmpty())
        QSKIP("needs an X server, xdotool and maim");

    // Only maim, whatever else this machine has installed.
    QTemporaryDir bin;
    QVERIFY(QFile::link(maim, bin.filePath(u"maim"_s)));
    Services services = testServices();
    services.captureCommand = std::make_shared<ProcessCaptureCommand>(QStringList{bin.path()});
    Model model(std::move(services));
    QList<Request> requests;
    connect(&model, &Model::windowRequested, this, [&](Request r) { requests.append(r); });

    model.captureDirect();
    // slop reads the pointer by polling, so the drag goes in steps it can see.
    const auto drag = [&xdotool] {
        QStringList steps;
        for (const QString& step : {u"mousemove 100 100"_s, u"mousedown 1"_s,
                                    u"mousemove 200 150"_s, u"mousemove 300 250"_s, u"mouseup 1"_s})
            steps << step.split(u' ') << u"sleep"_s << u"0.1"_s;
        return QProcess::execute(xdotool, steps) == 0;
    };
    // maim grabs the pointer a moment after it starts; a drag that began before the grab is
    // lost, so another one follows while nothing has arrived.
    QCOMPARE(requests, QList<Request>{Request::hide});
    QTRY_VERIFY_WITH_TIMEOUT(drag() && requests.size() == 2, 15000);
    const QString capture = runDir() + u"/capture.png"_s;
    QCOMPARE(model.current(), capture);
    QCOMPARE(requests, (QList<Request>{Request::hide, Request::activate}));
    // The selected area, give or take slop's border pixels.
    QVERIFY2(qAbs(model.pixels().width() - 200) <= 4 && qAbs(model.pixels().height() - 150) <= 4,
             qPrintable(u"%1 × %2"_s.arg(model.pixels().width()).arg(model.pixels().height())));
}

LARKSPINDLE_TEST_MAIN(CaptureX11Test)
#include "tst_capturex11.moc"
