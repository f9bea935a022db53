#pragma once
// A source read while the sealing key was still on its way (or while its
// keyring stays locked) holds its credentials as stored: sealed. Nothing may
// go to a panel or into a play address that way; work that needs them waits
// for the key without holding its thread, then opens them again.
#include "data/models.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

namespace quelso {

// How long such work waits for the key before it gives up.
inline constexpr std::chrono::milliseconds kAttenteDeLaCle{15'000};

// Whether a credential of the source (user name, password, playlist or guide
// address) is still in sealed form.
bool identifiantsScelles(const Source &source);

// The source with what is still sealed opened through the opener installed now.
Source rouvrirLesIdentifiants(Source source);

// `source` with its credentials open: at once when they are; else once the
// sealing key came or its keyring was found locked, at most `limite` later,
// the calling thread's loop going on meanwhile. `pour` names the waiting work
// in the log. What could not be opened stays sealed.
QCoro::Task<Source> avecLesIdentifiants(Source source, QString pour,
                                        std::chrono::milliseconds limite = kAttenteDeLaCle);

// Runs `suite` with `source`'s credentials opened as `avecLesIdentifiants`
// opens them, unless `gardien` is gone by then; at once when nothing is sealed.
void quandLesIdentifiantsSontOuverts(QObject *gardien, Source source, QString pour,
                                     std::function<void(const Source &)> suite);

} // namespace quelso
