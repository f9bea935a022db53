// labels: db
// Sources on a real catalogue file: credentials sealed at rest (and legacy
// plain values sealed at their next write), the identity fingerprint, stream
// addresses with credentials that would break a path, request headers, keys.
#include "core/journal.h"
#include "core/scellement.h"
#include "data/repo/repo.h"
#include "support/catalogue_scelle.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class Sources : public AvecCatalogueScelle {
protected:
    // What the sqlite3 program itself reads from the file.
    QString sqlite3(const QString &requete)
    {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {fichier(), requete});
        EXPECT_TRUE(p.waitForFinished(10'000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    static ChampsDeSource xtream(const QString &server, const QString &user, const QString &pass)
    {
        return ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream, server, user, pass, std::nullopt,
                              std::nullopt};
    }
};

TEST_F(Sources, MotsDePasseEtCodesScellesAuRepos)
{
    Repo repo(*db_);
    const QString secret = QStringLiteral("Zx9-tr0ub4dor");
    const qint64 id = repo.addSource(xtream(QStringLiteral("http://panel.example:8080"), QStringLiteral("alice"), secret));
    const QString stocke = sqlite3(QStringLiteral("select password from sources"));
    EXPECT_TRUE(stocke.startsWith(Scelleur::kPrefixe)) << stocke.toStdString();
    EXPECT_FALSE(stocke.contains(secret));
    EXPECT_EQ(repo.sourceParId(id)->password, secret);
    EXPECT_EQ(repo.sources().at(0).password, secret);
    EXPECT_EQ(repo.sources().at(0).kind, SourceKind::xtream);

    // Written before sealing existed: read as it is, sealed by the next update.
    c().executer(QStringLiteral("INSERT INTO sources(name, kind, password, m3u_url, created_at) VALUES "
                                "('Ancienne', 'm3u', 'plain-old', 'http://x/l.m3u', 0);"));
    const qint64 ancienne = c().dernierIdInsere();
    EXPECT_EQ(repo.sourceParId(ancienne)->password, u"plain-old");
    Source s = *repo.sourceParId(ancienne);
    repo.updateSource(ancienne, ChampsDeSource{s.name, s.kind, s.server, s.username, s.password, s.m3uUrl,
                                                QStringLiteral("http://x/epg.xml")});
    const QString apres = sqlite3(QStringLiteral("select password from sources where id = ") + QString::number(ancienne));
    EXPECT_TRUE(apres.startsWith(Scelleur::kPrefixe));
    EXPECT_EQ(repo.sourceParId(ancienne)->password, u"plain-old");
    EXPECT_EQ(repo.sourceParId(ancienne)->epgUrl, u"http://x/epg.xml");
    EXPECT_EQ(repo.sourceParId(ancienne)->m3uUrl, u"http://x/l.m3u");
    EXPECT_EQ(repo.sourceParId(ancienne)->kind, SourceKind::m3u);

    // The same for parental codes.
    const qint64 p = repo.addProfile(QStringLiteral("Enfants"), {.kids = true, .pin = QStringLiteral("4826")});
    EXPECT_TRUE(sqlite3(QStringLiteral("select pin from profiles")).startsWith(Scelleur::kPrefixe));
    EXPECT_FALSE(sqlite3(QStringLiteral("select pin from profiles")).contains(QStringLiteral("4826")));
    c().executer(QStringLiteral("UPDATE profiles SET pin = '9911' WHERE id = ?;"), {p});
    EXPECT_EQ(repo.profiles().at(0).pin, u"9911");
    repo.addProfile(QStringLiteral("Sans code"));
    EXPECT_EQ(sqlite3(QStringLiteral("select count(*) from profiles where pin is null")), u"1");

    // Neither value ever reaches the log.
    const QString tout = journal().join(u'\n');
    for (const QString &s : {secret, QStringLiteral("plain-old"), QStringLiteral("4826")})
        EXPECT_FALSE(tout.contains(s)) << s.toStdString();
}

