#pragma once

#include "capturechoice.h"

#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class PreferenceStore;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QTabBar;
class Launcher;
class ScreenPermission;

/// The dialogs of the settings window, behind one interface so tests can answer them.
class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;

    /// Asks for a folder under the window title `title`, starting in `start`; creating new
    /// folders is allowed. Nothing when cancelled.
    [[nodiscard]] virtual std::optional<QString> folder(QWidget* parent, const QString& title,
                                                        const QString& start) = 0;
    /// Asks for an application: a desktop file's or an executable's path. Nothing when
    /// cancelled.
    [[nodiscard]] virtual std::optional<QString> application(QWidget* parent) = 0;
};

/// The desktop's own folder chooser (QFileDialog, which goes through the portal or the GTK or
/// KDE integration where the platform theme offers one) and AppChooser, modal.
class DesktopSettingsDialogs : public SettingsDialogs {
public:
    [[nodiscard]] std::optional<QString> folder(QWidget* parent, const QString& title,
                                                const QString& start) override;
    [[nodiscard]] std::optional<QString> application(QWidget* parent) override;
};

/// Whether `path` is something the "Other" Open button can start: a desktop file, or an
/// executable regular file.
[[nodiscard]] bool isApplicationFile(const QString& path);

/// How a choice of Open buttons is stored: the names sorted by code point (upper case before
/// lower case) and joined with commas.
[[nodiscard]] QString storedChoice(const QSet<QString>& names);

/// The settings window: the "Capture", "Folders" and "Open apps" tabs. It works on stored
/// preferences only, writing through `store` and showing whatever the store announces, so the
/// main window and this window always show the same choices. Its title is not the main
/// window's, so the main window's key commands never take its key presses.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    /// `permission` and `launcher` are the run's services; without `dialogs`, the desktop's;
    /// without `session`, this process's, looked at once now.
    SettingsWindow(PreferenceStore* store, std::shared_ptr<ScreenPermission> permission,
                   std::shared_ptr<Launcher> launcher,
                   std::shared_ptr<SettingsDialogs> dialogs = {},
                   std::optional<CaptureSession> session = {}, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    [[nodiscard]] QTabBar* tabs() const { return m_tabs; }
    /// The content of each tab, in tab order.
    [[nodiscard]] const QList<QWidget*>& pages() const { return m_pages; }

private:
    QWidget* capturePage();
    QWidget* foldersPage();
    QWidget* openAppsPage();

    /// Shows the stored values; the view states (granted, thumbnail) stay as they are.
    void refresh();
    void showPage(int index);
    void setDirect(bool direct);
    void toggleApp(const QString& key, bool ticked);
    void changeFolder();
    void changeShotsFolder();
    void selectApp();

    PreferenceStore* m_store;
    std::shared_ptr<ScreenPermission> m_permission;
    std::shared_ptr<Launcher> m_launcher;
    std::shared_ptr<SettingsDialogs> m_dialogs;
    CaptureSession m_session;
    /// Whether the screen may be recorded, read when the window is built and after each
    /// change of the capture mode only.
    bool m_granted;

    QTabBar* m_tabs;
    QList<QWidget*> m_pages;

    QButtonGroup* m_mode = nullptr;
    QWidget* m_directTexts = nullptr;
    QLabel* m_permissionLine = nullptr;
    QWidget* m_toolTexts = nullptr;

    QLabel* m_outPath = nullptr;
    QLabel* m_shotsPath = nullptr;
    QLabel* m_shotsSource = nullptr;

    /// One check box per choice name, the table's entries and then "Other".
    QList<std::pair<QString, QCheckBox*>> m_appBoxes;
    QCheckBox* m_otherBox = nullptr;
};
