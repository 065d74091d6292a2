#pragma once
// Fixtures for the cell grid: a temporary working folder with small kind and
// level files, a board that follows the match board's rules of removal and
// records what the grid tells it, application services with plain images,
// and a log of the sounds played.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "util/MersenneRandom.h"
#include "game/services/ParticleManager.h"
#include "game/services/SoundPlayer.h"
#include "game/rules/CellManager.h"
#include "game/rules/GridBoard.h"
#include "game/rules/GridServices.h"
#include "graphics/MemoryImage.h"
#include "tests/support/TempHome.h"

namespace Vorn::GridTest {

// The kinds every fixture folder holds, by the letter that lays them.
struct Kind {
    char letter;
    const char* file;  // data/cells/<file>.xml
    const char* xml;
};

inline const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {'R', "red", R"(<Root_Element name="red" scores="10"/>)"},
        {'G', "green", R"(<Root_Element name="green" scores="10"/>)"},
        {'B', "blue", R"(<Root_Element name="blue" scores="10"/>)"},
        {'Y', "yellow", R"(<Root_Element name="yellow" scores="10"/>)"},
        {'P', "purple", R"(<Root_Element name="purple" scores="10"/>)"},
        {'S', "stone", R"(<Root_Element name="stone"><stone/></Root_Element>)"},
        {'O', "oxygen", R"(<Root_Element name="oxygen" scores="5"><oxigen value="10"/></Root_Element>)"},
        {'L', "lockred", R"(<Root_Element name="red" scores="10" locked="1"/>)"},
        {'C', "pearl", R"(<Root_Element name="pearl" collectPart="1"/>)"},
        {'X', "urchin", R"(<Root_Element name="urchin" scores="10"><explosion/></Root_Element>)"},
        {'K', "coin", R"(<Root_Element name="coin"/>)"},
        {'N', "bonusfish", R"(<Root_Element name="bonusfish" bonus="1"/>)"},
    };
    return kinds;
}

inline std::string KindPath(char letter)
{
    for (const Kind& k : Kinds()) {
        if (k.letter == letter)
            return std::string("data/cells/") + k.file + ".xml";
    }
    ADD_FAILURE() << "no kind for letter " << letter;
    return std::string();
}

inline char LetterOf(const Cell* cell)
{
    if (cell == nullptr)
        return '.';
    for (const Kind& k : Kinds()) {
        if (cell->Config().path == std::string("data/cells/") + k.file + ".xml")
            return k.letter;
    }
    return '?';
}

// A level file's text: a grid of the given size at (100, 100) with 60-pixel
// cells drawing from the given kinds (letters), and extra elements inside
// CellManagerSettings and the root.
inline std::string LevelXml(int columns, int rows, const std::string& kinds, const std::string& settingsExtra = "",
                            const std::string& rootExtra = "")
{
    std::string xml = "<Root_Element>\n  <CellManagerSettings x_cells_count=\"" + std::to_string(columns) +
                      "\" y_cells_count=\"" + std::to_string(rows) + "\" cell_size=\"60\" game_arey_x_start=\"100\" "
                      "game_arey_y_start=\"100\">\n    <CellsConfigs>\n";
    for (char k : kinds)
        xml += "      <Cell config=\"" + KindPath(k) + "\" prob=\"1\"/>\n";
    xml += "    </CellsConfigs>\n" + settingsExtra + "  </CellManagerSettings>\n" + rootExtra + "</Root_Element>\n";
    return xml;
}

// Sound resource ids in the order first asked for, and every one played.
class SoundLog : public GameServicesHost {
public:
    std::vector<std::string> ids;
    std::vector<std::string> played;

    int FindSoundId(std::string_view id) override
    {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (ids[i] == id)
                return static_cast<int>(i);
        }
        ids.emplace_back(id);
        return static_cast<int>(ids.size() - 1);
    }
    void PlaySample(int soundId) override { played.push_back(ids[static_cast<std::size_t>(soundId)]); }
    int Count(const std::string& id) const
    {
        return static_cast<int>(std::count(played.begin(), played.end(), id));
    }
};

class FakeVoice : public GridVoice {
public:
    explicit FakeVoice(int* starts) : mStarts(starts) {}
    void Play(bool looping) override
    {
        mPlaying = looping;
        ++*mStarts;
    }
    void Stop() override { mPlaying = false; }
    bool IsPlaying() override { return mPlaying; }

private:
    int* mStarts;
    bool mPlaying = false;
};

// Plain one-colour images for every id the grid asks for, so drawing can be
// seen in a memory image.
class FakeServices : public GridServices {
public:
    float uiScale = 1.0f;
    Point pointer{-1, -1};
    std::vector<Image*> cursors;
    int voiceStarts = 0;
    bool withImages = false;
    std::map<std::string, std::unique_ptr<MemoryImage>> images;

