#pragma once

#include <QString>

class QWidget;

namespace zol {

class Tdm;

// The registry operations the request entry calls: pick an entry from a list, or create one from
// a typed code through the registry's own editor. Every function works on the current row of
// the registry's table view in the data module (RICHIEDENTI, PROFESSIONISTI, IMPRESE) and shows
// its dialogs modally over `parent`.

// The selection "Selezione...": kind "R" applicants, "P" professionals, "I" companies. Sets
// SelectedId() to 0 first; after an accepted choice SelectedId() holds the chosen id and, for
// kind "I", SelectedIdComune() the company's seat municipality. Returns SelectedId().
int SelectFromList(Tdm& dm, QWidget* parent, const QString& kind);
int SelectedId();
int SelectedIdComune();

// The editors on the current record, which the caller has already put in insert or edit state:
// posted when the editor is accepted, cancelled otherwise. True when the record was stored.
bool EditRichiedente(Tdm& dm, QWidget* parent);
bool EditProfessionista(Tdm& dm, QWidget* parent);
bool EditImpresa(Tdm& dm, QWidget* parent);

// A new entry from a typed code (applicant: 16 characters a person, otherwise a non-person;
// professional: CODICE_FISCALE; company: PARTITA_IVA), shown in its editor already filled.
// True when stored; the new entry then stays the current row of its table. False leaves no row.
bool NewRichiedenteFromCode(Tdm& dm, QWidget* parent, const QString& code);
bool NewProfessionistaFromCode(Tdm& dm, QWidget* parent, const QString& code);
bool NewImpresaFromCode(Tdm& dm, QWidget* parent, const QString& code);

} // namespace zol
