#include "ui/Messages.h"
#include "ui/Shell.h"
#include "ui/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <QMessageBox>
#include <QTimer>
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
    void questionIsInsideTheBox_data();
    void questionIsInsideTheBox();
    void yesAndNoAreInSpanish();
    void documentWithoutAnApplicationSaysWhereItIs();
};

void MessagesTest::documentWithoutAnApplicationSaysWhereItIs()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("MANUAL ZELQOR.PDF"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QList<QUrl> asked;
    ui::SetDesktopHook([&](const QUrl& url) {
        asked << url;
        return QFileInfo(url.toLocalFile()).isDir();  // a file manager, but no PDF viewer
    });
    ui::MessageRecorder rec;
    rec.queueAnswer(true);
    ui::ShellOpen(pdf);
    QCOMPARE(asked, (QList<QUrl>{QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(dir.path())}));
    QCOMPARE(rec.shown().size(), std::size_t(1));
    QVERIFY2(rec.shown()[0].text.contains(pdf), qPrintable(rec.shown()[0].text));

    asked.clear();
    ui::ShellOpen(dir.filePath(QStringLiteral("no-existe.pdf")));  // said, not tried
    QVERIFY(asked.isEmpty());
    QCOMPARE(rec.shown().size(), std::size_t(2));
    QCOMPARE(rec.shown()[1].kind, MessageKind::Alert);
    QVERIFY(rec.shown()[1].text.contains(QStringLiteral("no-existe.pdf")));
    ui::SetDesktopHook({});
}

void MessagesTest::questionIsInsideTheBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shown");
    QTest::newRow("question in the title") << int(MessageKind::Question) << "ANA" << "Desea Guardar el Registro!¡"
                                           << "Desea Guardar el Registro!¡\n\nANA";
    QTest::newRow("question in the text") << int(MessageKind::Question) << "¿Guardar de todos modos?"
                                          << "Datos incompletos" << "¿Guardar de todos modos?";
    QTest::newRow("empty text") << int(MessageKind::Question) << "" << "Deseas Salir" << "Deseas Salir";
    QTest::newRow("no caption") << int(MessageKind::Question) << "Texto" << "" << "Texto";
    QTest::newRow("not a question") << int(MessageKind::Alert) << "Texto" << "Aviso" << "Texto";
}

void MessagesTest::questionIsInsideTheBox()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QCOMPARE(ui::ShownText(MessageKind(kind), text, caption), shown);
}

void MessagesTest::yesAndNoAreInSpanish()
{
    if (!ui::InstallSpanishTranslations(*qApp))
        QSKIP("Qt's Spanish translations are not installed (qt6-translations-l10n)");
    QString yes, no, body;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        yes = box->button(QMessageBox::Yes)->text();
        no = box->button(QMessageBox::No)->text();
        body = box->text();
        box->button(QMessageBox::No)->click();
    });
    QVERIFY(!ui::MsgYesNo(QStringLiteral("ANA"), QStringLiteral("Desea Guardar el Registro!¡")));
    QCOMPARE(yes.remove(u'&'), QStringLiteral("Sí"));
    QCOMPARE(no.remove(u'&'), QStringLiteral("No"));
    QVERIFY2(body.startsWith(QStringLiteral("Desea Guardar")), qPrintable(body));
}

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
