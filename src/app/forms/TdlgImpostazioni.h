#pragma once

#include <QDialog>

class QPushButton;

namespace zol {

class ArchiveGroup;
class ComuneChooser;
class Tdm;
class UpperCaseEdit;

// The Ente's data: municipality, postal code, cadastral code, province, denomination, address,
// fiscal code, telephone, fax, e-mail and person in charge, and the group "Archivio" (which
// archive the program works on). Shows dm.EnteSettings and [ARCHIVIO] of ZOL.INI when it opens;
// "Salva" checks the fields, copies the Ente's into dm.EnteSettings (the file is written when
// the program ends) and writes [ARCHIVIO] into ZOL.INI at once when it changed; "Annulla" leaves
// both as they were.
class TdlgImpostazioni : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgImpostazioni(Tdm& dm, QWidget* parent = nullptr);

    // The problems of the fields, one per line, in the order they are checked; empty when none.
    QString problems() const;

public slots:
    // A municipality was chosen in ecitta: its postal code, code and province fill their
    // fields, and the denomination when it is still empty.
    void dxLookupEdit1CloseUp();
    void bSalvaConfClick();
    void bAnnullaConfClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    UpperCaseEdit* addEdit(const char* name, int maxLength);

    Tdm& m_dm;
    ComuneChooser* ecitta = nullptr;
    UpperCaseEdit* ecap = nullptr;
    UpperCaseEdit* eBelf = nullptr;
    UpperCaseEdit* eprov = nullptr;
    UpperCaseEdit* edenom = nullptr;
    UpperCaseEdit* eindirizzo = nullptr;
    UpperCaseEdit* ecodfisc = nullptr;
    UpperCaseEdit* etel = nullptr;
    UpperCaseEdit* efax = nullptr;
    UpperCaseEdit* eemail = nullptr;
    UpperCaseEdit* eresp = nullptr;
    QPushButton* bSalvaConf = nullptr;
    QPushButton* bAnnullaConf = nullptr;
    ArchiveGroup* gArchivio = nullptr;
    bool m_shown = false;
    bool m_trying = false;
};

} // namespace zol
