#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class CroppingTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(CroppingTest)
#include "tst_cropping.moc"
