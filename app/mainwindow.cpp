#include "mainwindow.h"

#include "contentview.h"
#include "model.h"
#include "trashquestion.h"

#include <QKeyEvent>
#include <QShortcut>

using namespace Qt::Literals::StringLiterals;

MainWindow::MainWindow(Model* model, PreferenceStore* prefs, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_content(new ContentView(model, prefs, this))
    , m_trashDialog(std::make_unique<TrashDialog>(this)) {
    setWindowTitle(u"Larkspindle"_s);
    setMinimumSize(minimum);
    setCentralWidget(m_content);
    resize(1100, 720);
    model->setTrashQuestion(m_trashDialog.get());
    connect(m_content, &ContentView::settingsRequested, this, &MainWindow::settingsRequested);

    // Return saves from anywhere in the window; the content view lets it through to a text
    // mark being typed. A shortcut, not QPushButton::setDefault, which acts only in dialogs.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* save = new QShortcut(QKeySequence(key), this);
        connect(save, &QShortcut::activated, m_content, &ContentView::saveByKey);
    }
    auto updateShortcuts = [this] {
        // While a text is typed the field gets Return: a disabled shortcut does not take it.
        const bool typing = m_model->editing().has_value();
        for (QShortcut* s : findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly))
            s->setEnabled(!typing);
    };
    connect(model, &Model::editingChanged, this, updateShortcuts);
    updateShortcuts();

    connect(model, &Model::windowRequested, this, [this](Model::WindowRequest request) {
        switch (request) {
        case Model::WindowRequest::hide:
            hide();
            break;
        case Model::WindowRequest::show:
            show();
            break;
        case Model::WindowRequest::activate:
            show();
            raise();
            activateWindow();
            break;
        }
    });
}

MainWindow::~MainWindow() {
    m_model->setTrashQuestion(nullptr);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Escape reaches the window when no widget on its way took it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_content->cancelByKey();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