    MemoryImage* AddImage(const std::string& id, int w, int h, std::uint32_t argb)
    {
        auto image = std::make_unique<MemoryImage>();
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h, argb);
        image->SetPixels(pixels.data(), w, h, true);
        MemoryImage* raw = image.get();
        images[id] = std::move(image);
        return raw;
    }
    Image* GetImage(const std::string& id) override
    {
        const auto it = images.find(id);
        return it != images.end() ? it->second.get() : nullptr;
    }
    std::unique_ptr<GridVoice> NewVoice(const std::string& id) override
    {
        return id == "SOUND_SCAT_SELECTED" ? std::make_unique<FakeVoice>(&voiceStarts) : nullptr;
    }
    void SetCursorImage(Image* image) override { cursors.push_back(image); }
    float GetUiScale() override { return uiScale; }
    Point GetPointerPosition() override { return pointer; }
    // Records every particle definition asked for: the effects the grid starts.
    const ParticleDef* GetParticleDef(const std::string& path) override
    {
        effects.push_back(path);
        return GridServices::GetParticleDef(path);
    }
    std::vector<std::string> effects;
    // Every damaged data file reported (the game ends the run on one).
    void DataFileDamaged(const std::string& text) override { damaged.push_back(text); }
    std::vector<std::string> damaged;
};

// Follows the match board's rules of removal: a locked cell loses its lock
// and stays; a popped cell turns its kind into coins; the side that moved
// last is credited with the scores, oxygen and goal counts of the rest.
class FakeBoard : public GridBoard {
public:
    CellManager* manager = nullptr;
    std::vector<std::string> removed;  // kind names, in order
    int playerScore = 0;
    int opponentScore = 0;
    float playerOxygen = 0;
    std::map<std::string, int> playerCollected;
    std::map<std::string, int> opponentCollected;
    std::map<std::string, int> playerGoals;    // kind -> count; complete when all reached
    std::map<std::string, int> opponentGoals;
    std::vector<int> playerRuns;
    std::vector<int> opponentRuns;
    std::unique_ptr<ParticleManager> particles = std::make_unique<ParticleManager>(60.0f);
    int vanishEffects = 0;
    int scatEffects = 0;
    int shotType = 0;
    int playerCharge = 0;
    int opponentCharge = 0;
    bool opponentCanShoot = false;
    int opponentShotType = 0;
    // The match board's own charge rules instead of the two values above: the
    // opponent shoots from a charge of 2, graded against a scale of 4.
    bool chargeRules = false;
    bool dialogOpen = false;
    float opponentOxygen = 100;
    int noTurnsDialogs = 0;
    bool eyeView = false;
    int updateCount = 0;
    FloatPoint slide;

    bool OnCellRemoved(Cell* cell, bool counts) override
    {
        if (cell->Config().locked) {
            cell->BreakLock();
            return false;
        }
        removed.push_back(cell->Config().name);
        const bool player = manager == nullptr || manager->ShouldTrackKillPoint();
        if (player && manager != nullptr)
            manager->SetLastKillPoint(cell->GetCenter());
        if (cell->Config().popped) {
            if (manager != nullptr)
                manager->TurnCellsIntoCoins(cell->Config().name, cell->Config().birthCoins);
            return true;
        }
        if (cell->Config().timed && !cell->Config().collected)
            return true;  // an expired coin counts for nothing
        if (!counts)
            return true;
        (player ? playerScore : opponentScore) += cell->Config().scores;
        if (player)
            playerOxygen += cell->Config().oxygen;
        ++(player ? playerCollected : opponentCollected)[cell->Config().name];
        return true;
    }
    void OnPlayerMatch(int length) override
    {
        playerRuns.push_back(length);
        if (length > 3)
            ++playerCharge;
    }
    void OnOpponentMatch(int length) override
    {
        opponentRuns.push_back(length);
        if (length > 3)
            ++opponentCharge;
    }
    static bool Complete(const std::map<std::string, int>& goals, const std::map<std::string, int>& got)
    {
        if (goals.empty())
            return false;
        for (const auto& [kind, count] : goals) {
            const auto it = got.find(kind);
            if (it == got.end() || it->second < count)
                return false;
        }
        return true;
    }
    bool ArePlayerGoalsComplete() override { return Complete(playerGoals, playerCollected); }
    bool AreOpponentGoalsComplete() override { return Complete(opponentGoals, opponentCollected); }
    int GetShotType() override { return shotType; }
    void SetShotType(int type) override { shotType = type; }
    void ClearPlayerShootCharge() override { playerCharge = 0; }
    void ClearOpponentShootCharge() override { opponentCharge = 0; }
    bool CanOpponentShoot() override { return chargeRules ? opponentCharge >= 2 : opponentCanShoot; }
    int GetOpponentShotType() override
    {
        if (!chargeRules)
            return opponentShotType;
        const int c = opponentCharge;
        return c >= 4 ? 4 : c >= 3 ? 3 : c >= 2 ? 2 : c >= 1 ? 1 : 0;
    }
    bool IsPlayerGoalOpen(const std::string& kind) override
    {
        const auto it = playerGoals.find(kind);
        return it != playerGoals.end() && playerCollected[kind] < it->second;
    }
    bool IsOpponentGoalOpen(const std::string& kind) override
    {
        const auto it = opponentGoals.find(kind);
        return it != opponentGoals.end() && opponentCollected[kind] < it->second;
    }
    float GetOpponentOxygen() override { return opponentOxygen; }
    void GetOpenOpponentGoals(std::vector<std::string>& kinds) override
    {
        for (const auto& [kind, count] : opponentGoals) {
            if (opponentCollected[kind] < count)
                kinds.push_back(kind);
        }
    }
    ParticleManager* GetParticleManager() override { return particles.get(); }
    void AddVanishEffect(Image*, float, float, const Rect&) override { ++vanishEffects; }
    void ShowScatEffect(Cell*) override { ++scatEffects; }
    bool IsEyeViewOpen() override { return eyeView; }
    void ShowNoTurnsDialog() override
    {
        ++noTurnsDialogs;
        dialogOpen = true;
    }
    FloatPoint GetSlideOffset(FloatPoint) override { return slide; }
    int GetUpdateCount() override { return updateCount; }
};

