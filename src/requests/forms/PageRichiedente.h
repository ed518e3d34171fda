#pragma once

#include "requests/forms/RequestPage.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace zol {

class CodeCombo;
class UpperCaseEdit;

// Page "Richiedente": the applicant found by its code (Enter in the search field) or chosen from
// the registry list, shown read only, and the applicant's title.
class PageRichiedente : public RequestPage
{
    Q_OBJECT
public:
    PageRichiedente(Tdm& dm, TdlgRichiesta& editor);
    QString title() const override { return QStringLiteral("&Richiedente"); }
    void load() override;
    bool writeBack() override;

    // Empties the search field (each time the editor is prepared for a request).
    void clearSearch();
    // Shows the applicant of the request.
    void showApplicant();
    UpperCaseEdit* search() const { return richsearch; }
    CodeCombo* qualificaField() const { return qualifica; }

private:
    UpperCaseEdit* richsearch = nullptr;
    QPushButton* findRichiedente = nullptr;
    QLabel* lCodFis = nullptr;
    QLabel* lCognome = nullptr;
    QLabel* lNome = nullptr;
    QLabel* lComune = nullptr;
    QLabel* lDataNascita = nullptr;
    QLabel* lSesso = nullptr;
    QLabel* lDenominazione = nullptr;
    QLabel* lComuneAz = nullptr;
    CodeCombo* qualifica = nullptr;
};

} // namespace zol
