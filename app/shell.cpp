#include "shell.h"

#include "aboutwindow.h"
#include "files.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "purge.h"
#include "settingswindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QUrl>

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

} // namespace

bool isSelftest(const QStringList& args) {
    return args.contains(u"--selftest"_s);
}

std::optional<QString> fileArgument(const QStringList& args) {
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
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return std::nullopt;
}

QIcon appIcon() {
    QPixmap pixmap(256, 256);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf1, 0xea));
    painter.drawRoundedRect(QRectF(16, 16, 224, 224), 48, 48);
    painter.setPen(QPen(QColor::fromRgbF(0.93f, 0.11f, 0.14f), 18));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(52, 78, 152, 100));
    painter.end();
    return QIcon(pixmap);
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

Shell::~Shell() {
    delete m_about.data();
    delete m_settings.data();
}

AboutWindow* Shell::showAbout() {
    const bool first = !m_about;
    if (first)
        m_about = new AboutWindow(QCoreApplication::applicationVersion());
    present(m_about, first);
    return m_about;
}

SettingsWindow* Shell::showSettings() {
    const bool first = !m_settings;
    if (first) {
        m_settings =
            new SettingsWindow(m_preferences, m_services.screenPermission, m_services.launcher);
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    present(m_settings, first);
    return m_settings;
}

void Shell::open(const QString& path) {
    m_opened = path;
    m_model->setCurrent(path);
    Q_EMIT openRequested(path);
}

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Larkspindle"_s);
    QApplication::setApplicationVersion(QStringLiteral(LARKSPINDLE_VERSION));
    QApplication::setWindowIcon(appIcon());
    // Ties the windows to the installed desktop entry (taskbar icon, Wayland app id).
    QGuiApplication::setDesktopFileName(u"org.example.Larkspindle"_s);
    // Outside a desktop session Qt looks only in "hicolor"; Adwaita has the toolbar's icons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor"_s)
        QIcon::setFallbackThemeName(u"Adwaita"_s);
    // Before any window: old prepared files leave the output folder first.
    purgeOld();
    Shell shell(Services::system());
    shell.mainWindow()->show();
    // From argv, which Qt has cleared of its own options by now, so names that are not UTF-8
    // keep their bytes.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(files::fromNative(argv[i]));
    if (const std::optional<QString> file = fileArgument(args))
        shell.open(*file);
    return QApplication::exec();
}
