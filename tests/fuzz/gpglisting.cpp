// gpg's colon listing and status lines, as a damaged or hostile gpg might write them.
#include <QByteArray>

#include "mail/GpgListing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  for (auto kind : {kw::mail::TGpgListingKind::Keys, kw::mail::TGpgListingKind::Signatures,
                    kw::mail::TGpgListingKind::SecretKeys, kw::mail::TGpgListingKind::Fingerprints})
    kw::mail::PgpListingFromColons(text, kind, QStringLiteral("ring"));
  kw::mail::PgpReportFromStatus(text);
  return 0;
}
