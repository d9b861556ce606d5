#include "clipboardkeeper.h"

#include "clipboard.h"
#include "files.h"

#include <QAbstractNativeEventFilter>
#include <QBuffer>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

/// How long a clipboard manager may take to copy every format, in ms. A photo's PNG is made
/// on its request, which takes a fraction of a second; a manager that does not answer the
/// handover at all (some only watch the clipboard) costs this much of the quit.
constexpr int managerMs = 2'000;
/// How long the keeper may take to start and take the clipboard over, in ms.
constexpr int keeperMs = 3'000;
/// How long the keeper serves at most, in ms.
constexpr int keepMs = 3'600'000;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool hasOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection),
                                      nullptr),
        &std::free);
    return reply && reply->owner != XCB_NONE;
}

/// Catches the manager's answer to our SAVE_TARGETS request, which Qt would drop.
class SaveAnswer : public QAbstractNativeEventFilter {
public:
    explicit SaveAnswer(xcb_window_t requestor)
        : m_requestor(requestor) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
            return false;
        const auto* notify = static_cast<const xcb_selection_notify_event_t*>(message);
        if (notify->requestor != m_requestor)
            return false;
        m_answer = notify->property != XCB_ATOM_NONE;
        if (m_loop)
            m_loop->quit();
        return true;
    }

    std::optional<bool> m_answer;
    QEventLoop* m_loop = nullptr;

private:
    xcb_window_t m_requestor;
};

/// Asks the clipboard manager to copy the clipboard while this process still serves it, and
/// waits for its answer. True when it took the copy.
bool handToManager(xcb_connection_t* connection) {
    const xcb_atom_t manager = atom(connection, "CLIPBOARD_MANAGER");
    if (manager == XCB_ATOM_NONE || !hasOwner(connection, manager))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t requestor = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, requestor, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    SaveAnswer answer(requestor);
    QEventLoop loop;
    answer.m_loop = &loop;
    qApp->installNativeEventFilter(&answer);
    xcb_convert_selection(connection, requestor, manager, atom(connection, "SAVE_TARGETS"),
                          atom(connection, "LARKSPINDLE_SAVED"), XCB_CURRENT_TIME);
    xcb_flush(connection);
    QTimer::singleShot(managerMs, &loop, &QEventLoop::quit);
    // Meanwhile Qt answers the manager's requests for the formats.
    loop.exec();
    qApp->removeNativeEventFilter(&answer);
    xcb_destroy_window(connection, requestor);
    xcb_flush(connection);
    return answer.m_answer.value_or(false);
}

/// Waits, with events running, until this process no longer owns the clipboard.
bool waitToLoseClipboard(int ms) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->ownsClipboard())
        return true;
    QEventLoop loop;
    QObject::connect(clipboard, &QClipboard::changed, &loop, [&loop, clipboard] {
        if (!clipboard->ownsClipboard())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !clipboard->ownsClipboard();
}

} // namespace

namespace clipboard {

Kept keepAfterExit(const QString& program) {
    const std::optional<QString> file = ownedFile();
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!file || !x11)
        return Kept::nothing;
    // The clipboard stays ours until the process ends: managers take over when its owner's
    // window goes away (Xfce's does not when the selection is merely cleared). Qt asks the
    // manager once more then, which it answers at once.
    if (handToManager(x11->connection()))
        return Kept::manager;
    QProcess keeper;
    keeper.setProgram(program);
    keeper.setArguments({u"--keep-clipboard"_s, *file});
    keeper.setStandardInputFile(QProcess::nullDevice());
    keeper.setStandardOutputFile(QProcess::nullDevice());
    keeper.setStandardErrorFile(QProcess::nullDevice());
    // Holds no folder that someone may want to unmount.
    keeper.setWorkingDirectory(u"/"_s);
    if (!keeper.startDetached())
        return Kept::lost;
    return waitToLoseClipboard(keeperMs) ? Kept::keeper : Kept::lost;
}

int keep(const QString& path) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only the content it was started for: another program may have taken the clipboard in
    // the meantime, and that must stay.
    const QMimeData* now = clipboard->mimeData(QClipboard::Clipboard);
    if (!now || !now->hasUrls() || now->urls().value(0) != QUrl::fromLocalFile(path))
        return 1;
    // The bytes, read once: the PNG of a photo is made from them when asked for.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    auto bytes = std::make_shared<const QByteArray>(file.readAll());
    file.close();
    putFile(path, [bytes] {
        QByteArray png;
        QBuffer buffer(&png);
        const QImage image = QImage::fromData(*bytes);
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return QByteArray();
        return png;
    });
    QObject::connect(clipboard, &QClipboard::changed, qApp, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    QTimer::singleShot(keepMs, qApp, &QCoreApplication::quit);
    return QGuiApplication::exec();
}

} // namespace clipboard
