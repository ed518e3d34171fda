// Placeholder until the registry windows land: every operation says that the registries are not
// available and stores nothing. The registry windows replace this file.
#include "registries/forms/RegistryOperations.h"

#include "interaction/Interaction.h"

namespace zol {

namespace {
int g_selectedId = 0;
int g_selectedIdComune = 0;

bool unavailable()
{
    ui().information(QStringLiteral("Le anagrafiche non sono ancora disponibili."));
    return false;
}
} // namespace

int SelectFromList(Tdm&, QWidget*, const QString&) { g_selectedId = 0; unavailable(); return 0; }
int SelectedId() { return g_selectedId; }
int SelectedIdComune() { return g_selectedIdComune; }
bool EditRichiedente(Tdm&, QWidget*) { return unavailable(); }
bool EditProfessionista(Tdm&, QWidget*) { return unavailable(); }
bool EditImpresa(Tdm&, QWidget*) { return unavailable(); }
bool NewRichiedenteFromCode(Tdm&, QWidget*, const QString&) { return unavailable(); }
bool NewProfessionistaFromCode(Tdm&, QWidget*, const QString&) { return unavailable(); }
bool NewImpresaFromCode(Tdm&, QWidget*, const QString&) { return unavailable(); }

} // namespace zol
