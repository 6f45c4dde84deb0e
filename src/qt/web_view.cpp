#include "qt/web_view.hpp"

#include "forms/controls.hpp"
#include "qt/form_window.hpp"
#include "qt/qt_runtime.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QWebChannel>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace belvane::qt {

namespace {

// Runs in the isolated world of every document, from its creation: numbers
// the elements the model's document holds, and passes clicks on the ones a
// form traps to the web channel (queued until the channel is up). A click
// made before the form has said which elements it traps (the page drawn,
// its elements not yet bound) is held, its element and value as they were,
// and passed on once the form has, if the form traps that element; its
// default action is not cancelled, as which elements are trapped is not yet
// known.
constexpr const char* kTrapScript = R"JS(
(function () {
  'use strict';
  var elements = [];
  var watched = new Set();
  var generation = -1;
  var bridge = null;
  var queue = [];
  var early = [];
  // One channel per world's window: a document that takes over the window
  // of the one before (a frame's first, empty document) runs this again,
  // and a second channel over the same transport would take the first's
  // answers as its own ("execCallbacks[...] is not a function").
  var hub = window.belvaneHub;
  if (!hub) {
    hub = window.belvaneHub = {bridge: null, waiting: []};
    new QWebChannel(qt.webChannelTransport, function (channel) {
      hub.bridge = channel.objects.belvanePage;
      hub.waiting.splice(0).forEach(function (f) { f(); });
    });
  }
  function connected() {
    bridge = hub.bridge;
    queue.splice(0).forEach(function (c) { bridge.elementClicked(c[0], c[1], c[2]); });
  }
  if (hub.bridge) connected(); else hub.waiting.push(connected);
  window.belvaneCollect = function () {
    elements = Array.prototype.slice.call(document.querySelectorAll('[id],[name]'), 0, 10000);
    return elements.map(function (el) {
      var value = ('value' in el && el.value !== null && el.value !== undefined) ? String(el.value) : '';
      return [el.tagName.toLowerCase(), el.id || '', el.getAttribute('name') || '', value];
    });
  };
  function pass(i, value) {
    // A group text is short; a page that hands back more gets a cut text
    // the form refuses, not megabytes through the channel.
    var call = [generation, i, String(value).slice(0, 4097)];
    if (bridge) bridge.elementClicked(call[0], call[1], call[2]); else queue.push(call);
  }
  window.belvaneWatch = function (g, indexes) {
    generation = g;
    watched = new Set(indexes);
    early.splice(0).forEach(function (c) {
      var i = elements.indexOf(c[0]);
      if (i >= 0 && watched.has(i)) pass(i, c[1]);
    });
  };
  document.addEventListener('click', function (e) {
    if (generation < 0) {
      if (early.length < 100) early.push([e.target, e.target.value]);
      return;
    }
    var i = elements.indexOf(e.target);
    if (i < 0 || !watched.has(i)) return;
    e.preventDefault();
    pass(i, e.target.value);
  }, true);
})();
)JS";

