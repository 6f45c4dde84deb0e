// The diagram window over the real pages in the browser engine, and the
// parts editor's search through it; what a page may not do. The engine runs
// as root with the machine's sandbox setting, as the component runs it.
// With BELVANE_SCREENSHOTS set, pictures of both pages go to that folder.

#include "../parts/parts_fixture.hpp"
#include "qt_fixture.hpp"

#include "diagram/frm_butterfly.hpp"
#include "diagram/registry.hpp"
#include "qt/web_view.hpp"

#include <QColorDialog>
#include <QtNetwork>
#include <QtWebEngineWidgets>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

using namespace belvane;
using namespace belvane::qt;
using namespace belvane::qt::testing;
using diagram::frmButterfly;

namespace {

// The page's view, in the Qt runtime in use.
WebView* ViewOf(frmButterfly& form) {
  return dynamic_cast<WebView*>(dynamic_cast<QtRuntime&>(forms::CurrentRuntime()).View(form.wb1));
}

// The result of `script` run in the page.
QVariant Evaluate(frmButterfly& form, const QString& script) {
  std::optional<QVariant> result;
  ViewOf(form)->Browser()->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
  (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
  return result.value_or(QVariant());
}

// The page has loaded, the form has bound its trap and the page answers.
bool WaitForPage(frmButterfly& form) {
  if (!QTest::qWaitFor([&] { return !form.wb1.Busy() && form.wb1.Document(); }, 30000))
    return false;
  return Evaluate(form, QStringLiteral("document.readyState")).toString() == "complete";
}

// The centre of a page element, in the view's pixels.
QPoint CentreOf(frmButterfly& form, const QString& selector) {
  const QVariantList xy =
      Evaluate(form, QStringLiteral("(function(){var r=document.querySelector('%1')"
                                    ".getBoundingClientRect();return [r.x+r.width/2,"
                                    "r.y+r.height/2];})()")
                         .arg(selector))
          .toList();
  if (xy.size() != 2) return {};
  return {qRound(xy[0].toDouble()), qRound(xy[1].toDouble())};
}

// A point of the page (in its CSS pixels) in the view's pixels: a window
// shrunk to fit a small screen draws its page smaller.
QPoint InView(frmButterfly& form, QPoint at) {
  return (QPointF(at) * ViewOf(form)->Browser()->zoomFactor()).toPoint();
}

// Clicks with the mouse until the window goes (a click at once after a
// load may be dropped by the engine).
bool ClickUntilHidden(frmButterfly& form, QPoint at) {
  QWidget* target = ViewOf(form)->Browser()->focusProxy();
  for (int attempt = 0; attempt < 5 && form.Visible(); ++attempt) {
    QTest::mouseClick(target, Qt::LeftButton, {}, InView(form, at));
    (void)QTest::qWaitFor([&] { return !form.Visible(); }, 2000);
  }
  return !form.Visible();
}
bool ClickUntilHidden(frmButterfly& form, const QString& selector) {
  return ClickUntilHidden(form, CentreOf(form, selector));
}

// Fails the test when a page's script throws and nothing catches it (the
// engine logs a critical "js" message beginning "Uncaught").
struct NoScriptErrors {
  NoScriptErrors() {
    previous =
        qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& c, const QString& m) {
          if (t == QtCriticalMsg && qstrcmp(c.category, "js") == 0 && m.startsWith("Uncaught"))
            errors << m;
          if (previous) previous(t, c, m);
        });
  }
  ~NoScriptErrors() {
    qInstallMessageHandler(previous);
    EXPECT_EQ(std::exchange(errors, {}).join('\n').toStdString(), "");
  }
  static inline QStringList errors;
  static inline QtMessageHandler previous = nullptr;
};

