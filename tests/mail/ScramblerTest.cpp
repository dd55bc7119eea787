// The password scrambler.
#include <gmock/gmock.h>

#include <QSet>
#include <QTemporaryDir>

#include "mail/VardEncryption.h"
#include "mail/msErrors.h"
#include "platform/registry/Registry.h"

using namespace kw::mail;

namespace {

// Each call builds its own scrambler, so nothing carries over between passes except the text and
// the key. The default key is the one StoredKey falls back to in the last test.
QByteArray Scramble(TActionType action, const QByteArray& input, const QByteArray& key = "5721") {
  TVardEncryption scrambler;
  scrambler.Key = key;
  scrambler.Action = action;
  scrambler.Input = input;
  scrambler.Execute();
  return scrambler.Output;
}

TEST(Scrambler, RoundTripsEveryCharacterCode) {
  QByteArray all;
  // Code 0 is left out. The counter is an int because a char could never pass 255 and end the
  // loop.
  for (int c = 1; c <= 255; ++c) all += static_cast<char>(c);
  for (const QByteArray key : {"5721", "", "k"}) {
    const QByteArray scrambled = Scramble(atEncryption, all, key);
    // Two hex digits for the start byte, then two for each character: 255 codes give 512 digits.
    EXPECT_EQ(scrambled.size(), 2 + 2 * all.size());
    EXPECT_EQ(scrambled, scrambled.toUpper());
    EXPECT_EQ(Scramble(atDecryption, scrambled, key), all);
    EXPECT_EQ(Scramble(atDecryption, scrambled.toLower(), key), all);
  }
}

TEST(Scrambler, ACode255AfterAByteOf255StillRoundTrips) {
  // A start or running byte of 255 followed by code 255 is the one ambiguous step; the random
  // start makes it rare, so many passwords full of 255s are tried.
  const QByteArray password = QByteArray("\xFF\xFF\x01\xFF", 4).repeated(16);
  for (int i = 0; i < 2000; ++i)
    ASSERT_EQ(Scramble(atDecryption, Scramble(atEncryption, password, "k"), "k"), password);
}

// The text decoded is "104090". Going back, 0x40 ^ '1' = 0x71, less the start 0x10 is 'a'; 0x90 ^
// '2' = 0xA2, less the previous scrambled byte 0x40 is 'b'.
TEST(Scrambler, FollowsTheAlgorithmByHand) {
  // Start 0x10, key "12": ('a' + 0x10) % 255 ^ '1' = 0x71 ^ 0x31 = 0x40; (0x40 + 'b') % 255 ^ '2' = 0xA2 ^ 0x32.
  EXPECT_EQ(Scramble(atDecryption, "1040" + QByteArray::number(0xA2 ^ 0x32, 16).toUpper(), "12"), "ab");
}

TEST(Scrambler, GivesDifferentTextsForTheSamePassword) {
  // The set drops repeats, so this fails only if all twenty passes give the same text.
  QSet<QByteArray> texts;
  for (int i = 0; i < 20; ++i) texts.insert(Scramble(atEncryption, "hello"));
  EXPECT_GT(texts.size(), 1);
  EXPECT_EQ(Scramble(atEncryption, "hello").size(), 12);
}

TEST(Scrambler, EmptyInputGivesEmptyOutputAndBadTextsThrow) {
  EXPECT_EQ(Scramble(atEncryption, ""), "");
  EXPECT_EQ(Scramble(atDecryption, ""), "");
  // A start byte with no characters after it is an error, unlike empty input. The next text has a
  // good start byte but a pair that is not hex.
  EXPECT_THROW(Scramble(atDecryption, "4A"), EConvertError);
  EXPECT_THROW(Scramble(atDecryption, "4AZZ"), EConvertError);
  EXPECT_THROW(Scramble(atDecryption, "not hex"), EConvertError);
}

// The first instance sets neither key nor action, so this also relies on encryption being the
// default action.
TEST(Scrambler, TwoInstancesWithTheDefaultKeyAgree) {
  TVardEncryption first, second;
  first.Input = "secret";
  first.Execute();
  second.Action = atDecryption;
  second.Input = first.Output;
  second.Execute();
  EXPECT_EQ(second.Output, "secret");
}

TEST(Scrambler, AccountPasswordsGoOutAsUtf8AndThoseStoredAsLatin1StayReadable) {
  for (const QString& typed : {QStringLiteral("secret"), QStringLiteral(u"café"), QStringLiteral(u"пароль"),
                               QStringLiteral(u"naïve€")}) {
    EXPECT_EQ(PasswordBytes(typed), typed.toUtf8()) << typed.toStdString();
    const QString stored = ScrambledPassword(typed);
    // The length follows the UTF-8 bytes, not the letters: "café" is 5 bytes, so 12 digits.
    EXPECT_EQ(stored.size(), 2 + 2 * typed.toUtf8().size());
    EXPECT_EQ(UnscrambledPassword(stored), typed.toUtf8());
  }
  // Passwords stored before: ASCII as it always was, Latin-1 letters as UTF-8.
  EXPECT_EQ(UnscrambledPassword(QString::fromLatin1(Scramble(atEncryption, "secret"))), "secret");
  // 0xE4 followed by 's' is not valid UTF-8, so the byte can only be read as Latin-1; it comes
  // back as the two bytes C3 A4.
  EXPECT_EQ(UnscrambledPassword(QString::fromLatin1(Scramble(atEncryption, "p\xE4ssword"))), QStringLiteral(u"pässword").toUtf8());
}

TEST(Scrambler, StoredKeyIsASettingWithABuiltInDefault) {
  QTemporaryDir root;
  // Points the registry at the temporary folder before the first read, so the default is seen with
  // no key stored there.
  qputenv("KW_REGISTRY_ROOT", root.path().toLocal8Bit());
  EXPECT_EQ(TVardEncryption::StoredKey(), "5721");
  kw::registry::TRegistry settings(kw::registry::RootKey::CurrentUser);
  ASSERT_TRUE(settings.OpenKey("\\Software\\Ze Ruzava 1.5\\DataMod", true));
  settings.WriteString("EncryptKey", "9876");
  // The same process sees the new value, so StoredKey must not keep its first answer.
  EXPECT_EQ(TVardEncryption::StoredKey(), "9876");
  qunsetenv("KW_REGISTRY_ROOT");
}

}  // namespace
