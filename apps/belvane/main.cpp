// belvane: command-line tools for catalogue maintainers and host developers.
#include "commands.hpp"

#include "text/error.hpp"

#include <fmt/core.h>

#include <iostream>

// The project's version, given by the build (the packages carry the same).
#ifndef BELVANE_VERSION
#define BELVANE_VERSION "0.0.0"
#define BELVANE_VERSION_MAJOR 0
#define BELVANE_VERSION_MINOR 0
#define BELVANE_VERSION_PATCH 0
#endif

namespace belvane::cli {

// `belvane version` keeps the component's own form of the version
// (major.minor.revision as 1.00.0003); `belvane --version` gives the
// version of the package, as other programs do.
void RegisterVersion(CLI::App& app, int& exitCode) {
  auto* cmd = app.add_subcommand("version", "Print the version of Belvane");
  cmd->callback([&exitCode] {
    std::cout << fmt::format("belvane {}.{:02}.{:04}\n", BELVANE_VERSION_MAJOR,
                             BELVANE_VERSION_MINOR, BELVANE_VERSION_PATCH);
    exitCode = FinishOutput("belvane version", 0);
  });
}

} // namespace belvane::cli

int main(int argc, char** argv) {
  using namespace belvane::cli;
  CLI::App app{"belvane: tools for the Belvane quote-editing component (catalogues, field "
               "cipher, settings)"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "belvane " BELVANE_VERSION);
  int exitCode = 0;
  const RegisterFn groups[] = {
      RegisterVersion,
      RegisterField,
      RegisterCatalogue,
      RegisterSettings,
  };
  for (RegisterFn fn : groups)
    fn(app, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const belvane::Error& e) {
    std::cerr << "belvane: " << e.Description() << " (error " << e.Number() << ")\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "belvane: " << e.what() << "\n";
    return 2;
  }
  return exitCode;
}
