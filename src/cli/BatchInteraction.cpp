/*
 * Implements the user interactions for batch runs, writing everything to the stream passed to the
 * constructor. A message counts as a question when it offers any button besides Ok. A question's
 * answer comes from a table keyed on its text, filled by setAnswer, or else it is the default
 * button; the answer is echoed as an Italian label. Input boxes and choices are refused. A report
 * preview only prints the master rows.
 */
#include "cli/BatchInteraction.h"

#include "archive/Dataset.h"

#include <QDate>

namespace zol::cli {

int BatchInteraction::message(const QString& title, const QString& text, Icon icon, int buttons, int defaultButton)
{
    Q_UNUSED(icon);
    if (!title.isEmpty())
        m_stream << title << ": ";
    m_stream << QString(text).trimmed() << "\n";
    // Any button flag other than Ok makes this a question; a plain Ok notice is only printed, and
    // the caller gets defaultButton back.
    const bool question = (buttons & ~Ok) != 0;
    if (!question) {
        m_stream.flush();
        return defaultButton;
    }
    // The lookup uses the text exactly as passed, not the trimmed copy printed above. setAnswer
    // must register that same untrimmed text.
    const int answer = m_answers.value(text, defaultButton);
    m_stream << "  -> "
             << (answer == Yes     ? "Sì"
                 : answer == No    ? "No"
                 : answer == Ok    ? "OK"
                 : answer == Retry ? "Riprova"
                 : answer == Quit  ? "Chiudi il programma"
                                   : "Annulla")
             << "\n";
    m_stream.flush();
    return answer;
}

bool BatchInteraction::inputBox(const QString& title, const QString& prompt, QString& value)
{
    Q_UNUSED(value);
    // With no one to type an answer, value is left untouched and false is returned, as if the box
    // were cancelled.
    m_stream << title << ": " << prompt << "\n  -> nessuna risposta\n";
    m_stream.flush();
    return false;
}

int BatchInteraction::choose(const QString& title, const QString& prompt, const QStringList& items)
{
    Q_UNUSED(items);
    m_stream << title << ": " << prompt << "\n  -> nessuna scelta\n";
    m_stream.flush();
    // -1 means no item was chosen.
    return -1;
}

bool BatchInteraction::openUrl(const QUrl& url)
{
    Q_UNUSED(url);
    return true; // nothing to open without a desktop
}

bool BatchInteraction::previewReport(const ReportRequest& request)
{
    Dataset* rows = request.master;
    if (!rows)
        return true;
    // The row loop moves the dataset's cursor. The starting record is saved here and restored
    // after the loop, so the caller finds the dataset where it left it.
    const int current = rows->recNo();
    for (rows->first(); !rows->eof(); rows->next()) {
        QStringList values;
        for (const Dataset::Field& f : rows->fields()) {
            const QVariant v = rows->value(f.name);
            // Dates are printed as day/month/year, e.g. 05/03/2024. Every other value uses its
            // plain string conversion.
            values << (v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                                                      : v.toString());
        }
        m_stream << values.join(QLatin1Char(' ')) << "\n";
    }
    rows->moveTo(current);
    m_stream.flush();
    return true;
}

} // namespace zol::cli
