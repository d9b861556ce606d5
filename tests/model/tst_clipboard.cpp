#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class ClipboardTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(ClipboardTest)
#include "tst_clipboard.moc"
