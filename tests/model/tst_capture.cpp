#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class CaptureTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(CaptureTest)
#include "tst_capture.moc"
