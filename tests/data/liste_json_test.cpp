// labels: unit
// The streamed reading of panel lists: whatever the cut between chunks, it
// gives what reading the whole body with Qt's reader gives.
#include "core/http_client.h"
#include "data/import/liste_json.h"
#include "support/dossier_temporaire.h"
#include "support/forme_json.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <gtest/gtest.h>

using namespace quelso;
using quelso::test::forme;

namespace {

struct Lecture {
    bool tableau = false;
    QStringList objets;
    QString autre;
    std::optional<QString> erreur;
};

Lecture lire(const QByteArray &corps, const QList<qsizetype> &coupes)
{
    Lecture l;
    LecteurDeListeJson lecteur(QStringLiteral("panel.test"));
    try {
        qsizetype debut = 0;
        for (qsizetype coupe : coupes) {
            lecteur.ajouter(QByteArrayView(corps).sliced(debut, coupe - debut));
            debut = coupe;
        }
        lecteur.ajouter(QByteArrayView(corps).sliced(debut));
        lecteur.terminer();
    } catch (const ErreurHttp &e) {
        EXPECT_EQ(e.genre(), GenreErreurHttp::unknown);
        EXPECT_TRUE(e.texte().contains(u"panel.test"));
        l.erreur = e.texte();
        return l;
    }
    l.tableau = lecteur.estUnTableau();
    for (const QJsonObject &o : lecteur.prendreObjets())
        l.objets << forme(o);
    if (!l.tableau)
        l.autre = nomDuTypeJson(lecteur.autreValeur());
    return l;
}

// What Qt's reader of whole answers makes of the same body.
Lecture reference(const QByteArray &corps)
{
    Lecture l;
    try {
        const std::optional<QJsonValue> v = decoderCorpsJson(corps, QStringLiteral("panel.test"));
        l.tableau = v && v->isArray();
        if (l.tableau) {
            for (const QJsonValue &e : v->toArray())
                if (e.isObject())
                    l.objets << forme(e);
        } else {
            l.autre = nomDuTypeJson(v);
        }
    } catch (const ErreurHttp &e) {
        l.erreur = e.texte();
    }
    return l;
}

void comparer(const QByteArray &corps, const Lecture &attendu, const QList<qsizetype> &coupes)
{
    const Lecture l = lire(corps, coupes);
    SCOPED_TRACE(corps.left(80).toStdString());
    EXPECT_EQ(l.erreur.has_value(), attendu.erreur.has_value()) << (l.erreur ? l.erreur->toStdString() : "");
    if (l.erreur || attendu.erreur)
        return;
    EXPECT_EQ(l.tableau, attendu.tableau);
    EXPECT_EQ(l.objets, attendu.objets);
    EXPECT_EQ(l.autre, attendu.autre);
}

} // namespace

