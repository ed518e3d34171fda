#pragma once

#include <QStringList>
#include <QUrl>

namespace zol {

struct TEnteSettings;

// The message to the support desk ("Scrivici "): its subject and its body lines, from the Ente's
// name and responsible person.
QString supportSubject(const TEnteSettings& ente);
QStringList supportBodyLines(const TEnteSettings& ente);

// The message as a mailto: URL for the user's mail client: the support address, the subject and
// the body lines joined by CR LF, every character outside the unreserved ones percent-encoded as
// UTF-8.
QUrl supportMailUrl(const TEnteSettings& ente);

// "Scrivici ": refuses with a message when the Ente's name is blank, otherwise opens the user's
// mail client on the prepared message through ui(). True when the message was handed over.
bool Scrivici(const TEnteSettings& ente);

} // namespace zol
