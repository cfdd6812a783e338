// Linked into every widget test: a modal window that nobody answers fails the test at once
// and is closed, instead of holding the run until CTest's timeout kills it. A test that drives
// a modal window on purpose (a timer that fills and closes it) is done with it long before
// the limit.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// Long enough for a loaded CI machine to get through what a test does with its own dialog.
constexpr qint64 kLimitMs = 20000;

QString describe(const QWidget* w)
{
    QString what = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        what += QStringLiteral(" \"%1\"").arg(w->objectName());
    if (!w->windowTitle().isEmpty())
        what += QStringLiteral(" (%1)").arg(w->windowTitle());
    return what;
}

void installModalGuard()
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    auto* timer = new QTimer(application);
    auto* watched = new QPointer<QWidget>();
    auto* since = new QElapsedTimer();
    QObject::connect(application, &QObject::destroyed, [watched, since] {
        delete watched;
        delete since;
    });
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, [watched, since] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != watched->data()) {
            *watched = modal;
            since->start();
            return;
        }
        if (!modal || since->elapsed() < kLimitMs)
            return;
        const QByteArray message = QStringLiteral("a modal window waited for input: %1").arg(describe(modal)).toUtf8();
        std::fprintf(stderr, "ModalGuard: %s\n", message.constData());
        QTest::qFail(message.constData(), __FILE__, __LINE__);
        *watched = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    timer->start();
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installModalGuard)
