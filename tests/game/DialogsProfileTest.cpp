// The profile dialogs on the generated data, through the host's input: the
// first run's question, creating (suggested name, names taken, the length,
// characters a name cannot hold, Enter), selecting, deleting the selected
// and the last profile, cancelling, the list's order and scrolling; and the
// delete question's text.
#include <gtest/gtest.h>

#include "game/services/GameServicesHost.h"
#include "game/services/UserManager.h"
#include "game/screens/CCreateUserDialog.h"
#include "game/screens/CDeleteUserDialog.h"
#include "game/screens/CMainMenuScreen.h"
#include "game/screens/CScrollbarWidget.h"
#include "game/screens/CUserManagerDialog.h"
#include "tests/game/support/DialogsTestSupport.h"
#include "widgets/ButtonWidget.h"
#include "widgets/DialogButton.h"
#include "widgets/EditWidget.h"
#include "widgets/ListWidget.h"
#include "graphics/Font.h"
#include "widgets/WidgetManager.h"

namespace {

using namespace Vorn;
using namespace VornTest;

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEscape = 27;
constexpr uint8_t kBackspace = 8;

// The profiles in the file now: names in their order, and the active one.
struct Stored {
    std::vector<std::u16string> names;
    std::u16string active;
};

Stored ReadStored()
{
    GameServicesHost standalone;
    UserManager users(standalone);
    users.LoadUsers();
    Stored stored;
    for (int i = 0; i < users.GetUserCount(); ++i)
        stored.names.push_back(users.GetUser(i).mName);
    stored.active = users.GetActiveUserName();
    return stored;
}

// The game on the generated data at its main menu, with the profiles given
// (none: the first run).
struct MenuRun {
    GameFixture f{GeneratedData()};
    std::unique_ptr<SoundLog> sounds;

    explicit MenuRun(const std::vector<std::u16string>& names)
    {
        std::vector<ProfileSetup> profiles;
        for (const auto& name : names)
            profiles.push_back({name, {}, {}});
        if (!profiles.empty())
            WriteProfiles(f, profiles);
        f.app->Init();
        // The dialogs show their buttons as they paint.
        f.app->paintFrames = true;
        sounds = std::make_unique<SoundLog>();
    }

    template <typename T>
    T* Open(int id)
    {
        auto* dialog = dynamic_cast<T*>(f.app->FindDialog(id));
        return dialog && dialog->IsFullyOpen() ? dialog : nullptr;
    }

    // Clicks the main menu's profile plate and waits for the list.
    void OpenList()
    {
        // The plate takes a click once the menu has seen the pointer over it.
        f.Then([this] { f.host->Inject(Plat::ScriptedInput::Move(CMainMenuScreen::kPlateCentre, 60)); },
               [this] { return f.Settled() && f.app->mMainMenuScreen != nullptr; });
        f.ThenAfter(2, [this] { ClickAt(f, CMainMenuScreen::kPlateCentre, 60); });
        WaitFor(DialogIdUserManager);
    }

    void WaitFor(int id)
    {
        f.Then([] {}, [this, id] {
            auto* dialog = dynamic_cast<GameDialog*>(f.app->FindDialog(id));
            return dialog && dialog->IsFullyOpen();
        });
    }

    // Opens the create dialog above the main menu and hands it over.
    void OpenCreate(CCreateUserDialog*& create)
    {
        f.Then([this] { f.app->ShowCreateUserDialog(); },
               [this] { return f.Settled() && f.app->mMainMenuScreen; });
        WaitFor(DialogIdCreateUser);
        f.Then([this, &create] {
            create = Open<CCreateUserDialog>(DialogIdCreateUser);
            ASSERT_NE(create, nullptr);
        });
    }

    void WaitGone(int id)
    {
        f.Then([] {}, [this, id] { return f.app->FindDialog(id) == nullptr; });
    }

    void ClickLine(int line)
    {
        CUserManagerDialog* list = Open<CUserManagerDialog>(DialogIdUserManager);
        ASSERT_NE(list, nullptr);
        ListWidget* l = list->List();
        const int h = l->itemHeight != -1 ? l->itemHeight : l->font->GetHeight();
        ClickAt(f, l->x + l->width / 2, l->y + 4 + static_cast<int>((line - l->position) * h) + h / 2);
    }

