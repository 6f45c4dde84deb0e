#pragma once
// frmButterfly: the vehicle diagram window ("Search Parts"). It shows a page
// of the graphics folder in its web browser wb1: "butterfly.html", a
// clickable drawing of the vehicle, or "nobutterfly.html", the panel groups
// as buttons, for makes without a drawing. The page does the picking and
// hands back one text through its input element "event_trap": the form
// traps that element's click, keeps the text and hides. The form knows
// nothing of panels, groups or who asked.
//
// A caller (the parts editor's group search):
//
//     diagram::frmButterfly& diagram = diagram::ButterflyForm();
//     diagram.ShowForm(hasDiagram);          // modal; returns when done
//     if (diagram.mbSearchGroup) search(diagram.msSearchStr);
//
// and, as it unloads itself, diagram::UnloadButterflyForm(), which unloads
// the thread's diagram window if it was ever made and creates none.
//
// The graphics folder is the machine-wide setting "GraphicsPath" of
// application "tessik", section "frmsplash" (registry.hpp); without one it
// is DefaultGraphicsFolder(). The folder text is joined to the page's file
// name as it stands, so it ends with a separator. The page may read only
// that folder (and below): a folder GraphicsFolderProblem refuses is
// reported with a message, and so is a page that cannot be shown (a missing
// page, a web engine that cannot start); the window then gives no group and
// the caller carries on.

#include "forms/controls.hpp"
#include "forms/form.hpp"

#include <memory>
#include <string>

namespace belvane::diagram {

class frmButterfly : public forms::Form {
public:
  frmButterfly();
  ~frmButterfly() override;

  // Keeps the flag (a drawing exists for the vehicle) and shows the window
  // modally; returns when the window is hidden or closed. The first call
  // loads the window and its page; later ones show the page already loaded.
  void ShowForm(bool pbEnableButterfly);
  // Readies the window while the caller's window opens, where the runtime
  // makes windows ahead (the desktop): the form loads its page, hidden, so
  // that the first ShowForm shows a page already loaded. Nothing when the
  // graphics folder may not be shown (ShowForm says why) or the form is
  // loaded already with the page the flag and the graphics folder call for
  // (a window loaded with another page, readied or kept, goes: ShowForm
  // shows a loaded window's page whatever the flag). A
  // page readied that cannot be shown is not reported until ShowForm, which
  // loads it afresh.
  void Prepare(bool pbEnableButterfly);

  // The answer, read after ShowForm: the group text picked on the page
  // (empty when nothing was picked), and whether a group was picked.
  std::string msSearchStr;
  bool mbSearchGroup = false;

  forms::WebBrowser wb1{*this, "wb1"};

  // The page file names, and the setting that locates their folder.
  static constexpr const char* kDiagramPage = "butterfly.html";
  static constexpr const char* kNoDiagramPage = "nobutterfly.html";
  // The longest group text taken from a page; a longer one is ignored.
  static constexpr std::size_t kMaxGroupText = 1024;

protected:
  void Design() override;
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

private:
  void wb1_DownloadComplete();
  bool mInputTag_onclick();
  void Unbind();
  void CannotShow(const std::string& why);
  void LeaveOtherPage(bool drawing);

  bool mbEnableButterfly = false;
  bool mbPrepared = false; // loaded by Prepare, not yet shown
  std::string mPage;       // the page the form loaded
  std::shared_ptr<forms::HtmlDocument> mDocument;
  forms::HtmlElement* mInputTag = nullptr;
};

// Why a graphics folder may not be shown to a page, in the user's words;
// empty when it may. A page reads everything in its folder and below, so the
// folder is none of the system's private places (/root, /etc, /proc, /sys,
// /dev, /boot, /run, and below) and no hidden folder (both but the shipped
// pages' own), not the root, a top system folder, a home folder or one holding a
// home, and it holds butterfly.html or nobutterfly.html. `folder` is the
// setting's text.
std::string GraphicsFolderProblem(const std::string& folder);

// The calling thread's diagram window, created on first use and kept.
frmButterfly& ButterflyForm();
// The calling thread's diagram window if it was ever created, else nullptr.
frmButterfly* ButterflyFormIfCreated() noexcept;
// Readies the calling thread's diagram window as a host starts, where the
// runtime makes windows ahead, and keeps it readied across the editors'
// sessions: the first click on an editor's diagram button, even as soon as
// the editor's window appears, shows a page already loaded. The flag: the
// page with the drawing (most makes have one); an editor whose vehicle
// calls for the other page readies that one instead.
void ReadyButterflyForm(bool pbEnableButterfly = true);
// Unloads the calling thread's diagram window when it exists and is
// loaded, unless it is hidden and kept readied (ReadyButterflyForm);
// creates nothing.
void UnloadButterflyForm();

} // namespace belvane::diagram
