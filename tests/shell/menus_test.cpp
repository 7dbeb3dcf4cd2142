// The built-in resources: menus and their variants, the string table, the text-drawn images,
// menu texts as the bar shows them, and the item edits of the window's menu.
#include "files/main_window.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "platform/sjis.h"
#include "shell/command_hook.h"
#include "shell/menus.h"
#include "shell/resources.h"
#include "shell_test_util.h"

namespace quenor::shelltest {
namespace {

// Command ids of a menu in order, popups as "(" ... ")".
std::string Layout(const std::vector<TMenuItem>& items) {
  // Each entry adds a trailing space, so a popup holding 1 and 2 gives "( 1 2 ) ". The expected
  // strings must end in a space as well.
  std::string s;
  for (const TMenuItem& it : items) {
    if (it.separator) s += "- ";
    else if (it.popup) s += "( " + Layout(it.children) + ") ";
    else s += std::to_string(it.id) + " ";
  }
  return s;
}

TEST(MenuResources, MainMenuHoldsTheCommandsInTheirGroups) {
  const TMenu* m = FindMenuResource("QUENOR_MAIN");
  ASSERT_NE(m, nullptr);
  // The top level has seven entries: two popups, four plain commands and a last popup. The bar
  // test below counts the same seven.
  EXPECT_EQ(Layout(m->items),
            "( 40009 40011 40010 40012 - 40007 - 40039 40005 40006 40038 40035 - 40017 40001 ) "
            "( 40002 40003 40049 ( 40053 40052 40040 ) - 40034 ) 40014 40013 40008 40047 ( 40028 40004 40037 ) ");
  // Menu texts are held in CP932, so the expected literals go through SJ before they are compared.
  EXPECT_EQ(m->items[0].children[0].text, SJ("セーブ(&S)\tF2"));
  EXPECT_EQ(m->items[0].children.back().text, SJ("終了(&X)\tAlt+F4"));
  EXPECT_EQ(m->items[2].text, SJ("オートプレイ(F6)"));
  for (const char* name : {"QUENOR_MAIN_VUKA", "QUENOR_MAIN_ZEB", "QUENOR_MAIN_YOX", "QUENOR_MAIN_PELKAR",
                           "QUENOR_MAIN_NOCONFIG", "QUENOR_MAIN_EXTRAMENU", "QUENOR_MAIN_ORG", "QUENOR_MAIN_VUKA_",
                           "QUENOR_MAIN_VUKA_BACKUP"}) {
    const TMenu* v = FindMenuResource(name);
    ASSERT_NE(v, nullptr) << name;
    EXPECT_FALSE(v->items.empty()) << name;
  }
  EXPECT_EQ(FindMenuResource("QUENOR_MAIN_NONE"), nullptr);
  // The ids only the variants carry are where the variants need them.
  const struct {
    const char* menu;
    u32 id;
  } only[] = {{"QUENOR_MAIN_VUKA", 40045}, {"QUENOR_MAIN_VUKA", 40015}, {"QUENOR_MAIN_PELKAR", 40022},
              {"QUENOR_MAIN_PELKAR", 40026}, {"QUENOR_MAIN_NOCONFIG", 40030}, {"QUENOR_MAIN_EXTRAMENU", 40050},
              {"QUENOR_MAIN_ZEB", 40042}};
  for (const auto& o : only) {
    // FindMenuItem searches the window's menu and not the resources, so each variant has to be
    // loaded before its id can be looked up.
    ASSERT_TRUE(LoadWindowMenu(o.menu));
    EXPECT_NE(FindMenuItem(o.id), nullptr) << o.menu << " " << o.id;
  }
  // There is no fixture here, so the last variant is unloaded by hand and does not reach the next
  // test.
  ResetWindowMenuForTests();
}

TEST(MenuResources, MalformedMenuTextsAreRefusedWithTheirLine) {
  // The error is the text of the offending line. A menu that simply stops has no such line and
  // gives "missing END". For a repeated name the second MENU line is blamed, and an id of 0 is
  // refused like one that is not a number.
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"MENU A\nITEM 1 \"x\"\n", "missing END"},
      {"ITEM 1 \"x\"\n", "ITEM 1 \"x\""},
      {"MENU A\nEND\nMENU A\nEND\n", "MENU A"},
      {"MENU A\nITEM x \"y\"\nEND\n", "ITEM x \"y\""},
      {"MENU A\nITEM 0 \"y\"\nEND\n", "ITEM 0 \"y\""},
      {"MENU A\nITEM 5 \"unterminated\nEND\n", "ITEM 5 \"unterminated"},
      {"MENU A\nITEM 5 \"bad \\q escape\"\nEND\n", "ITEM 5 \"bad \\q escape\""},
      {"MENU A\nPOPUP \"p\" extra\nEND\nEND\n", "POPUP \"p\" extra"},
      {"MENU A\nBUTTON 3\nEND\n", "BUTTON 3"},
      {"MENU A\nITEM 5 \"\xf0\x9f\x98\x80\"\nEND\n", "ITEM 5 \"\xf0\x9f\x98\x80\""},  // no CP932 spelling
  };
  for (const auto& c : cases) {
    // Fresh for each case, so that nothing parsed from an earlier text can influence the next.
    std::vector<TMenu> out;
    std::string error;
    EXPECT_FALSE(ParseMenuResources(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.line) << c.text;
  }
  std::vector<TMenu> out;
  std::string error;
  // The accepted counterpart: a comment line, indented lines, a nested popup and a \t escape that
  // becomes a real tab.
  ASSERT_TRUE(ParseMenuResources("# c\nMENU A\n  POPUP \"p\\tq\"\n    SEPARATOR\n  END\nEND\n", &out, &error)) << error;
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].items[0].text, "p\tq");
}

