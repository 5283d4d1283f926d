// The application-wide filter with a real web pane: the page itself must not
// see the right button or the swallowed shortcuts, while other keys and
// Ctrl+C reach their targets.
#include "ui/ApplicationEvents.h"

#include "ui/WebPane.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kavimo;

namespace {

// Counts what reaches the page: keys by name (with Ctrl as "C-"), mouse
// buttons, context menu requests.
const char* const kPage = R"(<html><body style="height:400px">
<input id="box" value="hello">
<script>
window.seen = [];
document.addEventListener('keydown', e => seen.push((e.ctrlKey ? 'C-' : '') + e.key.toLowerCase()));
document.addEventListener('mousedown', e => seen.push('button' + e.button));
document.addEventListener('contextmenu', e => seen.push('menu'));
</script></body></html>)";

class ApplicationEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(400, 300);
        auto* column = new QVBoxLayout(&window);
        edit = new QLineEdit(QStringLiteral("abc"), &window);
        pane = new WebPane(&window);
        column->addWidget(edit);
        column->addWidget(pane, 1);
        events.addWebPane(pane);
        events.install();
        window.show();
        QSignalSpy loaded(pane, &QWebEngineView::loadFinished);
        pane->setHtml(QString::fromLatin1(kPage));
        ASSERT_TRUE(loaded.wait(20000));
        ASSERT_TRUE(pane->focusProxy()) << "the page draws into a child widget";
    }

    // What the page has seen up to and including `last`, the final event a
    // test sends: the page handles its input in order.
    QStringList seen(const QString& last) {
        QStringList result;
        for (int i = 0; i < 100 && !result.contains(last); ++i) {
            bool done = false;
            pane->page()->runJavaScript(QStringLiteral("seen.join(',')"), [&](const QVariant& v) {
                result = v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
                done = true;
            });
            for (int j = 0; j < 500 && !done; ++j)
                QTest::qWait(10);
            if (!result.contains(last))
                QTest::qWait(50);
        }
        return result;
    }

    QWidget window;
    QLineEdit* edit = nullptr;
    WebPane* pane = nullptr;
    ApplicationEvents events;
};

TEST_F(ApplicationEventsTest, PageGetsNeitherRightButtonNorContextMenu) {
    QWidget* render = pane->focusProxy();
    const QPoint at(50, 100);
    QTest::mouseClick(render, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, render->mapToGlobal(at));
    QApplication::sendEvent(render, &menu);
    QTest::mouseClick(render, Qt::LeftButton, {}, at);
    EXPECT_EQ(seen(QStringLiteral("button0")), QStringList{"button0"});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(pane->contextMenuPolicy(), Qt::NoContextMenu);

    // Outside the web panes the right button passes.
    QSignalSpy asked(edit, &QWidget::customContextMenuRequested);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    QTest::mouseClick(edit, Qt::RightButton, {}, edit->rect().center());
    QContextMenuEvent editMenu(QContextMenuEvent::Mouse, edit->rect().center(),
                               edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &editMenu);
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(ApplicationEventsTest, SwallowedShortcutsNeverReachThePage) {
    QWidget* render = pane->focusProxy();
    pane->setFocus();
    for (Qt::Key key : {Qt::Key_N, Qt::Key_A, Qt::Key_F})
        QTest::keyClick(render, key, Qt::ControlModifier);
    QTest::keyClick(render, Qt::Key_X);
    QTest::keyClick(render, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(render, Qt::Key_N); // N alone is a key like any other
    const QStringList keys = seen(QStringLiteral("n"));
    EXPECT_EQ(keys.filter(QStringLiteral("C-n")), QStringList());
    EXPECT_EQ(keys.filter(QStringLiteral("C-a")), QStringList());
    EXPECT_EQ(keys.filter(QStringLiteral("C-f")), QStringList());
    EXPECT_TRUE(keys.contains(QStringLiteral("x"))) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("C-c"))) << keys.join(' ').toStdString();
    EXPECT_TRUE(keys.contains(QStringLiteral("n"))) << keys.join(' ').toStdString();
}

TEST_F(ApplicationEventsTest, WidgetsKeepCtrlCButNotTheSwallowedShortcuts) {
    QShortcut newWindow(QKeySequence(QStringLiteral("Ctrl+N")), &window);
    QSignalSpy fired(&newWindow, &QShortcut::activated);
    edit->setFocus();
    edit->selectAll();
    edit->setCursorPosition(3); // nothing selected, the cursor at the end
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(edit->hasSelectedText()) << "Ctrl+A selected all";
    QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 0);

    edit->setSelection(0, 2);
    QApplication::clipboard()->setText(QStringLiteral("old"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "ab");
    QTest::keyClick(edit, Qt::Key_D); // an ordinary key types
    EXPECT_EQ(edit->text(), "dc");
}

} // namespace
