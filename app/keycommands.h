#pragma once

#include <QObject>

class Model;
class QKeyEvent;

/// What the keyboard commands do with one key press.
enum class KeyAction { pass, removePicked, trashCurrent, copyMark, cutMark, pasteMark };

/// What a key press means to the editor, in the order of the tests: only in the window titled
/// "Larkspindle", never while a text field has the focus; Delete and Backspace with any
/// modifiers remove the picked mark or else trash the current image; with exactly Ctrl held,
/// the layout's C, X and V copy, cut and paste marks when there is something to act on.
/// `capsLock` is whether Caps Lock is on, which passes the Ctrl keys on.
[[nodiscard]] KeyAction keyAction(const QString& windowTitle, bool textFocus, int key,
                                  Qt::KeyboardModifiers modifiers, bool capsLock, bool picked,
                                  bool copied);

/// The application-wide key filter of the main window's editor: it sees every key press of
/// the application before any widget does, performs the model operation and swallows the
/// press, or lets it through unchanged.
class KeyCommands : public QObject {
    Q_OBJECT

public:
    /// Installs the filter for `model` on the application, once per model however often it is
    /// asked; it lives as the model's child until the model goes.
    static KeyCommands* install(Model* model);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyCommands(Model* model);

    Model* m_model;
};
