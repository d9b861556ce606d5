/*
 * Implements the clock, clipboard, trash and file manager services as stateless forwards to Qt and
 * to free functions, and bundles them with the launcher and capture services for the application.
 */
#include "services.h"

#include "capturechoice.h"
#include "reveal.h"
#include "trash.h"

#include <QTimer>

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

void SystemClock::after(int ms, const QObject* context, std::function<void()> task) {
    QTimer::singleShot(ms, context, std::move(task));
}

void SystemClipboard::putFile(const QString& path, clipboard::PngOf png) {
    clipboard::putFile(path, std::move(png));
}

QStringList SystemClipboard::files() const {
    return clipboard::files();
}

bool SystemClipboard::hasImage() const {
    return clipboard::hasImage();
}

std::optional<QImage> SystemClipboard::image() const {
    return clipboard::image();
}

quint64 SystemClipboard::changeCount() const {
    return clipboard::changeCount();
}

void SystemTrash::move(const QString& path) {
    files::trash(path);
}

// The leading :: picks the free function; a bare reveal(path) would find this method again and
// recurse without end.
void SystemFileManager::reveal(const QString& path) {
    ::reveal(path);
}

// The order must follow the fields of Services, which this aggregate initialisation fills by
// position.
Services Services::system() {
    return {std::make_shared<SystemClock>(),           std::make_shared<SystemClipboard>(),
            std::make_shared<SystemTrash>(),           std::make_shared<GioLauncher>(),
            std::make_shared<SessionCaptureCommand>(), std::make_shared<ProcessScreenshotTool>(),
            std::make_shared<X11ScreenPermission>(),   std::make_shared<SystemFileManager>()};
}