// Runs in the page's own world of every document and frame, before the
// page's scripts. The engine is started with no way to resolve or reach
// anything (EngineSwitches); this takes away, besides, what no request
// check sees: peer connections (STUN, TURN) and WebTransport (QUIC). A
// frame's own document gets this script too, but the first, empty document
// of a frame a script makes does not, so every window the page can reach
// is stripped before it is handed over: each frame element's window and
// document (in the document and in shadow roots), and the frames of a
// window as they are inserted.
constexpr const char* kNoPeerScript = R"JS(
(function () {
  'use strict';
  var names = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel',
               'RTCSessionDescription', 'RTCIceCandidate', 'RTCRtpSender', 'RTCRtpReceiver',
               'RTCRtpTransceiver', 'RTCDtlsTransport', 'RTCIceTransport', 'RTCSctpTransport',
               'RTCCertificate', 'RTCDTMFSender', 'RTCStatsReport', 'RTCPeerConnectionIceEvent',
               'RTCDataChannelEvent', 'RTCTrackEvent', 'RTCError', 'RTCErrorEvent',
               'MediaStreamTrackProcessor', 'MediaStreamTrackGenerator', 'WebTransport',
               'WebTransportError', 'WebTransportBidirectionalStream',
               'WebTransportDatagramDuplexStream'];
  var lengthOf = Object.getOwnPropertyDescriptor(window, 'length').get;
  var guarded = new WeakSet();
  function strip(w) {
    for (var i = 0; i < names.length; i++) {
      try { delete w[names[i]]; } catch (e) {}
    }
    try { delete w.Navigator.prototype.mediaDevices; } catch (e) {}
    try { delete w.Navigator.prototype.getUserMedia; } catch (e) {}
    try { delete w.Navigator.prototype.webkitGetUserMedia; } catch (e) {}
    try {
      if (guarded.has(w)) return;
      guarded.add(w);
      guard(w);
    } catch (e) {}
  }
  function sweep(w) {
    strip(w);
    var n = 0;
    try { n = lengthOf.call(w); } catch (e) { return; }
    for (var i = 0; i < n; i++) {
      try { sweep(w[i]); } catch (e) {}
    }
  }
  function windowOf(value) {
    try {
      if (value && value.defaultView) return value.defaultView;
    } catch (e) {}
    return value;
  }
  // The window's frame elements strip a frame's window, and the window
  // strips each frame inserted into its document, before either is seen.
  function guard(w) {
    [['HTMLIFrameElement', 'contentWindow'], ['HTMLIFrameElement', 'contentDocument'],
     ['HTMLFrameElement', 'contentWindow'], ['HTMLFrameElement', 'contentDocument'],
     ['HTMLObjectElement', 'contentWindow'], ['HTMLObjectElement', 'contentDocument'],
     ['Document', 'defaultView']].forEach(function (p) {
      var proto = w[p[0]] && w[p[0]].prototype;
      var d = proto && Object.getOwnPropertyDescriptor(proto, p[1]);
      if (!d || !d.get || !d.configurable) return;
      var get = d.get;
      Object.defineProperty(proto, p[1], {
        configurable: false, enumerable: d.enumerable,
        get: function () {
          var v = get.call(this);
          var frame = windowOf(v);
          if (frame && frame !== w) sweep(frame);
          return v;
        }
      });
    });
    // A colour input would open the engine's own colour dialog, which a
    // page could raise again and again: its activation is cancelled
    // (clicked, keyed or clicked by script) and it has no picker to show.
    w.addEventListener('click', function (e) {
      var t = e.target;
      if (t && t.tagName === 'INPUT' && String(t.type).toLowerCase() === 'color') e.preventDefault();
    }, true);
    try { delete w.HTMLInputElement.prototype.showPicker; } catch (e) {}
    var all = function () { sweep(w); };
    w.addEventListener('DOMNodeInserted', all, true);
    w.document.addEventListener('load', all, true);
    w.document.addEventListener('readystatechange', all, true);
  }
  sweep(window);
})();
)JS";

