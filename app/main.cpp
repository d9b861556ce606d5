#include "clipboardkeeper.h"
#include "error.h"
#include "files.h"
#include "imagefile.h"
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

/// Whether `option` stands among the options of `args`: before a "--" that ends them.
bool hasOption(const QStringList& args, const QString& option) {
    const qsizetype end = args.indexOf(u"--"_s, 1);
    const qsizetype at = args.indexOf(option, 1);
    return at > 0 && (end < 0 || at < end);
}

const char* const usage = R"(Usage: larkspindle [FILE...]
       larkspindle --prepare SOURCE [OPTION...]
       larkspindle --selftest
       larkspindle --help | --version

Prepares screenshots and photos for pasting into chats: crop, turn, mark up with red ovals
and text, colour-correct and downscale, then "Save and copy" writes a new snap-MMdd-HHmmss
file into ~/Attach and puts it on the clipboard.

Without --prepare or --selftest it opens the window, with FILE as the current image (the
others are left out). When Larkspindle already runs in this session, it is handed FILE and
comes to the front instead.

  --prepare SOURCE   prepare SOURCE without a window and print the new file's path
      --crop X,Y,W,H       fractions of the turned image, from its top-left corner
      --turns N            clockwise quarter turns
      --enhance, --no-enhance
      --max-edge N         longest side in pixels; 0 keeps the size
      --jpeg, --png
      --oval X,Y,W,H,LINE  a red oval, in pixels of the turned, uncropped image
      --text X,Y,SIZE,TEXT a red text; repeatable like --oval
      --to DIR             the folder to write into
  --selftest         check the preparation pipeline on a synthetic image
  --help             print this and exit
  --version          print the version and exit

--prepare and --selftest need no display. See larkspindle(1).
)";

} // namespace

int main(int argc, char** argv) {
    // As file names: one that is not UTF-8 must still name its file.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(files::fromNative(QByteArray(argv[i])));

    if (hasOption(args, u"--help"_s)) {
        QTextStream(stdout) << usage;
        return 0;
    }
    if (hasOption(args, u"--version"_s)) {
        QTextStream(stdout) << u"larkspindle "_s << QStringLiteral(LARKSPINDLE_VERSION) << Qt::endl;
        return 0;
    }

    // The clipboard keeper a quitting window leaves behind: exactly this form, never a user's.
    if (args.size() == 3 && args[1] == u"--keep-clipboard"_s) {
        // Not a client of the session manager, which would restart it with the session.
        qunsetenv("SESSION_MANAGER");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QGuiApplication app(argc, argv);
        return clipboard::keep(args[2]);
    }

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
