// labels: unit
// A panel's synopsis made plain: tags out, line breaks kept, entities decoded
// once (an escaped tag stays text), and text that only looks like markup kept.
#include "core/texte_sans_balises.h"

#include <gtest/gtest.h>

using namespace quelso;

TEST(TexteSansBalises, SynopsesDesPanels)
{
    struct Cas {
        const char *brut, *plat;
    };
    const Cas table[] = {
        {"<b>Un film</b> &amp; son histoire.<br>Deuxième ligne.", "Un film & son histoire.\nDeuxième ligne."},
        {"Ligne un<br/>Ligne deux<BR >Ligne trois", "Ligne un\nLigne deux\nLigne trois"},
        {"<p>Premier paragraphe.</p><p>Second.</p>", "Premier paragraphe.\n\nSecond."},
        {"Un<br><br><br><br>deux", "Un\n\ndeux"},
        {"L&#39;été &#x2014; d&eacute;j&agrave; l&agrave;&nbsp;!", "L'été — déjà là !"},
        // Decoded once, after the tags went: an escaped tag reads as text.
        {"&lt;b&gt;gras&lt;/b&gt; &amp;lt;", "<b>gras</b> &lt;"},
        {"<script>alert(1)</script>Texte<style>p{}</style> seul", "Texte seul"},
        {"Avant<!-- note <b> -->après", "Avantaprès"},
        {"<a href=\"http://x\">Lien</a> <img src=x onerror=y>fin", "Lien fin"},
        // Text that only looks like markup stays.
        {"a < b > c, 3<4 & Tom & Jerry;", "a < b > c, 3<4 & Tom & Jerry;"},
        {"AT&T &unknown; &#0; &#xD800; &#99999999;", "AT&T &unknown; \uFFFD \uFFFD \uFFFD"},
        {"Sans fin <b", "Sans fin <b"},
        {"  <i>  espaces \t multiples  </i>  ", "espaces multiples"},
        {"<b></b><br>", ""},
    };
    for (const Cas &c : table)
        EXPECT_EQ(texteSansBalises(QString::fromUtf8(c.brut)), QString::fromUtf8(c.plat)) << c.brut;
}

TEST(TexteSansBalises, UnTexteSimpleResteTelQuel)
{
    // Neither '<' nor '&': the very text, its own line breaks and blanks kept.
    const QString simple = QString::fromUtf8("Un récit.\n\n  Suite   du récit 🎬");
    const QString rendu = texteSansBalises(simple);
    EXPECT_EQ(rendu, simple);
    EXPECT_TRUE(rendu.isSharedWith(simple));
    // With markup the text's own line breaks stay too.
    EXPECT_EQ(texteSansBalises(QStringLiteral("Un <b>récit</b>.\nSuite.")), QStringLiteral("Un récit.\nSuite."));
}