    void Finish()
    {
        f.Then([this] { f.app->Shutdown(); });
        ASSERT_TRUE(f.Run());
    }
};

TEST(ProfileDialogsTest, TheFirstRunAsksForANameAndTheListShowsItSelected)
{
    MenuRun run({});
    auto& f = run.f;
    CCreateUserDialog* create = nullptr;
    run.WaitFor(DialogIdCreateUser);
    f.Then([&] {
        create = run.Open<CCreateUserDialog>(DialogIdCreateUser);
        ASSERT_NE(create, nullptr);
        EditWidget* field = create->NameField();
        EXPECT_EQ(field->text, f.app->GetText(1097));
        EXPECT_FALSE(field->text.empty());
        // All of it selected, so typing replaces it.
        EXPECT_EQ(field->hilite, 0);
        EXPECT_EQ(field->cursor, static_cast<int>(field->text.size()));
        EXPECT_TRUE(create->CancelButton()->disabled);
        EXPECT_FALSE(create->OkButton()->disabled);
        // Cancel is refused: the first profile must be made.
        ClickWidget(f, create->CancelButton());
        TypeText(f, u"Mara");
    });
    f.ThenAfter(3, [&] {
        EXPECT_FALSE(create->IsClosing());
        // Under the pointer, the refused Cancel keeps its disabled look.
        EXPECT_NE(create->CancelButton()->disabledImage, nullptr);
        EXPECT_FALSE(create->CancelButton()->hovered);
        EXPECT_EQ(create->NameField()->text, u"Mara");
        PressKey(f, kEnter);
    });
    run.WaitGone(DialogIdCreateUser);
    f.ThenAfter(5, [&] {
        EXPECT_EQ(f.app->GetUserManager()->GetActiveUserName(), u"Mara");
        // No second question once a profile exists.
        EXPECT_EQ(f.app->FindDialog(DialogIdCreateUser), nullptr);
    });
    run.OpenList();
    f.Then([&] {
        auto* list = run.Open<CUserManagerDialog>(DialogIdUserManager);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->List()->lines, std::vector<std::u16string>{u"Mara"});
        EXPECT_EQ(list->List()->selected, 0);
    });
    run.Finish();
    EXPECT_EQ(ReadStored().names, std::vector<std::u16string>{u"Mara"});
    EXPECT_EQ(ReadStored().active, u"Mara");
}

// What the name field takes and what OK and the taken-name text say.
TEST(ProfileDialogsTest, TheNameFieldTakesNewNamesOnly)
{
    struct Step {
        std::u16string typed;  // typed over the whole text; u"\b": the whole text deleted
        std::u16string text;
        bool okEnabled;
        bool nameExists;
    };
    const Step steps[] = {
        {u"Ann", u"Ann", false, true},
        {u"Anna", u"Anna", true, false},
        {u"ann", u"ann", true, false},  // names are told apart by case
        {u"Bob", u"Bob", false, true},
        {u"\b", u"", false, true},  // emptied: OK off, the taken-name text as it was
        {u"Abcdefghij", u"Abcdefgh", true, false},
        // The limit counts UTF-16 units (a character past U+FFFF takes two).
        {u"\U0001F600Abcdefgh", u"\U0001F600Abcdef", true, false},
        {u"A\u0001b\u007Fc\u0085d", u"Abcd", true, false},
        {u"Al Bo", u"Al Bo", true, false},  // any character but a control one
        {u"Ann 2.", u"Ann 2.", true, false},
    };
    MenuRun run({u"Ann", u"Bob"});
    auto& f = run.f;
    CCreateUserDialog* create = nullptr;
    run.OpenCreate(create);
    f.Then([&] {
        EXPECT_FALSE(create->CancelButton()->disabled);
    });
    for (const Step& step : steps) {
        f.ThenAfter(1, [&] {
            // All selected, then typed over or deleted.
            create->NameField()->hilite = 0;
            create->NameField()->cursor = static_cast<int>(create->NameField()->text.size());
            if (step.typed == u"\b")
                PressKey(f, kBackspace);
            else
                TypeText(f, step.typed);
        });
        f.ThenAfter(2, [&] {
            SCOPED_TRACE(std::string(step.typed.begin(), step.typed.end()));
            EXPECT_EQ(create->NameField()->text, step.text);
            EXPECT_EQ(!create->OkButton()->disabled, step.okEnabled);
            EXPECT_EQ(create->NameExists(), step.nameExists);
        });
    }
    // Enter while OK is off does nothing.
    f.ThenAfter(1, [&] {
        create->NameField()->hilite = 0;
        TypeText(f, u"Bob");
    });
    f.ThenAfter(2, [&] { PressKey(f, kEnter); });
    f.ThenAfter(60, [&] {
        EXPECT_FALSE(create->IsClosing());
        ClickWidget(f, create->CancelButton());
    });
    run.WaitGone(DialogIdCreateUser);
    run.Finish();
    EXPECT_EQ(ReadStored().names, (std::vector<std::u16string>{u"Ann", u"Bob"}));
}

