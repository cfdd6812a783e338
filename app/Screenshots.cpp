// Writes a PNG of every form, as an operator would see it, into the folder given.
#include "Acerca.h"
#include "DemoReceipt.h"
#include "FormRegistry.h"
#include "Forms.h"
#include "MenPrinFrm.h"
#include "Zelqor.h"

#include "cfdi/FrmProceso.h"
#include "payroll/FrmCalculo.h"
#include "reports/Printing.h"
#include "ui/ArrayBrowse.h"
#include "ui/DatePicker.h"
#include "ui/Messages.h"
#include "ui/Report.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {
bool save(QWidget* widget, const QDir& folder, const QString& name)
{
    widget->show();
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    widget->hide();
    return ok;
}
// The run folder's data files, copied so the demo receipt's folio and files stay out of it.
bool copyRunFolder(const QDir& from, const QDir& to)
{
    bool ok = true;
    for (const QString& file : {QStringLiteral("FastZelqor.db"), QStringLiteral("Paso.dbf"), QStringLiteral("Paso.dbt")})
        ok &= QFile::copy(from.filePath(file), to.filePath(file));
    for (const QString& sub : {QStringLiteral("csd"), QStringLiteral("Reportes")}) {
        to.mkpath(sub);
        for (const QString& file : QDir(from.filePath(sub)).entryList(QDir::Files))
            ok &= QFile::copy(from.filePath(sub + u'/' + file), to.filePath(sub + u'/' + file));
    }
    return ok;
}

// Stamps the first employee's receipt against the sandbox and writes the PDF's first page.
bool receiptPage(const QDir& folder)
{
    app::StampFirstEmployee(QDate::currentDate());
    // The sandbox's receipts are kept apart from the real ones.
    const QDir receipts(QStringLiteral("Recibos/Pruebas"));
    const QStringList pdfs = receipts.entryList({QStringLiteral("EKU*.PDF")}, QDir::Files);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdfs.isEmpty() || pdftoppm.isEmpty()) {
        std::printf("FAILED receipt page: %s\n", pdfs.isEmpty() ? "no receipt PDF" : "pdftoppm missing");
        return false;
    }
    const QString out = folder.filePath(QStringLiteral("Recibocfdi"));
    const int rc = QProcess::execute(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("90"),
                                                QStringLiteral("-singlefile"), receipts.filePath(pdfs.first()), out});
    std::printf("%s %s.png\n", rc == 0 ? "wrote" : "FAILED", qPrintable(out));
    return rc == 0;
}

// "Timbrar todos" for the previous fortnight: its progress window while it runs, then its result.
bool batchPages(const QDir& folder)
{
    FrmNomina form;
    form.resize(1280, 820);
    form.show();
    const QDate end = QDate::currentDate().addDays(-15);
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchIniPer"))->setValue(end.addDays(-14));
    form.findChild<ui::DatePicker*>(QStringLiteral("oFchFinPer"))->setValue(end);
    bool progressShot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* progress = form.findChild<QProgressDialog*>(QStringLiteral("oProgresoLote"));
        if (progressShot || !progress || !progress->isVisible())
            return;
        progressShot = true;
        const QString path = folder.filePath(QStringLiteral("FrmNomina_lote.png"));
        const bool ok = progress->grab().save(path);
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    });
    poll.start(0);
    ui::SetReportPreviewHook([](const ui::Report&) {});
    form.TimbraTodos();
    ui::SetReportPreviewHook({});
    poll.stop();
    auto* result = form.findChild<QDialog*>(QStringLiteral("FrmResultadoLote"));
    if (!result) {
        std::printf("FAILED batch result: no result window\n");
        return false;
    }
    return save(result, folder, QStringLiteral("FrmResultadoLote")) && progressShot;
}
// The form as it opens on a 1366x768 screen: fitted beside the main window's explorer bar and
// drawn over the main window, as the operator sees the two together.
bool saveOnSmallestScreen(QWidget* main, QWidget* form, const QDir& folder, const QString& name)
{
    const QRect area = ui::SmallestFormArea();
    const QSize screen = ui::kSmallestScreen - QSize(0, ui::kDesktopPanelHeight);
    main->resize(screen);
    form->move(area.topLeft());
    ui::FitToScreen(form, area);
    form->show();
    QApplication::processEvents();
    QPixmap picture = main->grab();
    {
        QPainter painter(&picture);
        painter.fillRect(QRect(form->pos() - QPoint(0, ui::kTitleBarHeight), QSize(form->width(), ui::kTitleBarHeight)),
                         QColor(0x3a, 0x3a, 0x3a));
        painter.setPen(Qt::white);
        painter.drawText(form->pos() + QPoint(8, -10), form->windowTitle());
        painter.drawPixmap(form->pos(), form->grab());
    }
    form->hide();
    const QString path = folder.filePath(name + QStringLiteral("-1366x768.png"));
    const bool fits = QRect(QPoint(0, 0), screen).contains(QRect(form->pos(), form->size()));
    const bool ok = picture.save(path) && fits;
    std::printf("%s %s\n", ok ? "wrote" : "FAILED (does not fit)", qPrintable(path));
    return ok;
}

