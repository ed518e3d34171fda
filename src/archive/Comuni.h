#pragma once

#include <QList>
#include <QString>

namespace zol {

class Tdm;

// One row of COMUNI: a municipality, or a foreign state (province "EE", code Z...) for the
// persons born abroad.
struct Comune
{
    qlonglong id = 0;
    QString codice; // the cadastral (Belfiore) code, unique
    QString nome;
    QString prov;
    QString cap;
    bool isValid() const { return id > 0; }
    bool isForeignState() const { return prov == QLatin1String("EE"); }
};

// Which rows a list of municipalities offers: the Ente and the places of a company are Italian
// municipalities; a place of birth may also be a foreign state.
enum class ComuniScope { Italian, WithForeignStates };

// The municipalities in alphabetical order of name, then province. False (with error) when
// COMUNI cannot be read.
bool readComuni(Tdm& dm, ComuniScope scope, QList<Comune>* out, QString* error = nullptr);

} // namespace zol
