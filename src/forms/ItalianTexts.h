#pragma once

#include <QString>

namespace zol {

// Makes Qt's own texts Italian: context menus of text fields ("Annulla", "Copia", "Incolla"),
// standard buttons, file dialogs, the date and number forms of Qt's widgets. Qt's translation
// "qtbase_it.qm" is taken from the folder "translations" beside the program when it is there
// (an installation that brings its own), otherwise from Qt's translations folder (on Debian,
// package qt6-translations-l10n). Call once, after the application object exists. False when no
// translation was found (Qt then speaks English; the program's own texts are Italian anyway).
bool installItalianQtTexts();

// Where the translation was loaded from; empty when none was.
QString italianQtTextsFile();

} // namespace zol
