/*
 * Loads a template file into this object and keeps a located error message when that fails. load
 * checks that the file exists, can be opened, is within the size limit and decodes as UTF-8, then
 * hands the text to parse. parse resets the object and runs parseTemplateText; on failure it
 * resets again, so only the name and the error remain. placeMessage builds the messages that name
 * the template and the place.
 */
#include "reports/ReportTemplate.h"

#include "reports/ReportTemplateParser.h"

#include <QFile>
#include <QFileInfo>

namespace zol::report {

bool ReportTemplate::load(const QString& path)
{
    *this = ReportTemplate();
    m_name = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.exists()) {
        m_error = QStringLiteral("Il modello di stampa \"%1\" non si trova nella cartella del programma (%2).")
                      .arg(m_name, QFileInfo(path).absolutePath());
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Impossibile leggere il modello di stampa \"%1\": %2").arg(m_name, f.errorString());
        return false;
    }
    if (f.size() > kMaxTemplateBytes) {
        m_error =
            placeMessage(0, 0,
                         QStringLiteral("il file è troppo grande per un modello di stampa (%1 byte, al massimo %2)")
                             .arg(f.size())
                             .arg(kMaxTemplateBytes));
        return false;
    }
    // The read is capped at one byte over the limit.
    const QByteArray bytes = f.read(kMaxTemplateBytes + 1);
    QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to the replacement character, so a file that contains that character
    // literally is rejected as well.
    if (text.contains(QChar::ReplacementCharacter)) {
        m_error = placeMessage(0, 0, QStringLiteral("il file non è un testo UTF-8"));
        return false;
    }
    return parse(text, m_name);
}

bool ReportTemplate::parse(const QString& text, const QString& fileName)
{
    // load passes m_name itself, which the reset would clear, so a copy is taken first.
    const QString name = fileName; // fileName may be our own m_name, reset below
    *this = ReportTemplate();
    m_name = name;
    if (parseTemplateText(*this, text))
        return true;
    // The error is saved before the second reset, which drops anything parsed partially.
    const QString error = m_error;
    *this = ReportTemplate();
    m_name = name;
    m_error = error;
    return false;
}

QString ReportTemplate::placeMessage(int line, int column, const QString& what) const
{
    QString place = QStringLiteral("Modello di stampa \"%1\"").arg(m_name);
    if (line > 0)
        place += QStringLiteral(", riga %1").arg(line);
    if (line > 0 && column > 0)
        place += QStringLiteral(", colonna %1").arg(column);
    return place + QStringLiteral(": ") + what + QLatin1Char('.');
}

const Band* ReportTemplate::band(BandType type) const
{
    // Returns the first band of the type, or null when there is none.
    for (const Band& b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// The pointers point into bands and become invalid when that list changes.
QList<Band*> ReportTemplate::allBands()
{
    QList<Band*> out;
    for (Band& b : bands)
        out << &b;
    return out;
}

} // namespace zol::report
