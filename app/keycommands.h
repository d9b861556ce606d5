#pragma once

#include <Qt>

class QKeyEvent;
class QWidget;

/// What a key press in the main window asks of the editor.
enum class KeyAction {
    pass,
    removePicked,
    trashCurrent,
    copyMark,
    cutMark,
    pasteMark,
    save,
    stepBack
};

/// What a key press in the main window means to the editor, in the order of the tests: never
/// anything while a text field has the focus; Delete and Backspace with any modifiers remove
/// the picked mark or else trash the current image; Return (or Enter) saves and Escape steps
/// back, both without modifiers; with exactly Ctrl held, the layout's C, X and V copy, cut and
/// paste marks when there is something to act on. `capsLock` is whether Caps Lock is on, which
/// passes the Ctrl keys on.
[[nodiscard]] KeyAction keyAction(bool textFocus, int key, Qt::KeyboardModifiers modifiers,
                                  bool capsLock, bool picked, bool copied);

/// Whether `widget` takes typed text, so that every key, Delete and Ctrl+V included, is its own.
[[nodiscard]] bool isTextField(const QWidget* widget);

/// Whether Caps Lock was on for `event`; only X11 tells.
[[nodiscard]] bool capsLockOn(const QKeyEvent& event);