TEST_F(Sources, AdressesAvecLeCompteScelleesEtFichiersPrives)
{
    Repo repo(*db_);
    const QString liste = QStringLiteral("http://fai.example/get.php?username=marc77&password=Qw3rty-9&type=m3u_plus");
    const QString guide = QStringLiteral("http://fai.example/xmltv.php?username=marc77&password=Qw3rty-9");
    const qint64 id = repo.addSource(
        ChampsDeSource{QStringLiteral("Liste"), SourceKind::m3u, std::nullopt, std::nullopt, std::nullopt, liste, guide});
    for (const QString &colonne : {QStringLiteral("m3u_url"), QStringLiteral("epg_url")}) {
        const QString stocke = sqlite3(QStringLiteral("select ") + colonne + QStringLiteral(" from sources"));
        EXPECT_TRUE(stocke.startsWith(Scelleur::kPrefixe)) << stocke.toStdString();
    }
    const QString dump = sqlite3(QStringLiteral(".dump"));
    EXPECT_FALSE(dump.contains(QStringLiteral("marc77")));
    EXPECT_FALSE(dump.contains(QStringLiteral("Qw3rty")));
    EXPECT_EQ(repo.sourceParId(id)->m3uUrl, liste);
    EXPECT_EQ(repo.sourceParId(id)->epgUrl, guide);
    repo.updateSource(id, ChampsDeSource{QStringLiteral("Liste"), SourceKind::m3u, std::nullopt, std::nullopt,
                                         std::nullopt, liste, std::nullopt});
    EXPECT_FALSE(sqlite3(QStringLiteral(".dump")).contains(QStringLiteral("marc77")));
    EXPECT_EQ(repo.sourceParId(id)->epgUrl, std::nullopt);

    // The data folder and every file the program keeps there are the user's alone.
    torvJournal(QStringLiteral("essai"));
    const auto mode = [](const QString &chemin) {
        struct stat etat {};
        EXPECT_EQ(::stat(QFile::encodeName(chemin).constData(), &etat), 0) << chemin.toStdString();
        return etat.st_mode & 07777;
    };
    const QString dossier = QFileInfo(fichier()).absolutePath();
    EXPECT_EQ(mode(dossier), 0700u);
    for (const QString &nom : {QStringLiteral("torv.sqlite"), QStringLiteral("torv.sqlite-wal"),
                               QStringLiteral("torv.sqlite-shm"), QStringLiteral("quelso.log")})
        EXPECT_EQ(mode(QDir(dossier).filePath(nom)), 0600u) << nom.toStdString();
}

TEST_F(Sources, SansScellementRienNEstEcrit)
{
    installerOuvreurDeSecrets(nullptr);
    Repo repo(*db_);
    EXPECT_THROW(repo.addSource(xtream(QStringLiteral("http://h"), QStringLiteral("u"), QStringLiteral("p"))),
                 ErreurEtat);
    EXPECT_EQ(sqlite3(QStringLiteral("select count(*) from sources")), u"0");
}

TEST_F(Sources, SourceActiveEtParId)
{
    Repo repo(*db_);
    EXPECT_EQ(repo.activeSource(), std::nullopt);
    const qint64 a = repo.addSource(xtream(QStringLiteral("http://a"), QStringLiteral("u"), QStringLiteral("p")));
    const qint64 b = repo.addSource(xtream(QStringLiteral("http://b"), QStringLiteral("u"), QStringLiteral("p")));
    c().executer(QStringLiteral("UPDATE sources SET active = 0 WHERE id = ?;"), {a});
    EXPECT_EQ(repo.activeSource()->id, b);
    EXPECT_EQ(repo.sourceById(a)->server, u"http://a");
    EXPECT_EQ(repo.sourceById(99), std::nullopt);
    EXPECT_EQ(repo.sourceParId(99), std::nullopt);
}

