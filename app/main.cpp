#include "engine.h"
#include "error.h"
#include "files.h"
#include "prepare.h"
#include "selftest.h"
#include "shell.h"

#include <QGuiApplication>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Headless runs need fonts, so a GUI application, but never a display.
void headless() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The only output is the result line or one error line; Qt's own chatter stays out.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace

int main(int argc, char** argv) {
    // As file names: one that is not UTF-8 must still name its file.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(files::fromNative(QByteArray(argv[i])));

    try {
        initEngine();
    } catch (const Error& e) {
        QTextStream(stderr) << u"larkspindle: "_s << e.message() << Qt::endl;
        return 1;
    }

    if (isSelftest(args)) {
        headless();
        QGuiApplication app(argc, argv);
        return selftest();
    }
    if (const qsizetype at = args.indexOf(u"--prepare"_s, 1); at >= 0) {
        headless();
        QGuiApplication app(argc, argv);
        return runPrepare(args.mid(at + 1));
    }
    return runApplication(argc, argv);
}
