#include "keycommands.h"

#include "model.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <QWindow>

using namespace Qt::Literals::StringLiterals;

namespace {

/// X11's Lock bit in the key event's state; Qt reports no modifier for Caps Lock.
constexpr quint32 x11LockMask = 0x2;

bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

/// The title of the window a key press goes to.
QString windowTitleOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window()->windowTitle();
    if (auto* window = qobject_cast<QWindow*>(receiver))
        return window->title();
    return {};
}

} // namespace

KeyAction keyAction(const QString& windowTitle, bool textFocus, int key,
                    Qt::KeyboardModifiers modifiers, bool capsLock, bool picked, bool copied) {
    if (windowTitle != u"Larkspindle"_s || textFocus)
        return KeyAction::pass;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return picked ? KeyAction::removePicked : KeyAction::trashCurrent;
    // Exactly Ctrl: Shift, Alt, Meta, the keypad flag or Caps Lock each pass the key on.
    if (modifiers != Qt::ControlModifier || capsLock)
        return KeyAction::pass;
    switch (key) {
    case Qt::Key_C:
        return picked ? KeyAction::copyMark : KeyAction::pass;
    case Qt::Key_X:
        return picked ? KeyAction::cutMark : KeyAction::pass;
    case Qt::Key_V:
        return copied ? KeyAction::pasteMark : KeyAction::pass;
    default:
        return KeyAction::pass;
    }
}

KeyCommands* KeyCommands::install(Model* model) {
    if (auto* existing = model->findChild<KeyCommands*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto* commands = new KeyCommands(model);
    qApp->installEventFilter(commands);
    return commands;
}

KeyCommands::KeyCommands(Model* model)
    : QObject(model)
    , m_model(model) {}

bool KeyCommands::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool capsLock =
        QGuiApplication::platformName() == u"xcb"_s && (key->nativeModifiers() & x11LockMask);
    // key() is the symbol the active layout puts on the key, so Dvorak's J key reads as C
    // and a Cyrillic layout's C key as ES (no command). text() cannot serve: with Ctrl held it
    // is a control character, and nativeVirtualKey() is a raw keysym only on X11.
    const KeyAction action = keyAction(
        windowTitleOf(watched), isTextField(QApplication::focusWidget()), key->key(),
        key->modifiers(), capsLock, m_model->picked().has_value(), m_model->copied().has_value());
    switch (action) {
    case KeyAction::pass:
        return false;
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
    }
    return true;
}
