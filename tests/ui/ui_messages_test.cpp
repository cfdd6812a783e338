#include "ui/FileDialog.h"
#include "ui/Messages.h"
#include "ui/Shell.h"
#include "ui/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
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
    void fileDialogIsSpanishThroughout();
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

// The open-file dialog speaks as the program does even where the system is set up in English:
// its captions, its buttons, and its file list's dates (day first), in columns that show them.
void MessagesTest::fileDialogIsSpanishThroughout()
{
    if (!ui::InstallSpanishTranslations(*qApp))
        QSKIP("Qt's Spanish translations are not installed (qt6-translations-l10n)");
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));  // as the program starts
    QTemporaryDir dir;
    QFile cer(dir.filePath(QStringLiteral("00001000000500003416.cer")));
    QVERIFY(cer.open(QIODevice::WriteOnly));
    cer.write("x");
    cer.flush();
    QVERIFY(cer.setFileTime(QDateTime(QDate(2021, 3, 5), QTime(14, 7)), QFileDevice::FileModificationTime));
    cer.close();

    QString date, open, cancel;
    QStringList cut;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list || !list->isVisible())
            return;
        // The folder is read in the background.
        QModelIndex row;
        for (int i = 0; i < 200 && !row.isValid(); ++i) {
            QTest::qWait(10);
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                if (list->model()->index(r, 0, root).data().toString().endsWith(QStringLiteral(".cer")))
                    row = list->model()->index(r, 0, root);
        }
        if (!row.isValid()) {
            dialog->reject();
            return;
        }
        QTest::qWait(50);  // the columns take their widths once the row is laid out
        date = row.siblingAtColumn(3).data().toString();
        for (int column = 0; column < 4; ++column) {
            const QString text = row.siblingAtColumn(column).data().toString();
            if (list->columnWidth(column) < list->fontMetrics().horizontalAdvance(text))
                cut << text;
        }
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty())
                (open.isEmpty() ? open : cancel) = button->text().remove(u'&');
        dialog->reject();
    });
    const QString chosen = ui::GetOpenFileName(nullptr, {QStringLiteral("Selecciona Archivo .CER"), dir.path(),
                                                         QStringLiteral("Certificado|*.Cer")});
    QLocale::setDefault(previous);
    QVERIFY(chosen.isEmpty());
    QCOMPARE(date, QStringLiteral("05/03/2021 14:07"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    QCOMPARE((QStringList{open, cancel}), (QStringList{QStringLiteral("Abrir"), QStringLiteral("Cancelar")}));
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
