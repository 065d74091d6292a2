#include "game/boards/PuzzleSet.h"

#include <cstdlib>

#include "game/app/GameApp.h"
#include "game/services/SoundPlayer.h"
#include "game/services/XmlNode.h"

namespace Vorn {

bool ReadNumberPair(const XmlNode* node, const char* name, float& x, float& y, bool whole)
{
    const XmlAttribute* attribute = node->FindAttribute(name);
    if (attribute == nullptr)
        return false;
    std::vector<std::string> words;
    const std::string& value = attribute->value;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t end = value.find(' ', at);
        const std::size_t stop = end == std::string::npos ? value.size() : end;
        if (stop > at)
            words.push_back(value.substr(at, stop - at));
        at = stop + 1;
    }
    if (words.size() != 2)
        return false;
    x = static_cast<float>(whole ? std::atoi(words[0].c_str()) : std::atof(words[0].c_str()));
    y = static_cast<float>(whole ? std::atoi(words[1].c_str()) : std::atof(words[1].c_str()));
    return true;
}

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
    const std::unique_ptr<XmlNode> root = LoadXmlTree(mLevelPath);
    if (!root)
        return;
    const XmlNode* config = root->FindChild("PuzzleConfig");
    if (config == nullptr)
        return;
    if (const XmlAttribute* deviation = config->FindAttribute("deviation")) {
        mDeviation = std::atoi(deviation->value.c_str());
        // Nothing could ever snap and the level could not be won.
        if (mDeviation < 1) {
            Report("deviation \"" + deviation->value + "\" is below 1; the default " +
                   std::to_string(PuzzlePiece::kDefaultSnapDistance) + " is used");
            mDeviation = PuzzlePiece::kDefaultSnapDistance;
        }
    }
    for (unsigned int i = 0; i < config->GetChildCount(); ++i) {
        const XmlNode* element = config->GetChild(static_cast<int>(i));
        const XmlAttribute* imageName = element->FindAttribute("image");
        const std::string path = imageName != nullptr ? imageName->value : std::string();
        MemoryImage* image = path.empty() ? nullptr : mApp.GetCachedImage(path);
        // A piece that cannot be seen could never be picked up or put in place.
        if (image == nullptr) {
            Report("piece " + std::to_string(i + 1) + ": image \"" + path + "\" cannot be loaded; the piece is left out");
            continue;
        }
        float x = 0, y = 0, rightX = 0, rightY = 0;
        ReadNumberPair(element, "pos", x, y, true);
        ReadNumberPair(element, "right_pos", rightX, rightY, true);
        auto piece = std::make_unique<PuzzlePiece>(image, x, y, rightX, rightY);
        piece->SetSnapDistance(mDeviation);
        mPieces.push_back(std::move(piece));
    }
}

void PuzzleSet::OnPointerDown(int x, int y)
{
    SoundPlayer::Instance()->Play("SOUND_SELECTION", 0);
    if (mPieceInHand != nullptr) {
        Drop();
        return;
    }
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
    mPieceInHand->MoveBy(static_cast<float>(x - mLastPointerX), static_cast<float>(y - mLastPointerY));
    mLastPointerX = x;
    mLastPointerY = y;
}

void PuzzleSet::StartDrag(PuzzlePiece* piece, int x, int y)
{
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
    mPieceInHand->TrySnap();
    for (auto it = mPieces.begin(); it != mPieces.end(); ++it) {
        if (it->get() == mPieceInHand) {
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