TEST(MenuResources, TextsSplitIntoLabelHintAndAccessKey) {
  // A single & disappears and marks the next character, while && stands for one &. In "&&a&b&c"
  // the pair gives "&", then &b sets the key and &c no longer changes it, which leaves the label
  // "&abc" with the key 'b'. Keys come out in lower case, a & at the end is dropped, and the text
  // behind the tab is the hint.
  const struct {
    const char* text;
    const char* label;
    const char* hint;
    char key;
  } cases[] = {
      {"セーブ(&S)\tF2", "セーブ(S)", "F2", 's'},
      {"終了(&X)\tAlt+F4", "終了(X)", "Alt+F4", 'x'},
      {"オートプレイ(F6)", "オートプレイ(F6)", "", 0},
      {"Q&&A", "Q&A", "", 0},
      {"&&a&b&c", "&abc", "", 'b'},
      {"普通(&0)", "普通(0)", "", '0'},
      {"trailing&", "trailing", "", 0},
  };
  for (const auto& c : cases) {
    // Split in CP932, as the menus hold their texts, and turned back to UTF-8 for comparing with
    // the literals.
    const TMenuLabel l = SplitMenuText(Utf8ToCp932(c.text));
    EXPECT_EQ(Cp932ToUtf8(l.label), c.label) << c.text;
    EXPECT_EQ(Cp932ToUtf8(l.hint), c.hint) << c.text;
    EXPECT_EQ(l.access_key, c.key) << c.text;
  }
}

