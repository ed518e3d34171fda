#pragma once

class QWidget;

namespace zol {

class Tdm;

// The request entry as the filing window calls it. Both work on the current row of the RICHIESTE
// view of the data module.

// The type chooser "Tipo di richiesta": writes '1' or '2' into TIPO_REC of the row being added
// or edited as soon as a type button is pressed and returns true; "Annulla" (or Escape) leaves
// the row as it was and returns false.
bool ChooseRequestType(Tdm& dm, QWidget* parent);

// The request editor on the current request, which the caller has put in edit state inside a
// transaction that the caller began (for a new request: added with the values of a new request,
// its type chosen, stored, and put back in edit). The editor ends the transaction: when it
// returns, the transaction has been committed or rolled back and the current request is in
// browse state.
void EditRichiesta(Tdm& dm, QWidget* parent);

} // namespace zol
