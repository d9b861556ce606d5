#pragma once

#include "services.h"

#include <QIcon>
#include <QObject>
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

/// The files named on the command line, as the desktop's "Open with" passes them
/// (`larkspindle %F`): every argument after the program path that is no option (an argument
/// after "--" always counts), made absolute, in their order. A file: URL counts as its local
/// path.
[[nodiscard]] QStringList fileArguments(const QStringList& args);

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

    /// Makes the first of `paths` the current image, kept through refreshes (Model::open):
    /// files named on the command line or handed over by a later launch. One image is edited
    /// at a time; the status line says how many more were left out.
    void open(const QStringList& paths);

    /// Brings the main window to the front, restored when minimised. `token` is a Wayland
    /// activation token from the launch that asked, or empty.
    void raiseMainWindow(const QString& token = {});

    /// Opens the About window, or brings the open one to the front.
    AboutWindow* showAbout();

    /// Opens the settings window, or brings the open one to the front.
    SettingsWindow* showSettings();

private:
    Services m_services;
    PreferenceStore* m_preferences; ///< a child
    // Declared before the window, so it outlives it.
    std::unique_ptr<Model> m_model;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<SettingsWindow> m_settings;
};

/// A normal run: moves old prepared files to the Trash, then shows the main window, with the
/// file named on the command line as the current image, until the user quits. Returns the exit
/// status.
int runApplication(int& argc, char** argv);
