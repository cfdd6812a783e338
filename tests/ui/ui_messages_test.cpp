#include "ui/Messages.h"

#include <QApplication>
#include <QTest>

using ui::MessageKind;

class MessagesTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { QGuiApplication::setApplicationDisplayName(QString()); }
    void captions_data();
    void captions();
    void eachKindIsRecordedAsShown();
    void answersComeFromTheQueueThenNo();
    void innermostRecorderWins();
};

void MessagesTest::captions_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no title set: Zelqor") << QString() << QString() << "Zelqor";
    QTest::newRow("application title") << "Zelqor" << QString() << "Zelqor";
    QTest::newRow("other application title") << "Nomina" << QString() << "Nomina";
    QTest::newRow("given caption wins") << "Zelqor" << "Empleados" << "Empleados";
}

void MessagesTest::captions()
{
    QFETCH(QString, displayName);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    if (!displayName.isEmpty())
        QGuiApplication::setApplicationDisplayName(displayName);
    ui::MessageRecorder rec;
    ui::MsgAlert(QStringLiteral("Texto"), caption);
    QCOMPARE(rec.shown().size(), std::size_t(1));
    QCOMPARE(rec.shown()[0].caption, expected);
    QCOMPARE(rec.shown()[0].text, QStringLiteral("Texto"));
}

void MessagesTest::eachKindIsRecordedAsShown()
{
    ui::MessageRecorder rec;
    ui::MsgInfo(QStringLiteral("i"));
    ui::MsgYesNo(QStringLiteral("q"));
    ui::MsgStop(QStringLiteral("s"));
    ui::MsgAlert(QStringLiteral("a"));
    ui::MsgError(QStringLiteral("e"));
    const std::vector<MessageKind> kinds{MessageKind::Information, MessageKind::Question,
                                         MessageKind::Stop, MessageKind::Alert, MessageKind::Error};
    const QStringList texts{"i", "q", "s", "a", "e"};
    QCOMPARE(rec.shown().size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        QVERIFY(rec.shown()[i].kind == kinds[i]);
        QCOMPARE(rec.shown()[i].text, texts[int(i)]);
    }
    rec.clear();
    QVERIFY(rec.shown().empty());
}

void MessagesTest::answersComeFromTheQueueThenNo()
{
    ui::MessageRecorder rec;
    rec.queueAnswer(true);
    rec.queueAnswer(false);
    rec.queueAnswer(true);
    ui::MsgInfo(QStringLiteral("an information box takes no answer"));
    QCOMPARE(ui::MsgYesNo(QStringLiteral("1")), true);
    QCOMPARE(ui::MsgYesNo(QStringLiteral("2")), false);
    QCOMPARE(ui::MsgYesNo(QStringLiteral("3")), true);
    QCOMPARE(ui::MsgYesNo(QStringLiteral("queue empty")), false);
}

void MessagesTest::innermostRecorderWins()
{
    ui::MessageRecorder outer;
    outer.queueAnswer(true);
    {
        ui::MessageRecorder inner;
        QCOMPARE(ui::MsgYesNo(QStringLiteral("inner")), false);  // inner queue is empty
        QCOMPARE(inner.shown().size(), std::size_t(1));
    }
    QVERIFY(outer.shown().empty());
    QCOMPARE(ui::MsgYesNo(QStringLiteral("outer")), true);
    QCOMPARE(outer.shown().size(), std::size_t(1));
}

QTEST_MAIN(MessagesTest)
#include "ui_messages_test.moc"
