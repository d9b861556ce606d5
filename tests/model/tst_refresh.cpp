#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class RefreshTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
