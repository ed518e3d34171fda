/*
 * Implements the program's user-interaction interface for tests: each call is recorded in public
 * lists, and each question is answered from the queue of its kind, filled beforehand by the answer
 * methods. The queues are separate, so answers are consumed in order only against questions of the
 * same kind. A question whose queue is empty calls QTest::qFail, which marks the test failed but
 * returns, so the code under test carries on with a cancelling value.
 */
#include "ScriptedInteraction.h"

#include "archive/Dataset.h"

#include <QTest>

namespace zol::test {

ScriptedInteraction::ScriptedInteraction()
{
    // Owned by this object and deleted in the destructor.
    m_guard = new InteractionGuard(this);
}

ScriptedInteraction::~ScriptedInteraction()
{
    delete m_guard;
}

int ScriptedInteraction::message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton)
{
    messages.append({title, text, icon, buttons, defaultButton});
    // Runs before the answer is taken, so the callback can still queue one for this very message.
    if (onMessage)
        onMessage(messages.last());
    // A message is a question when it offers any button besides Ok: Ok alone is not, Ok|Cancel is.
    // A queued answer is taken by either kind, so a plain message arriving first consumes an
    // answer meant for a later question.
    const bool isQuestion = (buttons & ~Ok) != 0;
    if (m_buttons.isEmpty()) {
        if (!isQuestion && autoAcknowledge)
            return Ok;
        QTest::qFail(qPrintable(QStringLiteral("unanswered message: %1").arg(text)), __FILE__, __LINE__);
        return defaultButton;
    }
    return m_buttons.dequeue();
}

bool ScriptedInteraction::inputBox(const QString& title, const QString& prompt, QString& value)
{
    prompts << title + QLatin1String(": ") + prompt;
    if (m_inputs.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unanswered input box: %1").arg(prompt)), __FILE__, __LINE__);
        return false;
    }
    const std::optional<QString> v = m_inputs.dequeue();
    // A queued nullopt, from cancelInput, acts as cancelling: false is returned and value keeps
    // what it had.
    if (!v)
        return false;
    value = *v;
    return true;
}

bool ScriptedInteraction::passwordBox(const QString& title, const QString& prompt, QString& value)
{
    passwordPrompts << title + QLatin1String(": ") + prompt;
    if (m_passwords.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unanswered password box: %1").arg(prompt)), __FILE__, __LINE__);
        return false;
    }
    const std::optional<QString> v = m_passwords.dequeue();
    if (!v)
        return false;
    value = *v;
    return true;
}

int ScriptedInteraction::choose(const QString& title, const QString& prompt, const QStringList& items)
{
    prompts << title + QLatin1String(": ") + prompt;
    Q_UNUSED(items);
    if (m_choices.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unanswered choice: %1").arg(prompt)), __FILE__, __LINE__);
        return -1;
    }
    return m_choices.dequeue();
}

QString ScriptedInteraction::fileAnswer(const QString& title, const QString& start, const QString& filter)
{
    // Open, save and folder questions share one queue and one record; a folder question is
    // recorded with an empty filter, as "title|start|".
    fileQuestions << title + QLatin1Char('|') + start + QLatin1Char('|') + filter;
    if (m_files.isEmpty()) {
        QTest::qFail(qPrintable(QStringLiteral("unanswered file question: %1").arg(title)), __FILE__, __LINE__);
        return {};
    }
    return m_files.dequeue();
}

QString ScriptedInteraction::openFileName(const QString& title, const QString& start, const QString& filter)
{
    return fileAnswer(title, start, filter);
}

QString ScriptedInteraction::saveFileName(const QString& title, const QString& start, const QString& filter)
{
    return fileAnswer(title, start, filter);
}

QString ScriptedInteraction::folderName(const QString& title, const QString& start)
{
    return fileAnswer(title, start, QString());
}

void ScriptedInteraction::beginProgress(const QString& caption, const QString& label)
{
    m_progressOpen = true;
    progressCaptions << caption;
    progressLabels << label;
    // Lists are only appended to, never cleared, so several progress runs follow one another, each
    // starting at value 0.
    progressValues << 0;
}

void ScriptedInteraction::setProgress(const QString& label, int percent)
{
    progressLabels << label;
    progressValues << percent;
}

bool ScriptedInteraction::openUrl(const QUrl& url)
{
    openedUrls << url;
    return openUrlResult;
}

bool ScriptedInteraction::previewReport(const ReportRequest& request)
{
    reports << request;
    // A request without a master data set counts as 0 rows.
    reportRowCounts << (request.master ? request.master->rowCount() : 0);
    return reportRenderer ? reportRenderer(request) : true;
}

QStringList ScriptedInteraction::texts() const
{
    QStringList out;
    for (const Message& m : messages)
        out << m.text;
    return out;
}

} // namespace zol::test
