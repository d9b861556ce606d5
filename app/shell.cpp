#include "shell.h"

#include "aboutwindow.h"
#include "clipboardkeeper.h"
#include "files.h"
#include "instance.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "purge.h"
#include "quitsignals.h"
#include "settingswindow.h"
#include "smallwidgets.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTextStream>
#include <QUrl>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

/// Shows `window`, centred on the screen the first time, and brings it to the front.
void present(QWidget* window, bool first) {
    if (first) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
    }
    window->show();
    window->raise();
    window->activateWindow();
}

/// Why the window cannot open, when it is plain before Qt tries: no display is named.
std::optional<QString> missingDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::nullopt;
    return u"no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           u"--prepare and --selftest need none."_s;
}

/// While it lives, a display that cannot be reached ends the process with one line and status
/// 1 instead of Qt's abort after its page about platform plugins. Qt's other messages meanwhile
/// are passed on once the display is open.
class DisplayWatch {
public:
    DisplayWatch() { s_previous = qInstallMessageHandler(&DisplayWatch::handle); }
    ~DisplayWatch() {
        qInstallMessageHandler(s_previous);
        for (const auto& [type, message] : std::as_const(s_held))
            s_previous(type, QMessageLogContext(), message);
        s_held.clear();
    }
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtFatalMsg) {
            s_held.append({type, message});
            return;
        }
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty()
                                    ? qEnvironmentVariable("DISPLAY")
                                    : qEnvironmentVariable("WAYLAND_DISPLAY");
        QTextStream(stderr) << u"larkspindle: cannot open the window: the display "_s
                            << (display.isEmpty() ? u"of this session"_s : display)
                            << u" cannot be reached; --prepare and --selftest need none."_s
                            << Qt::endl;
        std::_Exit(1);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline QList<std::pair<QtMsgType, QString>> s_held;
};

} // namespace

bool isSelftest(const QStringList& args) {
    return args.contains(u"--selftest"_s);
}

QStringList fileArguments(const QStringList& args) {
    QStringList found;
    bool options = true;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options && arg == u"--"_s) {
            options = false;
            continue;
        }
        if (arg.isEmpty() || (options && arg.startsWith(u'-')))
            continue;
        const QUrl url(arg);
        const QString path = url.isLocalFile() ? url.toLocalFile() : arg;
        found.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    }
    return found;
}

Shell::Shell(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_preferences(new PreferenceStore(this))
    , m_model(std::make_unique<Model>(m_services))
    , m_main(std::make_unique<MainWindow>(m_model.get(), m_preferences)) {
    connect(m_main.get(), &MainWindow::settingsRequested, this, &Shell::showSettings);
    QMenu* menu = m_main->menuBar()->addMenu(u"Larkspindle"_s);
    menu->addAction(u"About Larkspindle"_s, this, &Shell::showAbout);
    menu->addSeparator();
    QAction* settings = menu->addAction(u"Settings…"_s, this, &Shell::showSettings);
    // QKeySequence::Preferences is empty outside macOS and KDE.
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    menu->addSeparator();
    QAction* quit = menu->addAction(u"Quit Larkspindle"_s, qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence::Quit);
}

Shell::~Shell() = default;

// A window closed by the user is replaced by a new one at the next request, as if it had
// been deleted on closing.
AboutWindow* Shell::showAbout() {
    const bool first = !m_about || !m_about->isVisible();
    if (first)
        m_about = std::make_unique<AboutWindow>(QCoreApplication::applicationVersion());
    present(m_about.get(), first);
    return m_about.get();
}

SettingsWindow* Shell::showSettings() {
    const bool first = !m_settings || !m_settings->isVisible();
    if (first) {
        m_settings = std::make_unique<SettingsWindow>(m_preferences, m_services.screenPermission,
                                                      m_services.launcher);
    }
    present(m_settings.get(), first);
    return m_settings.get();
}

void Shell::open(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    m_model->open(paths.first());
    if (const qsizetype more = paths.size() - 1; more > 0)
        m_model->setStatus(
            u"Opened "_s + QFileInfo(paths.first()).fileName() +
            u". Larkspindle edits one image at a time: "_s +
            (more == 1 ? u"1 other file was"_s : QString::number(more) + u" other files were"_s) +
            u" left out."_s);
}

void Shell::raiseMainWindow(const QString& token) {
    // Qt's Wayland window hands this token to the compositor when it asks for the focus.
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    if (m_main->isMinimized())
        m_main->showNormal();
    present(m_main.get(), false);
}

int runApplication(int& argc, char** argv) {
    if (const std::optional<QString> missing = missingDisplay()) {
        QTextStream(stderr) << u"larkspindle: "_s << *missing << Qt::endl;
        return 1;
    }
    // Read before Qt takes the startup ID out of the environment.
    const Instance::Launch launch = Instance::Launch::fromEnvironment();
    std::optional<QApplication> app;
    {
        const DisplayWatch watch;
        app.emplace(argc, argv);
    }
    quitOnSignals();
    QApplication::setApplicationName(u"Larkspindle"_s);
    QApplication::setApplicationVersion(QStringLiteral(LARKSPINDLE_VERSION));
    QApplication::setWindowIcon(appIcon());
    // Ties the windows to the installed desktop entry (taskbar icon, Wayland app id).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(Instance::busName));
    // Outside a desktop session Qt looks only in "hicolor"; Adwaita has the toolbar's icons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor"_s)
        QIcon::setFallbackThemeName(u"Adwaita"_s);
    // From argv, which Qt has cleared of its own options by now, so names that are not UTF-8
    // keep their bytes.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(files::fromNative(argv[i]));
    const QStringList files = fileArguments(args);

    Instance instance;
    if (instance.role() == Instance::Role::running) {
        const QString refused = Instance::handOver(files, launch);
        if (refused.isEmpty())
            return 0;
        QTextStream(stderr) << u"larkspindle: the running Larkspindle did not answer ("_s << refused
                            << u"); this one opens its own window."_s << Qt::endl;
    }

    // Before any window: old prepared files leave the output folder first.
    purgeOld();
    Shell shell(Services::system());
    shell.mainWindow()->show();
    shell.open(files);
    // The saved file stays pasteable after the window is gone; the windows go first, so the
    // wait for whoever keeps it is not a frozen window.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &shell, [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows)
            window->hide();
        (void)clipboard::keepAfterExit(QCoreApplication::applicationFilePath());
    });
    QObject::connect(&instance, &Instance::requested, &shell,
                     [&shell](const QStringList& paths, const QString& token) {
                         shell.open(paths);
                         shell.raiseMainWindow(token);
                     });
    return QApplication::exec();
}