TEST(MenuResources, StringTableAndImages) {
  std::map<u32, std::string> t;
  std::string error;
  ASSERT_TRUE(ParseStringTable("# x\n1 \"a\\\"b\"\n 20  \"日本\" \n", &t, &error)) << error;
  EXPECT_EQ(t[1], "a\"b");
  EXPECT_EQ(t[20], SJ("日本"));
  // Refused in turn: a repeated id, an id that is not a number, a text without quotes, and
  // something after the closing quote.
  for (const char* bad : {"1 \"a\"\n1 \"b\"\n", "x \"a\"\n", "2 a\n", "3 \"a\" b\n"})
    EXPECT_FALSE(ParseStringTable(bad, &t, &error)) << bad;

  TResourceImage img;
  // Each letter in ROWS is a pixel and looks up its COLOR, written as red, green, blue, alpha. The
  // 2 x 1 image thus gives 8 bytes, four for a and four for b.
  ASSERT_TRUE(ParseResourceImage("SIZE 2 1\nHOTSPOT 1 0\nCOLOR a #01020304\nCOLOR b #FFFFFF00\nROWS\nab\n", &img, &error))
      << error;
  EXPECT_EQ(img.rgba, (std::vector<u8>{1, 2, 3, 4, 255, 255, 255, 0}));
  EXPECT_EQ(img.hot_x, 1);
  // Each text breaks one rule. Coordinates count from 0, so in an image one pixel wide a hotspot
  // at x = 1 already lies outside.
  const struct {
    const char* text;
    const char* reason;
  } bad[] = {
      {"SIZE 2 1\nCOLOR a #01020304\nROWS\na\n", "row 0 has the wrong length"},
      {"SIZE 1 2\nCOLOR a #01020304\nROWS\na\n", "too few rows"},
      {"SIZE 1 1\nROWS\nz\n", "no colour for 'z'"},
      {"SIZE 0 1\n", "bad SIZE"},
      {"SIZE 300 1\n", "bad SIZE"},
      {"ROWS\n", "ROWS before SIZE"},
      {"SIZE 1 1\nHOTSPOT 1 0\nCOLOR a #01020304\nROWS\na\n", "hotspot outside the image"},
      {"SIZE 1 1\nCOLOR a #0102030G\nROWS\na\n", "bad COLOR"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseResourceImage(b.text, &img, &error)) << b.text;
    EXPECT_EQ(error, b.reason) << b.text;
  }
  const TResourceImage* icon = GetIconResource();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->rgba[3], 0);                        // a transparent corner
  // Pixel (16, 16) of a 32-wide image is number 528, so its bytes start at 2112 and its alpha is
  // byte 2115.
  EXPECT_EQ(icon->rgba[(16 * 32 + 16) * 4 + 3], 255);  // an opaque middle
  const TResourceImage* cursor = GetCursorResource();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->hot_x, 0);
  EXPECT_EQ(cursor->rgba[3], 255);  // the arrow's tip is its hotspot
}