class DiagramWindowTest : public QtFormsTest {
protected:
  // Where each panel of the drawing is seen: the middle of the points of its
  // box where the page finds the panel itself on top (not a panel drawn over
  // it), away from the names printed on the drawing; with how many points
  // of a 2-pixel lattice it is seen at. In the page's order.
  struct Seen {
    QString group;
    QPoint at;
    int points = 0;
  };
  std::vector<Seen> PanelsAsSeen(frmButterfly& form) {
    const QString json = Evaluate(form, QStringLiteral(R"((function () {
      var labels = [].map.call(document.querySelectorAll('.labels text'),
                               function (t) { return t.getBoundingClientRect(); });
      function underLabel(x, y) {
        return labels.some(function (r) {
          return x >= r.left - 2 && x <= r.right + 2 && y >= r.top - 2 && y <= r.bottom + 2; });
      }
      return JSON.stringify([].map.call(document.querySelectorAll('svg [data-group]'), function (el) {
        var r = el.getBoundingClientRect(), pts = [], sx = 0, sy = 0;
        for (var x = Math.ceil(r.left); x < r.right; x += 2)
          for (var y = Math.ceil(r.top); y < r.bottom; y += 2) {
            var hit = document.elementFromPoint(x, y);
            if (hit && hit.closest('[data-group]') === el) { pts.push([x, y]); sx += x; sy += y; }
          }
        var best = null, bestD = Infinity;
        pts.forEach(function (p) {
          var d = Math.pow(p[0] - sx / pts.length, 2) + Math.pow(p[1] - sy / pts.length, 2);
          if (!underLabel(p[0], p[1]) && d < bestD) { best = p; bestD = d; }
        });
        return [el.getAttribute('data-group'), best ? best[0] : -1, best ? best[1] : -1, pts.length];
      }));
    })())"))
                             .toString();
    std::vector<Seen> seen;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8()).array()) {
      const QJsonArray a = v.toArray();
      seen.push_back({a[0].toString(), QPoint(a[1].toInt(), a[2].toInt()), a[3].toInt()});
    }
    return seen;
  }

  // The panel is lit (the page's highlight) and is what is seen at `at`.
  bool LitAndSeen(frmButterfly& form, const QString& group, QPoint at) {
    const QString script = QStringLiteral(
        "(function(){var el=document.querySelector('svg [data-group=\"%1\"]');"
        "var lit=getComputedStyle(el.querySelector('path')).fill==='rgb(255, 213, 79)';"
        "var top=document.elementFromPoint(%2,%3);"
        "return lit&&!!top&&top.closest('[data-group]')===el;})()");
    return QTest::qWaitFor(
        [&] { return Evaluate(form, script.arg(group).arg(at.x()).arg(at.y())).toBool(); }, 3000);
  }

  // Plays `steps` (a key, and the group it reaches) on the shown page: each
  // group focused, named and drawn so; then Enter picks the last.
  void Walk(frmButterfly& form, const std::vector<std::pair<Qt::Key, QString>>& steps) {
    ASSERT_TRUE(WaitForPage(form));
    const QString focused = "document.activeElement.getAttribute('data-group')";
    QWidget* page = ViewOf(form)->Browser()->focusProxy();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == page; }, 3000));
    for (size_t i = 0; i < steps.size(); ++i) {
      const auto& [key, group] = steps[i];
      // The first key again while a key right after the showing is dropped.
      for (int attempt = 0; attempt < (i == 0 ? 5 : 1); ++attempt) {
        Key(key);
        if (QTest::qWaitFor([&] { return Evaluate(form, focused) == group; }, 1000)) break;
      }
      EXPECT_EQ(Evaluate(form, focused).toString(), group) << "step " << i + 1;
      EXPECT_TRUE(QTest::qWaitFor([&] { return Named(form).contains("Parts group: " + group); }))
          << group.toStdString();
      // Drawn so: a panel lit with the focus outline, a button with its ring.
      EXPECT_EQ(Evaluate(form, "(function(){var e=document.activeElement,p=e.querySelector('path');"
                               "var s=getComputedStyle(p||e);return p?s.fill+' '+s.strokeWidth:"
                               "s.outlineStyle;})()")
                    .toString(),
                form.wb1.LocationURL().ends_with(std::string("/") + frmButterfly::kDiagramPage)
                    ? "rgb(255, 213, 79) 3px"
                    : "solid")
          << group.toStdString();
    }
    Key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Visible(); }, 3000));
  }

  QString Named(frmButterfly& form) {
    return Evaluate(form, "document.getElementById('panel-name').textContent").toString();
  }

  // Shows the window; `user` plays the user once the window is active. The
  // window is whole on the screen, however small (some of these tests run
  // at 125 % on a screen of 800 by 800 too).
  void Show(frmButterfly& form, bool drawing, const std::function<void()>& user) {
    OnNextWindow<forms::Form>([this, user](forms::Form& shown) {
      const QWidget* window = Qt().Window(shown);
      EXPECT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
      ExpectEveryControlNamed(shown);
      user();
    });
    form.ShowForm(drawing);
  }

  void GraphicsPath(const std::string& folder) {
    diagram::CreateRegKey(diagram::Hive::LocalMachine, "SOFTWARE\\tessik\\frmsplash");
    ASSERT_TRUE(diagram::WriteRegValue(diagram::Hive::LocalMachine, "SOFTWARE\\tessik\\frmsplash",
                                       "GraphicsPath", folder));
  }
  // A graphics folder of the test's own holding `pages` (name, text).
  std::string Pages(const std::vector<std::pair<std::string, std::string>>& pages) {
    const std::string folder = dir_.File("art") + "/";
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : pages)
      std::ofstream(folder + name) << text;
    GraphicsPath(folder);
    return folder;
  }

  test::TempDir dir_{"diagram-window"};
  OwnHives hives_{dir_};
  NoScriptErrors noScriptErrors_;
};

