#pragma once

#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class Launcher;
class PreferenceStore;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QTabBar;
class Launcher;
class ScreenPermission;

/// The two file dialogs of the settings window, behind one interface so tests can answer them.
class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;

    /// Asks for a folder, starting in `start`; creating new folders is allowed. Nothing when
    /// cancelled.
    [[nodiscard]] virtual std::optional<QString> folder(QWidget* parent, const QString& start) = 0;
    /// Asks for an application: a desktop file or an executable, starting in `start`. Nothing
    /// when cancelled.
    [[nodiscard]] virtual std::optional<QString> application(QWidget* parent,
                                                             const QString& start) = 0;
};

/// QFileDialog, modal.
class FileSettingsDialogs : public SettingsDialogs {
public:
    [[nodiscard]] std::optional<QString> folder(QWidget* parent, const QString& start) override;
    [[nodiscard]] std::optional<QString> application(QWidget* parent,
                                                     const QString& start) override;
};

/// Where "Select…" starts looking for an application.
inline constexpr QLatin1StringView applicationsFolder("/usr/share/applications");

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
    /// `permission` and `launcher` are the run's services; without `dialogs`, QFileDialog.
    SettingsWindow(PreferenceStore* store, std::shared_ptr<ScreenPermission> permission,
                   std::shared_ptr<Launcher> launcher,
                   std::shared_ptr<SettingsDialogs> dialogs = {}, QWidget* parent = nullptr);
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
    void selectApp();

    PreferenceStore* m_store;
    std::shared_ptr<ScreenPermission> m_permission;
    std::shared_ptr<Launcher> m_launcher;
    std::shared_ptr<SettingsDialogs> m_dialogs;
    /// Whether the screen may be recorded, read when the window is built and after each
    /// change of the capture mode only.
    bool m_granted;

    QTabBar* m_tabs;
    QList<QWidget*> m_pages;

    QButtonGroup* m_mode = nullptr;
    QWidget* m_directTexts = nullptr;
    QLabel* m_permissionLine = nullptr;
    QWidget* m_toolTexts = nullptr;
    QCheckBox* m_thumbnail = nullptr;

    QLabel* m_outPath = nullptr;
    QLabel* m_shotsPath = nullptr;

    /// One check box per choice name, the table's entries and then "Other".
    QList<std::pair<QString, QCheckBox*>> m_appBoxes;
    QCheckBox* m_otherBox = nullptr;
};
