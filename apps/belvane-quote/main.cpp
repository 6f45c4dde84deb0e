// belvane-quote: a small desktop quoting application over a quote database,
// the demo host of the component. It shows the quotes with their vehicles,
// opens the labour editor on a quote through CForms and the Qt runtime, and
// stores exactly what changed. File > Open quote database... shows another
// quote database.
//
//   belvane-quote [--catalogue LOCATION] [--quotes LOCATION]
//
// A location is an SQLite file or a PostgreSQL database ("postgresql://
// server/shop", or "postgresql:" and a connection string), for a shop whose
// workstations share one server.
//   belvane-quote --demo [--screenshots DIR]     (a scripted session)

#include "catalogue/catalogue.hpp"
#include "db/location.hpp"
#include "diagram/registry.hpp"
#include "entry/cforms.hpp"
#include "forms/runtime.hpp"
#include "qt/qt_runtime.hpp"
#include "quote_window.hpp"
#include "quotes/quote_store.hpp"
#include "sample_quotes.hpp"
#include "scripted_demo.hpp"
#include "text/error.hpp"

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QIcon>
#include <QtGlobal>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>

#ifndef BELVANE_INSTALLED_SAMPLE_CATALOGUE
#define BELVANE_INSTALLED_SAMPLE_CATALOGUE ""
#endif
#ifndef BELVANE_VERSION
#define BELVANE_VERSION "0.0.0"
#endif

namespace fs = std::filesystem;
using namespace belvane;

namespace {

// The catalogue: the one named, else $BELVANE_CATALOGUE, else (for a
// program run from its build tree, never an installed one) the sample
// catalogue the build wrote, else the component's default location when a
// catalogue is there, else the sample catalogue installed with the program.
std::string ChooseCatalogue(const std::string& named) {
  if (!named.empty()) return named;
  if (const char* env = std::getenv("BELVANE_CATALOGUE"); env && *env) return env;
  if (diagram::RunningFromBuildTree()) {
    std::string sample = diagram::BuildTreeFolder() + "/data/sample-catalogue.db";
    if (fs::exists(sample)) return sample;
  }
  std::string location = data::CatalogueLocation();
  std::string installed = BELVANE_INSTALLED_SAMPLE_CATALOGUE;
  if (!fs::exists(location) && !installed.empty() && fs::exists(installed)) return installed;
  return location;
}

// The quote database when none is named: quotes.db beside the catalogue,
// unless that folder is not the user's to write (the installed sample
// catalogue's, a shop's shared one): then the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share) under belvane-quote/.
std::string DefaultQuotes(const std::string& catalogue) {
  fs::path folder = fs::path(catalogue).parent_path();
  if (folder.empty()) folder = ".";
  const std::string installed = BELVANE_INSTALLED_SAMPLE_CATALOGUE;
  if (catalogue != installed && ::access(folder.c_str(), W_OK) == 0)
    return (folder / "quotes.db").string();
  fs::path data;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    data = xdg;
  } else {
    const char* home = std::getenv("HOME");
    data = fs::path(home && *home ? home : ".") / ".local" / "share";
  }
  fs::create_directories(data / "belvane-quote");
  return (data / "belvane-quote" / "quotes.db").string();
}

// Whether Qt has somewhere to draw: a platform named that needs no display
// (offscreen, minimal, vnc...), or an X or Wayland display.
bool HasDisplay(int argc, char** argv) {
  std::string_view platform;
  if (const char* env = std::getenv("QT_QPA_PLATFORM")) platform = env;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "-platform") platform = argv[i + 1];
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
  };
  if (platform.starts_with("wayland")) return set("WAYLAND_DISPLAY");
  if (platform.starts_with("xcb")) return set("DISPLAY");
  if (!platform.empty()) return true;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

constexpr const char* kNeedsDisplay =
    "belvane-quote: Belvane Quote needs a display, and none could be opened (DISPLAY or "
    "WAYLAND_DISPLAY names none, or it is out of reach). Run it on a desktop, or play the "
    "scripted session without one: belvane-quote --demo (offscreen).\n";

// Qt ends the program with an abort when its platform cannot start (a
// display named but out of reach): say so in words and exit with 1.
void NoPlatform(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    std::cerr << message.toStdString() << '\n';
    return;
  }
  std::cerr << kNeedsDisplay;
  std::_Exit(1);
}

} // namespace

