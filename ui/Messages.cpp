#include "ui/Messages.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace ui {

namespace {
// Only the user-interface thread shows messages, so a plain pointer is enough.
MessageRecorder* g_recorder = nullptr;

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Question:
        return QMessageBox::Question;
    case MessageKind::Alert:
        return QMessageBox::Warning;
    case MessageKind::Stop:
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

// Shows (or records) one message; for a question returns true on Yes, otherwise false.
bool deliver(MessageKind kind, const QString& text, const QString& caption, bool defaultNo);

QString applicationTitle()
{
    const QString name = QGuiApplication::applicationDisplayName();
    // Qt falls back to the executable's name when no display name was set; only a name the
    // program set itself counts as its title.
    if (!name.isEmpty() && qApp && name != QCoreApplication::applicationName())
        return name;
    return QStringLiteral("Zelqor");
}

QString ShownText(MessageKind kind, const QString& text, const QString& caption)
{
    // Older questions put the question in the title and a name in the text ("Desea Guardar el
    // Registro" over "ANA"): the title bar may be cut or hidden, so the question goes inside too.
    if (kind != MessageKind::Question || caption.trimmed().isEmpty() || text.contains(u'?')
        || text.contains(caption.trimmed()))
        return text;
    return text.trimmed().isEmpty() ? caption.trimmed() : caption.trimmed() + QStringLiteral("\n\n") + text;
}

bool deliver(MessageKind kind, const QString& text, const QString& caption, bool defaultNo)
{
    const QString title = caption.isEmpty() ? applicationTitle() : caption;
    if (g_recorder) {
        g_recorder->m_shown.push_back({kind, title, text, defaultNo});
        if (kind != MessageKind::Question || g_recorder->m_answers.empty())
            return false;
        const bool answer = g_recorder->m_answers.front();
        g_recorder->m_answers.erase(g_recorder->m_answers.begin());
        return answer;
    }
    // Without a widget application there is nowhere to show a box; a question then means No.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;

    QMessageBox box(iconFor(kind), title, ShownText(kind, text, caption), QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Texts carry what a stamping service or a file said: never read as markup or live links.
    box.setTextFormat(Qt::PlainText);
    if (kind == MessageKind::Question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int result = box.exec();
    return kind == MessageKind::Question && result == QMessageBox::Yes;
}

void MsgInfo(const QString& text, const QString& caption)
{
    deliver(MessageKind::Information, text, caption, false);
}

bool MsgYesNo(const QString& text, const QString& caption)
{
    return deliver(MessageKind::Question, text, caption, false);
}

bool MsgNoYes(const QString& text, const QString& caption)
{
    return deliver(MessageKind::Question, text, caption, true);
}

void MsgStop(const QString& text, const QString& caption)
{
    deliver(MessageKind::Stop, text, caption, false);
}

void MsgAlert(const QString& text, const QString& caption)
{
    deliver(MessageKind::Alert, text, caption, false);
}

void MsgError(const QString& text, const QString& caption)
{
    deliver(MessageKind::Error, text, caption, false);
}

MessageRecorder::MessageRecorder() : m_previous(g_recorder)
{
    g_recorder = this;
}

MessageRecorder::~MessageRecorder()
{
    // Recorders are scoped objects, so they end in reverse order of creation.
    g_recorder = m_previous;
}

void MessageRecorder::queueAnswer(bool yes)
{
    m_answers.push_back(yes);
}

}  // namespace ui