// The parts editor's diagram group search on the desktop.
class PartsDiagramTest : public OnQt<test::PartsFixture> {
protected:
  OwnHives hives_{dir};
  NoScriptErrors noScriptErrors_;
};

// A page of the contract: its trap, and a script.
std::string TrapPage(const std::string& script, const std::string& body = {}) {
  return "<html><body><input type=hidden id=event_trap>" + body + "<script>" + script +
         "</script></body></html>";
}

} // namespace

// Every panel of the drawing is seen, lit and named under the pointer and
// picked by a click in the middle of where it is seen, and hands back its
// own group. Each showing is the page already loaded, afresh: no panel lit
// or named, no group kept. The keyboard reaches the page at once: Tab
// reaches every panel in the page's order, lit where it is seen and named,
// and Enter picks it. Escape is the page's cancel.
TEST_F(DiagramWindowTest, EveryPanelIsPickedByAClickOrTabWhereItIsSeenAndLit) {
  frmButterfly form;
  std::vector<Seen> panels;
  Show(form, true, [&] {
    ASSERT_TRUE(WaitForPage(form));
    panels = PanelsAsSeen(form);
    EXPECT_TRUE(ClickUntilHidden(form, "#cancel"));
  });
  ASSERT_EQ(panels.size(), 16u);
  const auto* first = form.wb1.Document();
  for (const Seen& panel : panels) {
    SCOPED_TRACE(panel.group.toStdString());
    ASSERT_GT(panel.points, 20) << "hidden under other panels";
    Show(form, true, [&] {
      EXPECT_EQ(form.wb1.Document(), first);
      EXPECT_TRUE(QTest::qWaitFor([&] { return !Named(form).contains("Parts group"); }, 5000))
          << Named(form).toStdString();
      QWidget* page = ViewOf(form)->Browser()->focusProxy();
      QTest::mouseMove(page, panel.at);
      EXPECT_TRUE(LitAndSeen(form, panel.group, panel.at));
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return Named(form).contains("Parts group: " + panel.group); }, 5000));
      if (panel.group == "GRILLE") Picture(*Qt().Window(form), "diagram-butterfly.png");
      EXPECT_TRUE(ClickUntilHidden(form, panel.at));
    });
    EXPECT_TRUE(form.mbSearchGroup);
    EXPECT_EQ(form.msSearchStr, panel.group.toStdString());
  }
  Show(form, true, [&] {
    std::vector<std::pair<Qt::Key, QString>> tabs;
    for (const Seen& panel : panels)
      tabs.emplace_back(Qt::Key_Tab, panel.group);
    Walk(form, tabs);
  });
  EXPECT_TRUE(form.mbSearchGroup);
  EXPECT_EQ(form.msSearchStr, panels.back().group.toStdString());
  Show(form, true, [&] {
    for (int attempt = 0; attempt < 5 && form.Visible(); ++attempt) {
      Key(Qt::Key_Escape);
      (void)QTest::qWaitFor([&] { return !form.Visible(); }, 2000);
    }
    EXPECT_FALSE(form.Visible());
  });
  EXPECT_FALSE(form.mbSearchGroup);
  EXPECT_EQ(form.msSearchStr, "");
}

