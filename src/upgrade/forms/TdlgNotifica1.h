#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace zol {

// "Notifica di Aggiornamento": tells the user, once, before the data of an older archive are
// brought to the current layout, that it may take some minutes and that the names of some
// municipalities may be asked. "Conferma" or the close box close it; the upgrade goes on either way.
class TdlgNotifica1 : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgNotifica1(QWidget* parent = nullptr);
    // The formatted text of the notice.
    static QString noticeHtml();

    QLabel* testo = nullptr;
    QPushButton* bConferma = nullptr;
};

} // namespace zol
