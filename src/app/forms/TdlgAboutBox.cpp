/*
 * Builds the about box and, with the same layout, the splash window. The mode picks the window
 * flags, the object name and whether the close button shows. The constructor lays the emblem, the
 * product name, the description, the version label and the button on a grid of fixed width, and
 * the caller fills the version through setVersion afterwards. Each showing resizes the box to its
 * content and centres it on its screen. Having no frame, the box paints its own gradient
 * background and border.
 */
#include "app/forms/TdlgAboutBox.h"

#include "app/forms/Pictures.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zol {

// Joins a fixed prefix to the ZOL_VERSION macro from the build, which must expand to a string
// literal for QStringLiteral to compile.
QString versionText()
{
    return QStringLiteral("Versione: ") + QStringLiteral(ZOL_VERSION);
}

TdlgAboutBox::TdlgAboutBox(QWidget* parent, Mode mode)
    // The splash does not stay on top: the messages and windows of the start (a missing data
    // folder, a repair, the upgrade notice) come up over it, never hidden behind it.
    : QDialog(parent,
              mode == Mode::Splash ? Qt::SplashScreen | Qt::FramelessWindowHint : Qt::Dialog | Qt::FramelessWindowHint)
{
    // The two modes get distinct object names, which is what tells the splash from the about box
    // by name.
    setObjectName(mode == Mode::Splash ? QStringLiteral("splash") : QStringLiteral("dlgAboutBox"));
    setWindowTitle(QStringLiteral("Informazioni sul prodotto"));
    setAttribute(Qt::WA_StyledBackground);

    auto* emblem = new QLabel;
    emblem->setObjectName(QStringLiteral("Image1"));
    emblem->setPixmap(pictures::emblem(96));
    auto* picture = new QLabel;
    picture->setObjectName(QStringLiteral("Image2"));
    picture->setPixmap(pictures::transmission(72));

    auto* prodName = new QLabel(QStringLiteral("ZOL"));
    prodName->setObjectName(QStringLiteral("prod_name"));
    QFont big = prodName->font();
    big.setPointSize(36);
    big.setBold(true);
    prodName->setFont(big);
    prodName->setStyleSheet(QStringLiteral("color: #1f4e8c;"));

    auto* text = new QLabel(QStringLiteral(
        "Programma per la trasmissione dei dati da parte degli uffici comunali per l'edilizia, dei permessi di "
        "costruire e ogni altro atto di assenso comunque denominato in materia di attività edilizia  relativamente "
        "ai soggetti dichiaranti, agli esecutori e ai progettisti dell'opera."));
    text->setObjectName(QStringLiteral("comments"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(360);

    m_ver = new QLabel;
    m_ver->setObjectName(QStringLiteral("ver"));
    QFont bold = m_ver->font();
    bold.setBold(true);
    m_ver->setFont(bold);

    // A text to click, which the keyboard reaches too (Tab, Enter, Alt+C; Escape closes as well).
    m_chiudi = new QPushButton(QStringLiteral("&Chiudi finestra"));
    m_chiudi->setObjectName(QStringLiteral("lChiudi"));
    m_chiudi->setFlat(true);
    m_chiudi->setCursor(Qt::PointingHandCursor);
    m_chiudi->setStyleSheet(QStringLiteral("QPushButton { color: #1f4e8c; text-decoration: underline; border: none; "
                                           "padding: 2px 4px; background: transparent; }"
                                           "QPushButton:focus { outline: 1px dotted #1f4e8c; }"));
    // Shown and made the default only in About mode, so Enter closes the about box there; the
    // splash has no visible button to press.
    m_chiudi->setVisible(mode == Mode::About);
    m_chiudi->setDefault(mode == Mode::About);
    connect(m_chiudi, &QPushButton::clicked, this, &TdlgAboutBox::lChiudiClick);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 18, 20, 14);
    grid->setHorizontalSpacing(18);
    grid->addWidget(emblem, 0, 0, Qt::AlignTop);
    grid->addWidget(prodName, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(picture, 1, 0, Qt::AlignTop | Qt::AlignHCenter);
    grid->addWidget(text, 1, 1);
    grid->addWidget(m_ver, 2, 1);
    grid->addWidget(m_chiudi, 3, 1, Qt::AlignRight);
    // The width stays at 520 pixels while the height follows the wrapped description, settled by
    // adjustSize at each showing.
    setFixedWidth(520);
}

void TdlgAboutBox::setVersion(const QString& text)
{
    m_ver->setText(text);
}

void TdlgAboutBox::lChiudiClick()
{
    close();
}

void TdlgAboutBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The size is settled first, so rect() already has its final size when the centre is worked
    // out; the available geometry leaves out taskbars, and with no screen the box stays where it
    // is.
    adjustSize();
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

void TdlgAboutBox::paintEvent(QPaintEvent* event)
{
    // Without a window frame the box draws its own border.
    QDialog::paintEvent(event);
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfd));
    g.setColorAt(1, QColor(0xdb, 0xe6, 0xf4));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 2));
    // A 2-pixel pen centred on a rectangle inset by one pixel keeps the whole line inside the
    // widget; drawn on rect() itself, half of it would be clipped.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

} // namespace zol
