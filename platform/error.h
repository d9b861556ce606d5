#pragma once

#include <QString>

#include <stdexcept>

/// The one failure type of the core layer. `what()` is a complete sentence meant for the
/// status line, so callers show it as it is.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()) {}

    [[nodiscard]] QString message() const { return QString::fromUtf8(what()); }
};
