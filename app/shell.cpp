#include "shell.h"

#include "aboutwindow.h"
#include "mainwindow.h"
#include "model.h"
#include "preferences.h"
#include "purge.h"
#include "settingswindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>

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

Shell::Shell(QObject* parent)
    : QObject(parent)
    , m_prefs(std::make_unique<PreferenceStore>())
    , m_model(std::make_unique<Model>())
    , m_main(std::make_unique<MainWindow>(m_model.get(), m_prefs.get())) {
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
        m_settings = new SettingsWindow();
        m_settings->setAttribute(Qt::WA_DeleteOnClose);
    }
    present(m_settings, first);
    return m_settings;
}

int runApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Larkspindle"_s);
    QApplication::setApplicationVersion(QStringLiteral(LARKSPINDLE_VERSION));
    QApplication::setWindowIcon(appIcon());
    // Outside a desktop session Qt looks only in "hicolor"; Adwaita has the toolbar's icons.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor"_s)
        QIcon::setFallbackThemeName(u"Adwaita"_s);
    // Before any window: old prepared files leave the output folder first.
    purgeOld();
    Shell shell;
    shell.mainWindow()->show();
    return QApplication::exec();
}
