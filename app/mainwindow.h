#pragma once

#include <QMainWindow>

/// The main window, titled "Larkspindle": the recent images and the editor.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};
