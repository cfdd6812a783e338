// Writes a PNG of every form, as an operator would see it, into the folder given: the forms of
// the demo company freshly laid out under a temporary home (~/Zelqor/Demostración), and the
// fiscal data of a new company of the operator's own (~/Zelqor/Empresa) as it first opens.
#include "Acerca.h"
#include "CompanyFolder.h"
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
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QProgressDialog>
#include <QTabWidget>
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
// Where the pictures' company folders go: a home of the program's own, so the window's title
// reads as on an operator's desk ("~/Zelqor/Demostración") and the user's own settings, recent
// companies, stamping account and protection key stay untouched. Set before Qt reads any of it.
bool useTemporaryHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qunsetenv(variable);
    return true;
}

// A new company of the operator's own, as "Abrir empresa…" lays out a folder that has none: its
// fiscal data as the program opens it right after, still blank.
bool newCompanyPage(const QDir& folder)
{
    const QString company = QDir(app::CompaniesRoot()).filePath(QStringLiteral("Empresa"));
    bool laidOut = false;
    if (!app::OpenCompany(company, app::CompanyKind::Own, true, &laidOut) || !laidOut) {
        std::printf("FAILED new company: %s not laid out\n", qPrintable(company));
        return false;
    }
    std::unique_ptr<QDialog> form(app::CreateForm(QStringLiteral("FrmDatosFiscales"), nullptr));
    if (!form)
        return false;
    if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("oFolder")))
        pages->setCurrentIndex(0);
    return save(form.get(), folder, QStringLiteral("FrmDatosFiscales_nueva"));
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
    // The summary names the joined PDF by its whole path: shown as under an operator's home, not
    // under the temporary one the pictures are taken in.
    if (auto* summary = result->findChild<QLabel*>(QStringLiteral("oLblResumen")))
        summary->setText(summary->text().replace(QDir::homePath(), QStringLiteral("/home/usuario")));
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

// The main window with its title bar drawn above it, as the desktop frames it: the title names
// the company and its folder.
bool saveWithTitle(QWidget* window, const QDir& folder, const QString& name)
{
    window->show();
    QApplication::processEvents();
    const QPixmap client = window->grab();
    QPixmap picture(client.width(), client.height() + ui::kTitleBarHeight);
    picture.fill(QColor(0x3a, 0x3a, 0x3a));
    {
        QPainter painter(&picture);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, picture.width(), ui::kTitleBarHeight), Qt::AlignCenter, window->windowTitle());
        painter.drawPixmap(0, ui::kTitleBarHeight, client);
    }
    window->hide();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = picture.save(path);
    std::printf("%s %s (%s)\n", ok ? "wrote" : "FAILED", qPrintable(path), qPrintable(window->windowTitle()));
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelqor_screenshots <folder>\n");
        return 2;
    }
    // The pictures' folder is named before HOME changes: "~" in it means the user's own.
    const QString target = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir home;
    if (!useTemporaryHome(home)) {
        std::fprintf(stderr, "zelqor_screenshots: no temporary folder for the companies\n");
        return 1;
    }
    QApplication application(argc, argv);
    QDir folder(target);
    folder.mkpath(QStringLiteral("."));
    app::StartUp(application);
    if (app::DeliveredFolder().isEmpty()) {
        std::fprintf(stderr, "zelqor_screenshots: the delivered files (share/zelqor beside bin/) are missing\n");
        return 1;
    }

    // Message boxes would wait for an operator; what they say is printed instead.
    ui::MessageRecorder messages;
    bool ok = newCompanyPage(folder);
    // The demo company as "Nueva empresa de demostración" lays it out and opens it.
    const QString demo = QDir(app::CompaniesRoot()).filePath(QStringLiteral("Demostración"));
    if (!app::OpenCompany(demo, app::CompanyKind::Demo)) {
        std::fprintf(stderr, "zelqor_screenshots: the demo company cannot be laid out in %s\n", qPrintable(demo));
        for (const ui::ShownMessage& m : messages.shown())
            std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return 1;
    }
    app::StoreFirstEmployeeLines();
    // Stamped first, so the reprint form lists its PDF.
    ok &= batchPages(folder);
    ok &= receiptPage(folder);

    TForm1 main;
    main.resize(1547, 830);
    ok &= saveWithTitle(&main, folder, QStringLiteral("TForm1"));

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
