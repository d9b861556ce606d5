#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class DragOutTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(DragOutTest)
#include "tst_dragout.moc"
