#pragma once
// The HTTP client's failure texts read as "no connection was made", and why.
// Defined with the client (http_client.cpp), which writes those texts.
#include <QString>

namespace quelso {

// What a failure text of this client says of a connection that was never
// made. The texts are read rather than the failure's kind because callers
// keep only the text (a logged detail, an import's error) and because texts
// of other clients use some of the same words.
enum class SansConnexion {
    aucune,            // nothing of the kind: an answer, a time-out, TLS, …
    nomInconnu,        // the name gives no address (or cannot be looked up)
    reseauInjoignable, // no network, or no route to the host
    portFerme,         // the host is there and refuses the port
    autre,             // no connection, for a reason the text does not give
};
SansConnexion sansConnexion(const QString &texte);

} // namespace quelso