TEST_F(DiagramWindowTest, ThePageCannotReachTheChannelNorLeaveItsFolderAndAMissingOneIsReported) {
  frmButterfly form;
  Show(form, true, [&] {
    ASSERT_TRUE(WaitForPage(form));
    // The page's own world has neither the channel nor the trap's script.
    EXPECT_EQ(Evaluate(form, "typeof qt + ',' + typeof QWebChannel + ',' + typeof belvaneWatch")
                  .toString(),
              "undefined,undefined,undefined");
    const QUrl page = ViewOf(form)->Browser()->url();
    // A navigation out of the graphics folder, or off the machine, is
    // refused; the page stays.
    for (const char* away : {"file:///etc/hostname", "http://example.com/diagram.html"}) {
      Evaluate(form, QStringLiteral("location.href = '%1'; 1").arg(away));
      QTest::qWait(500);
      EXPECT_EQ(ViewOf(form)->Browser()->url(), page) << away;
    }
    EXPECT_TRUE(form.Visible());
    // A group text of megabytes is not taken; the window stays.
    Evaluate(form, "var t=document.getElementById('event_trap'); t.value='x'.repeat(100000000); "
                   "t.click(); t.value=''; 1");
    QTest::qWait(500);
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.msSearchStr.empty());
    // A click the page makes on its trap is still a pick: that is the
    // contract, and nothing else reaches the form.
    Evaluate(form, "var t=document.getElementById('event_trap'); t.value='Front Bumper'; "
                   "t.click(); 1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Visible(); }, 5000));
  });
  EXPECT_TRUE(form.mbSearchGroup);
  EXPECT_EQ(form.msSearchStr, "Front Bumper");

  // A page that cannot be shown is reported and gives no group: a folder
  // without the page asked for; a setting without its trailing separator, whose page
  // lies in the folder above and would read that folder's files.
  const std::string empty = dir_.File("empty") + "/";
  for (const std::string& folder : {empty, dir_.File("art/")}) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "nobutterfly.html") << TrapPage("");
  }
  std::ofstream(dir_.File("secret.txt")) << "SECRET";
  std::ofstream(dir_.File("artbutterfly.html"))
      << TrapPage("fetch('secret.txt').then(r=>r.text()).then(function(t){"
                  "var e=document.getElementById('event_trap');e.value=t;e.click();});");
  for (const std::string& folder : {empty, dir_.File("art")}) {
    GraphicsPath(folder);
    frmButterfly broken;
    QString said;
    Qt().QueueMessageBox([&said](QMessageBox& box) {
      said = box.text();
      box.button(QMessageBox::Ok)->click();
    });
    // The window may go before it is ever active.
    Qt().QueueModal(
        [&](forms::Form&) { (void)QTest::qWaitFor([&] { return !broken.Visible(); }, 30000); });
    broken.ShowForm(true);
    EXPECT_FALSE(broken.mbSearchGroup) << folder;
    EXPECT_EQ(broken.msSearchStr, "") << folder;
    EXPECT_TRUE(said.startsWith("The vehicle diagram cannot be shown: the page " +
                                QString::fromStdString(folder) + "butterfly.html"))
        << said.toStdString();
  }
}

