#pragma once

#include <QString>

namespace zol {

class Tdm;

// The deletion guards of the three registries. Nothing in the archive stops a request from
// naming an entry that no longer exists, so every deletion of a registry entry goes through its
// guard: the user confirms, the guard counts where the entry is used, and deletes it only when
// nothing uses it. The count and the deletion are one write transaction holding the entry against
// new links (lockRegistryEntryForDeletion): a clerk linking the entry at that moment either
// committed first, and the link is counted, or finds the entry gone. A transaction the caller has
// open is used (and left for the caller to commit); on the embedded archive it must have been
// started with startWriteTransaction, whose write lock keeps links from being written meanwhile.
//
// Each returns false when the registry is empty or the user answered No; true when the user
// confirmed, whether the entry was then deleted or kept (in use, or the archive refused the
// deletion: the user has been told). The entry deleted is the current row of the registry's view,
// which must be the entry with the id given (the guard moves to it when it is not).

bool DeleteRichiedente(Tdm& dm, qlonglong id);
bool DeleteProfessionista(Tdm& dm, qlonglong id);
bool DeleteImpresa(Tdm& dm, qlonglong id);

// The counts the guards make. False (with error) when a count could not be read.
// Applicant: the requests that name it as applicant and the beneficiary links that name it.
bool countRichiedenteUses(Tdm& dm, qlonglong id, qlonglong* requests, qlonglong* beneficiaries, QString* error);
// Professional: the links of MDPROF, whose ID_PROFESSIONISTA holds the id written as text.
bool countProfessionistaUses(Tdm& dm, qlonglong id, qlonglong* links, QString* error);
// Company: the links of MDIMPR.
bool countImpresaUses(Tdm& dm, qlonglong id, qlonglong* links, QString* error);

namespace RegistryTexts {
inline const QString kAvviso = QStringLiteral("Avviso");
// The same question in the three registries.
inline const QString kConfirmDelete = QStringLiteral("Sei sicuro di voler eliminare il richiedente selezionato?");
inline const QString kRichiedenteInUse = QStringLiteral(
    "Impossibile eliminare il richiedente/beneficiario selezionato\nperchè utilizzato nell'archivio delle richieste.");
inline const QString kProfessionistaInUse = QStringLiteral(
    "Impossibile eliminare il Professionista selezionato\nperchè utilizzato nell'archivio delle richieste.");
inline const QString kImpresaInUse =
    QStringLiteral("Impossibile eliminare l'impresa selezionata\nperchè utilizzata nell'archivio delle richieste.");
} // namespace RegistryTexts

} // namespace zol
