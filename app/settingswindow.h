#pragma once

#include <QWidget>

class QTabWidget;

/// The settings window: the "Capture", "Folders" and "Open apps" tabs. It works on stored
/// preferences only; the main window picks changes up from the same store.
class SettingsWindow : public QWidget {
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    [[nodiscard]] QTabWidget* tabs() const { return m_tabs; }

private:
    QTabWidget* m_tabs;
};