TEST(LecteurDeListeJson, DonneCeQueDonneLaLectureEntiereQuelleQueSoitLaCoupe)
{
    const QByteArray kSuite = "{\"stream_id\":2,\"name\":\"" + QByteArray(80, 'y') + "\"}";
    const QList<QByteArray> corps{
        "[]",
        " \n[ {\"a\":1} , 2, \"x\", null, true, [1,{\"b\":2}], {\"c\":\"]}\\\"[{,\", \"d\":{\"e\":[]}} ]  \r\n",
        "\xEF\xBB\xBF[{\"a\":1.5,\"b\":-3,\"c\":1e3}]",
        "[{\"n\":123456789012345678901234,\"u\":18446744073709551615}]",
        "[{\"t\":\"\\u00e9\\ud83d\\ude00\\n\",\"vide\":\"\"}]",
        "[{\"a\":1,\"a\":2}]",
        "{\"a\":1}",
        "\"txt\"",
        "null",
        "42",
        "",
        "  \n ",
        "[1,]",
        "[,1]",
        "[1,,2]",
        "[1 2]",
        "[{\"a\":1}",
        "[{\"a\":}]",
        "[{}] x",
        "[}]",
        "{pas du json",
        "[\"\xFF\"]",
        "[{\"a\":1} {\"b\":2}]",
        // Blanks: around the value any ASCII white space and byte-order
        // marks, inside it only JSON's four.
        "\f[{\"stream_id\":1}]",
        "\v\xEF\xBB\xBF \xEF\xBB\xBF\t[{\"stream_id\":1}]\f\v \r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF[{\"stream_id\":1}]",
        "[\v{\"stream_id\":1}]",
        "[{\"stream_id\":1}\f]",
        "[\xEF\xBB\xBF{\"stream_id\":1}]",
        "[1,\xEF\xBB\xBF" "2]",
        "[{\"stream_id\":1}]\xEF\xBB\xBF",
        "\xEF\xBB",
        "\xEF\xBB[1]",
        "\f{\"a\":1}\v",
        "\f",
        // Names and texts that only Qt decodes so.
        "[{\"\\ufeffrating\":\"1\",\"rating\":\"2\"},{\"rating\":\"3\"}]",
        "[{\"a\\udc00\":1,\"a?\":2},{\"a\\ud800\":3,\"a\\udc00\":4}]",
        // Nesting: Qt refuses a document deeper than 1024 levels.
        "[" + QByteArray(1023, '[') + QByteArray(1023, ']') + "]",
        "[" + QByteArray(1024, '[') + QByteArray(1024, ']') + "]",
        "[{\"a\":" + QByteArray(1022, '[') + QByteArray(1022, ']') + "}]",
        "[{\"a\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + "}]",
        // The same signs far inside a long object that is followed by more
        // of the list: read where the chunk holds it, many bytes at a time.
        "[{\"pad\":\"" + QByteArray(40, 'x') + "\",\"n\":1e-400}," + kSuite + "]",
        "[{\"pad\":\"" + QByteArray(40, 'x') + "\",\"n\":7E-400}," + kSuite + "]",
        "[{\"pad\":\"" + QByteArray(40, 'x') + "\",\"t\":\"\xEF\xBB\xBFtitre\"}," + kSuite + "]",
        "[{\"pad\":\"" + QByteArray(40, 'x') + "\",\"t\":\"a\\ud800b\"}," + kSuite + "]",
        "[{\"pad\":\"" + QByteArray(40, 'x') + "\\\"" + QByteArray(20, 'e') + "-\\\\\",\"n\":5}," + kSuite + "]",
    };
    for (const QByteArray &c : corps) {
        const Lecture attendu = reference(c);
        comparer(c, attendu, {});
        // Deep bodies are long: every tenth cut is enough there.
        const qsizetype pas = c.size() > 200 ? 10 : 1;
        for (qsizetype coupe = 1; coupe < c.size(); coupe += pas)
            comparer(c, attendu, {coupe});
        QList<qsizetype> octetParOctet;
        for (qsizetype i = 1; i < c.size(); ++i)
            octetParOctet << i;
        comparer(c, attendu, octetParOctet);
    }
    // A few that the table must hold, so that the comparison means something.
    EXPECT_EQ(lire("[{\"a\":1},2,{\"b\":[3]}]", {}).objets, (QStringList{"{a=i:1}", "{b=[i:3]}"}));
    EXPECT_TRUE(lire("[1,]", {2}).erreur.has_value());
    EXPECT_EQ(lire("{\"a\":1}", {3}).autre, u"objet");
    EXPECT_EQ(lire("", {}).autre, u"nul");
    EXPECT_EQ(lire("\f[{\"stream_id\":1}]", {}).objets, QStringList{"{stream_id=i:1}"});
    EXPECT_TRUE(lire("[\v{\"stream_id\":1}]", {}).erreur.has_value());
    EXPECT_TRUE(lire("[\xEF\xBB\xBF{\"stream_id\":1}]", {}).erreur.has_value());
    EXPECT_EQ(lire("[{\"\\ufeffrating\":\"1\"}]", {}).objets, QStringList{u"{\uFEFFrating=\"1\"}"_qs});
}

