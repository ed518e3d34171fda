#pragma once

#include "requests/RequestChecks.h"

#include <QString>

namespace zol {

class Tdm;

// What the request entry asks of the archive beside its views: the registry entry a typed code
// names, the completeness of the cadastral units, the facts the checks read, the question
// before a link is deleted.

// The registries a quick search looks in, by the code typed in the search field of the request
// editor or of an item dialog.
enum class QuickSearchKind {
    Richiedente,    // RICHIEDENTI.PERS_CF: 11 (non-person) or 16 (person) characters
    Professionista, // PROFESSIONISTI.CODICE_FISCALE: 16 characters
    Impresa,        // IMPRESE.PARTITA_IVA: 11 characters
};

// Whether the code, without leading and trailing blanks, has a length the registry accepts.
bool quickSearchLengthAccepted(QuickSearchKind kind, const QString& code);
// The message for a code of a length the registry does not accept.
QString quickSearchInvalidMessage(QuickSearchKind kind);

// The registry entry whose code equals the typed code exactly (the first by id when several
// have it).
struct RegistryMatch
{
    bool found = false;
    qlonglong id = 0;
    qlonglong idComune = 0; // companies: the seat's municipality (0 when none)
    QString error;          // the archive could not be asked; empty otherwise
};
RegistryMatch findRegistryEntry(Tdm& dm, QuickSearchKind kind, const QString& code);

// Asks "Si desidera eliminare la voce selezionata ?" (Yes/No, "Eliminazione", No the default):
// true for Yes.
bool ConfirmItemDelete();

// The cadastral units of the current request, in list order: false at the first unit without
// its kind, sheet or parcel, which becomes the current unit; true when every unit has all three
// (or there is none).
bool CatastoComplete(Tdm& dm);

// TIPO_RICHIEDENTE of an applicant ("P" a person, "A" another subject); empty when unknown.
QString tipoRichiedente(Tdm& dm, qlonglong idRichiedente);

// The facts the checks read of the current request (its row being edited included) and of its
// detail lists as the views hold them.
RequestFacts currentRequestFacts(Tdm& dm);

} // namespace zol