// A test in a fresh working folder holding data/cells/ with every kind.
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        mOldFolder = buffer;
        ASSERT_EQ(chdir(mHome.Path().c_str()), 0);
        for (const Kind& k : Kinds())
            VornTest::WriteFile(mHome.Sub(std::string("data/cells/") + k.file + ".xml"), k.xml);
        SoundPlayer::Instance()->SetApp(&sounds);
        SeedRandom(1);
    }
    void TearDown() override
    {
        mManager.reset();
        SoundPlayer::Destroy();
        EXPECT_EQ(chdir(mOldFolder.c_str()), 0);
    }

    void WriteLevel(const std::string& path, const std::string& xml) { VornTest::WriteFile(mHome.Sub(path), xml); }

    // Writes the level and makes a manager of it.
    CellManager& Make(const std::string& xml, const std::string& path = "data/configs/level_1.xml")
    {
        WriteLevel(path, xml);
        mManager.reset();
        mManager = std::make_unique<CellManager>(services, board, path);
        board.manager = mManager.get();
        EXPECT_EQ(mManager->GetLoadError(), "");
        return *mManager;
    }

    // Runs updates until the grid waits for a move with every cell still.
    bool Settle(int maxUpdates = 5000)
    {
        for (int i = 0; i < maxUpdates; ++i) {
            if (mManager->GetPhase() == GridPhase::Waiting && Still())
                return true;
            mManager->Update();
            ++board.updateCount;
        }
        return false;
    }

    bool Still() const
    {
        for (int col = 0; col < mManager->GetColumns(); ++col)
            for (int row = 0; row < mManager->GetRows(); ++row)
                if (const Cell* cell = mManager->GetCell(col, row); cell != nullptr && cell->IsMoving())
                    return false;
        return mManager->GetLeavingCells().empty();
    }

    // Lays kinds by letter over the cells of the grid, rows from the top; a
    // '.' keeps the cell as it is.
    void Lay(const std::vector<std::string>& rows)
    {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (rows[r][c] == '.')
                    continue;
                Cell* cell = mManager->GetCell(static_cast<int>(c), static_cast<int>(r));
                ASSERT_NE(cell, nullptr) << c << "," << r;
                mManager->SetCellKind(cell, mManager->GetCellConfig(KindPath(rows[r][c])));
            }
        }
    }

    // The grid by letters, rows from the top.
    std::vector<std::string> Picture() const
    {
        std::vector<std::string> rows;
        for (int r = 0; r < mManager->GetRows(); ++r) {
            std::string line;
            for (int c = 0; c < mManager->GetColumns(); ++c)
                line += LetterOf(mManager->GetCell(c, r));
            rows.push_back(line);
        }
        return rows;
    }

    // Queues kinds (letters) for the next new cells.
    void Queue(const std::string& letters)
    {
        for (char k : letters)
            mManager->QueueKind(KindPath(k));
    }

    // A left click on the centre of a place (window pixels at UI scale 1).
    void Click(int col, int row)
    {
        mManager->OnMouseDown(130 + col * 60, 130 + row * 60, 1);
        mManager->OnMouseUp(130 + col * 60, 130 + row * 60, 1);
    }

    VornTest::TempHome mHome;
    std::string mOldFolder;
    SoundLog sounds;
    FakeServices services;
    FakeBoard board;
    std::unique_ptr<CellManager> mManager;
};

}  // namespace Vorn::GridTest
