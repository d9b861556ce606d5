#pragma once

#include "capturecommand.h"
#include "clipboard.h"
#include "launcher.h"

#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// The desktop services the model leans on, each behind one small interface with the real
// implementation beside it, gathered in one bundle that the application builds and hands to
// the model; tests hand in fakes. Main thread only.

/// The time and the timers. Tests drive a clock of their own instead of waiting.
class Clock {
public:
    virtual ~Clock() = default;

    /// The current time, in UTC.
    [[nodiscard]] virtual QDateTime now() const = 0;

    /// Runs `task` once on the main thread `ms` milliseconds from now; never once `context` is
    /// gone.
    virtual void after(int ms, const QObject* context, std::function<void()> task) = 0;
};

/// The real clock and Qt's timers.
class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override;
    void after(int ms, const QObject* context, std::function<void()> task) override;
};

/// The general clipboard, as clipboard.h describes it.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    virtual void putFile(const QString& path, clipboard::PngOf png) = 0;
    [[nodiscard]] virtual QStringList files() const = 0;
    [[nodiscard]] virtual bool hasImage() const = 0;
    [[nodiscard]] virtual std::optional<QImage> image() const = 0;
    [[nodiscard]] virtual quint64 changeCount() const = 0;
};

/// The desktop's clipboard through QGuiApplication.
class SystemClipboard final : public Clipboard {
public:
    void putFile(const QString& path, clipboard::PngOf png) override;
    [[nodiscard]] QStringList files() const override;
    [[nodiscard]] bool hasImage() const override;
    [[nodiscard]] std::optional<QImage> image() const override;
    [[nodiscard]] quint64 changeCount() const override;
};

/// Where files go when the user throws them away.
class Trash {
public:
    virtual ~Trash() = default;

    /// Moves the entry at `path` to the Trash; throws Error with the system's description.
    virtual void move(const QString& path) = 0;
};

/// The freedesktop.org Trash, through GIO.
class SystemTrash final : public Trash {
public:
    void move(const QString& path) override;
};

/// The user's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;

    /// Shows the file at `path` selected; returns at once and reports nothing.
    virtual void reveal(const QString& path) = 0;
};

/// The freedesktop.org FileManager1 service, or else the folder opened (reveal.h).
class SystemFileManager final : public FileManager {
public:
    void reveal(const QString& path) override;
};

/// Every service the model and the main window use. None is ever null.
struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<Trash> trash;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<CaptureCommand> captureCommand;
    std::shared_ptr<ScreenshotTool> screenshotTool;
    std::shared_ptr<ScreenPermission> screenPermission;
    std::shared_ptr<FileManager> fileManager;

    /// The desktop's own services.
    [[nodiscard]] static Services system();
};
