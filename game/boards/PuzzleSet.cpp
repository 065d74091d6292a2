/*
 * Reads a picture puzzle from a level file and runs the hand that moves its pieces. The
 * constructor calls Load, which reads the snap distance ("deviation") from the file's PuzzleConfig
 * element and builds one piece per child element of it. Problems are kept in mProblems and also
 * sent to the application's error report. During play, OnPointerDown either drops the held piece
 * or picks up a loose one, DragTo moves it, and Drop snaps it and moves it to the end of mPieces.
 * mPieceInHand is a plain pointer to a piece that mPieces owns, and Draw paints that piece last.
 */
#include "game/boards/PuzzleSet.h"

#include "util/StringUtils.h"
#include "game/app/GameApp.h"
#include "game/services/SoundPlayer.h"
#include "game/services/XmlNode.h"
#include "game/rules/LevelNumbers.h"
#include "game/boards/LevelAttributes.h"

namespace Vorn {

PuzzleSet::PuzzleSet(GameApp& app, const std::string& levelPath) : mApp(app), mLevelPath(levelPath)
{
    Load();
}

PuzzleSet::~PuzzleSet() = default;

void PuzzleSet::Report(const std::string& problem)
{
    mProblems.push_back(problem);
    mApp.Services().ReportError(mLevelPath + ": " + problem);
}

void PuzzleSet::Load()
{
    // A file that fails to parse, or has no PuzzleConfig, leaves the set with no pieces and
    // records no problem, so IsComplete is then true.
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root)
        return;
    const XmlNode* config = root->FindChild("PuzzleConfig");
    if (config == nullptr)
        return;
    if (const char* text = AttributeValue(*config, "deviation")) {
        const std::u16string wide = NarrowToWide(text);
        const int deviation = LevelInt(wide);
        // Only 1..kLevelReach is accepted. A value above the reach goes to KeepNumberOutside with
        // mRefusal rather than into mProblems. In both rejected cases mDeviation keeps its
        // default.
        if (deviation >= 1 && deviation <= kLevelReach) {
            mDeviation = deviation;
        } else if (deviation < 1) {
            // Nothing could ever snap and the level could not be won.
            Report(std::string("deviation \"") + text + "\" is below 1; the default " +
                   std::to_string(PuzzlePiece::kDefaultSnapDistance) + " is used");
        } else {
            KeepNumberOutside("deviation", wide, 1, kLevelReach, mRefusal);
        }
    }
    // Every child of PuzzleConfig becomes a piece whatever its element name. The piece numbers in
    // messages count from 1 (i + 1).
    for (unsigned int i = 0; i < config->GetChildCount(); ++i) {
        const XmlNode* element = config->GetChild(static_cast<int>(i));
        const XmlAttribute* imageName = element->FindAttribute("image");
        const std::string path = imageName != nullptr ? imageName->value : std::string();
        // A missing or empty image attribute skips the cache lookup and is reported like an image
        // that failed to load.
        MemoryImage* image = path.empty() ? nullptr : mApp.GetCachedImage(path);
        // A piece that cannot be seen could never be picked up or put in place.
        if (image == nullptr) {
            Report("piece " + std::to_string(i + 1) + ": image \"" + path + "\" cannot be loaded; the piece is left out");
            continue;
        }
        float x = 0, y = 0, rightX = 0, rightY = 0;
        ReadWholePair(*element, "pos", x, y, mRefusal);
        ReadWholePair(*element, "right_pos", rightX, rightY, mRefusal);
        auto piece = std::make_unique<PuzzlePiece>(image, x, y, rightX, rightY);
        // All pieces share one snap distance, the level's deviation or the default.
        piece->SetSnapDistance(mDeviation);
        mPieces.push_back(std::move(piece));
    }
}

void PuzzleSet::OnPointerDown(int x, int y)
{
    // The sound plays on every click, even one that hits no piece.
    SoundPlayer::Instance()->Play("SOUND_SELECTION", 0);
    // While a piece is held, a click only puts it down; it never picks up another in the same
    // click.
    if (mPieceInHand != nullptr) {
        Drop();
        return;
    }
    // The scan runs back to front because later pieces are drawn over earlier ones, so the first
    // hit is the topmost loose piece. Placed pieces cannot be picked up.
    for (auto it = mPieces.rbegin(); it != mPieces.rend(); ++it) {
        PuzzlePiece* piece = it->get();
        if (!piece->IsPlaced() && piece->HitTest(static_cast<float>(x), static_cast<float>(y))) {
            StartDrag(piece, x, y);
            return;
        }
    }
}

void PuzzleSet::DragTo(int x, int y)
{
    if (mPieceInHand == nullptr)
        return;
    // The piece moves by the pointer's change, so the grip offset from pick-up is kept. For
    // example, a pick at (100,100) followed by the pointer at (110,95) moves the piece by (10,-5).
    mPieceInHand->MoveBy(static_cast<float>(x - mLastPointerX), static_cast<float>(y - mLastPointerY));
    mLastPointerX = x;
    mLastPointerY = y;
}

void PuzzleSet::StartDrag(PuzzlePiece* piece, int x, int y)
{
    // At most one piece is ever in hand: a new drag first drops the old one.
    if (mPieceInHand != nullptr)
        Drop();
    mPieceInHand = piece;
    mLastPointerX = x;
    mLastPointerY = y;
}

void PuzzleSet::Drop()
{
    if (mPieceInHand == nullptr)
        return;
    // The piece snaps first, then is reordered.
    mPieceInHand->TrySnap();
    for (auto it = mPieces.begin(); it != mPieces.end(); ++it) {
        if (it->get() == mPieceInHand) {
            // Moving the owning pointer to the end keeps ownership while making the piece the last
            // drawn and the first found by the reverse scan. erase invalidates the iterator, hence
            // the break.
            std::unique_ptr<PuzzlePiece> piece = std::move(*it);
            mPieces.erase(it);
            mPieces.push_back(std::move(piece));
            break;
        }
    }
    mPieceInHand = nullptr;
}

bool PuzzleSet::IsComplete() const
{
    if (mPieceInHand != nullptr)
        return false;
    for (const auto& piece : mPieces) {
        if (!piece->IsPlaced())
            return false;
    }
    return true;
}

void PuzzleSet::Draw(Graphics& g)
{
    // Placed pieces go underneath, then the loose ones in vector order, then the held piece on top
    // of everything.
    for (const auto& piece : mPieces) {
        if (piece->IsPlaced())
            piece->Draw(g);
    }
    for (const auto& piece : mPieces) {
        if (!piece->IsPlaced() && piece.get() != mPieceInHand)
            piece->Draw(g);
    }
    if (mPieceInHand != nullptr)
        mPieceInHand->Draw(g);
}

}  // namespace Vorn
