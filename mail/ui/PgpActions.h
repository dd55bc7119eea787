#pragma once
// The PGP actions outside the send window: the check for the PGP program, the pass phrase prompt,
// decrypting the shown message with its signature report, adding a key found in the shown
// message to the public key ring, and inserting the user's own public key into a document. Each
// runs the PGP program of the settings; a failed run is reported with the program's reason.

#include <QString>
#include <optional>

#include "mail/PgpProgram.h"

namespace kw::words {
class TkwRichEdit;
}

namespace kw::mail {

// The PGP program of the settings, or nothing after the message "Can not find the PGP .exe file"
// with its path (also when the settings are not open).
std::optional<TPgpProgram> PgpProgramOrMessage();

// The pass phrase: the remembered one, else asked with `caption` (masked unless the settings say
// otherwise). False when the prompt was cancelled.
bool AskPassPhrase(const TPgpSettings& settings, const QString& caption, QString& passPhrase);
// After the program took `passPhrase`: remembered when the settings say so.
void PassPhraseAccepted(const TPgpSettings& settings, const QString& passPhrase);
// After a run that failed: a remembered pass phrase is forgotten, so that the next action asks,
// unless the program told that the pass phrase was not the cause.
void PassPhraseFailed(const EPgpError& error);

// Shows `message`, followed by the program's reason when it gave one.
void ShowPgpError(const QString& message, const EPgpError& error);

// Asks whether to add the keys of the armored `keyFile` to the public key ring, showing each key's
// ID, fingerprint, creation date and user IDs (a long one cut to a line), after a warning for every
// other key of the ring that one of those user IDs (whole, or as a contact keeps it) also names. False when the user declines,
// the file holds a secret key, or there are too many keys and user IDs to show. Throws EPgpError
// when the file holds no key.
bool ConfirmKeysToAdd(const TPgpProgram& pgp, const QString& keyFile);

// Decrypts the PGP message block of `view` (the shown message) and replaces the view's text by the
// plain text, an empty line and the signature report.
void DecryptMessageView(words::TkwRichEdit& view);
// Adds the first public key block of `view` to the public key ring once the user agreed, having
// seen each key's fingerprint and user IDs and a warning for each user ID the ring already has a key of.
void AddKeyFromMessageView(words::TkwRichEdit& view);
// Adds the armored public key of the user's own identity at the end of `document`.
void InsertOwnPublicKey(words::TkwRichEdit& document);

}  // namespace kw::mail