QString ChannelScript() {
  QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// Says why the browser engine cannot run (empty when it can), having
// readied it (PrepareWebEngine). Without its helper program the engine ends
// the process, so that is looked for first.
QString EngineProblem() {
  static const QString problem = [] {
    PrepareWebEngine();
    const QString helper = QStringLiteral("QtWebEngineProcess");
    QStringList candidates;
    if (const QString chosen = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH"); !chosen.isEmpty())
      candidates << chosen;
    else
      candidates << QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + helper
                 << QCoreApplication::applicationDirPath() + u'/' + helper;
    for (const QString& candidate : candidates)
      if (const QFileInfo info(candidate); info.isFile() && info.isExecutable()) return QString();
    return QStringLiteral("the web engine cannot start: its program %1 is not installed")
        .arg(candidates.join(QLatin1String(" or ")));
  }();
  return problem;
}

// The engine's switches that leave a page no way to resolve or reach
// anything: every name (and address) resolves to nothing, every request,
// loopback too, goes to a proxy that is not there, peer connections may use
// no UDP but through that proxy, and WebTransport (its own QUIC, which no
// request check sees) is gone, in workers too. docs/diagram.md says what
// each was measured to close.
constexpr const char* kNoNetworkSwitches[] = {
    "--host-resolver-rules=\"MAP * ~NOTFOUND\"",
    "--proxy-server=127.0.0.1:9",
    "--proxy-bypass-list=<-loopback>",
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
    "--disable-quic",
    "--dns-prefetch-disable",
};
// A list the engine takes once: the host's names and ours are joined.
constexpr const char* kNoNetworkBlinkFeatures = "--disable-blink-features=";
constexpr const char* kNoNetworkBlinkFeatureNames = "WebTransport";

// Whether a local file lies in the folder (a folder path with its trailing
// separator), compared on the cleaned absolute path, links resolved where
// the file exists.
bool InFolder(const QString& folder, const QUrl& url) {
  if (folder.isEmpty() || !url.isLocalFile()) return false;
  const QFileInfo info(url.toLocalFile());
  QString path =
      info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
  return path.startsWith(folder);
}

// The switches of a command line as the engine splits it: at spaces
// outside double quotes (the quotes kept, as the text is put back).
QStringList Switches(const QString& line) {
  QStringList switches;
  QString current;
  bool quoted = false;
  for (const QChar c : line) {
    if (c == u'"') quoted = !quoted;
    if (c == u' ' && !quoted) {
      if (!current.isEmpty()) switches << std::exchange(current, {});
      continue;
    }
    current += c;
  }
  if (!current.isEmpty()) switches << current;
  return switches;
}

} // namespace

namespace {
// The switches' variable as the host had it, put back once the engine has
// read it (EngineStarted).
std::mutex hostFlagsLock;
std::optional<QByteArray> hostFlags;
bool flagsOurs = false;
} // namespace

void PrepareWebEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Run as root, the engine ends the whole process at its first page
    // unless its sandbox is off, so for root it runs without one
    // (docs/diagram.md weighs that).
    const bool root = ::getuid() == 0 || ::geteuid() == 0;
    const char* const flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
    QStringList flags;
    if (qEnvironmentVariableIsSet(flagsVariable)) {
      flags = Switches(qEnvironmentVariable(flagsVariable));
    } else if (QCoreApplication::instance()) {
      // The engine reads the program's arguments after --webEngineArgs
      // only while the variable is unset: they are kept in it.
      const QStringList args = QCoreApplication::arguments();
      const qsizetype at = args.indexOf(QRegularExpression(
          QStringLiteral("--webEngineArgs"), QRegularExpression::CaseInsensitiveOption));
      for (qsizetype i = at + 1; at >= 0 && i < args.size(); ++i)
        flags << (args[i].contains(u' ') ? u'"' + args[i] + u'"' : args[i]);
    }
    if (root && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") &&
        !flags.contains(QStringLiteral("--no-sandbox")))
      qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QLatin1String prefix(kNoNetworkBlinkFeatures);
    QString names = QLatin1String(kNoNetworkBlinkFeatureNames);
    for (qsizetype i = flags.size(); i-- > 0;)
      if (flags[i].startsWith(prefix)) names = flags.takeAt(i).mid(prefix.size()) + u',' + names;
    flags << prefix + names;
    // Ours last: where a switch is given twice the engine takes the last.
    for (const char* flag : kNoNetworkSwitches)
      flags << QLatin1String(flag);
    // With a screen reader about, the pages' panels and buttons reach it
    // only when the engine builds their accessibility tree from the start:
    // it does not begin to on its own when Qt's accessibility comes on.
    const QLatin1String readable("--force-renderer-accessibility");
    if (QAccessible::isActive() && !flags.contains(readable)) flags << readable;
    std::lock_guard guard(hostFlagsLock);
    if (qEnvironmentVariableIsSet(flagsVariable)) hostFlags = qgetenv(flagsVariable);
    flagsOurs = true;
    qputenv(flagsVariable, flags.join(u' ').toUtf8());
  });
}

