#pragma once

#include "keycommands.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class ContentView;
class Model;
class PreferenceStore;
class TrashDialog;

/// The main window, titled "Larkspindle": the recent images and the editor. It answers the
/// model's requests to hide and show it around a capture, asks before the first move to the
/// Trash, and holds the editor's keyboard commands as actions with window-wide shortcuts, so
/// that keys pressed in other windows never reach them.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(Model* model, PreferenceStore* prefs, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] ContentView* content() const { return m_content; }

    static constexpr QSize minimum{840, 520};

Q_SIGNALS:
    void settingsRequested();

protected:
    bool event(QEvent* event) override;

private:
    /// A command on `keys`; triggered without a key press, it acts as `key` with `modifiers`.
    QAction* addCommand(const QString& name, const QList<QKeySequence>& keys, int key,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void run(KeyAction action);

    Model* m_model;
    ContentView* m_content;
    std::unique_ptr<TrashDialog> m_trashDialog;
    /// What keyAction() made of the key press whose shortcut is about to trigger a command.
    std::optional<KeyAction> m_pressed;
};