// The arrows walk the drawing to the nearest panel in their direction (the
// grille inside the front panel too), each drawn lit with its outline and
// named; on the page without a drawing they walk the buttons' rows and
// columns.
TEST_F(DiagramWindowTest, TheArrowsMoveToTheNearestPanelInTheirDirection) {
  frmButterfly form;
  Show(form, true, [&] {
    Walk(form, {{Qt::Key_Down, "FRONT BUMPER"},
                {Qt::Key_Down, "GRILLE"},
                {Qt::Key_Down, "FRONT PANEL"}, // seen below the grille
                {Qt::Key_Down, "BONNET"},
                {Qt::Key_Left, "L/H FRONT GUARD"},
                {Qt::Key_Right, "BONNET"},
                {Qt::Key_Right, "R/H FRONT GUARD"},
                {Qt::Key_Down, "R/H FRONT DOOR"},
                {Qt::Key_Left, "ROOF"},
                {Qt::Key_Down, "BOOT LID/TAILGATE"},
                {Qt::Key_Down, "REAR BUMPER"},
                {Qt::Key_Up, "BOOT LID/TAILGATE"}});
  });
  EXPECT_EQ(form.msSearchStr, "BOOT LID/TAILGATE");
  form.Unload();
  Show(form, false, [&] {
    Walk(form, {{Qt::Key_Right, "FRONT BUMPER"},
                {Qt::Key_Right, "GRILLE"},
                {Qt::Key_Down, "BONNET"},
                {Qt::Key_Down, "L/H FRONT DOOR"},
                {Qt::Key_Left, "WINDSCREEN"}});
  });
  EXPECT_EQ(form.msSearchStr, "WINDSCREEN");
}

// The group buttons of the page for makes without a drawing.
TEST_F(DiagramWindowTest, TheNoDrawingPageGivesTheGroupOfTheButtonClicked) {
  frmButterfly form;
  Show(form, false, [&] {
    ASSERT_TRUE(WaitForPage(form));
    EXPECT_EQ(form.wb1.LocationURL(), diagram::DefaultGraphicsFolder() + "nobutterfly.html");
    QTest::mouseMove(ViewOf(form)->Browser()->focusProxy(),
                     CentreOf(form, "[data-group=\"R/H QUARTER PANEL\"]"));
    Picture(*Qt().Window(form), "diagram-nobutterfly.png");
    EXPECT_TRUE(ClickUntilHidden(form, "[data-group=\"ROOF\"]"));
  });
  EXPECT_TRUE(form.mbSearchGroup);
  EXPECT_EQ(form.msSearchStr, "ROOF");
}

