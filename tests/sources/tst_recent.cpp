#include "testenv.h"

#include <QGuiApplication>
#include <QTest>

class RecentTest : public QObject {
    Q_OBJECT
};

LARKSPINDLE_TEST_MAIN(RecentTest)
#include "tst_recent.moc"