// A question as the operator meets it: its text inside the box, Yes and No in Spanish.
bool saveQuestion(const QDir& folder)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Desea Guardar el Registro!¡"),
                    ui::ShownText(ui::MessageKind::Question, QStringLiteral("ANA O'HARA RUIZ"),
                                  QStringLiteral("Desea Guardar el Registro!¡")),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    return save(&box, folder, QStringLiteral("Pregunta"));
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelqor_screenshots <folder>\n");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    folder.setPath(folder.absolutePath());
    app::StartUp(application);

    QTemporaryDir work;
    if (!copyRunFolder(QDir::current(), QDir(work.path()))) {
        std::fprintf(stderr, "zelqor_screenshots: run it in a laid-out run folder\n");
        return 1;
    }
    QDir::setCurrent(work.path());
    // Message boxes would wait for an operator; what they say is printed instead.
    ui::MessageRecorder messages;
    // A run folder kept from an older build holds an older database: brought up to date as the
    // program would at start-up.
    if (!app::EnsureDataFiles(work.path())) {
        std::fprintf(stderr, "zelqor_screenshots: the run folder's data files cannot be used\n");
        return 1;
    }
    app::StoreFirstEmployeeLines();
    // Stamped first, so the reprint form lists its PDF.
    bool ok = batchPages(folder);
    ok &= receiptPage(folder);

    TForm1 main;
    main.resize(1547, 830);
    ok &= save(&main, folder, QStringLiteral("TForm1"));

    FrmAcerca about(&main);
    ok &= save(&about, folder, QStringLiteral("FrmAcerca"));

    for (const QString& name : app::RegisteredFormNames()) {
        std::unique_ptr<QDialog> form(app::CreateForm(name, &main));
        if (!form)
            continue;
        for (const app::Showcase& view : app::ShowcasesOf(name)) {
            if (view.prepare)
                view.prepare(form.get());
            ok &= save(form.get(), folder, name + view.suffix);
        }
        std::unique_ptr<QDialog> small(app::CreateForm(name, &main));
        ok &= saveOnSmallestScreen(&main, small.get(), folder, name);
    }
    main.resize(1547, 830);
    ok &= saveQuestion(folder);
    const bool register_ = reports::WriteRegisterPage(folder.absolutePath());
    std::printf("%s %s\n", register_ ? "wrote" : "FAILED", qPrintable(folder.filePath(QStringLiteral("Zelqor.png"))));
    ok &= register_;
    for (const ui::ShownMessage& m : messages.shown())
        if (m.kind != ui::MessageKind::Information)
            std::printf("message: %s\n", qPrintable(m.text));
    return ok ? 0 : 1;
}
