/*
 * Describes three kinds of control to assistive technology. Each control's constructor registers
 * one shared factory; Qt later calls it with a class name and an object and gets back a matching
 * interface or null. The interfaces keep no state of their own: they read the widget when asked,
 * and turn an action into the same pop-up or click that a user would cause, so the usual signals
 * follow.
 */
#include "accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

using namespace Qt::Literals::StringLiterals;

namespace {

class ComboInterface : public QAccessibleWidget {
public:
    explicit ComboInterface(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        switch (t) {
        // Without an accessible name the current item stands in, and name and value are then the
        // same text.
        case QAccessible::Name:
            return box()->accessibleName().isEmpty() ? box()->currentText()
                                                     : box()->accessibleName();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Read from the list itself, so it also holds when the list was opened by mouse or
        // keyboard.
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    // The list of choices, as Qt's own combo box interface offers it.
    [[nodiscard]] int childCount() const override { return 1; }
    [[nodiscard]] QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Both action names toggle: a press on an open list closes it.
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

private:
    // The cast relies on factory(), which makes this interface only for the class NamedComboBox.
    [[nodiscard]] QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

class SegmentInterface : public QAccessibleWidget {
public:
    explicit SegmentInterface(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::RadioButton) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        // An ampersand in a button's text marks its shortcut key, so "&Crop" is reported as
        // "Crop".
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return QString(button()->text()).remove(u'&');
        return QAccessibleWidget::text(t);
    }

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    [[nodiscard]] QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        // click() takes the button's normal path, so a button group hears it as it hears a mouse
        // click.
        if (action == pressAction() && button()->isEnabled())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    [[nodiscard]] QAbstractButton* button() const {
        return static_cast<QAbstractButton*>(widget());
    }
};

// Qt tries an object's class names from the most derived upwards, so a subclass of these controls
// is matched too. Null lets Qt look further. The names are compared as text, so a class renamed in
// the header must be renamed here.
QAccessibleInterface* factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == u"NamedComboBox"_s)
        return new ComboInterface(static_cast<QComboBox*>(object));
    if (className == u"SegmentButton"_s)
        return new SegmentInterface(static_cast<QAbstractButton*>(object));
    if (className == u"SegmentGroup"_s)
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    return nullptr;
}

void installFactory() {
    // The initialiser runs on the first call and is skipped afterwards, so each constructor below
    // can simply call this.
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

} // namespace

NamedComboBox::NamedComboBox(QWidget* parent)
    : QComboBox(parent) {
    installFactory();
}

SegmentGroup::SegmentGroup(QWidget* parent)
    : QWidget(parent) {
    installFactory();
}

SegmentButton::SegmentButton(QWidget* parent)
    : QToolButton(parent) {
    installFactory();
}
