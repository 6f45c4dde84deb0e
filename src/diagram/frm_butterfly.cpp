#include "diagram/frm_butterfly.hpp"

#include "diagram/registry.hpp"
#include "forms/runtime.hpp"
#include "forms/window_preparer.hpp"
#include "text/error.hpp"
#include "text/strings.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace belvane::diagram {

frmButterfly::frmButterfly() : Form("frmButterfly") {
  wb1.OnDownloadComplete = [this] { wb1_DownloadComplete(); };
}

frmButterfly::~frmButterfly() { Unbind(); }

namespace {

constexpr const char* kCaption = "Search Parts";

std::string GraphicsFolder() {
  return GetMachineSetting("tessik", "frmsplash", "GraphicsPath", DefaultGraphicsFolder());
}

// The folder as the file system has it (links resolved, "." and ".."
// gone), with a trailing separator.
std::string Canonical(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) return {};
  std::filesystem::path clean = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) clean = absolute.lexically_normal();
  std::string text = clean.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// Whether `folder` (canonical, with its separator) is `place` or lies in it.
bool Within(const std::string& folder, std::string_view place) {
  return folder.compare(0, place.size(), place) == 0;
}

// The home folders a graphics folder may not hold: the user's and those of
// /home.
bool HoldsAHome(const std::string& folder) {
  std::vector<std::string> homes;
  if (const char* home = std::getenv("HOME"); home && *home) homes.push_back(Canonical(home));
  if (const std::string home = AccountHomeFolder(); !home.empty()) homes.push_back(Canonical(home));
  for (const std::string& home : homes)
    if (home != "/" && Within(home, folder)) return true;
  // /home itself and each folder just under it.
  return Within("/home/", folder) ||
         (Within(folder, "/home/") && folder.find('/', 6) == folder.size() - 1);
}

bool IsPage(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

} // namespace

std::string GraphicsFolderProblem(const std::string& folder) {
  const std::string refused = "The graphics folder \"" + folder + "\" (the setting GraphicsPath) ";
  const std::string advice = " Set GraphicsPath to the folder of the diagram pages, a folder of "
                             "their own holding butterfly.html and nobutterfly.html.";
  if (folder.empty()) return refused + "is empty." + advice;
  const std::string canonical = Canonical(folder);
  if (canonical.empty()) return refused + "cannot be found." + advice;
  // A page may read every file of its folder and below: not the system's
  // settings, keys or devices, nor anyone's home or hidden folders. The
  // shipped pages' own folder is the program's, wherever it was built or
  // installed (under /root, or ~/.local).
  const bool shipped = canonical == Canonical(DefaultGraphicsFolder());
  static constexpr std::array<std::string_view, 7> kPrivate = {
      "/root/", "/etc/", "/proc/", "/sys/", "/dev/", "/boot/", "/run/"};
  const auto* const privateFolder =
      std::find_if(kPrivate.begin(), kPrivate.end(),
                   [&](std::string_view place) { return Within(canonical, place); });
  if (!shipped && privateFolder != kPrivate.end())
    return refused + "is in " + std::string(*privateFolder) +
           ", which holds the system's own files (settings, keys, devices); a diagram page "
           "there could read them." +
           advice;
  const std::size_t dot = canonical.find("/.");
  if (!shipped && dot != std::string::npos)
    return refused + "is in the hidden folder " +
           canonical.substr(0, canonical.find('/', dot + 1) + 1) +
           ", where programs keep private settings and keys; a diagram page there could read "
           "them." +
           advice;
  // Folders that hold the system's or the users' files.
  static constexpr std::array<std::string_view, 23> kSystem = {"/",          "/bin/",
                                                               "/lib/",      "/lib32/",
                                                               "/lib64/",    "/libx32/",
                                                               "/media/",    "/mnt/",
                                                               "/opt/",      "/sbin/",
                                                               "/srv/",      "/tmp/",
                                                               "/usr/",      "/usr/bin/",
                                                               "/usr/lib/",  "/usr/local/",
                                                               "/usr/sbin/", "/usr/share/",
                                                               "/var/",      "/var/lib/",
                                                               "/var/tmp/",  "/usr/local/share/",
                                                               "/var/spool/"};
  if (std::find(kSystem.begin(), kSystem.end(), canonical) != kSystem.end())
    return refused + "is " + (canonical == "/" ? "the root folder" : "a system folder") +
           ", whose files a diagram page must not read." + advice;
  if (HoldsAHome(canonical))
    return refused + "is or holds a home folder, whose files a diagram page must not read." +
           advice;
  std::error_code ec;
  if (!std::filesystem::is_directory(canonical, ec))
    return refused +
           (std::filesystem::exists(canonical.substr(0, canonical.size() - 1), ec)
                ? "is not a folder."
                : "cannot be found.") +
           advice;
  if (!IsPage(canonical + frmButterfly::kDiagramPage) &&
      !IsPage(canonical + frmButterfly::kNoDiagramPage))
    return refused + "holds no diagram pages (neither butterfly.html nor nobutterfly.html)." +
           advice;
  return {};
}

