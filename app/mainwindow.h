#pragma once

#include <QMainWindow>

#include <memory>

class ContentView;
class Model;
class PreferenceStore;
class TrashDialog;

/// The main window, titled "Larkspindle": the recent images and the editor. It answers the
/// model's requests to hide and show it around a capture and asks before the first move to
/// the Trash.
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
    void keyPressEvent(QKeyEvent* event) override;

private:
    Model* m_model;
    ContentView* m_content;
    std::unique_ptr<TrashDialog> m_trashDialog;
};
