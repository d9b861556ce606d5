#pragma once

#include <QWidget>

/// "About Larkspindle": icon, name, version and a line about the maker. There is no link: the
/// program has no web site yet.
/// Fixed width, its height follows the content, and it cannot be resized.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    /// `version` is shown after "Version " as it is, empty included.
    explicit AboutWindow(const QString& version, QWidget* parent = nullptr);
};
