// A session on a sample form's real widgets: the window the form designed,
// the line edit's caret and selection kept in step with the model both
// ways, the clipboard's text typed through the form's filter, a check box
// by click and by the space bar.

#include "qt_fixture.hpp"
#include "sample_forms.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>

using namespace belvane::qt;
using namespace belvane::qt::testing;

TEST_F(QtFormsTest, TheLineEditsCaretAndTheModelsFollowEachOther) {
  frmLines form;
  RunModal(form, [&] {
    auto& grid = form.fgLines;
    QWidget* window = Runtime().Window(form);
    EXPECT_EQ(window->windowTitle(), "Lines");
    const Scale& scale = Runtime().GetScale();
    EXPECT_EQ(window->size(), QSize(scale.Pixels(7200), scale.Pixels(4200)));
    EXPECT_TRUE(GridOf(grid)->Table()->hasFocus()); // the first control of the tab order

    DoubleClickCell(grid, 3, frmLines::kColHours);
    auto* editor = qobject_cast<QLineEdit*>(WidgetOf(form.T1));
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->selectedText(), "3.50");
    Type("2x.5"); // the form refuses the x
    EXPECT_EQ(editor->text(), "2.5");
    Key(Qt::Key_Escape); // the model's text and caret, shown
    EXPECT_EQ(editor->text(), "3.50");
    EXPECT_EQ(editor->cursorPosition(), 4);
    Key(Qt::Key_Right); // the caret at the end, as the model has it: on to the next cell
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(grid.Col(), frmLines::kColFlag);

    // A click in a text box places the caret where the line edit puts it,
    // and the model takes it.
    auto* note = qobject_cast<QLineEdit*>(WidgetOf(form.txtNote));
    Click(form.txtNote);
    EXPECT_TRUE(note->hasFocus());
    Type("bonnet");
    QTest::mouseClick(note, Qt::LeftButton, {}, QPoint(3, note->height() / 2));
    EXPECT_EQ(form.txtNote.SelStart(), 0);
    Type("Left ");
    EXPECT_EQ(form.txtNote.Text(), "Left bonnet");
    EXPECT_EQ(note->text(), "Left bonnet");

    // The check box: a click, then the space bar.
    auto* check = qobject_cast<QCheckBox*>(WidgetOf(form.chkAuto));
    Click(form.chkAuto);
    EXPECT_EQ(form.chkAuto.Value(), belvane::forms::kChecked);
    EXPECT_TRUE(check->isChecked());
    Key(Qt::Key_Space);
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(form.chkAuto.Value(), belvane::forms::kUnchecked);
    Click(form.cmdClose);
  });
  EXPECT_FALSE(form.Loaded());
  EXPECT_FALSE(Runtime().Window(form)->isVisible());
  EXPECT_TRUE(Runtime().UnhandledErrors().empty());
}

TEST_F(QtFormsTest, ThePastedTextIsTypedSoTheFormFiltersIt) {
  frmLines form;
  RunModal(form, [&] {
    DoubleClickCell(form.fgLines, 1, frmLines::kColHours);
    QGuiApplication::clipboard()->setText("12a.7\nsecond line");
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form.fgLines.TextMatrix(1, frmLines::kColHours), "12.7");
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_X, Qt::ControlModifier); // cut: copied, and the text goes
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "12.7");
    EXPECT_EQ(form.fgLines.TextMatrix(1, frmLines::kColHours), "");
    Click(form.cmdClose);
  });
}
