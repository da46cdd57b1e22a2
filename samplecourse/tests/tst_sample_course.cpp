#include <QTest>
class TestSampleCourse : public QObject {
    Q_OBJECT
};
QTEST_GUILESS_MAIN(TestSampleCourse)
#include "tst_sample_course.moc"