void frmButterfly::ShowForm(bool pbEnableButterfly) {
  mbEnableButterfly = pbEnableButterfly;
  // A page that could not be shown last time is tried afresh.
  if (Loaded() && !mInputTag && !wb1.Busy()) Unload();
  mbPrepared = false;
  if (!Loaded()) {
    if (const std::string problem = GraphicsFolderProblem(GraphicsFolder()); !problem.empty()) {
      msSearchStr.clear();
      mbSearchGroup = false;
      forms::MsgBox("The vehicle diagram cannot be shown. " + problem, forms::msgbox::kExclamation,
                    kCaption);
      return;
    }
  }
  Show(forms::ShowStyle::Modal);
}

void frmButterfly::Prepare(bool pbEnableButterfly) {
  if (!forms::PreparesWindows()) return;
  LeaveOtherPage(pbEnableButterfly);
  if (Loaded()) return;
  if (!GraphicsFolderProblem(GraphicsFolder()).empty()) return;
  mbEnableButterfly = pbEnableButterfly;
  try {
    Load();
  } catch (const Error&) {
    return; // ShowForm loads it again and the error reaches its caller
  }
  mbPrepared = true;
  forms::PrepareWindow(*this);
}

void frmButterfly::Design() {
  Caption(kCaption);
  // 760 by 560 pixels at 96 dots per inch: the drawing and its cancel
  // button are readable whole, without scrolling.
  ScaleWidth(11400);
  ScaleHeight(8400);
  wb1.Move(0, 0, 11400, 8400);
}

// A window loaded (readied, or kept from an earlier showing) with another
// page than the one `drawing` and the graphics folder now call for goes.
void frmButterfly::LeaveOtherPage(bool drawing) {
  if (Loaded() && !Visible() &&
      mPage != GraphicsFolder() + (drawing ? kDiagramPage : kNoDiagramPage))
    Unload();
}

void frmButterfly::Form_Load() {
  mbSearchGroup = false;
  const std::string folder = GraphicsFolder();
  mPage = folder + (mbEnableButterfly ? kDiagramPage : kNoDiagramPage);
  // The page may read its folder as the setting names it, nothing above.
  wb1.ConfineTo(Canonical(folder));
  wb1.Navigate(mPage);
}

void frmButterfly::Form_Activate() {
  msSearchStr.clear();
  mbSearchGroup = false;
}

void frmButterfly::Form_Unload(int& /*cancel*/) {
  mbPrepared = false;
  // The page goes with the browser's state; its trap is no longer ours.
  Unbind();
}

// After every completed download, whoever started it (the page may move on
// to another page of its folder): hold the page and trap the clicks of its
// "event_trap" input. A page without one (or whose "event_trap" is not an
// input element, which cannot be trapped) leaves nothing bound: the user
// can only close the window. A page that could not be shown is reported
// and the window goes, giving no group.
void frmButterfly::wb1_DownloadComplete() {
  Unbind();
  mDocument = wb1.DocumentHandle();
  if (!mDocument) return;
  if (mDocument->IsErrorPage()) {
    CannotShow(mDocument->Title());
    return;
  }
  forms::HtmlElement* element = mDocument->Find("event_trap");
  if (!element || element->TagName() != "input") return;
  mInputTag = element;
  mInputTag->OnClick = [this] { return mInputTag_onclick(); };
}

void frmButterfly::CannotShow(const std::string& why) {
  Unbind();
  if (mbPrepared && !Visible()) return; // said when the estimator asks for it
  msSearchStr.clear();
  mbSearchGroup = false;
  std::string message =
      "The vehicle diagram cannot be shown: the page " + wb1.LocationURL() + " could not be loaded";
  if (!why.empty()) message += " (" + why + ")";
  message += ". Check the graphics folder (the setting GraphicsPath); the quote is as it was.";
  if (Visible()) Hide();
  forms::MsgBox(message, forms::msgbox::kExclamation, kCaption);
}

bool frmButterfly::mInputTag_onclick() {
  const std::string v = mInputTag ? mInputTag->Value() : std::string();
  // A page that hands back more than any group name is misbehaving: the
  // text is not taken and the window stays for the user to cancel.
  if (v.size() > kMaxGroupText) return false;
  if (text::LCase(v) != "cancel") {
    mbSearchGroup = true;
    msSearchStr = v;
  } else {
    msSearchStr.clear();
    mbSearchGroup = false;
  }
  Hide();
  return false; // the element's own action does not run
}

void frmButterfly::Unbind() {
  if (mInputTag) mInputTag->OnClick = nullptr;
  mInputTag = nullptr;
  mDocument.reset();
}

// ---- the thread's instance ----

namespace {
thread_local std::unique_ptr<frmButterfly> instance;
thread_local bool kept = false; // readied by the host, kept across sessions
} // namespace

frmButterfly& ButterflyForm() {
  if (!instance) instance = std::make_unique<frmButterfly>();
  return *instance;
}

frmButterfly* ButterflyFormIfCreated() noexcept { return instance.get(); }

void ReadyButterflyForm(bool pbEnableButterfly) {
  if (!forms::PreparesWindows()) return;
  kept = true;
  ButterflyForm().Prepare(pbEnableButterfly);
}

void UnloadButterflyForm() {
  if (instance && instance->Loaded() && !(kept && !instance->Visible())) instance->Unload();
}

} // namespace belvane::diagram