TEST(Empreintes, SourcesXtreamEtListes)
{
    const auto xt = [](const char *server, const char *user) {
        Source s;
        s.kind = SourceKind::xtream;
        s.server = QString::fromUtf8(server);
        s.username = QString::fromUtf8(user);
        s.password = QStringLiteral("secret");
        return Repo::empreinteSource(s);
    };
    const QString base = xt("http://Panel.Example:8080", "alice");
    EXPECT_EQ(base.size(), 12);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}$")).match(base).hasMatch());
    EXPECT_EQ(xt("http://panel.example:8080/", "alice"), base);
    EXPECT_EQ(xt("  HTTP://PANEL.EXAMPLE:8080/// ", " alice "), base);
    EXPECT_NE(xt("http://panel.example:8080", "bob"), base);
    // SHA-256 of "http://panel.example:8080|alice", first 12 hexadecimal digits.
    EXPECT_EQ(base, QString::fromLatin1(QCryptographicHash::hash("http://panel.example:8080|alice",
                                                                 QCryptographicHash::Sha256)
                                            .toHex()
                                            .left(12)));

    struct Cas {
        const char *a;
        const char *b;
        bool meme;
    };
    const Cas cas[] = {
        {"http://h.tv/get.php?username=u&password=p1&type=m3u", "https://H.TV/get.php/?username=u&password=p2", true},
        {"http://h.tv:80/Liste.m3u?username=u", "http://h.tv/liste.m3u?username=u&output=ts#x", true},
        {"https://h.tv:443/l?username=%20u", "http://h.tv/l?username=u", true},
        {"http://h.tv/l?username=u", "http://h.tv/l?username=v", false},
        {"http://h.tv:8080/l?username=u", "http://h.tv/l?username=u", false},
        {"/home/moi/liste.m3u/", "/HOME/moi/liste.m3u", true},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(Repo::identiteM3u(QString::fromUtf8(c.a)) == Repo::identiteM3u(QString::fromUtf8(c.b)), c.meme)
            << c.a << " / " << c.b << " : " << Repo::identiteM3u(QString::fromUtf8(c.a)).toStdString();
    }
    EXPECT_EQ(Repo::identiteM3u(QStringLiteral("http://h.tv:8080/A/?username=u")), u"h.tv:8080/a|u");
    EXPECT_EQ(Repo::identiteM3u(QStringLiteral("sans schema/")), u"sans schema");
    EXPECT_EQ(Repo::identiteM3u(std::nullopt), u"");
    EXPECT_EQ(Repo::urlNormalisee(std::nullopt), u"");
}

