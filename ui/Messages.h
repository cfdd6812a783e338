#pragma once
// Every message box of the program goes through here, so a test can answer the questions
// and read what was shown instead of a modal box blocking the run.
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace ui {

enum class MessageKind { Information, Question, Stop, Alert, Error };

struct ShownMessage {
    MessageKind kind;
    QString caption;
    QString text;
    bool defaultNo = false;  // a question whose default answer is No
};

// Caption used when none is given: the application title ("Zelqor").
QString applicationTitle();

// What a box shows as its text: a question whose title carries the question itself ("Desea
// Guardar el Registro" over a name) shows it inside the box too.
QString ShownText(MessageKind kind, const QString& text, const QString& caption);

void MsgInfo(const QString& text, const QString& caption = {});
// Yes/No question; true for Yes.
bool MsgYesNo(const QString& text, const QString& caption = {});
// The same, with No as the default answer: for a question whose Yes cannot be undone.
bool MsgNoYes(const QString& text, const QString& caption = {});
void MsgStop(const QString& text, const QString& caption = {});
void MsgAlert(const QString& text, const QString& caption = {});
void MsgError(const QString& text, const QString& caption = {});

// Test seam: while one lives, messages are recorded instead of shown and questions take the
// queued answers (No when the queue is empty). Recorders nest; the innermost one wins.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void queueAnswer(bool yes);
    const std::vector<ShownMessage>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    friend bool deliver(MessageKind, const QString&, const QString&, bool);
    std::vector<ShownMessage> m_shown;
    std::vector<bool> m_answers;
    MessageRecorder* m_previous = nullptr;
};

}  // namespace ui
