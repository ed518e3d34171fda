#include "app/forms/HintSettings.h"
#include "app/forms/Pictures.h"
#include "app/forms/Startup.h"
#include "forms/Guarded.h"
#include "forms/ItalianTexts.h"
#include "forms/Keyboard.h"
#include "interaction/Interaction.h"
#include "interaction/forms/QtInteraction.h"
#include "interaction/forms/TDlgDPDbOnProgress.h" // completes QtInteraction's progress window type
#include "reports/forms/ReportPreviewDialog.h"

#include <QApplication>

namespace {

// Every handler of the program catches what escapes it where it arises (zol::guarded). An
// exception that still reaches the event loop leaves the program in a state nobody knows: it is
// told, and the program ends through its normal end, which rolls back an open transaction.
class ZolApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            zol::endAfterEscapedError();
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    ZolApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZOL"));
    QApplication::setApplicationVersion(QStringLiteral(ZOL_VERSION));
    QApplication::setWindowIcon(QIcon(zol::pictures::emblem(64)));
    zol::installItalianQtTexts();
    zol::applyHintSettings(app);
    zol::installKeyboardConventions();

    zol::QtInteraction interaction;
    interaction.reportPreviewer = &zol::showReportPreview;
    zol::InteractionGuard guard(&interaction);

    // Splash, data module, main window; the loop runs until the main window closes; then the
    // data module closes the archive and writes the settings.
    zol::Startup startup{zol::Startup::Options{}};
    if (!startup.start())
        return 1;
    const int result = app.exec();
    startup.finish();
    return result;
}
