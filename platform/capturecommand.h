#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop's screen capture services: the interactive area capture command, the
// Screenshot tool and the screen-recording permission. Each has a real implementation and is
// replaced by a fake in tests. Main thread only.

/// A program found on PATH and the arguments that come before the destination path, if any.
struct CaptureProgram {
    QString name;     ///< looked up with QStandardPaths::findExecutable
    QStringList args; ///< passed as they are, never through a shell
};

/// Called once when a capture has ended: with nothing when it captured or was cancelled (the
/// file at the destination tells which), with a complete sentence for the status line when it
/// failed.
using CaptureEnded = std::function<void(const std::optional<QString>& error)>;

/// Lets the user select an area of the screen and writes it as a PNG file.
class CaptureCommand {
public:
    virtual ~CaptureCommand() = default;

    /// Starts the command writing to `destination` and returns at once. `ended` comes once,
    /// on any thread, unless the command object is destroyed first. Without an error, the file
    /// at `destination` is the result: present after a capture, absent after a cancel.
    /// Throws Error, and never calls `ended`, when the command cannot be started.
    virtual void start(const QString& destination, CaptureEnded ended) = 0;
};

/// The failure line when nothing on this machine can capture the screen; it names what to
/// install on Wayland and on X11.
[[nodiscard]] QString noCaptureCommandMessage();

/// What the desktop calls the capture program `name` ("gnome-screenshot" is "GNOME
/// Screenshot"); an unknown name stays as it is.
[[nodiscard]] QString programTitle(const QString& name);

/// The first installed of gnome-screenshot, spectacle, maim and scrot, run with QProcess.
class ProcessCaptureCommand : public CaptureCommand {
public:
    /// The programs in the order they are preferred; the destination goes last.
    [[nodiscard]] static QList<CaptureProgram> programs();

    /// The names of the programs found, in the order of programs().
    [[nodiscard]] static QStringList installed(const QStringList& searchPaths = {});

    /// `searchPaths` replaces PATH when not empty.
    explicit ProcessCaptureCommand(QStringList searchPaths = {});
    ~ProcessCaptureCommand() override;

    void start(const QString& destination, CaptureEnded ended) override;

private:
    QStringList m_searchPaths;
    QObject m_processes; ///< parent of the running processes, which die with it
};

/// The desktop's interactive screenshot program, which saves into the screenshot folder or
/// copies to the clipboard. `quit` comes on the main thread whenever a tool process this
/// object started has ended.
class ScreenshotTool : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Starts the tool; false when no tool is installed. A tool that is found but fails to
    /// start counts as one that quit at once.
    [[nodiscard]] virtual bool open() = 0;

    /// What the status line calls the tool while waiting for it.
    [[nodiscard]] virtual QString title() const;

Q_SIGNALS:
    void quit();
};

/// The first installed of `gnome-screenshot --interactive`, `spectacle` and `flameshot gui`.
class ProcessScreenshotTool : public ScreenshotTool {
    Q_OBJECT
public:
    [[nodiscard]] static QList<CaptureProgram> programs();

    /// `searchPaths` replaces PATH when not empty.
    explicit ProcessScreenshotTool(QStringList searchPaths = {}, QObject* parent = nullptr);

    [[nodiscard]] bool open() override;
    /// The title of the first installed tool.
    [[nodiscard]] QString title() const override;

    /// The name from programs() of the first installed tool; empty when there is none.
    [[nodiscard]] static QString installed(const QStringList& searchPaths = {});

private:
    QStringList m_searchPaths;
};

/// Whether the application may record the screen.
class ScreenPermission {
public:
    virtual ~ScreenPermission() = default;

    [[nodiscard]] virtual bool granted() const = 0;
    /// Asks the system to register the application for the permission; the answer is not
    /// awaited.
    virtual void request() = 0;
    /// Opens the system settings where the user grants it.
    virtual void openSettings() = 0;
};

/// X11 has no such permission: every client may read the screen.
class X11ScreenPermission : public ScreenPermission {
public:
    [[nodiscard]] bool granted() const override { return true; }
    void request() override {}
    void openSettings() override {}
};
