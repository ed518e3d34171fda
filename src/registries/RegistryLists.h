#pragma once

#include "registries/RegistryListModel.h"

namespace zol::RegistryLists {

// What a registry list shows: the table, its key, the columns in order and the column it opens
// sorted by.
struct Definition
{
    QString table;
    QString key;
    QList<RegistryListModel::Column> columns;
    QString sortField;
};

// "Anagrafica Richiedenti", "Anagrafica Professionisti", "Anagrafica Imprese" (the seat's name and
// province from COMUNI).
Definition applicants();
Definition professionals();
Definition companies();

} // namespace zol::RegistryLists