namespace {

// The engine has read its switches as it started: programs the host starts
// from now on do not inherit them.
void EngineStarted() {
  std::lock_guard guard(hostFlagsLock);
  if (!std::exchange(flagsOurs, false)) return;
  if (hostFlags)
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", *hostFlags);
  else
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

} // namespace

// The folder the page may use, shared with the request interceptor, which
// runs on the browser engine's own thread.
struct WebView::Confinement {
  std::mutex lock;
  QString folder;
  QString Folder() {
    std::lock_guard guard(lock);
    return folder;
  }
  void Folder(QString f) {
    std::lock_guard guard(lock);
    folder = std::move(f);
  }
  bool Allows(const QUrl& url) {
    if (url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data") ||
        url.scheme() == QLatin1String("qrc"))
      return true;
    return InFolder(Folder(), url);
  }
};

namespace {

class FolderOnly : public QWebEngineUrlRequestInterceptor {
public:
  FolderOnly(std::shared_ptr<WebView::Confinement> confinement, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), confinement_(std::move(confinement)) {}
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    if (!confinement_->Allows(info.requestUrl())) info.block(true);
  }

private:
  std::shared_ptr<WebView::Confinement> confinement_;
};

// The page shows no dialog: a box would hold the program in its own event
// loop, and a window closed meanwhile would be destroyed inside it. Alerts
// are dropped, confirm() and prompt() answer Cancel, no file is chosen,
// leaving the page is never questioned, and what the page asks permission
// or a choice for is refused without asking.
class ConfinedPage : public QWebEnginePage {
public:
  ConfinedPage(std::shared_ptr<WebView::Confinement> confinement, QWebEngineProfile* profile,
               QObject* parent)
      : QWebEnginePage(profile, parent), confinement_(std::move(confinement)) {
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
              setFeaturePermission(origin, feature, PermissionDeniedByUser);
            });
    connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
            [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
  }

protected:
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString& message) override {
    // The engine asks whether to leave a page (beforeunload) with this text.
    return message == QCoreApplication::translate(
                          "QWebEnginePage", "Are you sure you want to leave this page? Changes "
                                            "that you made may not be saved.");
  }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
    return false;
  }
  QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
    return {};
  }
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (url.scheme() == QLatin1String("about"))
      return url.toString() == QLatin1String("about:blank");
    return url.isLocalFile() && confinement_->Allows(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
  std::shared_ptr<WebView::Confinement> confinement_;
};

} // namespace

// ---- the bridge ----

PageBridge::PageBridge(WebView& view) : QObject(&view), view_(view) {}

void PageBridge::elementClicked(int generation, int index, const QString& value) {
  view_.Clicked(generation, index, value);
}

// ---- the view ----

namespace {

// The engine's view, or, when the engine cannot start, a label saying why:
// no engine object is made then, as making one would end the process.
QWidget* MakeBrowserWidget(QWidget* parent) {
  const QString problem = EngineProblem();
  if (problem.isEmpty()) return new QWebEngineView(parent);
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setText(QStringLiteral("The page cannot be shown: %1.").arg(problem));
  return label;
}

} // namespace