TEST(Adresses, FormesXtreamEtSegmentsEncodes)
{
    Source s;
    s.kind = SourceKind::xtream;
    s.server = QStringLiteral("http://panel.example:8080");
    s.username = QStringLiteral("alice");
    s.password = QStringLiteral("Zx9-tr0ub4dor");
    // Ordinary credentials: exactly the plain concatenation.
    EXPECT_EQ(Repo::adresseXtream(s, u"movie", QStringLiteral("1234"), QStringLiteral("mp4")),
              u"http://panel.example:8080/movie/alice/Zx9-tr0ub4dor/1234.mp4");
    s.username = QStringLiteral("a.b_c~d!$&'()*+,;=:@x");
    s.password = QStringLiteral("AZaz09-._~");
    EXPECT_EQ(Repo::adresseXtream(s, u"live", QStringLiteral("7"), QStringLiteral("ts")),
              u"http://panel.example:8080/live/a.b_c~d!$&'()*+,;=:@x/AZaz09-._~/7.ts");

    // Characters that would change the path, the query or the fragment.
    s.username = QStringLiteral("al ice");
    s.password = QStringLiteral("p/ss?#");
    const QString adresse = Repo::adresseXtream(s, u"movie", QStringLiteral("12/3"), QStringLiteral("mp4"));
    EXPECT_EQ(adresse, u"http://panel.example:8080/movie/al%20ice/p%2Fss%3F%23/12%2F3.mp4");
    const QUrl url(adresse, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_FALSE(url.hasQuery());
    EXPECT_FALSE(url.hasFragment());
    const QStringList segments = url.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    ASSERT_EQ(segments.size(), 4);
    EXPECT_EQ(QUrl::fromPercentEncoding(segments[2].toUtf8()), u"p/ss?#");
    EXPECT_EQ(QUrl::fromPercentEncoding(segments[1].toUtf8()), u"al ice");

    s.password = QStringLiteral("100%é");
    EXPECT_EQ(Repo::adresseXtream(s, u"series", QStringLiteral("9"), QStringLiteral("mkv")),
              u"http://panel.example:8080/series/al%20ice/100%25%C3%A9/9.mkv");

    // A user name or password of only points would be read as "this folder"
    // or "the folder above" and take a segment out of the path.
    struct Points {
        const char *utilisateur;
        const char *motDePasse;
        const char *attendue;
    };
    for (const Points &p : {Points{".", "..", "/movie/%2E/%2E%2E/5.mp4"}, Points{"..", "x", "/movie/%2E%2E/x/5.mp4"},
                            Points{"...", ".a.", "/movie/.../.a./5.mp4"}}) {
        s.username = QString::fromUtf8(p.utilisateur);
        s.password = QString::fromUtf8(p.motDePasse);
        const QString points = Repo::adresseXtream(s, u"movie", QStringLiteral("5"), QStringLiteral("mp4"));
        EXPECT_EQ(points, u"http://panel.example:8080" + QString::fromUtf8(p.attendue));
        const QStringList segments = points.mid(points.indexOf(u"/movie/")).split(u'/', Qt::SkipEmptyParts);
        EXPECT_EQ(segments.size(), 4) << p.attendue;
        EXPECT_FALSE(segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral("..")));
    }
}

TEST(Adresses, EntetesClesEtExtension)
{
    Source s;
    EXPECT_EQ(Repo::entetesDe(s), (QMap<QString, QString>{{"User-Agent", "VLC/3.0.20 LibVLC/3.0.20"}}));
    s.userAgent = QString();
    EXPECT_EQ(Repo::entetesDe(s), (QMap<QString, QString>{{"User-Agent", ""}}));
    // A stored agent cannot add header lines.
    s.userAgent = QStringLiteral("Lecteur/1.0\r\nX-Injecte: 1") + QChar(0) + QStringLiteral("\n");
    EXPECT_EQ(Repo::entetesDe(s).value(QStringLiteral("User-Agent")), u"Lecteur/1.0X-Injecte: 1");

    struct Cas {
        const char *cle;
        std::optional<QString> flux;
    };
    const Cas cas[] = {{"v:123", QStringLiteral("123")}, {"e:4:56", QStringLiteral("56")},
                       {"e:1:2:3", QStringLiteral("3")}, {"v:", std::nullopt},
                       {"sans", std::nullopt},          {"l:a", QStringLiteral("a")},
                       {"e:4:", QString()}};
    for (const Cas &c : cas)
        EXPECT_EQ(Repo::streamOfKey(QString::fromUtf8(c.cle)), c.flux) << c.cle;

    EXPECT_EQ(Repo::extensionDuDirect(QStringLiteral("ts")), u"ts");
    EXPECT_EQ(Repo::extensionDuDirect(QStringLiteral("TS")), u"m3u8");
    EXPECT_EQ(Repo::extensionDuDirect(std::nullopt), u"m3u8");
}

TEST_F(Sources, ExtensionDuDirectLueDansLesPreferences)
{
    Repo repo(*db_);
    EXPECT_EQ(repo.liveExt(), u"m3u8");
    db_->setKv(QStringLiteral("pref.live_format"), QStringLiteral("ts"));
    EXPECT_EQ(repo.liveExt(), u"ts");
}

} // namespace
