#pragma once

#include "archive/Connection.h"
#include "upgrade/LegacyLayout.h"
#include "upgrade/RequestMigration.h"

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

namespace zol::test {

// A program folder whose archive has the earliest layout (LegacyLayout), and small helpers to
// write rows and read them straight from the table files.
class LegacyFolder
{
public:
    LegacyFolder()
    {
        QString error;
        m_ok = m_dir.isValid() && LegacyLayout::createProgramFolder(m_dir.path(), &error);
        if (!m_ok)
            qWarning("%s", qPrintable(error));
    }
    bool isValid() const { return m_ok; }
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    QString dataPath() const { return path() + QStringLiteral("dati/"); }
    QString file(const QString& table) const { return dataPath() + table + QStringLiteral(".DAT"); }

    // Runs statements on one table file; fails the test on an error.
    bool exec(const QString& table, const QString& sql, const QVariantList& params = {}) const
    {
        Connection c;
        if (!c.open(file(table)) || !c.exec(sql, params)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(c.error().text));
            return false;
        }
        return true;
    }
    QList<QVariantList> rows(const QString& table, const QString& sql, const QVariantList& params = {}) const
    {
        QList<QVariantList> out;
        Connection c;
        if (!c.open(file(table), false, true))
            return out;
        Statement s = c.prepare(sql);
        s.bindAll(params);
        while (s.isValid() && s.step()) {
            QVariantList r;
            for (int i = 0; i < s.columnCount(); ++i)
                r << s.value(i);
            out << r;
        }
        return out;
    }
    QVariant scalar(const QString& table, const QString& sql) const
    {
        const QList<QVariantList> r = rows(table, sql);
        return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
    }
    QString stamp(const QString& table) const
    {
        const int v = scalar(table, QStringLiteral("PRAGMA user_version")).toInt();
        return QStringLiteral("%1.%2").arg(v >> 16).arg(v & 0xffff);
    }
    bool setStamp(const QString& table, int major, int minor) const
    {
        return exec(table, QStringLiteral("PRAGMA user_version=%1").arg(major * 65536 + minor));
    }
    // The column that is the table's primary key; empty when none.
    QString primaryKey(const QString& table) const
    {
        for (const QVariantList& r : rows(table, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            if (r.at(5).toInt() == 1)
                return r.at(1).toString();
        return {};
    }
    QStringList columns(const QString& table) const
    {
        QStringList out;
        for (const QVariantList& r : rows(table, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            out << r.at(1).toString();
        return out;
    }
    QByteArray bytes(const QString& table) const
    {
        QFile f(file(table));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    qlonglong comuneId(const QString& nome, const QString& prov = QString()) const
    {
        for (const QVariantList& r :
             rows(QStringLiteral("COMUNI"), QStringLiteral("SELECT ID, PROV FROM COMUNI WHERE NOME = ?"), {nome}))
            if (prov.isEmpty() || r.at(1).toString() == prov)
                return r.at(0).toLongLong();
        return 0;
    }

    // A filing and legacy requests, written as the oldest layout held them.
    bool addFiling(int id, int year) const
    {
        return exec(QStringLiteral("DENUNCE"),
                    QStringLiteral("INSERT INTO DENUNCE (ID_DENUNCIA, ANNO, PROGRESSIVO, DESCRIZIONE, STATO) "
                                   "VALUES (?, ?, 1, ?, 'A')"),
                    {id, year, QStringLiteral("Denuncia n. 1 / %1").arg(year)});
    }
    // values: column -> value for RICHIESTE; PADRE 0 unless given.
    bool addRequest(int id, int filing, QVariantMap values) const
    {
        values.insert(QStringLiteral("ID_RICHIESTA"), id);
        values.insert(QStringLiteral("ID_DENUNCIA"), filing);
        if (!values.contains(QStringLiteral("PADRE")))
            values.insert(QStringLiteral("PADRE"), 0);
        QStringList cols, marks;
        QVariantList params;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            cols << it.key();
            marks << QStringLiteral("?");
            params << it.value();
        }
        return exec(QStringLiteral("RICHIESTE"),
                    QStringLiteral("INSERT INTO RICHIESTE (%1) VALUES (%2)")
                        .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    params);
    }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

// The migration's windows answered by the test: every notice counted, every question recorded
// ("NAME" or "NAME: SAMONE TN, SAMONE TO" when several bear the name) and answered from a
// table by the name as asked (0 when the test gave no answer for it).
class ScriptedDialogs : public MigrationDialogs
{
public:
    void showNotice() override { ++notices; }
    qlonglong chooseComune(const QString& name, const QList<Comune>& sameName) override
    {
        QStringList which;
        for (const Comune& c : sameName)
            which << c.nome + QLatin1Char(' ') + c.prov;
        asked << (which.isEmpty() ? name : name + QStringLiteral(": ") + which.join(QStringLiteral(", ")));
        if (!choiceByName.contains(name))
            return fallback;
        return choiceByName.value(name);
    }
    int notices = 0;
    QStringList asked;
    QMap<QString, qlonglong> choiceByName;
    qlonglong fallback = 0;
};

} // namespace zol::test
