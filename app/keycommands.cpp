#include "keycommands.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace Qt::Literals::StringLiterals;

namespace {

/// X11's Lock bit in the key event's state; Qt reports no modifier for Caps Lock.
constexpr quint32 x11LockMask = 0x2;

} // namespace

KeyAction keyAction(bool textFocus, int key, Qt::KeyboardModifiers modifiers, bool capsLock,
                    bool picked, bool copied) {
    if (textFocus)
        return KeyAction::pass;
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        return picked ? KeyAction::removePicked : KeyAction::trashCurrent;
    // The keypad's Enter carries the keypad flag; it saves like Return.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier)
        return KeyAction::save;
    if (key == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return KeyAction::stepBack;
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

bool isTextField(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

bool capsLockOn(const QKeyEvent& event) {
    return QGuiApplication::platformName() == u"xcb"_s && (event.nativeModifiers() & x11LockMask);
}