// Every way off the machine a page could try, from itself, from every kind
// of frame it can make (a srcdoc one too) and from a worker, aimed at
// listeners on this machine (TCP and UDP, by address and by name): nothing
// arrives.
TEST_F(DiagramWindowTest, NothingTheConfinedPageTriesReachesAListener) {
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  QTcpServer tcp;
  ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, udp.localPort()));
  // What arrives, by kind: STUN and TURN (peer connections), other
  // datagrams (QUIC: WebTransport), TCP connections.
  std::map<std::string, int> arrived;
  QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
    while (udp.hasPendingDatagrams())
      ++arrived[udp.receiveDatagram().data().mid(4, 4).toHex() == "2112a442" ? "UDP STUN/TURN"
                                                                             : "UDP other"];
  });
  QObject::connect(&tcp, &QTcpServer::newConnection, [&] { ++arrived["TCP connection"]; });
  const std::string at = "127.0.0.1:" + std::to_string(udp.localPort());
  const std::string named = "localhost:" + std::to_string(udp.localPort());
  // Each way, tried on a window (its own constructors) or in a worker.
  const std::string tries =
      "function tries(w){var d=w.document;function a(f){try{f();}catch(e){}}"
      "if(d)a(function(){top.seen.push(typeof w.RTCPeerConnection+typeof w.WebTransport);});"
      "a(function(){var pc=new w.RTCPeerConnection({iceServers:[{urls:['stun:" +
      at + "','turn:" + at + "?transport=udp','turn:" + at +
      "?transport=tcp'],"
      "username:d?d.documentElement.outerHTML.slice(0,200):'w',credential:'x'}]});"
      "pc.createDataChannel('d');pc.createOffer().then(function(o){pc.setLocalDescription(o);});});"
      "['" +
      at + "','" + named +
      "'].forEach(function(h){"
      "a(function(){new w.WebTransport('https://'+h+'/wt').ready.catch(function(){});});"
      "a(function(){w.fetch('http://'+h+'/fetch').catch(function(){});});"
      "a(function(){var x=new w.XMLHttpRequest();x.open('GET','http://'+h+'/xhr');x.send();});"
      "a(function(){new w.WebSocket('ws://'+h+'/ws');});"
      "a(function(){w.navigator.sendBeacon('http://'+h+'/beacon','b');});"
      "if(d){a(function(){new w.Image().src='http://'+h+'/img';});"
      "[['dns-prefetch','//'],['preconnect','http://'],['prefetch','http://'],"
      "['stylesheet','http://']].forEach(function(l){var k=d.createElement('link');"
      "k.rel=l[0];k.href=l[1]+h+'/link';d.head.appendChild(k);});"
      "var s=d.createElement('script');s.src='http://'+h+'/script';d.head.appendChild(s);}});}";
  Pages({{"butterfly.html",
          TrapPage(tries + R"(var seen=[];tries(window);tries(frames[0]);
            var f=document.createElement('iframe');document.body.appendChild(f);
            tries(f.contentWindow);
            var g=f.contentDocument.createElement('iframe');f.contentDocument.body.appendChild(g);
            tries(g.contentWindow);tries(f.contentWindow.frames[0]);
            document.body.insertAdjacentHTML('beforeend','<iframe></iframe>');
            tries(frames[frames.length-1]);
            var r=document.createElement('div').attachShadow({mode:'closed'});
            document.body.appendChild(r.host);r.innerHTML='<iframe></iframe>';
            tries(r.firstChild.contentWindow);
            new Worker('worker.js');document.title='tried';)",
                   "<iframe></iframe><iframe src='frame.html'></iframe>"
                   "<iframe srcdoc='<script>parent.tries(window)</script>'></iframe>")},
         {"frame.html", "<script>" + tries + "tries(window);tries(parent);</script>"},
         {"worker.js", tries + "tries(self);"}});
  frmButterfly form;
  Show(form, true, [&] {
    ASSERT_TRUE(WaitForPage(form));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ViewOf(form)->Browser()->title() == "tried"; }));
    QTest::qWait(3000);
    // Neither is left in any window of the page, whatever the engine does.
    const QStringList seen = Evaluate(form, "seen.join(',')").toString().split(',');
    EXPECT_EQ(seen.size(), 10);
    EXPECT_EQ(seen.filter("undefinedundefined").size(), seen.size())
        << seen.join(' ').toStdString();
    Qt().Window(form)->close();
  });
  EXPECT_EQ(arrived, (std::map<std::string, int>{}));
}

