/*
 * Turns a message number into its text: numbers below 57100 are passed to the socket layer, the
 * others are looked up in a table here.
 */
#include "mail/msErrors.h"

#include <QHash>

namespace kw::mail {

QString MailText(int id) {
  // Built once, on the first call, and only read after that. A new id needs a row here too.
  static const QHash<int, const char*> texts = {
      {sSenderRequired, "The address of sender is required"},
      {sRecipientRequired, "At least one Recipient, CC or BCC must be entered"},
      {sMailMessageRequired, "MailMessage property must be assigned"},
      {sUserNameRequired, "UserName property is required"},
      {sPasswordRequired, "Password property is required"},
      {sMultipartPreamble, "This is a multipart message in MIME format"},
      {sUnableToRetrieveHeaders, "Unable to retrieve headers"},
      {sMissingContentType, "Missing required field: Content-Type"},
      {sNoClosingBoundary, "Cannot find closing boundary"},
      {sNoBoundary, "Cannot find boundary"},
      {sAttachmentDecodeError, "Error decoding the attachment"},
      {sNewsgroupRequired, "Newsgroup header is required"},
      {sSubjectRequired, "Subject header is required"},
  };
  // 57099 goes to the socket layer; 57105 passes this test, has no row and comes back as "Error
  // #57105".
  if (id < 57100) return net::ErrorText(id);
  const auto found = texts.constFind(id);
  if (found == texts.constEnd()) return QStringLiteral("Error #%1").arg(id);
  return QString::fromLatin1(found.value());
}

}  // namespace kw::mail