// Seven letters and an emoji: the field holds 8 units, the emoji needs two.
// It is refused whole, and Backspace takes one back whole: the stored name
// is text, never half a character.
TEST(ProfileDialogsTest, TheStoredNameNeverEndsInHalfACharacter)
{
    MenuRun run({u"Ann"});
    auto& f = run.f;
    CCreateUserDialog* create = nullptr;
    run.OpenCreate(create);
    f.Then([&] { TypeText(f, u"Abc\U0001F600"); });
    f.ThenAfter(2, [&] {
        EXPECT_EQ(create->NameField()->text, u"Abc\U0001F600");
        PressKey(f, kBackspace);
        TypeText(f, u"defg\U0001F600");
    });
    f.ThenAfter(2, [&] {
        EXPECT_EQ(create->NameField()->text, u"Abcdefg");
        PressKey(f, kEnter);
    });
    run.WaitGone(DialogIdCreateUser);
    run.Finish();
    EXPECT_EQ(ReadStored().names, (std::vector<std::u16string>{u"Ann", u"Abcdefg"}));
}

TEST(ProfileDialogsTest, KeysTypedWhileTheDialogClosesDoNotChangeTheNewName)
{
    MenuRun run({u"Ann"});
    auto& f = run.f;
    CCreateUserDialog* create = nullptr;
    run.OpenCreate(create);
    f.Then([&] {
        TypeText(f, u"Cleo");
    });
    f.ThenAfter(2, [&] { ClickWidget(f, create->OkButton()); });
    f.ThenAfter(5, [&] {
        EXPECT_TRUE(create->IsClosing());
        for (int i = 0; i < 4; ++i)
            PressKey(f, kBackspace);
        TypeText(f, u"Ann");
    });
    run.WaitGone(DialogIdCreateUser);
    run.Finish();
    EXPECT_EQ(ReadStored().names, (std::vector<std::u16string>{u"Ann", u"Cleo"}));
    EXPECT_EQ(ReadStored().active, u"Cleo");
}

// The list's choices, each from a fresh game with the same profiles (the
// first one, "bob", active).
TEST(ProfileDialogsTest, SelectDeleteAndCancelInTheList)
{
    struct Case {
        const char* name;
        int line;          // clicked first (-1: none); the list is "Ann", "Zed", "bob"
        int clicks;        // 1 single, 2 double
        int button;        // then released
        bool confirm;      // OK in the delete question
        std::vector<std::u16string> stored;
        std::u16string active;
        int selectedAfter;  // the list's selection afterwards, when it stays open
    };
    const std::vector<std::u16string> all{u"bob", u"Ann", u"Zed"};
    const Case cases[] = {
        {"select another", 0, 1, CUserManagerDialog::kSelect, false, all, u"Ann", -1},
        {"select with none", -1, 1, CUserManagerDialog::kSelect, false, all, u"bob", -1},
        {"cancel", 0, 1, CUserManagerDialog::kCancel, false, all, u"bob", -1},
        {"escape", 0, 1, -1, false, all, u"bob", -1},
        {"delete the selected", 1, 1, CUserManagerDialog::kDelete, true, {u"bob", u"Ann"}, u"bob", 1},
        {"delete the active", 2, 1, CUserManagerDialog::kDelete, true, {u"Ann", u"Zed"}, u"Ann", 0},
        {"delete kept", 1, 1, CUserManagerDialog::kDelete, false, all, u"bob", 1},
        {"a double click selects as one click", 0, 2, CUserManagerDialog::kSelect, false, all, u"Ann", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuRun run(all);
        auto& f = run.f;
        CUserManagerDialog* list = nullptr;
        run.OpenList();
        f.Then([&] {
            list = run.Open<CUserManagerDialog>(DialogIdUserManager);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->List()->lines, (std::vector<std::u16string>{u"Ann", u"Zed", u"bob"}));
            EXPECT_EQ(list->List()->selected, 2);
            if (c.line < 0)
                list->List()->SelectLine(-1);
            for (int i = 0; i < c.clicks && c.line >= 0; ++i)
                run.ClickLine(c.line);
        });
        f.ThenAfter(2, [&] {
            if (c.button < 0)
                PressKey(f, kEscape);
            else
                ClickWidget(f, list->Button(c.button));
        });
        if (c.button == CUserManagerDialog::kDelete) {
            run.WaitFor(DialogIdDeleteUser);
            f.Then([&] {
                auto* question = run.Open<CDeleteUserDialog>(DialogIdDeleteUser);
                ASSERT_NE(question, nullptr);
                EXPECT_EQ(question->Name(), list->List()->LineText(c.line));
                ClickWidget(f, c.confirm ? question->OkButton() : question->CancelButton());
            });
            run.WaitGone(DialogIdDeleteUser);
            f.ThenAfter(1, [&] {
                ASSERT_EQ(f.app->FindDialog(DialogIdUserManager), list);
                EXPECT_EQ(list->List()->selected, c.selectedAfter);
                // Refreshed after a deletion: the active profile selected.
                if (c.confirm) {
                    EXPECT_EQ(list->List()->LineText(list->List()->selected), c.active);
                }
            });
        } else {
            run.WaitGone(DialogIdUserManager);
        }
        run.Finish();
        EXPECT_EQ(ReadStored().names, c.stored);
        EXPECT_EQ(ReadStored().active, c.active);
        EXPECT_GE(run.sounds->Count("SOUND_BUTTON_CLICK"), c.button < 0 ? 0 : 1);
    }
}

