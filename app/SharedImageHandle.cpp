/*
 * Reference counting for the application's shared display images. Share adds one to a record's
 * atomic count, and Release takes one away and clears this handle's pointers. When the count
 * reaches 0, Release only flags the application, and the record stays in the application's map. A
 * handle may also hold an unshared image, which it deletes only when it owns it.
 */
#include "app/SharedImageHandle.h"

#include "app/VornAppBase.h"
#include "display/DDImage.h"

namespace Vorn {

SharedImageHandle::SharedImageHandle(const SharedImageHandle& other) : mUnsharedImage(other.mUnsharedImage)
{
    Share(other.mRecord);
}

void SharedImageHandle::Share(SharedImageRecord* record)
{
    mRecord = record;
    if (mRecord != nullptr)
        mRecord->refCount.fetch_add(1);
}

void SharedImageHandle::Assign(const SharedImageHandle& other)
{
    if (&other == this)
        return;  // releasing first would drop the record we are asked to share
    SharedImageRecord* record = other.mRecord;
    Release();
    Share(record);
}

void SharedImageHandle::AssignRecord(SharedImageRecord* record)
{
    // Counted before the release, so re-assigning a handle its own record
    // cannot pass through a count of 0.
    if (record != nullptr)
        record->refCount.fetch_add(1);
    Release();
    mRecord = record;
}

void SharedImageHandle::Release()
{
    if (mOwnsUnshared && mUnsharedImage != nullptr)
        delete mUnsharedImage;
    mUnsharedImage = nullptr;
    mOwnsUnshared = false;
    if (mRecord != nullptr) {
        // fetch_sub returns the count before the decrement, so 1 means this handle was the last
        // holder (1 becomes 0).
        if (mRecord->refCount.fetch_sub(1) == 1) {
            if (VornAppBase* app = GetVornApp())
                app->NoteSharedImagesChanged();
        }
        mRecord = nullptr;
    }
}

DDImage* SharedImageHandle::GetImage() const
{
    if (mUnsharedImage != nullptr)
        return mUnsharedImage;
    return mRecord != nullptr ? mRecord->image : nullptr;
}

DDImage* SharedImageHandle::GetSharedImage() const
{
    return mRecord != nullptr ? mRecord->image : nullptr;
}

void SharedImageHandle::SetUnsharedImage(DDImage* image, bool owns)
{
    // Setting the image a handle already holds must not delete it, or the handle would keep a
    // dangling pointer.
    if (mOwnsUnshared && mUnsharedImage != nullptr && mUnsharedImage != image)
        delete mUnsharedImage;
    mUnsharedImage = image;
    // Ownership is never recorded for null.
    mOwnsUnshared = owns && image != nullptr;
}

}  // namespace Vorn
