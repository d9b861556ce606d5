#pragma once

#include "launcher.h"

#include <QDialog>
#include <QList>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

/// "Select an Application": the desktop's applications by name and icon, narrowed by what is
/// typed into its search field. "Other Program…" picks an executable file instead, for a
/// program that is in no menu (an AppImage, a script).
class AppChooser : public QDialog {
    Q_OBJECT

public:
    explicit AppChooser(QList<InstalledApp> apps, QWidget* parent = nullptr);

    /// What was chosen: a desktop file's or an executable's path; nothing while none is.
    [[nodiscard]] std::optional<QString> chosen() const { return m_chosen; }

    [[nodiscard]] QLineEdit* search() const { return m_search; }
    [[nodiscard]] QListWidget* list() const { return m_list; }

Q_SIGNALS:
    /// Asks for an executable file; the answer goes to choose().
    void programRequested();

public Q_SLOTS:
    /// Takes `path` as the choice and closes the dialog, accepted.
    void choose(const QString& path);

private:
    void filter(const QString& text);

    QList<InstalledApp> m_apps;
    QLineEdit* m_search;
    QListWidget* m_list;
    QPushButton* m_select;
    std::optional<QString> m_chosen;
};

/// The icon `icon` names as GIO writes it: a theme name, an image path, or GIO's list of theme
/// names (". GThemedIcon a b"); a null icon when none is found.
[[nodiscard]] QIcon appIcon(const QString& icon);
