/*
 * Builds compact JSON by appending to a single string. Two flags settle the separators: one says
 * that the current container is still empty, the other that a key has just been written. Keys,
 * values and opening brackets go through the same comma step first, so the caller writes no
 * commas. It opens, fills and closes in a valid order, then reads the text.
 */
#pragma once
// A JSON writer that keeps members in the order they are written (QJsonObject
// sorts its keys). Compact output; the caller writes well-formed sequences.
#include <QString>

#include <optional>

namespace quelso {

class EcrivainJson {
public:
    void ouvrirObjet() { ouvrir(QLatin1Char('{')); }
    void fermerObjet() { fermer(QLatin1Char('}')); }
    void ouvrirListe() { ouvrir(QLatin1Char('[')); }
    void fermerListe() { fermer(QLatin1Char(']')); }
    void cle(const QString &nom)
    {
        virgule();
        chaine(nom);
        texte_ += QLatin1Char(':');
        apresCle_ = true;
    }
    void champ(const QString &nom, const QString &valeur)
    {
        cle(nom);
        valeurTexte(valeur);
    }
    void champ(const QString &nom, const std::optional<QString> &valeur)
    {
        cle(nom);
        if (valeur)
            valeurTexte(*valeur);
        else
            brut(QStringLiteral("null"));
    }
    void champ(const QString &nom, qint64 valeur)
    {
        cle(nom);
        brut(QString::number(valeur));
    }
    const QString &texte() const { return texte_; }

private:
    void virgule()
    {
        // A value that follows its key takes no comma, because cle() already placed one before the
        // key if it was needed.
        if (apresCle_) {
            apresCle_ = false;
            return;
        }
        if (!premier_)
            texte_ += QLatin1Char(',');
        premier_ = false;
    }
    void ouvrir(QChar c)
    {
        virgule();
        texte_ += c;
        premier_ = true;
    }
    // Closing makes the enclosing container non-empty, so one flag serves every depth: in
    // {"a":[],"b":1} the empty list leaves premier_ false, and "b" gets its comma.
    void fermer(QChar c)
    {
        texte_ += c;
        premier_ = false;
    }
    void brut(const QString &s)
    {
        virgule();
        texte_ += s;
    }
    void valeurTexte(const QString &s)
    {
        virgule();
        chaine(s);
    }
    void chaine(const QString &s)
    {
        texte_ += QLatin1Char('"');
        for (const QChar c : s) {
            switch (c.unicode()) {
            case '"': texte_ += QStringLiteral("\\\""); break;
            case '\\': texte_ += QStringLiteral("\\\\"); break;
            case '\n': texte_ += QStringLiteral("\\n"); break;
            case '\r': texte_ += QStringLiteral("\\r"); break;
            case '\t': texte_ += QStringLiteral("\\t"); break;
            default:
                if (c.unicode() < 0x20)
                    texte_ += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    texte_ += c;
            }
        }
        texte_ += QLatin1Char('"');
    }

    QString texte_;
    bool premier_ = true;
    bool apresCle_ = false;
};

} // namespace quelso
