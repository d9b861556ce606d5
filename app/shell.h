#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class AboutWindow;
class MainWindow;
class Model;
class PreferenceStore;
class SettingsWindow;

/// Whether `args` (the program path included) ask for the self-check: one of them is exactly
/// "--selftest".
[[nodiscard]] bool isSelftest(const QStringList& args);

/// The application's icon: a red oval on a white tile.
[[nodiscard]] QIcon appIcon();

/// The windows and the main menu of a normal run. The menu offers the About window, the
/// settings and quitting; nothing in it opens a second main window.
class Shell : public QObject {
    Q_OBJECT

public:
    explicit Shell(QObject* parent = nullptr);
    ~Shell() override;

    [[nodiscard]] MainWindow* mainWindow() const { return m_main.get(); }
    /// The one model of the run, shared by every view of the main window.
    [[nodiscard]] Model* model() const { return m_model.get(); }
    /// The one preference store of the run, handed to every window that shows a preference.
    [[nodiscard]] PreferenceStore* preferences() const { return m_prefs.get(); }

    /// Opens the About window, or brings the open one to the front.
    AboutWindow* showAbout();

    /// Opens the settings window, or brings the open one to the front.
    SettingsWindow* showSettings();

private:
    // Declared before the window, so they outlive it.
    std::unique_ptr<PreferenceStore> m_prefs;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<MainWindow> m_main;
    QPointer<AboutWindow> m_about;
    QPointer<SettingsWindow> m_settings;
};

/// A normal run: moves old prepared files to the Trash, then shows the main window until the
/// user quits. Returns the exit status.
int runApplication(int& argc, char** argv);
