// `belvane settings` as an administrator uses it: a value set, read and
// deleted in the hive the environment names, and a failure reported.
#include "../data/cli_run.hpp"
#include "../data/temp_dir.hpp"
#include "diagram/registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// `belvane <args>` on the hive file `machine`; standard output and error
// as one text.
belvane::test::CliResult Belvane(const std::string& machine, const std::string& args,
                                 const std::string& out = "out.txt") {
  static belvane::test::TempDir folder("settings-cli-run");
  auto run = belvane::test::RunBelvane(folder.Path(), args, "/dev/null", out,
                                       "BELVANE_MACHINE_SETTINGS='" + machine +
                                           "' BELVANE_USER_SETTINGS='" + machine + ".user' ");
  run.out += run.err;
  return run;
}

TEST(SettingsCli, SetGetAndDeleteAValueOfTheMachineWideHiveWithinTheLimits) {
  belvane::test::TempDir dir("settings-cli");
  const std::string hive = dir.File("machine.json");
  const std::string key = "'SOFTWARE\\tessik\\frmsplash'";

  EXPECT_EQ(Belvane(hive, "settings set " + key + " GraphicsPath /srv/art/").status, 0);
  belvane::diagram::SetHiveFilePath(belvane::diagram::Hive::LocalMachine, hive);
  EXPECT_EQ(belvane::diagram::GetMachineSetting("tessik", "frmsplash", "GraphicsPath", "/d/"),
            "/srv/art/");
  belvane::diagram::SetHiveFilePath(belvane::diagram::Hive::LocalMachine, "");

  EXPECT_EQ(Belvane(hive, "settings get 'software\\TESSIK\\frmsplash' graphicspath").out,
            "/srv/art/\n");
  EXPECT_EQ(Belvane(hive, "settings set --number " + key + " Count -5").status, 0);
  EXPECT_EQ(Belvane(hive, "settings get " + key + " Count").out, "-5\n");
  EXPECT_EQ(Belvane(hive, "settings set --number " + key + " Count lots").status, 2);
  EXPECT_EQ(Belvane(hive, "settings delete " + key + " Count").status, 0);
  const auto missing = Belvane(hive, "settings get " + key + " Count");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("no value \"Count\""), std::string::npos) << missing.out;
  // The per-user hive is another file.
  EXPECT_EQ(Belvane(hive, "settings get --user " + key + " GraphicsPath").status, 1);

  const auto refused = Belvane("/proc/no/such/settings.json", "settings set " + key + " A b");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("administrator"), std::string::npos) << refused.out;

  // Key paths beyond the limits are refused and change nothing.
  const std::string before = belvane::test::ReadFile(hive);
  for (const int names : {513, 40000}) {
    std::string path;
    for (int i = 0; i < names; ++i)
      path += "k\\";
    const auto deep = Belvane(hive, "settings set '" + path + "' V v");
    EXPECT_EQ(deep.status, 2) << names;
    EXPECT_NE(deep.out.find("at most 512 names"), std::string::npos) << deep.out.substr(0, 200);
  }
  EXPECT_EQ(belvane::test::ReadFile(hive), before);
  // Output that cannot be written is a failure, for every command.
  for (const std::string& args :
       {"settings get " + key + " GraphicsPath", std::string("version")}) {
    const auto lost = Belvane(hive, args, "/dev/full");
    EXPECT_EQ(lost.status, 2) << args;
    EXPECT_NE(lost.out.find("cannot write the output"), std::string::npos) << lost.out;
  }
}

} // namespace