// Elements that are not objects are dropped, and counted.
TEST(LecteurDeListeJson, CompteLesElementsEcartes)
{
    LecteurDeListeJson lecteur(QStringLiteral("panel.test"));
    lecteur.ajouter(R"([1, {"a":1}, "x", null, [{"b":2}], {"c":3}, true])");
    lecteur.terminer();
    EXPECT_EQ(lecteur.elementsEcartes(), 5);
    EXPECT_EQ(lecteur.prendreEntrees().size(), 2);
}

// A member's name is read exactly: one opened by an escaped byte-order mark,
// or holding a lone surrogate, is a name of its own, and never takes the
// place of the plain name in the entries that follow.
TEST(LecteurDeListeJson, UnNomEnCacheJamaisUnAutre)
{
    const QString seulBas = u"a"_qs + QChar(0xDC00);
    const QString seulHaut = u"a"_qs + QChar(0xD800);
    const QString marque = QChar(0xFEFF) + u"rating"_qs;
    // Escaped, and written raw (Qt finds a raw name by its bytes, mark
    // included, though it lists it without).
    for (const QByteArray &corps :
         {QByteArray(R"([{"\ufeffrating":"1","a\udc00":1},{"rating":"7.5","a?":2},{"a\ud800":3,"rating":"8"}])"),
          QByteArray("[{\"\xEF\xBB\xBFrating\":\"\xEF\xBB\xBFx\"},{\"rating\":\"7.5\"},{\"\xEF\xBB\xBF\xEF\xBB\xBFrating\":"
                     "\"\\uFEFFy\",\"rating\":\"8\"}]")}) {
        const QJsonArray qt = QJsonDocument::fromJson(corps).array();
        for (const QStringList &garder : {QStringList{}, QStringList{u"rating"_qs, u"a?"_qs, seulBas}}) {
            LecteurDeListeJson lecteur(QStringLiteral("panel.test"), garder);
            lecteur.ajouter(corps);
            lecteur.terminer();
            const EntreesDuPanel entrees = lecteur.prendreEntrees();
            ASSERT_EQ(entrees.size(), 3);
            for (qsizetype i = 0; i < 3; ++i) {
                const QJsonObject attendu = qt.at(i).toObject();
                for (const QString &nom : {u"rating"_qs, marque, u"a?"_qs, seulBas, seulHaut}) {
                    const bool garde = garder.isEmpty() || garder.contains(nom);
                    EXPECT_EQ(forme(entrees.at(i).value(nom)), forme(garde ? attendu.value(nom) : QJsonValue(QJsonValue::Undefined)))
                        << "entree " << i << " nom " << nom.toStdString();
                }
                // Every name the entry holds is one Qt finds, with the same value.
                const QJsonObject lu = entrees.at(i).objet();
                for (auto it = lu.begin(); it != lu.end(); ++it)
                    EXPECT_EQ(forme(it.value()), forme(attendu.value(it.key()))) << it.key().toStdString();
            }
        }
    }
}

// One object of thousands of distinct members (a hostile category list) is
// read whole, and each member found by its name.
TEST(LecteurDeListeJson, MilliersDeNomsDistincts)
{
    QByteArray corps = "[{";
    for (int i = 0; i < 3000; ++i)
        corps += (i ? ",\"m" : "\"m") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    corps += "},{\"m2999\":\"fin\",\"m0\":\"debut\"}]";
    LecteurDeListeJson lecteur(QStringLiteral("panel.test"));
    lecteur.ajouter(corps);
    lecteur.terminer();
    const EntreesDuPanel entrees = lecteur.prendreEntrees();
    ASSERT_EQ(entrees.size(), 2);
    EXPECT_EQ(entrees.noms().size(), 3000);
    EXPECT_EQ(entrees.at(0).value(u"m1234"_qs), QJsonValue(1234));
    EXPECT_EQ(entrees.at(1).value(u"m0"_qs), QJsonValue(u"debut"_qs));
    EXPECT_EQ(entrees.at(1).value(u"m2999"_qs), QJsonValue(u"fin"_qs));
    EXPECT_TRUE(entrees.at(1).value(u"m5"_qs).isUndefined());
}

