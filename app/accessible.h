#pragma once

#include <QComboBox>
#include <QToolButton>
#include <QWidget>

// Controls that tell a screen reader what they are where Qt's own description falls short on
// Linux. Each installs its accessibility factory when the first one is made.

/// A pop-up menu whose accessible name is its accessibleName(), the value the item chosen.
/// (Qt names a combo box on Linux after its current item.)
class NamedComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit NamedComboBox(QWidget* parent = nullptr);
};

/// A group of segments that act as radio buttons, named by its accessibleName().
class SegmentGroup : public QWidget {
    Q_OBJECT

public:
    explicit SegmentGroup(QWidget* parent = nullptr);
};

/// One checkable segment of a SegmentGroup: a radio button to a screen reader, which Qt would
/// otherwise call a check box.
class SegmentButton : public QToolButton {
    Q_OBJECT

public:
    explicit SegmentButton(QWidget* parent = nullptr);
};