TEST(ProfileDialogsTest, DeletingTheLastProfileAsksForANewOneThatCannotBeCancelled)
{
    MenuRun run({u"Solo"});
    auto& f = run.f;
    CUserManagerDialog* list = nullptr;
    run.OpenList();
    f.Then([&] {
        list = run.Open<CUserManagerDialog>(DialogIdUserManager);
        ClickWidget(f, list->Button(CUserManagerDialog::kDelete));
    });
    run.WaitFor(DialogIdDeleteUser);
    f.Then([&] { ClickWidget(f, run.Open<CDeleteUserDialog>(DialogIdDeleteUser)->OkButton()); });
    run.WaitGone(DialogIdDeleteUser);
    run.WaitFor(DialogIdCreateUser);
    f.Then([&] {
        EXPECT_TRUE(list->List()->lines.empty());
        auto* create = run.Open<CCreateUserDialog>(DialogIdCreateUser);
        EXPECT_TRUE(create->CancelButton()->disabled);
        TypeText(f, u"Neo");
        PressKey(f, kEnter);
    });
    run.WaitGone(DialogIdCreateUser);
    f.ThenAfter(2, [&] {
        EXPECT_EQ(list->List()->lines, std::vector<std::u16string>{u"Neo"});
        EXPECT_EQ(list->List()->selected, 0);
    });
    run.Finish();
    EXPECT_EQ(ReadStored().names, std::vector<std::u16string>{u"Neo"});
}

TEST(ProfileDialogsTest, TheListScrollsTheActiveProfileIntoTheFirstFiveLines)
{
    struct Case {
        std::u16string active;
        int line;           // of the active name in the sorted list
        double scrolledTo;  // 0 near the top; the end of the list stops the scroll
    };
    const std::vector<std::u16string> names{u"Ada", u"Bea", u"Cal", u"Dan", u"Eve", u"Fay", u"Gus",
                                            u"Hal", u"Ivy", u"Jon", u"Kim", u"Lou", u"Max", u"Ned"};
    const Case cases[] = {{u"Ada", 0, 0}, {u"Eve", 4, 0}, {u"Fay", 5, 1}, {u"Jon", 9, 5}, {u"Ned", 13, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::u16string> order{c.active};
        for (const auto& name : names) {
            if (name != c.active)
                order.push_back(name);
        }
        MenuRun run(order);
        auto& f = run.f;
        run.OpenList();
        f.Then([&] {
            auto* list = run.Open<CUserManagerDialog>(DialogIdUserManager);
            ASSERT_NE(list, nullptr);
            ListWidget* l = list->List();
            const CScrollbarWidget* bar = list->Scrollbar();
            ASSERT_GT(bar->page, 5);
            ASSERT_LT(bar->page, 13);
            EXPECT_EQ(l->selected, c.line);
            EXPECT_DOUBLE_EQ(bar->value, c.scrolledTo >= 0 ? c.scrolledTo : bar->max - bar->page);
            EXPECT_DOUBLE_EQ(l->position, bar->value);
            EXPECT_LT(l->selected - l->position, bar->page);
        });
        run.Finish();
    }
}

TEST(ProfileDialogsTest, TheDeleteQuestionHoldsTheNameAsPlainText)
{
    const struct {
        const char16_t* question;
        const char16_t* name;
        const char16_t* shown;
    } cases[] = {
        {u"All progress of %s will be lost.", u"Ann", u"All progress of Ann will be lost."},
        {u"All progress of %s will be lost.", u"%s%n%d", u"All progress of %s%n%d will be lost."},
        {u"%d%% of %s, %s.", u"Bo", u"%d%% of Bo, %s."},
        {u"No place for the name.", u"Ann", u"No place for the name."},
        {u"", u"Ann", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuestionWithName(c.question, c.name), c.shown) << std::string(c.name, c.name + 3);
}

}  // namespace