// A list naming more members than two bytes can number reads them all: a
// junk entry of 70,000 names placed first in a category answer leaves the
// categories after it whole, in every reading.
TEST(LecteurDeListeJson, AuDelaDe65535NomsRienNeSePerd)
{
    QByteArray corps = "[{";
    for (int i = 0; i < 70000; ++i)
        corps += (i ? ",\"j" : "\"j") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    corps += R"(},{"category_id":"7","category_name":"Sports","parent_id":0},{"category_name":"News","j69999":"x"}])";
    LecteurDeListeJson lecteur(QStringLiteral("panel.test"));
    for (qsizetype i = 0; i < corps.size(); i += 64 * 1024)
        lecteur.ajouter(QByteArrayView(corps).sliced(i, std::min<qsizetype>(64 * 1024, corps.size() - i)));
    lecteur.terminer();
    const EntreesDuPanel entrees = lecteur.prendreEntrees();
    ASSERT_EQ(entrees.size(), 3);
    EXPECT_EQ(entrees.noms().size(), 70003);
    EXPECT_EQ(entrees.at(0).value(u"j65534"_qs), QJsonValue(65534));
    EXPECT_EQ(entrees.at(0).value(u"j69999"_qs), QJsonValue(69999));
    EXPECT_EQ(entrees.at(1).value(u"category_name"_qs), QJsonValue(u"Sports"_qs));
    EXPECT_EQ(entrees.at(2).octetsDe(u"j69999"_qs).isEmpty(), false);
    const QList<QJsonObject> objets = entrees.objets();
    ASSERT_EQ(objets.size(), 3);
    EXPECT_EQ(objets[0].size(), 70000);
    EXPECT_EQ(objets[0].value(u"j65535"_qs), QJsonValue(65535));
    EXPECT_EQ(objets[1], (QJsonObject{{u"category_id"_qs, u"7"_qs}, {u"category_name"_qs, u"Sports"_qs},
                                      {u"parent_id"_qs, 0}}));
    EXPECT_EQ(objets[2], (QJsonObject{{u"category_name"_qs, u"News"_qs}, {u"j69999"_qs, u"x"_qs}}));
}

// A name opened by a byte-order mark, raw or escaped, is a name of its own
// in every reading (the entry's lookup, its object, the list's objects) and
// inside a nested object: the plain name beside it keeps its own value.
TEST(LecteurDeListeJson, UnNomMarqueEstUnNomASoiPartout)
{
    const QString m = QString(QChar(0xFEFF));
    struct Cas {
        QByteArray membres;
        QJsonObject attendu;
    };
    const QList<Cas> cas{
        {"\"\xEF\xBB\xBF" "category_name\":\"Evil\",\"category_name\":\"Sports\"",
         {{m + u"category_name"_qs, u"Evil"_qs}, {u"category_name"_qs, u"Sports"_qs}}},
        {"\"category_name\":\"Sports\",\"\xEF\xBB\xBF" "category_name\":\"Evil\"",
         {{m + u"category_name"_qs, u"Evil"_qs}, {u"category_name"_qs, u"Sports"_qs}}},
        {R"("\ufeffcategory_name":"Evil","category_name":"Sports")",
         {{m + u"category_name"_qs, u"Evil"_qs}, {u"category_name"_qs, u"Sports"_qs}}},
        {"\"\xEF\xBB\xBFr\":1,\"r\":2", {{m + u"r"_qs, 1}, {u"r"_qs, 2}}},
        // Two marks, one escaped; and one name written raw then escaped,
        // the last kept as Qt keeps it.
        {"\"\xEF\xBB\xBF\xEF\xBB\xBFr\":1,\"\\ufeffr\":2,\"r\":3,\"r\\u00e9\":4",
         {{m + m + u"r"_qs, 1}, {m + u"r"_qs, 2}, {u"r"_qs, 3}, {u"r\u00e9"_qs, 4}}},
        {"\"\xEF\xBB\xBFr\":1,\"\\ufeffr\":2", {{m + u"r"_qs, 2}}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.membres.toStdString());
        const QByteArray corps = "[{" + c.membres + "},{\"a\":{" + c.membres + "}}]";
        LecteurDeListeJson lecteur(QStringLiteral("panel.test"));
        lecteur.ajouter(corps);
        lecteur.terminer();
        const EntreesDuPanel entrees = lecteur.prendreEntrees();
        ASSERT_EQ(entrees.size(), 2);
        const QList<QJsonObject> objets = entrees.objets();
        const QJsonObject imbrique = entrees.at(1).value(u"a"_qs).toObject();
        const QList<QJsonObject> lectures{objets[0], entrees.at(0).objet(), objets[1].value(u"a"_qs).toObject(),
                                          imbrique};
        for (qsizetype k = 0; k < lectures.size(); ++k) {
            EXPECT_EQ(lectures[k].size(), c.attendu.size()) << "lecture " << k;
            for (const QString &nom : c.attendu.keys() + QStringList{m + u"category_name"_qs, m + u"r"_qs}) {
                EXPECT_EQ(lectures[k].value(nom), c.attendu.value(nom)) << "lecture " << k << " nom " << nom.size();
                if (k == 0) {
                    EXPECT_EQ(entrees.at(0).value(nom), c.attendu.value(nom)) << "nom " << nom.size();
                }
            }
        }
    }
}

