// Runs the `belvane field` commands as a catalogue maintainer would.
#include "../data/cli_run.hpp"
#include "../data/temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using belvane::test::CliResult;

// Each test gets its own temporary folder, dir_, holding test.key.
class FieldCli : public ::testing::Test {
protected:
  void SetUp() override {
    // The 72 hex digits are split over two lines with leading spaces, so a spread-out key file
    // must be read as one key.
    Write("test.key", "000102030405060708090A0B0C0D0E0F1011\n  "
                      "12131415161718191A1B1C1D1E1F20212223\n");
  }
  // Names are relative to the test folder.
  void Write(const std::string& name, const std::string& content) {
    belvane::test::WriteFile(dir_.File(name), content);
  }
  // Runs `belvane <args>` in the test folder with `input` on standard input.
  CliResult Belvane(const std::string& args, const std::string& input = "",
                    const std::string& out = "out.txt") {
    // Standard input is rewritten on every run, so no run reads the one before's input.
    Write("in.txt", input);
    // Runs inside dir_ with in.txt as standard input and out, by default out.txt, as standard
    // output.
    return belvane::test::RunBelvane(dir_.Path(), args, "in.txt", out);
  }
  belvane::test::TempDir dir_{"field-cli"};
};

TEST_F(FieldCli, EncryptArgumentsThenDecryptStandardInputReportingFailedValues) {
  // Each argument gives one hex line; the empty value still gives one block.
  const CliResult enc = Belvane("field encrypt --key-file test.key 12.50 '' 'Front Bumper Bar'");
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_EQ(enc.out, "C8FAD48D7DE50547\n518FA9E1F2E3FF6F\n"
                     "FE47DB7AF6B6D5DF4AC23AFA5BA864C8518FA9E1F2E3FF6F\n");
  // The enciphered lines go back in through standard input.
  const CliResult dec = Belvane("field decrypt --key-file test.key", enc.out);
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(dec.out, "12.50\n\nFront Bumper Bar\n");
  EXPECT_EQ(dec.err, "");
  // A column from a Windows file, last line without a line break.
  const CliResult crlf = Belvane("field encrypt --key-file test.key", "12.50\r\nFront Bumper Bar");
  // Each short value's line is 17 characters, 16 digits and a newline, so these slices are the
  // first and third lines. The CR is dropped and the missing final break is tolerated.
  EXPECT_EQ(crlf.out, enc.out.substr(0, 17) + enc.out.substr(34));

  // Failed values are reported with their line or argument; the rest go on.
  const CliResult bad = Belvane("field decrypt --key-file test.key",
                                "C8FAD48D7DE50547\nC8FAD48D7DE5054G\nC8FA\nC8FAD48D7DE50547\n");
  // Status 1 means some values failed; each failed value gets an empty line so the lines stay
  // aligned.
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "12.50\n\n\n12.50\n");
  for (const char* part : {"line 2: ", "(error 13)", "line 3: ", "(error 9)"})
    EXPECT_NE(bad.err.find(part), std::string::npos) << bad.err;
  // "--" ends the options, so "-5" is a value; argument 2 is refused for its check mark.
  const CliResult refused = Belvane("field encrypt --key-file test.key -- Guard 'Guard ✓' -5");
  EXPECT_EQ(refused.status, 1);
  // Two 17-character lines and one empty line.
  EXPECT_EQ(refused.out.size(), 17u + 1u + 17u);
  EXPECT_NE(refused.err.find("argument 2: "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("U+2713"), std::string::npos) << refused.err;
}

TEST_F(FieldCli, KeyFileProblemsAndLostOutputStopTheCommand) {
  // Four digits, too short for a key.
  Write("bad.key", "0102");
  // Named but empty is still named: an error, not the built-in key.
  const std::pair<const char*, const char*> failures[] = {
      {"field encrypt --key-file bad.key x", "bad.key"},
      {"field decrypt --key-file nowhere.key C8FAD48D7DE50547", "(error 53)"},
      {"field encrypt --key-file '' 12.50", "key file name is empty"}};
  // Each key-file problem stops with status 2 and writes nothing.
  for (const auto& [args, why] : failures) {
    const CliResult failed = Belvane(args);
    EXPECT_EQ(failed.status, 2) << args;
    EXPECT_EQ(failed.out, "") << args;
    EXPECT_NE(failed.err.find(why), std::string::npos) << failed.err;
  }

  // The help text names the default key path and the key's format.
  const CliResult help = Belvane("field encrypt --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("/etc/belvane/field-cipher.key"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("72 hexadecimal"), std::string::npos) << help.out;

  for (const char* args :
       {"field encrypt --key-file test.key 12.50", "field decrypt C8FAD48D7DE50547"}) {
    // Writing to /dev/full fails; both runs stop with status 2, and the second names no key file.
    const CliResult lost = Belvane(args, "", "/dev/full");
    EXPECT_EQ(lost.status, 2) << args;
    EXPECT_NE(lost.err.find("cannot write the output"), std::string::npos) << lost.err;
  }
}

} // namespace
