#pragma once

#include "services.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class AboutWindow;
class MainWindow;
class Model;
class PreferenceStore;
class SettingsWindow;

/// Whether `args` (the program path included) ask for the self-check: one of them is exactly
/// "--selftest".
[[nodiscard]] bool isSelftest(const QStringList& args);

/// The image file named on the command line, as the desktop's "Open with" passes it
/// (`larkspindle %F`): the first argument after the program path that is no option (an
/// argument after "--" always counts), made absolute. A file: URL counts as its local path.
[[nodiscard]] std::optional<QString> fileArgument(const QStringList& args);

/// The application's icon: a red oval on a white tile.
[[nodiscard]] QIcon appIcon();

/// The windows and the main menu of a normal run. The menu offers the About window, the
/// settings and quitting; nothing in it opens a second main window.
class Shell : public QObject {
    Q_OBJECT

public:
    /// Every window gets its desktop services from `services`.
    explicit Shell(Services services, QObject* parent = nullptr);
    ~Shell() override;

    [[nodiscard]] MainWindow* mainWindow() const { return m_main.get(); }
    /// The one model of the run, shared by every view of the main window.
    [[nodiscard]] Model* model() const { return m_model.get(); }
    /// The one preference store of the run, shared by every window that shows a preference.
    [[nodiscard]] PreferenceStore* preferences() const { return m_preferences; }

    /// Makes the image at `path` the current image: a file named on the command line. Call it
    /// after the main window is shown, whose first refresh picks the newest image. The path is
    /// kept in openedPath() and announced with openRequested().
    void open(const QString& path);
    [[nodiscard]] const QString& openedPath() const { return m_opened; }

    /// Opens the About window, or brings the open one to the front.
    AboutWindow* showAbout();

    /// Opens the settings window, or brings the open one to the front.
    SettingsWindow* showSettings();

Q_SIGNALS:
    void openRequested(const QString& path);

private:
    Services m_services;
    PreferenceStore* m_preferences; ///< a child
    // Declared before the window, so it outlives it.
    std::unique_ptr<Model> m_model;
    std::unique_ptr<MainWindow> m_main;
    QPointer<AboutWindow> m_about;
    QPointer<SettingsWindow> m_settings;
    QString m_opened;
};

/// A normal run: moves old prepared files to the Trash, then shows the main window, with the
/// file named on the command line as the current image, until the user quits. Returns the exit
/// status.
int runApplication(int& argc, char** argv);
