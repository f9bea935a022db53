import QtQuick
import Quelso

// The series page's similar rail: saga series, then similar series, then the
// saga films, as the page state's cards give them. The same row as the film
// page's, over the series page state's approach and open actions.
SimilairesDuFilm {}
