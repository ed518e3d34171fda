#pragma once

#include <QDialog>

class QPushButton;

namespace zol {

class Tdm;

// "Tipo di richiesta": the kind of the request being added or edited (the current row of
// RICHIESTE). A type button writes its code into TIPO_REC at once and accepts; "Annulla" (or
// Escape) rejects and writes nothing. No close box.
class TdlgSelTipo : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgSelTipo(Tdm& dm, QWidget* parent = nullptr);

private:
    void choose(const QString& code);

    Tdm& m_dm;
    QPushButton* bPermesso = nullptr;
    QPushButton* bDia = nullptr;
    QPushButton* bAnnulla = nullptr;
};

} // namespace zol
