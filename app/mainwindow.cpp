#include "mainwindow.h"

#include "contentview.h"
#include "model.h"
#include "trashdialog.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

MainWindow::MainWindow(Model* model, PreferenceStore* prefs, QWidget* parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_content(new ContentView(model, prefs, this))
    , m_trashDialog(std::make_unique<TrashDialog>(this)) {
    setWindowTitle(u"Larkspindle"_s);
    // The content's minimum; the menu bar comes on top of it.
    m_content->setMinimumSize(minimum);
    setCentralWidget(m_content);
    resize(1100, 720);
    model->setTrashQuestion(m_trashDialog.get());
    connect(m_content, &ContentView::settingsRequested, this, &MainWindow::settingsRequested);

    // Delete and Backspace count whatever modifiers are held.
    QList<QKeySequence> deletes;
    for (const int key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        for (int held = 0; held < 16; ++held) {
            Qt::KeyboardModifiers modifiers;
            modifiers.setFlag(Qt::ShiftModifier, held & 1);
            modifiers.setFlag(Qt::ControlModifier, held & 2);
            modifiers.setFlag(Qt::AltModifier, held & 4);
            modifiers.setFlag(Qt::MetaModifier, held & 8);
            deletes.append(QKeySequence(QKeyCombination(modifiers, Qt::Key(key))));
        }
    }
    addCommand(u"Remove"_s, deletes, Qt::Key_Delete);
    addCommand(u"Copy mark"_s, {QKeySequence(Qt::CTRL | Qt::Key_C)}, Qt::Key_C,
               Qt::ControlModifier);
    addCommand(u"Cut mark"_s, {QKeySequence(Qt::CTRL | Qt::Key_X)}, Qt::Key_X, Qt::ControlModifier);
    addCommand(u"Paste mark"_s, {QKeySequence(Qt::CTRL | Qt::Key_V)}, Qt::Key_V,
               Qt::ControlModifier);
    addCommand(u"Step back"_s, {QKeySequence(Qt::Key_Escape)}, Qt::Key_Escape);
    // Not QPushButton::setDefault, which acts only in dialogs.
    QAction* save =
        addCommand(u"Save and copy"_s, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                   Qt::Key_Return);
    // While a text is typed its field gets Return, also when the focus went elsewhere: a
    // disabled action does not take the key.
    auto typing = [this, save] { save->setEnabled(!m_model->editing()); };
    connect(model, &Model::editingChanged, this, typing);
    typing();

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

QAction* MainWindow::addCommand(const QString& name, const QList<QKeySequence>& keys, int key,
                                Qt::KeyboardModifiers modifiers) {
    auto* action = new QAction(name, this);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this, [this, key, modifiers] {
        const KeyAction pressed = m_pressed.value_or(keyAction(false, key, modifiers, false,
                                                               m_model->picked().has_value(),
                                                               m_model->copied().has_value()));
        m_pressed.reset();
        run(pressed);
    });
    return action;
}

// Before a shortcut takes a key, the focused widget and then its parents up to this window
// are asked whether they want it as an ordinary key press. Here the commands decide; a
// command key they pass on (Ctrl+C with no mark picked, any key in a text field) goes to the
// focused widget unchanged.
bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys that are no command in any state are left to the other shortcuts.
        const bool command =
            keyAction(false, key->key(), key->modifiers(), false, true, true) != KeyAction::pass;
        m_pressed.reset();
        if (command) {
            m_pressed = keyAction(isTextField(QApplication::focusWidget()), key->key(),
                                  key->modifiers(), capsLockOn(*key), m_model->picked().has_value(),
                                  m_model->copied().has_value());
            if (m_pressed == KeyAction::pass) {
                event->accept();
                return true;
            }
        }
    }
    return QMainWindow::event(event);
}

void MainWindow::run(KeyAction action) {
    switch (action) {
    case KeyAction::pass:
        break;
    case KeyAction::removePicked:
        m_model->remove(m_model->picked());
        break;
    case KeyAction::trashCurrent:
        m_model->trash(std::nullopt);
        break;
    case KeyAction::copyMark:
        m_model->copyMark();
        break;
    case KeyAction::cutMark:
        m_model->copyMark();
        m_model->remove(m_model->picked());
        break;
    case KeyAction::pasteMark:
        m_model->pasteMark();
        break;
    case KeyAction::save:
        m_content->saveByKey();
        break;
    case KeyAction::stepBack:
        m_content->cancelByKey();
        break;
    }
}