TEST(LecteurDeListeJson, ListesReellesDePanelsParPetitsMorceaux)
{
    for (const char *nom : {"xtream/tellytv_hellraiser_get_live_streams.json", "xtream/tellytv_hellraiser_get_series.json",
                            "xtream/tellytv_eternal_get_live_streams.json", "xtream/tellytv_eternal_get_series.json"}) {
        QFile f(test::donneeDeTest(QString::fromLatin1(nom)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << nom;
        const QByteArray corps = f.readAll();
        QList<qsizetype> coupes;
        for (qsizetype i = 4093; i < corps.size(); i += 4093)
            coupes << i;
        const Lecture attendu = reference(corps);
        ASSERT_FALSE(attendu.erreur.has_value()) << nom;
        const Lecture l = lire(corps, coupes);
        ASSERT_FALSE(l.erreur.has_value()) << nom;
        EXPECT_TRUE(l.tableau);
        EXPECT_EQ(l.objets, attendu.objets) << nom;
    }
}

namespace {

// Each object's members through a reader that keeps only `champs`.
QStringList lireEnGardant(const QByteArray &corps, const QStringList &champs)
{
    LecteurDeListeJson lecteur(QStringLiteral("panel.test"), champs);
    // Two chunks, the cut inside the first object.
    lecteur.ajouter(QByteArrayView(corps).first(7));
    lecteur.ajouter(QByteArrayView(corps).sliced(7));
    lecteur.terminer();
    QStringList objets;
    for (const QJsonObject &o : lecteur.prendreObjets())
        objets << forme(o);
    return objets;
}

} // namespace

// Kept members are those of the whole object, with their exact types; a member
// the entry lacks stays absent, one it holds as null stays null.
TEST(LecteurDeListeJson, NeGardeQueLesChampsDemandes)
{
    const QByteArray corps =
        R"([{"num":1,"name":"A \/ B","stream_id":12,"rating":"7.5","rating_5based":3.75,"category_ids":[4],)"
        R"("direct_source":"","year":null},{"stream_id":"x","added":"1700000000","custom_sid":null},3,)"
        R"({"cover":{"a":[1,2]},"name":"\u00e9t\u00e9"}])";
    const QStringList champs{QStringLiteral("stream_id"), QStringLiteral("name"), QStringLiteral("year"),
                             QStringLiteral("rating"),    QStringLiteral("rating_5based"), QStringLiteral("added"),
                             QStringLiteral("cover")};
    EXPECT_EQ(lireEnGardant(corps, champs),
              (QStringList{R"({name="A / B",rating="7.5",rating_5based=d:3.75,stream_id=i:12,year=null})",
                           R"({added="1700000000",stream_id="x"})", R"({cover={a=[i:1,i:2]},name="été"})"}));
    // Without a list every member is kept.
    EXPECT_EQ(lireEnGardant(corps, {}).first(),
              R"({category_ids=[i:4],direct_source="",name="A / B",num=i:1,rating="7.5",rating_5based=d:3.75,)"
              R"(stream_id=i:12,year=null})");
}

// Members kept in packed form read back as the value Qt's reader gives for
// them in the whole object: numbers whose text hides an integer, escapes
// that only Qt accepts, lone surrogates, names written twice or escaped,
// nested values; an absent member stays absent, a null one null.
TEST(LecteurDeListeJson, LesMembresGardesValentCeQueQtLit)
{
    const QByteArray longue(300, 'x');
    const QList<QByteArray> elements{
        R"({"a":3.0,"b":1e2,"c":-0.0,"d":100.000,"e":9007199254740993.0,"f":2.50,"g":1E2,"h":4.0e0})",
        R"({"a":9223372036854775807,"b":9223372036854775808,"c":-9223372036854775808,"d":-9223372036854775809})",
        R"({"a":18446744073709551615,"b":123456789012345678901234,"c":1.0e20,"d":1e-2,"e":-2147483649})",
        R"({"a":1.,"b":.5})",
        R"({"a":1e400})",
        R"({"a":1e-400})",
        R"({"autre":1e-400,"a":1})",
        R"({"a":2.5e-3,"b":-1E-2,"c":"S01e-02"})",
        R"({"a":"\ud800x","b":"\udc00","c":"\ud83d\ude00","d":"\u00e9\/\n\t\"\\"})",
        R"({"a":"a\qb","b":"\u00E9t\u00e9"})",
        "{\"a\":\"tab\there\",\"b\":\"\x01\"}",
        R"({"a":1,"a":2,"b":"x"})",
        R"({"a":1,"z":2,"z":3})",
        R"({"\u0061":"nom echappe","b\u00e9":1})",
        R"({"a":["u","v",[1,2.5]],"b":{"x":1,"x":2},"c":[{"y":true}],"d":[]})",
        R"({"a":true,"b":false,"c":null,"e":""})",
        "{\"a\":\"" + longue + "\",\"b\":\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"}",
        R"({"autre":{"profond":[[[{"k":"v"}]]]},"a":7})",
    };
    const QStringList champs{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                             QStringLiteral("e"), QStringLiteral("f"), QStringLiteral("g"), QStringLiteral("h"),
                             QStringLiteral("bé")};
    for (const QByteArray &element : elements) {
        SCOPED_TRACE(element.toStdString());
        const QByteArray corps = "[" + element + "," + element + "]";
        QJsonParseError erreur{};
        const QJsonDocument document = QJsonDocument::fromJson(element, &erreur);
        for (const QStringList &garder : {champs, QStringList{}}) {
            LecteurDeListeJson lecteur(QStringLiteral("panel.test"), garder);
            std::optional<EntreesDuPanel> entrees;
            try {
                lecteur.ajouter(corps);
                lecteur.terminer();
                entrees = lecteur.prendreEntrees();
            } catch (const ErreurHttp &) {
            }
            ASSERT_EQ(entrees.has_value(), erreur.error == QJsonParseError::NoError) << erreur.errorString().toStdString();
            if (!entrees)
                continue;
            ASSERT_EQ(entrees->size(), 2);
            const QJsonObject objet = document.object();
            for (qsizetype i = 0; i < 2; ++i) {
                for (const QString &champ : champs) {
                    const QJsonValue attendu = objet.value(champ);
                    const QJsonValue lu = entrees->at(i).value(champ);
                    EXPECT_EQ(lu.type(), attendu.type()) << champ.toStdString();
                    EXPECT_EQ(forme(lu), forme(attendu)) << champ.toStdString();
                    EXPECT_EQ(entrees->at(i).octetsDe(champ).isEmpty(), attendu.isUndefined()) << champ.toStdString();
                    EXPECT_EQ(entrees->at(i).octetsDe(champ), entrees->at(1 - i).octetsDe(champ));
                }
                EXPECT_EQ(entrees->at(i).octets(), entrees->at(1 - i).octets());
                if (garder.isEmpty()) {
                    EXPECT_EQ(forme(entrees->at(i).objet()), forme(objet));
                }
            }
        }
    }
}