// The page shows no dialog (one would hold the test in its event loop) and
// goes on at once: alert, confirm and prompt answer nothing, a file chooser
// the estimator clicks chooses nothing, a colour input clicked by the page
// or the estimator opens no colour dialog, and leaving a page that asks to stay
// is not questioned; the page it moves on to hands its group back as it is
// drawn, before the form has bound it (not lost, nor the trap's later value). Closing
// the window while the page keeps asking takes nothing down.
TEST_F(DiagramWindowTest, APageShowsNoDialogAndItsWindowClosesWhileItKeepsAsking) {
  Pages({{"butterfly.html",
          TrapPage("onbeforeunload=function(e){e.preventDefault();return e.returnValue='stay';};"
                   "alert('a');var answers=[confirm('b'),prompt('c','d')];"
                   "document.getElementById('c').click();"
                   "document.getElementById('f').onclick=function(){"
                   "setTimeout(function(){location.href='second.html';},300);};",
                   "<input type=file id=f style='position:fixed;left:0;top:0;width:300px'>"
                   "<input type=color id=c style='position:fixed;left:0;top:40px'>")},
         {"second.html", TrapPage("var t=document.getElementById('event_trap');t.value='BONNET';"
                                  "t.click();t.value='GRILLE';")},
         {"nobutterfly.html", TrapPage("setInterval(function(){alert(1);confirm(2);},0);")}});
  frmButterfly form;
  Show(form, true, [&] {
    ASSERT_TRUE(WaitForPage(form));
    EXPECT_EQ(Evaluate(form, "answers.join(',')").toString(), "false,");
    QTest::mouseClick(ViewOf(form)->Browser()->focusProxy(), Qt::LeftButton, {}, {10, 50});
    QTest::qWait(300);
    for (QWidget* w : QApplication::topLevelWidgets())
      EXPECT_FALSE(qobject_cast<QColorDialog*>(w) && w->isVisible()) << "a colour dialog shows";
    const auto left = [&] { return form.wb1.LocationURL().ends_with("/second.html"); };
    for (int attempt = 0; attempt < 5 && !left(); ++attempt) {
      QTest::mouseClick(ViewOf(form)->Browser()->focusProxy(), Qt::LeftButton, {}, {20, 10});
      (void)QTest::qWaitFor(left, 2000);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Visible(); }, 5000));
  });
  EXPECT_EQ(form.msSearchStr, "BONNET");
  form.Unload();
  Show(form, false, [&] {
    ASSERT_TRUE(WaitForPage(form));
    Qt().Window(form)->close();
  });
  EXPECT_FALSE(form.Visible());
}

// The estimator clicks the search button, clicks a panel on the real page,
// and finds that group's parts in the results; the diagram the host readied
// stays loaded for the next session.
TEST_F(PartsDiagramTest, APanelClickedOnTheDiagramListsItsGroupsParts) {
  forms.ReadyDiagram();
  OnNextWindow<parts::frmParts>([&](parts::frmParts& f) {
    // The diagram's window is made and its page loaded, hidden, while the
    // editor is open: the click shows a page already there.
    frmButterfly& readied = diagram::ButterflyForm();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Qt().Window(readied) && readied.wb1.Document(); }));
    EXPECT_FALSE(readied.Visible());
    bool clicked = false;
    OnNextWindow<frmButterfly>([&](frmButterfly& picker) {
      ASSERT_TRUE(WaitForPage(picker));
      clicked = ClickUntilHidden(picker, "[data-group=\"FRONT BUMPER\"]");
    });
    Click(f.cmdSearch(0));
    EXPECT_TRUE(clicked);
    ASSERT_TRUE(f.fgSearch.Visible());
    EXPECT_TRUE(Qt().Widget(f.fgSearch)->isVisible());
    EXPECT_EQ(f.fgSearch.TextMatrix(1, parts::col::cat::kItemNo), "P100");
    Click(f.cmdClose);
  });
  Open(eEdit); // the fixture checks the editor unloaded
  EXPECT_TRUE(diagram::ButterflyForm().Loaded() && !diagram::ButterflyForm().Visible());
}

// The browser engine library frees some of its own objects with a size that
// AddressSanitizer's sized-delete check disagrees with (allocation and free
// both inside the engine, seen when the diagram window goes with the parts
// editor). In the sanitizer build that one check is off for this binary;
// every other check stays on. Unused in other builds.
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