WebView::WebView(FormWindow& window, forms::WebBrowser& browser, QWidget* parent)
    : ControlView(window, browser, MakeBrowserWidget(parent)), browser_(browser),
      view_(qobject_cast<QWebEngineView*>(Widget())), channel_(new QWebChannel(this)),
      confinement_(std::make_shared<Confinement>()) {
  if (!view_) return; // the engine cannot start: Load reports it
  // No storage name: off the record. The profile must outlive its page, so
  // it goes once the page has gone.
  auto* profile = new QWebEngineProfile();
  EngineStarted();
  profile->setUrlRequestInterceptor(new FolderOnly(confinement_, profile));
  auto* page = new ConfinedPage(confinement_, profile, view_);
  connect(page, &QObject::destroyed, profile, &QObject::deleteLater);
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
  // What the page has no use for: plug-ins, screen capture, the clipboard,
  // and any address but the machine's public one for peer connections.
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
  settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);

  QWebEngineScript noPeers;
  noPeers.setName(QStringLiteral("belvane-no-peers"));
  noPeers.setInjectionPoint(QWebEngineScript::DocumentCreation);
  noPeers.setWorldId(QWebEngineScript::MainWorld);
  noPeers.setRunsOnSubFrames(true);
  noPeers.setSourceCode(QString::fromUtf8(kNoPeerScript));
  page->scripts().insert(noPeers);

  channel_->registerObject(QStringLiteral("belvanePage"), new PageBridge(*this));
  page->setWebChannel(channel_, kTrapWorld);
  QWebEngineScript trap;
  trap.setName(QStringLiteral("belvane-trap"));
  trap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  trap.setWorldId(kTrapWorld);
  trap.setRunsOnSubFrames(false);
  trap.setSourceCode(ChannelScript() + QString::fromUtf8(kTrapScript));
  page->scripts().insert(trap);

  view_->setPage(page);
  // The engine's own menu (save the page, view its source) is no use here.
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  // Each load's start and end, with its address: a load the page started
  // is followed, and the end of a load since left (a page that moves on as
  // it loads) is no concern.
  connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      Started(info.url());
      break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      if (info.url() == requested_) Loaded(true);
      break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
      if (info.url() == requested_) Loaded(false);
      break;
    default:
      break;
    }
  });
  connect(page, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status != QWebEnginePage::NormalTerminationStatus) Failed("the page stopped");
          });
}

WebView::~WebView() = default;

QString WebView::AllowedFolder() const { return confinement_->Folder(); }

void WebView::SyncAll() {
  ControlView::SyncAll();
  Load();
}

void WebView::ApplyFont() {
  ControlView::ApplyFont();
  // The page shrinks with a window shrunk to fit its screen, so it lays
  // out for the width it was drawn for.
  if (view_) view_->setZoomFactor(Window().Zoom());
}

void WebView::Sync(grid::Property property) {
  if (property == grid::Property::Location) Load();
}

void WebView::Load() {
  if (!Alive()) return;
  // The model follows a navigation the page made: nothing to load.
  if (!following_.empty() && following_ == browser_.LocationURL()) {
    following_.clear();
    return;
  }
  following_.clear();
  loading_ = browser_.LocationURL();
  elements_.clear();
  document_.reset();
  if (!view_) {
    // Reported from the message loop, as a load's end would be: the form
    // may still be on its way to the screen.
    if (!loading_.empty())
      QMetaObject::invokeMethod(
          this,
          [this, address = loading_] {
            if (Alive() && browser_.Busy() && browser_.LocationURL() == address)
              Failed(EngineProblem());
          },
          Qt::QueuedConnection);
    return;
  }
  if (loading_.empty()) {
    confinement_->Folder({});
    requested_ = QUrl(QStringLiteral("about:blank"));
    view_->setUrl(requested_);
    return;
  }
  const QUrl url =
      QUrl::fromUserInput(ToQString(loading_), QDir::currentPath(), QUrl::AssumeLocalFile);
  // The folder the form confines the page to, else the page's own folder.
  QString folder;
  const QString chosen = ToQString(browser_.ConfinedTo());
  if (!chosen.isEmpty() || url.isLocalFile()) {
    const QFileInfo dir(chosen.isEmpty() ? QFileInfo(url.toLocalFile()).absolutePath() : chosen);
    folder = dir.exists() ? dir.canonicalFilePath() : QDir::cleanPath(dir.absoluteFilePath());
    if (!folder.endsWith(u'/')) folder += u'/';
  }
  confinement_->Folder(folder);
  requested_ = url;
  if (!url.isLocalFile() || !confinement_->Allows(url)) {
    // Refused before it loads, and said so as a load's end would be.
    QMetaObject::invokeMethod(
        this,
        [this, address = loading_] {
          if (Alive() && browser_.Busy() && browser_.LocationURL() == address)
            Failed(QStringLiteral("it is not a file of the graphics folder"));
        },
        Qt::QueuedConnection);
    return;
  }
  view_->load(url);
}