int main(int argc, char** argv) {
  CLI::App cli("Belvane Quote: a desktop quoting application over a quote database, opening "
               "the labour editor on a quote and storing what changed.");
  std::string cataloguePath, quotesPath, screenshots = "belvane-quote-screenshots";
  bool demo = false;
  cli.add_option("--catalogue", cataloguePath,
                 "Catalogue database: a file or postgresql://... (default: $BELVANE_CATALOGUE, "
                 "else ~/.local/share/belvane/catalogue.db where it exists, else the sample "
                 "catalogue installed with the program, " BELVANE_INSTALLED_SAMPLE_CATALOGUE
                 "; a program run from its build tree takes that tree's sample catalogue first)")
      ->type_name("LOCATION");
  cli.add_option("--quotes", quotesPath,
                 "Quote database: a file or postgresql://... shared by a shop's workstations; "
                 "its tables are created, with sample quotes, when missing (default: quotes.db "
                 "beside the catalogue file, or in ~/.local/share/belvane-quote/ where that "
                 "folder is not writable)")
      ->type_name("LOCATION");
  cli.add_flag("--demo", demo,
               "Play a short scripted session, print it and save pictures of the windows (on "
               "fresh sample quotes unless --quotes is given)");
  cli.add_option("--screenshots", screenshots, "Folder for the scripted session's pictures")
      ->capture_default_str()
      ->type_name("DIR");
  // Qt's own options (-platform, -style, ...) pass through to Qt. The
  // command line is read before any window exists, so --help works without
  // a display.
  cli.allow_extras();
  cli.set_version_flag("--version", "belvane-quote " BELVANE_VERSION);
  CLI11_PARSE(cli, argc, argv);

  if (!HasDisplay(argc, argv)) {
    if (!demo) {
      std::cerr << kNeedsDisplay;
      return 1;
    }
    std::cerr << "belvane-quote: no display: the scripted session plays offscreen\n";
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  const QtMessageHandler qtMessages = qInstallMessageHandler(NoPlatform);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtMessages);
  QApplication::setApplicationName("belvane-quote");
  QApplication::setApplicationDisplayName("Belvane Quote");
  // The installed desktop entry and its icon (example.tarnwick.BelvaneQuote
  // .desktop, the theme's "belvane-quote"): the desktop ties the windows to them.
  QGuiApplication::setDesktopFileName("example.tarnwick.BelvaneQuote");
  QApplication::setWindowIcon(QIcon::fromTheme("belvane-quote"));

  try {
    const std::string catalogue = ChooseCatalogue(cataloguePath);
    if (!data::ParseLocation(catalogue).postgres && !fs::exists(catalogue)) {
      std::cerr << "belvane-quote: no catalogue at " << catalogue
                << " (build the sample one with `make`, or pass --catalogue FILE)\n";
      return 1;
    }
    data::SetCatalogueLocation(catalogue);
    // The scripted session starts from the sample quotes every time, on a
    // quote database of its own (quotes.db, as the window's caption shows
    // it, in a folder of its own) that goes when it ends.
    struct Scratch {
      fs::path folder;
      ~Scratch() {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
      }
    } scratch;
    if (quotesPath.empty()) {
      if (demo) {
        scratch.folder =
            fs::temp_directory_path() / ("belvane-quote-demo-" + std::to_string(getpid()));
        fs::remove_all(scratch.folder);
        fs::create_directories(scratch.folder);
        quotesPath = (scratch.folder / "quotes.db").string();
      } else if (data::ParseLocation(catalogue).postgres) {
        quotesPath = "quotes.db"; // a shared catalogue: the quotes in the working folder
      } else {
        quotesPath = DefaultQuotes(catalogue);
      }
    }
    data::QuoteStore store(quotesPath);
    const int added = quote::AddSampleQuotes(store);
    std::cout << "Catalogue: " << catalogue << "\nQuotes:    " << store.Where()
              << (added ? " (" + std::to_string(added) + " sample quotes added)" : std::string())
              << "\n";

    qt::QtRuntime runtime;
    forms::ScopedRuntime use(runtime);
    quote::QuoteWindow window(store);
    if (demo) return quote::RunScriptedDemo(window, runtime, screenshots, std::cout);
    // The editors open as large, and where, the estimator last left them
    // (the scripted session keeps the design's size, for its pictures).
    runtime.RememberWindowPlaces(qt::QtRuntime::DefaultWindowPlacesFile());
    window.show();
    // The diagram's page loads while the estimator picks a quote, and stays
    // loaded for every parts editor.
    CForms().ReadyDiagram();
    return QApplication::exec();
  } catch (const Error& e) {
    std::cerr << "belvane-quote: " << e.Description() << " (error " << e.Number() << ")\n";
    return 1;
  } catch (const std::exception& e) {
    // A folder that cannot be made, say: a message, not an abort.
    std::cerr << "belvane-quote: " << e.what() << "\n";
    return 1;
  }
}
