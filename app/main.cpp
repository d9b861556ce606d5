#include "engine.h"
#include "error.h"
#include "prepare.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    try {
        initEngine();
    } catch (const Error& e) {
        QTextStream(stderr) << u"larkspindle: "_s << e.message() << Qt::endl;
        return 1;
    }

    if (const qsizetype at = args.indexOf(u"--prepare"_s); at >= 0) {
        // Headless: fonts need a GUI application, but never a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its only output is the new path or one error line; Qt's own chatter stays out.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QGuiApplication app(argc, argv);
        return runPrepare(args.mid(at + 1));
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Larkspindle"_s);
    QApplication::setApplicationVersion(QStringLiteral(LARKSPINDLE_VERSION));
    QMainWindow window;
    window.setWindowTitle(u"Larkspindle"_s);
    window.setCentralWidget(new QLabel(u"Larkspindle"_s, &window));
    window.resize(900, 600);
    window.show();
    return QApplication::exec();
}
