import QtQuick
import Quelso

// The "new" pill: an accented badge. Callers pass "NOUVEAU" or "NEW".
TorvBadge {
    accent: true
    echelle: 1
}
