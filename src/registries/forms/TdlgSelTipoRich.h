#pragma once

#include <QDialog>

class QPushButton;

namespace zol {

class Tdm;

// "Tipo di richiesta": the kind of a new applicant. Each of the two large buttons writes its kind
// into TIPO_RICHIEDENTE of the current row of RICHIEDENTI and closes the chooser as accepted. It
// has no close icon; Escape closes it as cancelled, with nothing written.
class TdlgSelTipoRich : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgSelTipoRich(Tdm& dm, QWidget* parent = nullptr);

    QPushButton* bPersonaFisica;
    QPushButton* bPersonaNonFisica;

private:
    void choose(const QString& kind);
    Tdm& m_dm;
};

} // namespace zol