TEST(MenuResources, EditsReachTheBarAndOnlyTheGreyedItemsAreGrey) {
  ResetWindowLayer();
  // A null backend selects the one that NullMenu() gives access to, where the drawn bar can be
  // read back.
  SetMenuBackend(nullptr);
  WindowDesc d;
  d.main = true;
  const WindowId w = CreateAppWindow(d);
  ASSERT_NE(w, 0u);
  SetMainWindow(w);
  ASSERT_TRUE(LoadWindowMenu("QUENOR_MAIN"));
  EXPECT_TRUE(DeleteMenuItem(40011));
  // The second delete finds nothing and says so, which makes deleting an absent item harmless to
  // callers.
  EXPECT_FALSE(DeleteMenuItem(40011));
  EXPECT_EQ(FindMenuItem(40011), nullptr);
  EnableMenuItem(40009, false);
  CheckMenuItem(40053, true);
  EXPECT_TRUE(IsMenuItemGrey(40009));
  EXPECT_TRUE(IsMenuItemChecked(40053));
  // A missing item counts as not grey, so a false here does not show that the item exists.
  EXPECT_FALSE(IsMenuItemGrey(40011));
  // The edits above change the stored menu; the backend's copy is read after this call has passed
  // them on.
  DrawMenuBar();
  NullMenuBackend& bar = NullMenu();
  ASSERT_TRUE(bar.has_bar);
  ASSERT_EQ(bar.bar.size(), 7u);
  const PlatformMenuEntry& file = bar.bar[0];
  EXPECT_EQ(file.label, "ファイル(F)");
  EXPECT_EQ(file.access_key, 'f');
  EXPECT_EQ(file.children[0].id, 40009u);
  EXPECT_TRUE(file.children[0].grey);             // greyed by the edit
  // Deleting closes the gap, so the later items move up one place.
  EXPECT_EQ(file.children[1].id, 40010u);         // 40011 is gone
  EXPECT_FALSE(file.children[1].grey);
  EXPECT_EQ(file.children[1].hint, "F3");
  EXPECT_EQ(file.children[2].id, 40012u);
  EXPECT_FALSE(file.children[2].grey);            // the load dialog is built
  const auto speed = std::find_if(file.children.begin(), file.children.end(),
                                  [](const PlatformMenuEntry& e) { return e.id == 40005u; });
  ASSERT_NE(speed, file.children.end());
  EXPECT_FALSE(speed->grey);                      // the speed dialog is built
  // Second popup of the bar, fourth child: after 40002, 40003 and 40049 comes the nested popup,
  // whose first item is the checked 40053.
  EXPECT_TRUE(bar.bar[1].children[3].children[0].checked);
  SetMenuBarShown(false);
  EXPECT_FALSE(bar.has_bar);
  SetMenuBarShown(true);
  EXPECT_TRUE(bar.has_bar);
  EXPECT_TRUE(IsMenuCommandBuilt(40001));
  EXPECT_TRUE(IsMenuCommandBuilt(40004));
  EXPECT_FALSE(IsMenuCommandBuilt(40016));  // no command has these ids
  EXPECT_FALSE(IsMenuCommandBuilt(40027));
  // Without a fixture the test has to clean up itself, and the main window id goes before the
  // window layer does.
  SetMainWindow(0);
  ResetWindowMenuForTests();
  ResetWindowLayer();
}

// Walks the menu depth first. Popups and separators are not commands and add no id, but the
// children of a popup are still visited.
void CollectCommands(const std::vector<TMenuItem>& items, std::vector<u32>* out) {
  for (const TMenuItem& it : items) {
    if (!it.popup && !it.separator) out->push_back(it.id);
    CollectCommands(it.children, out);
  }
}

// Last id given to the dialog service. Global because the service lambda captures nothing.
u32 g_dialog_run = 0;

// Every item of every menu is a command the hook carries out: none is greyed for want of it,
// and the dialog items reach the dialog service with their own id.
TEST(MenuResources, EveryItemOfEveryMenuIsACommandOfTheHook) {
  std::vector<TMenu> menus;
  std::string error;
  // Parses the resource text itself rather than looking menus up by name, so a menu added there is
  // covered without changing this test.
  ASSERT_TRUE(ParseMenuResources(GetResourceFile("menus.txt"), &menus, &error)) << error;
  ASSERT_GE(menus.size(), 10u);
  for (const TMenu& m : menus) {
    std::vector<u32> ids;
    CollectCommands(m.items, &ids);
    // Without this check, a menu with no commands would pass the loop below untested.
    EXPECT_FALSE(ids.empty()) << m.name;
    for (u32 id : ids) EXPECT_TRUE(IsMenuCommandBuilt(id)) << m.name << " " << id;
  }
  ResetCommandHookForTests();
  TCommandHookServices hs;
  hs.run_dialog = [](u32 id) { g_dialog_run = id; };
  SetCommandHookServices(hs);
  for (u32 id : {kCmdAbout, kCmdSpeedDialog, kCmdVolumeDialog, kCmdScreenOption, kCmdFontDialog, kCmdVoiceDialog,
                 kCmdUserSupport, kCmdExtraDialog}) {
    // Set back before each command, so an id left over from the previous one cannot pass for this
    // one's.
    g_dialog_run = 0;
    MainCommandHook(0, WM_COMMAND, id, 0);
    EXPECT_EQ(g_dialog_run, id);
  }
  ResetCommandHookForTests();
}

}  // namespace
}  // namespace quenor::shelltest
