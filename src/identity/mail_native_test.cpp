/*
 * Checks e-mail detection at two levels. The first tests feed literal lists to the pure functions;
 * the later ones write account files into a temporary home and read them through the platform
 * sources. The Linux test builds on itself: an empty home gives nothing, mail files give a mail
 * answer, and a git address added last takes over.
 */
#include "identity/mail_native.h"

#include <gtest/gtest.h>

#include "platform/mail_accounts.h"
#include "testing/temp_home.h"

namespace velto::identity::mail_native {
namespace {

using Strings = std::vector<std::string>;

TEST(MailNative, AddressListTrimsRequiresAtSignAndDropsCaseInsensitiveDuplicates) {
  // Seven raw values leave three: two lack "@" and two repeat an earlier address. "Élodie" and
  // "élodie" match only because the comparison lowers Unicode letters, not just ASCII.
  EXPECT_EQ(address_list({" Jean@Example.COM ", "jean@example.com", "bare-user", "", "\tÉlodie@exemple.fr\n",
                          "élodie@EXEMPLE.fr", "b@c"}),
            (Strings{"Jean@Example.COM", "Élodie@exemple.fr", "b@c"}));
}

TEST(MailNative, FirstSourceWithAnAddressAnswersAlone) {
  // "user" has no "@", so the contacts count as empty and the mail list answers; the online
  // address is not merged in.
  auto d = choose({"user"}, {" M@x.org", "n@x.org"}, {"i@x.org"});
  EXPECT_EQ(json::dump_compact(to_json(d)), R"({"primary":"M@x.org","all":["M@x.org","n@x.org"],"source":"mail"})");
  EXPECT_EQ(choose({"c@x.org"}, {"m@x.org"}, {}).source, DetectionSource::Contacts);
  EXPECT_EQ(choose({}, {}, {"i@x.org"}).source, DetectionSource::Icloud);
  // With nothing usable, "primary" is a JSON null, "all" stays an empty array and the "source" key
  // is absent.
  EXPECT_EQ(json::dump_compact(to_json(choose({}, {"nobody"}, {}))), R"({"primary":null,"all":[]})");
}

// A home folder with the account files of git, Evolution, Thunderbird and GNOME
// Online Accounts.
void write_fixtures(const testing::TempHome& home, bool with_git) {
  // On Linux git's user e-mail plays the part of the user's own card, so this file alone decides
  // whether the answer comes from "contacts".
  if (with_git) testing::write_file(home / ".gitconfig", "[user]\n\tname = Jeanne\n\temail = Jeanne@Example.com\n");
  testing::write_file(home / ".config/evolution/sources/1a.source",
                      "[Data Source]\nDisplayName=Work\nEnabled=true\nParent=\n\n"
                      "[Mail Identity]\nAddress= work@corp.example \nName=Jeanne\n");
  // Disabled source: its address must stay out of the expected list.
  testing::write_file(home / ".config/evolution/sources/2b.source",
                      "[Data Source]\nDisplayName=Old\nEnabled=false\n\n[Mail Identity]\nAddress=old@corp.example\n");
  // An address book has no [Mail Identity] section and so adds no address.
  testing::write_file(home / ".config/evolution/sources/3c.source",
                      "[Data Source]\nDisplayName=Contacts\n\n[Address Book]\nBackendName=local\n");
  // IsRelative=1 makes Path relative to .thunderbird, which is where prefs.js is written next.
  testing::write_file(home / ".thunderbird/profiles.ini",
                      "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\n");
  // The lines end in CRLF. WORK@ repeats the Evolution address in another case; the lower-case
  // spelling expected below therefore also fixes that Evolution is read before Thunderbird.
  testing::write_file(home / ".thunderbird/abcd.default/prefs.js",
                      "// Mozilla User Preferences\r\n"
                      "user_pref(\"mail.identity.id1.fullName\", \"Jeanne\");\r\n"
                      "user_pref(\"mail.identity.id1.useremail\", \"WORK@corp.example\");\r\n"
                      "user_pref(\"mail.identity.id2.useremail\", \"perso@mail.example\");\r\n");
  // The second account's Identity is a bare user name, so its address has to come from
  // PresentationIdentity.
  testing::write_file(home / ".config/goa-1.0/accounts.conf",
                      "[Account account_1]\nProvider=google\nIdentity=jeanne.d@gmail.example\n"
                      "PresentationIdentity=jeanne.d@gmail.example\nMailEnabled=true\n\n"
                      "[Account account_2]\nProvider=owncloud\nIdentity=jeanne\nPresentationIdentity=jeanne@cloud.example\n");
}

TEST(MailNative, LinuxSourcesReadFromFixtureAccountFiles) {
  testing::TempHome home;
  namespace m = platform::mail_accounts;
  EXPECT_TRUE(m::own_card_emails().empty());
  EXPECT_TRUE(m::mail_client_emails().empty());
  EXPECT_TRUE(m::online_account_emails().empty());
  EXPECT_EQ(json::dump_compact(to_json(detect_emails_native())), R"({"primary":null,"all":[]})");

  write_fixtures(home, false);
  EXPECT_EQ(address_list(m::mail_client_emails()), (Strings{"work@corp.example", "perso@mail.example"}));
  EXPECT_EQ(address_list(m::online_account_emails()), (Strings{"jeanne.d@gmail.example", "jeanne@cloud.example"}));
  EXPECT_EQ(json::dump_compact(to_json(detect_emails_native())),
            R"({"primary":"work@corp.example","all":["work@corp.example","perso@mail.example"],"source":"mail"})");

  // The mail files are still in place, so this shows that contacts win over mail and do not add to
  // it.
  testing::write_file(home / ".gitconfig", "[user]\n\temail = Jeanne@Example.com\n");
  EXPECT_EQ(json::dump_compact(to_json(detect_emails_native())),
            R"({"primary":"Jeanne@Example.com","all":["Jeanne@Example.com"],"source":"contacts"})");
}

TEST(MailNative, AVeryLongPreferenceLineIsReadWhole) {
  testing::TempHome home;
  // 300,010 characters: a reader with a fixed line buffer would cut the address or lose it.
  const std::string address = std::string(300000, 'a') + "@x.example";
  testing::write_file(home / ".thunderbird/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  testing::write_file(home / ".thunderbird/p/prefs.js",
                      "user_pref(\"mail.identity.id1.useremail\", \"" + address + "\");\n");
  EXPECT_EQ(platform::mail_accounts::mail_client_emails(), Strings{address});
}

TEST(MailNative, BrokenFilesYieldNothingAndOnlineAccountsAreTheLastResort) {
  testing::TempHome home;
  testing::write_file(home / ".thunderbird/profiles.ini", "garbage without sections\n\x01\x02");
  testing::write_file(home / ".config/evolution/sources/x.source", "[Mail Identity\nAddress=");
  testing::write_file(home / ".config/goa-1.0/accounts.conf", "[Account a]\nIdentity=only@online.example\n");
  // A value without "@" leaves the contacts empty, which lets the choice pass on to the online
  // account.
  testing::write_file(home / ".gitconfig", "[user]\n\temail = not-an-address\n");
  EXPECT_EQ(json::dump_compact(to_json(detect_emails_native())),
            R"({"primary":"only@online.example","all":["only@online.example"],"source":"icloud"})");
}

}  // namespace
}  // namespace velto::identity::mail_native