// A load has started. One the view did not ask for is the page moving on to
// another page it may show: the model follows it, so its completion binds
// the new document as any other.
void WebView::Started(const QUrl& url) {
  if (!Alive() || url == requested_ || url.isEmpty()) return;
  // A navigation the page may not make is refused before it loads.
  const bool blank = url.toString() == QLatin1String("about:blank");
  if (!blank && !(url.isLocalFile() && confinement_->Allows(url))) return;
  requested_ = url;
  const std::string address = ToUtf8(url.isLocalFile() ? url.toLocalFile() : url.toString());
  following_ = address;
  browser_.Navigate(address);
  if (!Alive()) return;
  following_.clear();
  loading_ = address;
  elements_.clear();
  document_.reset();
}

// The page cannot be shown: the navigation completes with an error page
// that says why.
void WebView::Failed(const QString& why) {
  if (!Alive()) return;
  auto document = std::make_shared<forms::HtmlDocument>();
  document->IsErrorPage(true);
  document->Title(ToUtf8(why));
  Complete(std::move(document), {});
}

// The page has loaded: its elements are numbered in the isolated world and
// the model's navigation completes with them. A load of an address the
// model has since left is no concern.
void WebView::Loaded(bool ok) {
  if (!Alive() || loading_.empty() || loading_ != browser_.LocationURL() || !browser_.Busy())
    return;
  if (!ok) {
    Failed(view_->title());
    return;
  }
  const std::string address = loading_;
  QPointer<WebView> self(this);
  view_->page()->runJavaScript(
      QStringLiteral("belvaneCollect()"), kTrapWorld, [self, address](const QVariant& result) {
        if (!self || !self->Alive() || address != self->browser_.LocationURL() ||
            !self->browser_.Busy())
          return;
        auto document = std::make_shared<forms::HtmlDocument>();
        document->Title(ToUtf8(self->view_->title()));
        std::vector<forms::HtmlElement*> elements;
        for (const QVariant& item : result.toList()) {
          const QVariantList e = item.toList();
          if (e.size() != 4) continue;
          forms::HtmlElement& element =
              document->AddElement(ToUtf8(e[1].toString()), ToUtf8(e[0].toString()));
          element.Name(ToUtf8(e[2].toString()));
          element.Value(ToUtf8(e[3].toString()));
          elements.push_back(&element);
        }
        self->Complete(std::move(document), std::move(elements));
      });
}

void WebView::Complete(std::shared_ptr<forms::HtmlDocument> document,
                       std::vector<forms::HtmlElement*> elements) {
  ++generation_;
  document_ = document;
  elements_ = std::move(elements);
  RunHandler(ControlName(browser_) + "_DocumentComplete",
             [this, &document] { browser_.CompleteNavigation(document); });
  if (!Alive() || browser_.DocumentHandle() != document || !view_) return;
  window_.NameControl(browser_); // a browser no label names reads its page's title
  // The engine's own widget (the view's focus proxy) comes with the first
  // page: a browser that has the focus gives it the keyboard now.
  if (browser_.HasFocus()) window_.FollowFocus();
  // The page's script learns which elements the form now traps; a document
  // the page has left by then (the script is its own in each) needs not.
  QStringList trapped;
  for (std::size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i]->OnClick) trapped << QString::number(i);
  view_->page()->runJavaScript(
      QStringLiteral("typeof belvaneWatch === 'function' && belvaneWatch(%1, [%2])")
          .arg(generation_)
          .arg(trapped.join(QLatin1Char(','))),
      kTrapWorld);
}

void WebView::Clicked(int generation, int index, const QString& value) {
  if (!Alive() || generation != generation_ || index < 0 ||
      static_cast<std::size_t>(index) >= elements_.size())
    return;
  const std::shared_ptr<forms::HtmlDocument> document = document_.lock();
  if (!document || browser_.DocumentHandle() != document) return;
  forms::HtmlElement* element = elements_[static_cast<std::size_t>(index)];
  if (!element->OnClick) return;
  element->Value(ToUtf8(value));
  RunHandler(element->Id() + "_onclick", [element] { element->Click(); });
}

} // namespace belvane::qt
